#include "treedraw.h"

#include <cmath>
#include <cstdlib>

#include "globals.h"

Uint32 TREEGetColour(SDL_Surface *target, int offset, int range, int red, int green, int blue) {
  if (target == nullptr) GLOError(74, "treedraw");
  // A shape one unit across has no room to fade: keep it at its highlight
  // brightness instead of dividing by zero.
  if (range < 1) range = 1;
  // 64 bits so that no distance, however far, wraps back into a bright shade.
  long long distance = std::llabs(static_cast<long long>(offset));
  long long shade = (distance * 70) / range + 30;
  if (shade > 100) shade = 100;
  int level = static_cast<int>(100 - shade);
  Uint8 r = static_cast<Uint8>((red * level) / 100);
  Uint8 g = static_cast<Uint8>((green * level) / 100);
  Uint8 b = static_cast<Uint8>((blue * level) / 100);
  return SDL_MapRGB(target->format, r, g, b);
}

// Half-chord of a circle of the given radius at column i: how much a column
// is cut short at a rounded end.
static int _TreeRound(int radius, int i) {
  int s = static_cast<int>(std::sqrt(static_cast<double>(radius * radius - i * i)));
  return radius - s;
}

// One column, skipped when the cell is too flat to leave it any height: a
// negative height would wrap into a column tens of thousands of pixels long.
static void _TreeColumn(SDL_Surface *target, int x, int y, int height, Uint32 colour) {
  if (height <= 0) return;
  SDL_Rect column;
  column.x = static_cast<Sint16>(x);
  column.y = static_cast<Sint16>(y);
  column.w = 1;
  column.h = static_cast<Uint16>(height);
  SDL_FillRect(target, &column, colour);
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
