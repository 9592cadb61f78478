#include "globals.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

GLOBALS Glo;

void GLOError(int number, const char *module) {
  fprintf(stderr, "\n\nThornwhirl 3D Error : %s [%d]\n\n", module, number);
  exit(1);
}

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

void GLOInitialise(int argc, char **argv) {
  if (argc < 1) GLOError(38, "globals");
  if (argv == nullptr) GLOError(39, "globals");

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

  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0)
    GLOError(73, "globals");
  atexit(SDL_Quit);

  Glo.display = SDL_SetVideoMode(Glo.xScreen, Glo.yScreen, Glo.depth, SDL_SWSURFACE);
  if (Glo.display == nullptr) GLOError(82, "globals");
  SDL_WM_SetCaption("Thornwhirl 3D", nullptr);
  Glo.surface = Glo.display;
  atexit(GLOTerminate);

  // TODO(sheet): create the sprite sheet, set its key, fill it (error 96).

  Glo.score = 0;
  Glo.highScore = 1000;

  // TODO(sheet): fit the tree sizes and lay out their cells.

  SDL_ShowCursor(SDL_DISABLE);
  SDL_JoystickOpen(0);

  // TODO(sheet): paint trees, player, riders and missiles, digits.
}

void GLOGetSpriteRect(int kind, int size, SDL_Rect *rect) {
  // TODO(sheet)
  (void)kind;
  (void)size;
  rect->x = rect->y = 0;
  rect->w = rect->h = 1;
}
