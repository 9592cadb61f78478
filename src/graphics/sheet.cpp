#include "sheet.h"

#include <cstdio>
#include <cstdlib>

#include "cells.h"
#include "draw.h"
#include "font.h"
#include "globals.h"
#include "isqrt.h"
#include "platform.h"
#include "sprites.h"
#include "treedraw.h"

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
static int _SHEETLayTrees(int n, int W, int H) {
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
static int _SHEETCalculateTreeRect(void) {
  int end = _SHEETLayTrees(Glo.treeCount, Glo.display->w, Glo.display->h);
  return end >= Glo.sprites->w ? 1 : 0;
}

// A sheet with no room right of the screen's width for the smallest tree would
// leave the count search without an end: stop with a message naming the options.
[[noreturn]] static void _SHEETNoRoomForTrees(int sheetWidth) {
  fprintf(stderr,
          "Thornwhirl 3D: a sprite sheet %d pixels wide (--xscreen %d times --scaler %d) "
          "has no room for a tree; give a larger --scaler\n",
          sheetWidth, Glo.xScreen, Glo.scaler);
  exit(1);
}

// SDL 1.2 keeps a surface's pitch in 16 bits (rows padded to 4 bytes) and
// addresses pixels through SDL_Rect's 16-bit x: a wider sheet would wrap the
// pitch and overrun its pixels when filled.
static bool _SHEETTooWide(int width, int bytesPerPixel) {
  long long rowBytes = ((long long)width * bytesPerPixel + 3) & ~3LL;
  return width > 32768 || rowBytes > 65535;
}

static int _SHEETWidth(void) { return GLOWrap((long long)Glo.xScreen * Glo.scaler); }

// A width of 0 or less is refused with the video mode (error 82).
void SHEETCheckRoom(void) {
  int sheetWidth = _SHEETWidth();
  if (Glo.xScreen > 0 && _SHEETLayTrees(1, Glo.xScreen, Glo.yScreen) >= sheetWidth)
    _SHEETNoRoomForTrees(sheetWidth);
}

void SHEETMake(void) {
  int bytesPerPixel = Glo.display->format->BytesPerPixel;
  int sheetWidth = _SHEETWidth();
  Glo.sprites = nullptr;
  if (!_SHEETTooWide(sheetWidth, bytesPerPixel))
    Glo.sprites = SDL_CreateRGBSurface(SDL_SRCCOLORKEY, sheetWidth, Glo.yScreen,
                                       8 * bytesPerPixel, 0, 0, 0, 0);
  if (Glo.sprites == nullptr) GLOError(96, "globals");
  SDL_Surface *sheet = Glo.sprites;
  Glo.transparent = PLATKeyColour(sheet);
  SDL_SetColorKey(sheet, SDL_SRCCOLORKEY, Glo.transparent);
  DRAWFillRect(sheet, nullptr, Glo.transparent);

  // As many tree sizes as fit, 79 at most. SHEETCheckRoom makes one size fit
  // for any screen the driver opened as asked; stopping at 0 keeps this
  // search finite whatever the driver did.
  Glo.treeCount = 80;
  do {
    Glo.treeCount--;
  } while (Glo.treeCount > 0 && _SHEETCalculateTreeRect() != 0);
  if (Glo.treeCount == 0) _SHEETNoRoomForTrees(sheet->w);
}

void SHEETPaint(void) {
  SDL_Surface *sheet = Glo.sprites;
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
