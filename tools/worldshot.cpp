// Draws one frame of a level, by day and by night, the way the level loop
// paints it: landscape, then the forest in slices between the objects, each
// object after the trees behind it. Saves worldshot-day.bmp and
// worldshot-night.bmp in the working directory.
//
//   worldshot [game options]
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "draw.h"
#include "globals.h"
#include "objects.h"
#include "platform.h"
#include "startup.h"
#include "tree.h"

static void DrawFrame(TREELIST *forest, OBJECT *slots, int night) {
  OBJSort(slots);
  DRAWLandscape(night, 100);
  int far = 1024;
  for (int i = 0; i < OBJ_SLOTS; i++) {
    TREEDrawAll(forest, slots[i].z, far);
    far = slots[i].z;
    if (slots[i].inUse) DRAWObject(&slots[i]);
    if (slots[i].z < 0) break;
  }
  // The handlebars, riding straight.
  SDL_Rect cell = Glo.playerRect[1];
  SDL_Rect place;
  place.x = static_cast<Sint16>(Glo.display->w / 2 - Glo.playerRect[0].w / 2);
  place.y = static_cast<Sint16>(Glo.display->h - (Glo.playerRect[0].h * 70) / 100);
  SDL_UpperBlit(Glo.sprites, &cell, Glo.display, &place);
}

static int Save(const char *path) {
  if (SDL_SaveBMP(Glo.surface, path) != 0) {
    fprintf(stderr, "worldshot: %s\n", SDL_GetError());
    return 1;
  }
  printf("Wrote %s\n", path);
  return 0;
}

int main(int argc, char **argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  GLOInitialise(argc, argv);
  PLATForestAt(11);  // the same picture every run

  // Ride straight ahead for a while, so the forest fills every distance.
  TREELIST forest;
  TREEInitialise(&forest, 30);
  for (int step = 0; step < 60; step++) {
    TREEMoveAll(&forest, 0, 20);
    TREEDrawAll(&forest, -10240, 1025);
  }

  OBJECT slots[OBJ_SLOTS];
  LEVELINFO level{0, 2, 30};
  OBJCreate(slots, &level);
  slots[0].kind = OBJ_BIKE_LEFT;
  slots[0].x = -520;
  slots[0].z = 780;
  slots[1].kind = OBJ_BIKE;
  slots[1].x = 520;
  slots[1].z = 870;
  OBJECT &missile = slots[OBJ_MISSILE_SLOT];
  missile.kind = OBJ_MISSILE;
  missile.x = -60;
  missile.z = 330;
  missile.remove = 0;
  missile.inUse = 1;
  missile.direction = -1;

  DrawFrame(&forest, slots, 0);
  if (Save("worldshot-day.bmp") != 0) return 1;
  DrawFrame(&forest, slots, 1);
  return Save("worldshot-night.bmp");
}
