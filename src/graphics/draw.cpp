// Projection, landscape and object drawing.
#include "draw.h"

#include <climits>
#include <cmath>
#include <cstdint>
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

// Fills count pixels of P from start with colour: single pixels up to the
// first address a wide store may start at, then wide stores of the pixel
// repeated (the same bytes in either byte order), then single pixels again.
template <typename P>
static void _DRAWFillPixels(Uint8 *start, size_t count, Uint32 colour) {
  const P value = static_cast<P>(colour);
  Uint8 *to = start;
  Uint8 *const end = start + count * sizeof(P);
  for (; to < end && reinterpret_cast<uintptr_t>(to) % sizeof(PLATWideStore) != 0; to += sizeof(P))
    std::memcpy(to, &value, sizeof(P));
  P lanes[sizeof(PLATWideStore) / sizeof(P)];
  for (P &lane : lanes) lane = value;
  PLATWideStore wide;
  std::memcpy(&wide, lanes, sizeof wide);
  PLATWideStore *stores = reinterpret_cast<PLATWideStore *>(to);
  const size_t wideCount = static_cast<size_t>(end - to) / sizeof(PLATWideStore);
  // Eight stores a turn of the loop, so that its count costs little.
  for (size_t turns = wideCount / 8; turns > 0; turns--, stores += 8) {
    stores[0] = wide;
    stores[1] = wide;
    stores[2] = wide;
    stores[3] = wide;
    stores[4] = wide;
    stores[5] = wide;
    stores[6] = wide;
    stores[7] = wide;
  }
  for (size_t left = wideCount % 8; left > 0; left--) *stores++ = wide;
  for (to = reinterpret_cast<Uint8 *>(stores); to < end; to += sizeof(P)) std::memcpy(to, &value, sizeof(P));
}

// The band's rows from the first one, filled by SDL, in copies; when the rows
// follow each other without a gap, the band is one run of one colour, copied
// from its filled start in ever longer copies, none so long that memcpy turns
// to a byte-counted string move.
static void _DRAWCopyFirstRow(Uint8 *firstRow, int rowBytes, int pitch, int rows) {
  if (rowBytes == pitch) {
    const long long total = static_cast<long long>(rowBytes) * rows;
    long long filled = rowBytes;
    while (filled < total) {
      long long n = filled < total - filled ? filled : total - filled;
      if (n > DRAW_LONGEST_COPY) n = DRAW_LONGEST_COPY;
      std::memcpy(firstRow + filled, firstRow, static_cast<size_t>(n));
      filled += n;
    }
  } else {
    for (int row = 1; row < rows; row++) std::memcpy(firstRow + row * pitch, firstRow, rowBytes);
  }
}

void DRAWFillRect(SDL_Surface *surface, SDL_Rect *rect, Uint32 colour) {
  if (SDL_MUSTLOCK(surface)) {
    SDL_FillRect(surface, rect, colour);
    return;
  }
  if (SDL_LockSurface(surface) < 0) return;
  DRAWFillLocked(surface, rect, colour);
  SDL_UnlockSurface(surface);
}

void DRAWFillLocked(SDL_Surface *surface, SDL_Rect *rect, Uint32 colour) {
  SDL_Rect whole = surface->clip_rect;
  if (rect == nullptr) rect = &whole;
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
  const int bytes = surface->format->BytesPerPixel;
  // Three bytes a pixel repeat in no power of two: SDL fills the first row,
  // locking once more (which nests; the browser's pixels are four bytes).
  const bool byStores = kPLATFillByStores && bytes != 3;
  if (!byStores) {
    SDL_Rect first = band;
    first.h = 1;
    SDL_FillRect(surface, &first, colour);
  }
  const int pitch = surface->pitch;
  Uint8 *firstRow = static_cast<Uint8 *>(surface->pixels) + band.y * pitch + band.x * bytes;
  if (!byStores) {
    _DRAWCopyFirstRow(firstRow, band.w * bytes, pitch, band.h);
  } else {
    // Rows that follow each other without a gap are filled as one.
    const bool joined = band.w * bytes == pitch;
    const size_t count = joined ? static_cast<size_t>(band.w) * band.h : band.w;
    for (int row = 0; row < (joined ? 1 : band.h); row++) {
      Uint8 *start = firstRow + row * pitch;
      switch (bytes) {
        case 1: _DRAWFillPixels<Uint8>(start, count, colour); break;
        case 2: _DRAWFillPixels<Uint16>(start, count, colour); break;
        default: _DRAWFillPixels<Uint32>(start, count, colour); break;
      }
    }
  }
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
  DRAWFillRect(surface, &rect, SDL_MapRGB(surface->format, 0, static_cast<Uint8>(sky), static_cast<Uint8>(sky)));

  rect.y = skyHeight;
  rect.h = surface->h - skyHeight;
  int ground = night ? GLOWrap(2LL * brightness / 3) : GLOWrap(3LL * brightness / 2);
  DRAWFillRect(surface, &rect, SDL_MapRGB(surface->format, 0, static_cast<Uint8>(ground), 0));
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
