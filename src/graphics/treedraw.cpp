#include "treedraw.h"

#include "globals.h"
#include "isqrt.h"
#include "pixels.h"
#include "shade.h"

Uint32 TREEGetColour(SDL_Surface *target, int offset, int range, int red, int green, int blue) {
  return SHADEMapLevel(target, SHADELevel(offset, range), red, green, blue);
}

// Half-chord of a circle of the given radius at column i: how much a column
// is cut short at a rounded end.
static int _TreeRound(int radius, int i) {
  int s = ISQRTWhole(radius * radius - i * i);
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
  SHADESET trunk, crown;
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
    Uint32 colour = SHADEAt(&colours->trunk, i - r / 3, (3 * r) / 2);
    PIXFillColumn(target, static_cast<Sint16>(x + i + mid), trunk.top, trunk.bottom - trunk.top, colour);
  }

  // Crown: a capsule over the top half, painted over the top of the trunk.
  for (int i = -radius; i <= radius; i++) {
    const _TREESPAN crown = _TreeCrown(y, hh, radius, i);
    if (crown.bottom <= crown.top) continue;
    Uint32 colour = SHADEAt(&colours->crown, i - radius / 3, (3 * radius) / 2);
    PIXFillColumn(target, static_cast<Sint16>(x + i + mid), crown.top, crown.bottom - crown.top, colour);
  }
}

static void _TreeColours(_TREECOLOURS *colours, SDL_Surface *target) {
  SHADEInitialise(&colours->trunk, target, 182, 104, 44);
  SHADEInitialise(&colours->crown, target, 0, 255, 0);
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
