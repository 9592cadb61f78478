// Exits 0 when the sound device opens as the game opens it, else prints why
// and exits 1. ./dev play and the installed launcher ask it before starting
// the game.
#include <SDL.h>

#include <cstdio>

#include "sound.h"

int main() {
  char reason[512];
  const bool opened = sound_check(reason, sizeof reason);
  if (!opened) printf("%s\n", reason);
  SDL_Quit();
  return opened ? 0 : 1;
}
