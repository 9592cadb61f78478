#include "globals.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cells.h"
#include "draw.h"
#include "font.h"
#include "isqrt.h"
#include "platform.h"
#include "sprites.h"
#include "treedraw.h"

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

// (int)(pow(t, 1.5) * 100.0) for t = i / n * 0.9 + 0.1 in doubles, in
// integers: t is m / 10n with m = 9i + n, so 100 t^1.5 is the square root of
// 10 m^3 / n^3, and the whole part of a square root is that of the whole
// part's. The doubles agree because 100 t^1.5 is never whole for t < 1 and
// none of these values lies within their rounding of a whole one: every
// (i, n) the game uses is compared with them in the tests.
int GLOTreeHeight(int i, int n) {
  long long m = 9LL * i + n;
  long long cubes = 10 * m * m * m / (static_cast<long long>(n) * n * n);
  return ISQRTWhole(static_cast<int>(cubes));
}

// Lays out n tree cells from x = W rightwards, bottom-aligned on row H - 1,
// and gives the x after the last cell's gap. The products go through 64 bits
// so that huge screens wrap like 32-bit ints instead of being undefined.
static int _GLOLayTrees(int n, int W, int H) {
  int x = W;
  int base = GLOWrap(Glo.xScreen * 14LL / 100);
  int hbase = GLOWrap(Glo.yScreen * 3LL / 2);
  for (int i = 0; i < n; i++) {
    Glo.treeHeight[i] = GLOTreeHeight(i, n);
    SDL_Rect &r = Glo.treeRect[i];
    r.w = GLOWrap((long long)base * Glo.treeHeight[i] / 100);
    r.h = GLOWrap((long long)Glo.treeHeight[i] * hbase / 100);
    r.x = x;
    r.y = GLOWrap((long long)H - r.h);
    x = GLOWrap((long long)x + r.w + 4);
  }
  return x;
}

// 0 when the cells for Glo.treeCount sizes fit into the sheet, 1 when not.
static int _GLOCalculateTreeRect(void) {
  int end = _GLOLayTrees(Glo.treeCount, Glo.display->w, Glo.display->h);
  return end >= Glo.sprites->w ? 1 : 0;
}

// A sheet with no room right of the screen's width for the smallest tree would
// leave the count search without an end: stop with a message naming the options.
[[noreturn]] static void _GLONoRoomForTrees(int sheetWidth) {
  fprintf(stderr,
          "Thornwhirl 3D: a sprite sheet %d pixels wide (--xscreen %d times --scaler %d) "
          "has no room for a tree; give a larger --scaler\n",
          sheetWidth, Glo.xScreen, Glo.scaler);
  exit(1);
}

// SDL 1.2 keeps a surface's pitch in 16 bits (rows padded to 4 bytes) and
// addresses pixels through SDL_Rect's 16-bit x: a wider sheet would wrap the
// pitch and overrun its pixels when filled.
static bool _GLOSheetTooWide(int width, int bytesPerPixel) {
  long long rowBytes = ((long long)width * bytesPerPixel + 3) & ~3LL;
  return width > 32768 || rowBytes > 65535;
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

  // Refuse a sheet too narrow for one tree before a window opens. A width of
  // 0 or less is refused with the video mode below (error 82).
  int sheetWidth = GLOWrap((long long)Glo.xScreen * Glo.scaler);
  if (Glo.xScreen > 0 && _GLOLayTrees(1, Glo.xScreen, Glo.yScreen) >= sheetWidth)
    _GLONoRoomForTrees(sheetWidth);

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

  PLATSetIcon();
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

  int bytesPerPixel = Glo.display->format->BytesPerPixel;
  Glo.sprites = nullptr;
  if (!_GLOSheetTooWide(sheetWidth, bytesPerPixel))
    Glo.sprites = SDL_CreateRGBSurface(SDL_SRCCOLORKEY, sheetWidth, Glo.yScreen,
                                       8 * bytesPerPixel, 0, 0, 0, 0);
  if (Glo.sprites == nullptr) GLOError(96, "globals");
  SDL_Surface *sheet = Glo.sprites;
  Glo.transparent = PLATKeyColour(sheet);
  SDL_SetColorKey(sheet, SDL_SRCCOLORKEY, Glo.transparent);
  DRAWFillRect(sheet, nullptr, Glo.transparent);

  Glo.score = 0;
  Glo.highScore = 1000;

  // As many tree sizes as fit, 79 at most. The check above makes one size fit
  // for any screen the driver opened as asked; stopping at 0 keeps this
  // search finite whatever the driver did.
  Glo.treeCount = 80;
  do {
    Glo.treeCount--;
  } while (Glo.treeCount > 0 && _GLOCalculateTreeRect() != 0);
  if (Glo.treeCount == 0) _GLONoRoomForTrees(sheet->w);

  SDL_ShowCursor(SDL_DISABLE);
  PLATOpenJoystick();

  // The tree and sprite painters and the font write straight into the sheet's
  // pixels: one lock for them all (a software surface always locks).
  SDL_LockSurface(sheet);
  printf("Creating %d different size trees.\n", Glo.treeCount);
  TREEDraw(sheet);

  printf("Creating the player sprites.\n");
  for (int i = 0; i < 3; i++) {
    SDL_Rect &r = Glo.playerRect[i];
    r.x = 0;
    r.h = sheet->h / 3;
    r.w = (r.h * 4) / 3;
    r.y = sheet->h - r.h * (i + 1);
    SPRSetDraw(sheet, &r, 15 * (1 - i));
    SPRDrawPlayer();
  }

  printf("Creating enemy and missile sprites.\n");
  for (int kind = 0; kind < 4; kind++) {
    for (int size = 0; size < 8; size++) {
      SDL_Rect cell;
      GLOGetSpriteRect(kind, size, &cell);
      if (kind == 0) {
        SPRSetDraw(sheet, &cell, 0);
        SPRDrawMissile();
      } else {
        SPRSetDraw(sheet, &cell, 40 - 20 * kind);
        SPRDrawBike();
      }
    }
  }

  printf("Creating digit graphics.\n");
  Uint32 black = SDL_MapRGB(sheet->format, 0, 0, 0);
  Uint32 white = SDL_MapRGB(sheet->format, 255, 255, 255);
  int W = Glo.display->w;
  Uint16 d = W / 18;
  int inset = d / 16;
  if (inset == 0) inset = 1;
  for (int k = 0; k < 10; k++) {
    SDL_Rect cell;
    cell.x = W - d;
    cell.y = d * k;
    cell.w = d;
    cell.h = d;
    Glo.digitRect[k] = cell;
    cell.w -= inset;
    cell.h -= inset;
    FONTChar(sheet, &cell, black, '0' + k);
    cell.x += inset;
    cell.y += inset;
    FONTChar(sheet, &cell, white, '0' + k);
  }
  SDL_UnlockSurface(sheet);

  // Play draws from run-length copies of the cells.
  CELLMake();
}

void GLOGetSpriteRect(int kind, int size, SDL_Rect *rect) {
  Uint16 g = Glo.display->h / 8;
  int left = Glo.playerRect[0].w + g * kind;
  int top = g * size;
  int cx = left + g / 2;
  int cy = top + g / 2;
  int side = ((100 - 10 * size) * g) / 100;
  rect->x = cx - side / 2;
  rect->y = cy - side / 2;
  rect->w = side;
  rect->h = side;
}
