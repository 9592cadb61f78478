#include "main.h"

#include <SDL.h>

#include <cstdio>

#include "draw.h"
#include "font.h"
#include "globals.h"
#include "io.h"
#include "level.h"
#include "platform.h"
#include "sound.h"
#include "startup.h"

static void _MAINTitle(void) {
  SDL_Surface *display = Glo.display;
  // One lock for every fill of the title: where a lock reads the whole
  // screen back (the browser), each fill would otherwise be a call of its own.
  SDL_LockSurface(display);
  DRAWFillLocked(display, nullptr, SDL_MapRGB(display->format, 0, 0, 0));

  FONTSTYLE style = {90, 300, 255, 255, 0};
  FONTString(display, &style, -1, 5, "ThornWhirl");

  // The raised "3D": a blue copy peeks out above and left of the cyan one.
  style = {200, 200, 0, 0, 255};
  FONTString(display, &style, 58, 18, "3D");
  style = {200, 200, 0, 255, 255};
  FONTString(display, &style, 60, 20, "3D");

  style = {30, 60, 0, 255, 0};
  FONTString(display, &style, -1, 45, "Written by Orvanne");
  FONTString(display, &style, -1, 52, "Original by Tamsker");
  FONTString(display, &style, -1, 59, "GP2X Port by Quillet");
  char highScore[64];
  snprintf(highScore, sizeof highScore, "High Score %d", Glo.highScore);
  FONTString(display, &style, -1, 70, highScore);

  style = {30, 60, 255, 255, 255};
  FONTString(display, &style, -1, 80, "Fire to Start    Sel to Exit");
  SDL_UnlockSurface(display);

  PLATShowFrame(display);
}

static void _MAINPlayGame(void) {
  int lives = Glo.lives;
  int quit = 0;
  Glo.score = 0;
  int level = Glo.startLevel;
  LEVELINFO info;
  while (lives > 0 && quit == 0) {
    info.trees = GLOWrap(Glo.baseTrees + (level - 1LL) * Glo.incTrees);
    if (info.trees > 100) info.trees = 100;
    info.night = (level & 1) ^ 1;
    info.enemies = Glo.enemies;
    int complete = 0;
    while (quit == 0 && complete == 0 && lives > 0) {
      quit = LEVELRun(&info);
      if (quit == 0) {
        if (info.enemies == 0) {
          complete = 1;
          level = GLOWrap(level + 1LL);
        } else {
          lives--;
        }
      }
    }
  }
}

int MAINRun(int argc, char **argv) {
  // Each progress line reaches a log or a pipe as it is printed, even if the
  // game is killed later.
  setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  GLOInitialise(argc, argv);
  sound_init();
  PLATRideOptions(argc, argv);
  int exitFlag = 0;
  while (!exitFlag) {
    while (IOController() != 0) PLATSleep(PLAT_POLL_MS);
    _MAINTitle();
    PLATRideArm();  // the press that starts a game is the first of its ride
    int pressed;
    while ((pressed = IOController()) == 0) PLATSleep(PLAT_POLL_MS);
    if (pressed & IO_EXIT)
      exitFlag = 1;
    else {
      PLATRideStart(Glo.highScore);
      _MAINPlayGame();
      Glo.highScore = PLATRideEnd(Glo.score, Glo.highScore, Glo.display);
    }
  }
  PLATHandOver();
  return 0;
}
