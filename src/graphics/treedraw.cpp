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
  shades->all = false;
}

Uint32 TREEMapShade(TREESHADES *shades, int level) {
  shades->colour[level] = _TREEMap(shades->target, level, shades->red, shades->green, shades->blue);
  shades->known[level] = true;
  return shades->colour[level];
}

void TREEMapShades(TREESHADES *shades) {
  if (shades->all) return;
  for (int level = 0; level <= 70; level++) {
    if (!shades->known[level]) TREEMapShade(shades, level);
  }
  shades->all = true;
}

// Stores colour into count pixels, one pitch apart: four a pass, so that
// the loop's own count and branch are shared by four pixels.
template <int kBytes>
static void _TREEFillDown(Uint8 *pixel, int pitch, int count, Uint32 colour) {
  for (; count >= 4; count -= 4, pixel += 4 * pitch) {
    TREEStorePixel(pixel, kBytes, colour);
    TREEStorePixel(pixel + pitch, kBytes, colour);
    TREEStorePixel(pixel + 2 * pitch, kBytes, colour);
    TREEStorePixel(pixel + 3 * pitch, kBytes, colour);
  }
  for (; count > 0; count--, pixel += pitch) TREEStorePixel(pixel, kBytes, colour);
}

void TREEFillColumn(SDL_Surface *target, int x, int y, int height, Uint32 colour) {
  const TREEPIXELS to = TREEPixelsOf(target);
  if (x < to.left || x >= to.left + to.width) return;
  int top = y > to.top ? y : to.top;
  int bottom = y + height;
  if (bottom > to.top + to.height) bottom = to.top + to.height;
  if (bottom <= top) return;
  Uint8 *pixel = to.pixels + top * to.pitch + x * to.bytes;
  // One loop per pixel width, so that the store is chosen once per column.
  switch (to.bytes) {
    case 1:
      _TREEFillDown<1>(pixel, to.pitch, bottom - top, colour);
      break;
    case 2:
      _TREEFillDown<2>(pixel, to.pitch, bottom - top, colour);
      break;
    case 3:
      _TREEFillDown<3>(pixel, to.pitch, bottom - top, colour);
      break;
    default:
      _TREEFillDown<4>(pixel, to.pitch, bottom - top, colour);
      break;
  }
}

// Half-chord of a circle of the given radius at column i: how much a column
// is cut short at a rounded end.
static int _TreeRound(int radius, int i) {
  int s = TREESqrt(radius * radius - i * i);
  return radius - s;
}

// The rows a column fills, [top, bottom), as its 16-bit rectangle holds
// them; none when the cell is too flat to leave it any height: a negative
// height would wrap into a column tens of thousands of pixels long.
struct _TREESPAN {
  int top, bottom;
};
static _TREESPAN _TreeSpan(int y, int height) {
  if (height <= 0) return {0, 0};
  const int top = static_cast<Sint16>(y);
  return {top, top + static_cast<Uint16>(height)};
}

// The crown's column i of a cell: its rounded ends k rows in from the top
// and from the crown's bottom.
static _TREESPAN _TreeCrown(int y, int hh, int radius, int i) {
  const int k = _TreeRound(radius, i);
  return _TreeSpan(y + k, hh - 2 * k);
}

// The shades of the trunk and the crown, shared by every tree of a target.
struct _TREECOLOURS {
  TREESHADES trunk, crown;
};

static void _TreeDraw(SDL_Surface *target, SDL_Rect *cell, _TREECOLOURS *colours) {
  if (target == nullptr) GLOError(44, "treedraw");
  if (cell == nullptr) GLOError(45, "treedraw");
  int x = cell->x;
  int y = cell->y;
  int w = cell->w;
  int h = cell->h;
  int mid = w / 2;
  int hh = h / 2;
  int radius = w / 2;
  if (radius <= 1) radius = 2;

  // Trunk: a bar down from mid below the top, its foot rounded.
  int r = w / 4;
  if (r <= 1) r = 2;
  for (int i = -r; i <= r; i++) {
    int k = _TreeRound(r, i);
    _TREESPAN trunk = _TreeSpan(y + mid, h - mid - k);
    // The crown is painted over the trunk afterwards, in this very column
    // when i is within its radius: trunk rows it fills are left to it.
    if (i >= -radius && i <= radius) {
      const _TREESPAN crown = _TreeCrown(y, hh, radius, i);
      if (crown.top <= trunk.top && crown.bottom > trunk.top) trunk.top = crown.bottom;
    }
    if (trunk.bottom <= trunk.top) continue;
    Uint32 colour = TREEShade(&colours->trunk, i - r / 3, (3 * r) / 2);
    TREEFillColumn(target, static_cast<Sint16>(x + i + mid), trunk.top, trunk.bottom - trunk.top, colour);
  }

  // Crown: a capsule over the top half, painted over the top of the trunk.
  for (int i = -radius; i <= radius; i++) {
    const _TREESPAN crown = _TreeCrown(y, hh, radius, i);
    if (crown.bottom <= crown.top) continue;
    Uint32 colour = TREEShade(&colours->crown, i - radius / 3, (3 * radius) / 2);
    TREEFillColumn(target, static_cast<Sint16>(x + i + mid), crown.top, crown.bottom - crown.top, colour);
  }
}

static void _TreeColours(_TREECOLOURS *colours, SDL_Surface *target) {
  TREEShadesOf(&colours->trunk, target, 182, 104, 44);
  TREEShadesOf(&colours->crown, target, 0, 255, 0);
}

void TREEDrawCell(SDL_Surface *target, SDL_Rect *cell) {
  _TREECOLOURS colours;
  _TreeColours(&colours, target);
  _TreeDraw(target, cell, &colours);
}

void TREEDraw(SDL_Surface *target) {
  if (target == nullptr) GLOError(30, "treedraw");
  _TREECOLOURS colours;
  _TreeColours(&colours, target);
  for (int i = 0; i < Glo.treeCount; i++) _TreeDraw(target, &Glo.treeRect[i], &colours);
}
