// Projection, landscape and object drawing.
#include "draw.h"

#include <climits>
#include <cmath>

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

void DRAWLandscape(int night, int brightness) {
  SDL_Surface *surface = Glo.surface;
  SDL_Rect rect;
  int skyHeight = GLOWrap(static_cast<long long>(surface->h) * 40 / 100);
  rect.x = 0;
  rect.y = 0;
  rect.w = surface->w;
  rect.h = skyHeight;
  int sky = GLOWrap((night ? 0LL : 255LL) * brightness / 100);
  SDL_FillRect(surface, &rect, SDL_MapRGB(surface->format, 0, static_cast<Uint8>(sky), static_cast<Uint8>(sky)));

  rect.y = skyHeight;
  rect.h = surface->h - skyHeight;
  int ground = night ? GLOWrap(2LL * brightness / 3) : GLOWrap(3LL * brightness / 2);
  SDL_FillRect(surface, &rect, SDL_MapRGB(surface->format, 0, static_cast<Uint8>(ground), 0));
}

void DRAWTranslate(int *x, int *z, int *size) {
  if (x == nullptr) GLOError(51, kModule);
  if (z == nullptr) GLOError(52, kModule);
  if (size == nullptr) GLOError(53, kModule);
  int worldX = *x;
  int worldZ = *z;

  double across = static_cast<double>(worldX) / 1024.0;
  double base = static_cast<double>(worldZ) / -1024.0 + 1.0;
  // Beyond the horizon the base goes negative and the power has no real
  // value: such objects are projected onto the horizon (and never shown).
  if (base < 0.0) base = 0.0;
  double p = pow(base, 2.2);

  // Truncate, then add the middle column; saturates instead of overflowing.
  int screenX = _DRAWToInt(std::trunc((static_cast<double>(Glo.xScreen) * across) * (p + 0.4)) +
                           static_cast<double>(Glo.xScreen / 2));
  int screenY = _DRAWToInt(static_cast<double>(Glo.yScreen) +
                           (((1.0 - p) * static_cast<double>(Glo.surface->h)) * 60.0) / -100.0);
  *size = _DRAWToInt(p * 100.0);
  *x = screenX;
  *z = screenY;
}

static void _DRAWObject(int kind, int screenX, int screenY, int size, int z) {
  if (kind == OBJ_BIKE_HIT) {
    // Shown every other 100 ms, as the upright rider.
    Uint32 q = PLATTicks() / 100u;
    if (q % 2u == 0u) return;
    kind = OBJ_BIKE;
  }

  SDL_Rect source = {0, 0, 0, 0};
  SDL_Rect target = {0, 0, 0, 0};
  switch (kind) {
    case OBJ_TREE: {
      long long best = 1000;
      for (int i = 0; i < Glo.treeCount; i++) {
        long long difference = static_cast<long long>(size) - Glo.treeHeight[i];
        if (difference < 0) difference = -difference;
        if (difference < best) {
          best = difference;
          source = Glo.treeRect[i];
        }
      }
      if (best == 1000) GLOError(113, kModule);
      // The tallest cells start above the sheet: keep only the part inside it.
      if (source.y < 0) {
        source.h = static_cast<Uint16>(source.h + source.y);
        source.y = 0;
      }
      target.x = static_cast<Sint16>(static_cast<long long>(screenX) - source.w / 2);
      target.y = static_cast<Sint16>(static_cast<long long>(screenY) - source.h);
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
      GLOGetSpriteRect(kind, static_cast<int>(index), &source);
      target.x = static_cast<Sint16>(static_cast<long long>(screenX) - source.w / 2);
      target.y = static_cast<Sint16>(static_cast<long long>(screenY) - source.h / 2);
      break;
    }
    default:
      GLOError(144, kModule);
  }
  SDL_UpperBlit(Glo.sprites, &source, Glo.surface, &target);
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
