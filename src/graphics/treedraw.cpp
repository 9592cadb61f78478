#include "treedraw.h"

#include <cstring>

#include "globals.h"

static Uint32 _TREEMap(SDL_Surface *target, int level, int red, int green, int blue) {
  if (target == nullptr) GLOError(74, "treedraw");
  Uint8 r = static_cast<Uint8>((red * level) / 100);
  Uint8 g = static_cast<Uint8>((green * level) / 100);
  Uint8 b = static_cast<Uint8>((blue * level) / 100);
  return SDL_MapRGB(target->format, r, g, b);
}

Uint32 TREEGetColour(SDL_Surface *target, int offset, int range, int red, int green, int blue) {
  return _TREEMap(target, TREELevel(offset, range), red, green, blue);
}

void TREEShadesOf(TREESHADES *shades, SDL_Surface *target, int red, int green, int blue) {
  shades->target = target;
  shades->red = red;
  shades->green = green;
  shades->blue = blue;
  std::memset(shades->known, 0, sizeof shades->known);
}

Uint32 TREEMapShade(TREESHADES *shades, int level) {
  shades->colour[level] = _TREEMap(shades->target, level, shades->red, shades->green, shades->blue);
  shades->known[level] = true;
  return shades->colour[level];
}

void TREEFillColumn(SDL_Surface *target, int x, int y, int height, Uint32 colour) {
  const TREEPIXELS to = TREEPixelsOf(target);
  if (x < to.left || x >= to.left + to.width) return;
  int top = y > to.top ? y : to.top;
  int bottom = y + height;
  if (bottom > to.top + to.height) bottom = to.top + to.height;
  Uint8 *pixel = to.pixels + top * to.pitch + x * to.bytes;
  // One loop per pixel width, so that the store is chosen once per column.
  switch (to.bytes) {
    case 1:
      for (int row = top; row < bottom; row++, pixel += to.pitch) TREEStorePixel(pixel, 1, colour);
      break;
    case 2:
      for (int row = top; row < bottom; row++, pixel += to.pitch) TREEStorePixel(pixel, 2, colour);
      break;
    case 3:
      for (int row = top; row < bottom; row++, pixel += to.pitch) TREEStorePixel(pixel, 3, colour);
      break;
    default:
      for (int row = top; row < bottom; row++, pixel += to.pitch) TREEStorePixel(pixel, 4, colour);
      break;
  }
}

// Half-chord of a circle of the given radius at column i: how much a column
// is cut short at a rounded end.
static int _TreeRound(int radius, int i) {
  int s = TREESqrt(radius * radius - i * i);
  return radius - s;
}

// One column, skipped when the cell is too flat to leave it any height: a
// negative height would wrap into a column tens of thousands of pixels long.
static void _TreeColumn(SDL_Surface *target, int x, int y, int height, Uint32 colour) {
  if (height <= 0) return;
  TREEFillColumn(target, static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(height), colour);
}

static void _TreeDraw(SDL_Surface *target, SDL_Rect *cell) {
  if (target == nullptr) GLOError(44, "treedraw");
  if (cell == nullptr) GLOError(45, "treedraw");
  int x = cell->x;
  int y = cell->y;
  int w = cell->w;
  int h = cell->h;
  int mid = w / 2;

  // Trunk: a bar down from mid below the top, its foot rounded.
  int r = w / 4;
  if (r <= 1) r = 2;
  for (int i = -r; i <= r; i++) {
    int k = _TreeRound(r, i);
    Uint32 colour = TREEGetColour(target, i - r / 3, (3 * r) / 2, 182, 104, 44);
    _TreeColumn(target, x + i + mid, y + mid, h - mid - k, colour);
  }

  // Crown: a capsule over the top half, painted over the top of the trunk.
  int hh = h / 2;
  int radius = w / 2;
  if (radius <= 1) radius = 2;
  for (int i = -radius; i <= radius; i++) {
    int k = _TreeRound(radius, i);
    Uint32 colour = TREEGetColour(target, i - radius / 3, (3 * radius) / 2, 0, 255, 0);
    _TreeColumn(target, x + i + mid, y + k, hh - 2 * k, colour);
  }
}

void TREEDrawCell(SDL_Surface *target, SDL_Rect *cell) { _TreeDraw(target, cell); }

void TREEDraw(SDL_Surface *target) {
  if (target == nullptr) GLOError(30, "treedraw");
  for (int i = 0; i < Glo.treeCount; i++) _TreeDraw(target, &Glo.treeRect[i]);
}
