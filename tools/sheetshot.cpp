// Saves the sprite sheet as a BMP: sheetshot <out.bmp> [game options...].
// Runs headless, so it works on a build machine without a display.
#include <cstdio>
#include <cstdlib>

#include "globals.h"
#include "startup.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <out.bmp> [--xscreen N --scaler N ...]\n", argv[0]);
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const char *out = argv[1];
  // The options follow the path; the path takes the place of the program name.
  GLOInitialise(argc - 1, argv + 1);
  // SDL_SaveBMP blits through the colour key, which would leave the
  // transparent pixels black; without it they show as the key colour.
  SDL_SetColorKey(Glo.sprites, 0, 0);
  if (SDL_SaveBMP(Glo.sprites, out) != 0) {
    fprintf(stderr, "%s: %s\n", out, SDL_GetError());
    return 1;
  }
  return 0;
}
