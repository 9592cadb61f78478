// Projection, landscape and object drawing.
#include "draw.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "cells.h"
#include "globals.h"
#include "platform.h"

static const char *const kModule = "draw";

// Truncates towards zero like an int conversion, but never leaves int's range
// (a far-away or extreme object must not make the conversion undefined).
static int _DRAWToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// The longest copy the landscape makes: a whole number of pixels of every
// width, and shorter than the copies x86's memcpy makes a string move of.
enum { DRAW_LONGEST_COPY = 1920 };

// Fills a rectangle of one colour as SDL_FillRect does (clipped in place to
// the clip rectangle), but fills only its first row and copies that row
// down: SDL fills every row pixel by pixel, and the landscape is most of a
// frame. A surface that must be locked (the browser's canvas) is left to
// SDL, whose fill costs less there than a lock.
static void _DRAWBand(SDL_Surface *surface, SDL_Rect *rect, Uint32 colour) {
  if (SDL_MUSTLOCK(surface)) {
    SDL_FillRect(surface, rect, colour);
    return;
  }
  const SDL_Rect &clip = surface->clip_rect;
  int left = rect->x > clip.x ? rect->x : clip.x;
  int right = rect->x + rect->w < clip.x + clip.w ? rect->x + rect->w : clip.x + clip.w;
  int top = rect->y > clip.y ? rect->y : clip.y;
  int bottom = rect->y + rect->h < clip.y + clip.h ? rect->y + rect->h : clip.y + clip.h;
  rect->x = static_cast<Sint16>(left);
  rect->w = static_cast<Uint16>(right > left ? right - left : 0);
  rect->y = static_cast<Sint16>(top);
  rect->h = static_cast<Uint16>(bottom > top ? bottom - top : 0);
  if (rect->w == 0 || rect->h == 0) return;
  const SDL_Rect band = *rect;
  SDL_Rect first = band;
  first.h = 1;
  SDL_FillRect(surface, &first, colour);
  if (SDL_LockSurface(surface) < 0) return;
  const int bytes = surface->format->BytesPerPixel;
  Uint8 *firstRow = static_cast<Uint8 *>(surface->pixels) + band.y * surface->pitch + band.x * bytes;
  const int rowBytes = band.w * bytes;
  if (rowBytes == surface->pitch) {
    // The rows follow each other without a gap: the band is one run of one
    // colour, copied from its filled start in ever longer copies, none so
    // long that memcpy turns to a byte-counted string move.
    const long long total = static_cast<long long>(rowBytes) * band.h;
    long long filled = rowBytes;
    while (filled < total) {
      long long n = filled < total - filled ? filled : total - filled;
      if (n > DRAW_LONGEST_COPY) n = DRAW_LONGEST_COPY;
      std::memcpy(firstRow + filled, firstRow, static_cast<size_t>(n));
      filled += n;
    }
  } else {
    for (int row = 1; row < band.h; row++) std::memcpy(firstRow + row * surface->pitch, firstRow, rowBytes);
  }
  SDL_UnlockSurface(surface);
}

void DRAWLandscape(int night, int brightness) {
  SDL_Surface *surface = Glo.surface;
  SDL_Rect rect;
  int skyHeight = GLOWrap(static_cast<long long>(surface->h) * 40 / 100);
  rect.x = 0;
  rect.y = 0;
  rect.w = surface->w;
  rect.h = skyHeight;
  int sky = GLOWrap((night ? 0LL : 255LL) * brightness / 100);
  _DRAWBand(surface, &rect, SDL_MapRGB(surface->format, 0, static_cast<Uint8>(sky), static_cast<Uint8>(sky)));

  rect.y = skyHeight;
  rect.h = surface->h - skyHeight;
  int ground = night ? GLOWrap(2LL * brightness / 3) : GLOWrap(3LL * brightness / 2);
  _DRAWBand(surface, &rect, SDL_MapRGB(surface->format, 0, static_cast<Uint8>(ground), 0));
}

// The projection's power of the depth: beyond the horizon the base goes
// negative and the power has no real value, so such objects are projected
// onto the horizon (and never shown).
static double _DRAWPower(int worldZ) {
  double base = static_cast<double>(worldZ) / -1024.0 + 1.0;
  if (base < 0.0) base = 0.0;
  return pow(base, 2.2);
}

static int _DRAWRow(double p) {
  return _DRAWToInt(static_cast<double>(Glo.yScreen) + (((1.0 - p) * static_cast<double>(Glo.surface->h)) * 60.0) / -100.0);
}

// The power, screen row and size of every depth drawn (0 to 1024; deeper is
// as deep as 1024), by the very expressions above: pow is thousands of
// instructions where there is no floating-point unit. The rows follow the
// screen's size and are made again when it changes.
enum { DRAW_DEPTHS = 1025 };
static struct {
  double power[DRAW_DEPTHS];
  int row[DRAW_DEPTHS];
  int size[DRAW_DEPTHS];
  bool powered;
  int yScreen, height;  // what the rows were made for
} _Depths = {{}, {}, {}, false, 0, -1};

static void _DRAWMakeDepths(void) {
  if (!_Depths.powered) {
    for (int z = 0; z < DRAW_DEPTHS; z++) {
      _Depths.power[z] = _DRAWPower(z);
      _Depths.size[z] = _DRAWToInt(_Depths.power[z] * 100.0);
    }
    _Depths.powered = true;
  }
  for (int z = 0; z < DRAW_DEPTHS; z++) _Depths.row[z] = _DRAWRow(_Depths.power[z]);
  _Depths.yScreen = Glo.yScreen;
  _Depths.height = Glo.surface->h;
}

void DRAWTranslate(int *x, int *z, int *size) {
  if (x == nullptr) GLOError(51, kModule);
  if (z == nullptr) GLOError(52, kModule);
  if (size == nullptr) GLOError(53, kModule);
  int worldX = *x;
  int worldZ = *z;

  double p;
  int screenY;
  if (worldZ >= 0) {
    if (_Depths.yScreen != Glo.yScreen || _Depths.height != Glo.surface->h) _DRAWMakeDepths();
    int depth = worldZ < DRAW_DEPTHS ? worldZ : DRAW_DEPTHS - 1;
    p = _Depths.power[depth];
    screenY = _Depths.row[depth];
    *size = _Depths.size[depth];
  } else {
    p = _DRAWPower(worldZ);
    screenY = _DRAWRow(p);
    *size = _DRAWToInt(p * 100.0);
  }

  // Truncate, then add the middle column; saturates instead of overflowing.
  double across = static_cast<double>(worldX) / 1024.0;
  *x = _DRAWToInt(std::trunc((static_cast<double>(Glo.xScreen) * across) * (p + 0.4)) +
                  static_cast<double>(Glo.xScreen / 2));
  *z = screenY;
}

static void _DRAWObject(int kind, int screenX, int screenY, int size, int z) {
  if (kind == OBJ_BIKE_HIT) {
    // Shown every other 100 ms, as the upright rider.
    Uint32 q = PLATTicks() / 100u;
    if (q % 2u == 0u) return;
    kind = OBJ_BIKE;
  }

  const CELL *cell = nullptr;
  SDL_Rect target = {0, 0, 0, 0};
  switch (kind) {
    case OBJ_TREE: {
      int index = CELLTreeForSize(size);
      if (index < 0) GLOError(113, kModule);
      cell = CELLTree(index);
      target.x = static_cast<Sint16>(static_cast<long long>(screenX) - cell->rect.w / 2);
      target.y = static_cast<Sint16>(static_cast<long long>(screenY) - cell->rect.h);
      break;
    }
    case OBJ_MISSILE:
    case OBJ_BIKE_LEFT:
    case OBJ_BIKE:
    case OBJ_BIKE_RIGHT: {
      // Riders and the missile take their size from the distance alone.
      long long index;
      if (kind == OBJ_MISSILE) {
        index = static_cast<long long>(z) * 7 / 1024;
      } else {
        if (z <= 511) GLOError(125, kModule);
        index = (static_cast<long long>(z) * 7 - 3584) / 512;
      }
      if (index < 0) index = 0;
      if (index > 7) index = 7;
      cell = CELLSprite(kind, static_cast<int>(index));
      target.x = static_cast<Sint16>(static_cast<long long>(screenX) - cell->rect.w / 2);
      target.y = static_cast<Sint16>(static_cast<long long>(screenY) - cell->rect.h / 2);
      break;
    }
    default:
      GLOError(144, kModule);
  }
  CELLBlit(cell, Glo.surface, &target);
}

void DRAWObject(OBJECT *object) {
  if (object == nullptr) GLOError(76, kModule);
  object->screenX = object->x;
  object->screenY = object->z;
  DRAWTranslate(&object->screenX, &object->screenY, &object->screenSize);

  object->visible = 1;
  if (object->screenX < (-Glo.surface->w) / 8) object->visible = 0;
  if (object->screenX > (Glo.surface->w * 9) / 8) object->visible = 0;
  if (object->z < 0 || object->z > 1024) object->visible = 0;
  if (object->visible) {
    _DRAWObject(object->kind, object->screenX, object->screenY, object->screenSize, object->z);
  }
}

void DRAWFillRect(SDL_Surface *surface, SDL_Rect *rect, Uint32 colour) {
  SDL_Rect whole = surface->clip_rect;
  _DRAWBand(surface, rect != nullptr ? rect : &whole, colour);
}
