#include "startup.h"

#include <SDL.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "globals.h"
#include "icon.h"
#include "options.h"
#include "platform.h"
#include "sheet.h"

// Resources are left to SDL_Quit and to the end of the process.
static void GLOTerminate(void) {}

// The options into Glo, read and listed from one table (some are stored
// scaled); the help listing instead, which ends the program.
static void _GLOReadOptions(int argc, char **argv) {
  int listing = 0;
  for (int i = 0; i < argc; i++) {
    if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) listing = 1;
  }
  if (listing) {
    printf("Parameters");
    for (const OPTION &option : OPTTable) printf(" --%s [%d]", option.key, option.defaultValue);
    printf("\n\n");
    exit(0);
  }
  int value[OPT_COUNT];
  OPTValues(argc, argv, value);
  Glo.xScreen = value[OPT_XSCREEN];
  Glo.yScreen = value[OPT_YSCREEN];
  Glo.depth = value[OPT_DEPTH];
  Glo.scaler = value[OPT_SCALER];
  Glo.speed = value[OPT_SPEED];
  Glo.accel = GLOWrap(value[OPT_ACCEL] * 6LL);
  Glo.turning = value[OPT_TURNING];
  Glo.enemyNear = value[OPT_ENEMYNEAR];
  Glo.enemyMin = value[OPT_EMIN];
  Glo.enemyMax = value[OPT_EMAX];
  Glo.missileSpeed = value[OPT_MSPEED] / 3;
  Glo.collide = GLOWrap(value[OPT_COLLIDE] * 11LL / 100);
  Glo.precision = value[OPT_PRECISION];
  Glo.baseTrees = value[OPT_BASETREES];
  Glo.incTrees = value[OPT_INCTREES];
  Glo.startLevel = value[OPT_LEVEL];
  Glo.enemies = value[OPT_ENEMIES];
  Glo.lives = value[OPT_LIVES];
}

// Painted only where the window shows one.
static void _GLOSetIcon(void) {
  const int size = PLATIconSize();
  if (size <= 0) return;
  SDL_Surface *icon = ICONPaint(size);
  if (icon == nullptr) return;  // the game runs as well without one
  PLATSetIcon(icon);
  SDL_FreeSurface(icon);
}

void GLOInitialise(int argc, char **argv) {
  if (argc < 1) GLOError(38, "globals");
  if (argv == nullptr) GLOError(39, "globals");

  _GLOReadOptions(argc, argv);

  // Refuse a sheet too narrow for one tree before a window opens.
  SHEETCheckRoom();

  // SDL 1.2 starts without a sound device it cannot open and leaves that to
  // the sound start-up, which says so; SDL 2 (sdl12-compat on the handhelds)
  // refuses the whole start instead, so it is asked again without sound.
  const Uint32 subsystems = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK;
  if (SDL_Init(subsystems) < 0 && SDL_Init(subsystems & ~SDL_INIT_AUDIO) < 0)
    GLOError(73, "globals");
  // SDL turns Ctrl-C and kill into quit events, which the game drops: give
  // them back their usual meaning so a desktop shell can still stop it.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  atexit(SDL_Quit);

  _GLOSetIcon();
  // SDL 1.2 sizes the screen's pixels in int: a larger screen wraps to a short
  // buffer, which SDL_SetVideoMode then clears past its end. Refused as the
  // driver refuses a mode, at 4 bytes a pixel, the most any depth takes.
  // SDL 1.2's drivers refuse a screen with no width or height, but
  // sdl12-compat on SDL2 opens one: refused here on both.
  if (Glo.xScreen <= 0 || Glo.yScreen <= 0 || (long long)Glo.xScreen * Glo.yScreen > INT_MAX / 4)
    GLOError(82, "globals");
  Glo.display = PLATOpenScreen(Glo.xScreen, Glo.yScreen, Glo.depth);
  if (Glo.display == nullptr) GLOError(82, "globals");
  SDL_WM_SetCaption("Thornwhirl 3D", nullptr);
  Glo.surface = Glo.display;
  atexit(GLOTerminate);

  SHEETMake();

  Glo.score = 0;
  Glo.highScore = 1000;

  SDL_ShowCursor(SDL_DISABLE);
  PLATOpenJoystick();

  SHEETPaint();
}
