#include "startup.h"

#include <SDL.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "globals.h"
#include "icon.h"
#include "platform.h"
#include "sheet.h"

// Resources are left to SDL_Quit and to the end of the process.
static void GLOTerminate(void) {}

// atoi's rules (white space, sign, digits up to the first other character),
// but a value beyond int saturates instead of being undefined.
static int _GLOToInt(const char *text) {
  errno = 0;
  long value = strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

static int _GLOParameter(int argc, char **argv, const char *key, int defaultValue, int listing) {
  if (listing) {
    printf(" --%s [%d]", key, defaultValue);
    return defaultValue;
  }
  for (int i = 0; i < argc; i++) {
    const char *arg = argv[i];
    if (arg[0] == '-' && arg[1] == '-' && strcmp(arg + 2, key) == 0) {
      // A key with nothing after it keeps its default.
      return i + 1 < argc ? _GLOToInt(argv[i + 1]) : defaultValue;
    }
  }
  return defaultValue;
}

// The options into Glo; the help listing instead, which ends the program.
static void _GLOReadOptions(int argc, char **argv) {
  int listing = 0;
  for (int i = 0; i < argc; i++) {
    if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) listing = 1;
  }
  if (listing) printf("Parameters");

  Glo.xScreen = _GLOParameter(argc, argv, "xscreen", 320, listing);
  Glo.yScreen = _GLOParameter(argc, argv, "yscreen", 240, listing);
  Glo.depth = _GLOParameter(argc, argv, "depth", 16, listing);
  Glo.scaler = _GLOParameter(argc, argv, "scaler", 4, listing);
  Glo.speed = _GLOParameter(argc, argv, "speed", 100, listing);
  Glo.accel = GLOWrap(_GLOParameter(argc, argv, "accel", 100, listing) * 6LL);
  Glo.turning = _GLOParameter(argc, argv, "turning", 100, listing);
  Glo.enemyNear = _GLOParameter(argc, argv, "enemynear", 75, listing);
  Glo.enemyMin = _GLOParameter(argc, argv, "emin", 80, listing);
  Glo.enemyMax = _GLOParameter(argc, argv, "emax", 120, listing);
  Glo.missileSpeed = _GLOParameter(argc, argv, "mspeed", 100, listing) / 3;
  Glo.collide = GLOWrap(_GLOParameter(argc, argv, "collide", 100, listing) * 11LL / 100);
  Glo.precision = _GLOParameter(argc, argv, "precision", 100, listing);
  Glo.baseTrees = _GLOParameter(argc, argv, "basetrees", 3, listing);
  Glo.incTrees = _GLOParameter(argc, argv, "inctrees", 1, listing);
  Glo.startLevel = _GLOParameter(argc, argv, "level", 1, listing);
  Glo.enemies = _GLOParameter(argc, argv, "enemies", 2, listing);
  Glo.lives = _GLOParameter(argc, argv, "lives", 3, listing);

  if (listing) {
    printf("\n\n");
    exit(0);
  }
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
  Glo.display = SDL_SetVideoMode(Glo.xScreen, Glo.yScreen, Glo.depth, SDL_SWSURFACE);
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
