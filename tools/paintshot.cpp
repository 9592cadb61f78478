// Paints trees, the handlebars, the riders and the missile onto a picture
// in the sheet's key colour and saves it as a BMP, to look at the painters.
//
//   paintshot [out.bmp]     (default paintshot.bmp)
#include <SDL.h>

#include <cstdio>

#include "globals.h"
#include "sprites.h"
#include "treedraw.h"

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : "paintshot.bmp";
  SDL_Surface *shot = SDL_CreateRGBSurface(SDL_SWSURFACE, 520, 380, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  if (shot == nullptr) {
    fprintf(stderr, "paintshot: %s\n", SDL_GetError());
    return 1;
  }
  SDL_FillRect(shot, nullptr, SDL_MapRGB(shot->format, 32, 64, 192));

  // Three tree sizes, bottom-aligned as in the sheet.
  Glo.treeCount = 3;
  Glo.treeRect[0] = SDL_Rect{10, 370 - 64, 8, 64};
  Glo.treeRect[1] = SDL_Rect{30, 370 - 160, 20, 160};
  Glo.treeRect[2] = SDL_Rect{70, 370 - 345, 42, 345};
  TREEDraw(shot);

  // Handlebars leaning +15, 0 and -15 degrees.
  SDL_Rect player[3];
  for (int i = 0; i < 3; i++) {
    player[i] = SDL_Rect{static_cast<Sint16>(130 + 120 * i), 10, 106, 80};
    SPRSetDraw(shot, &player[i], 15 * (1 - i));
    SPRDrawPlayer();
  }

  // Riders at +20, 0 and -20 degrees in a small and a large cell.
  SDL_Rect small[3], large[3];
  for (int i = 0; i < 3; i++) {
    small[i] = SDL_Rect{static_cast<Sint16>(130 + 40 * i), 110, 30, 30};
    SPRSetDraw(shot, &small[i], 20 * (1 - i));
    SPRDrawBike();
    large[i] = SDL_Rect{static_cast<Sint16>(130 + 80 * i), 160, 60, 60};
    SPRSetDraw(shot, &large[i], 20 * (1 - i));
    SPRDrawBike();
  }

  SDL_Rect missile[2] = {{260, 110, 30, 30}, {380, 160, 60, 60}};
  for (SDL_Rect &cell : missile) {
    SPRSetDraw(shot, &cell, 0);
    SPRDrawMissile();
  }

  if (SDL_SaveBMP(shot, path) != 0) {
    fprintf(stderr, "paintshot: %s\n", SDL_GetError());
    return 1;
  }
  SDL_FreeSurface(shot);
  return 0;
}
