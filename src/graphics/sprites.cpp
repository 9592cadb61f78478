#include "sprites.h"

#include <cmath>
#include <cstring>

#include "sprshapes.h"

// The cell being painted, set by SPRSetDraw.
static SDL_Surface *_Surface;
static SDL_Rect *_Rect;
static int _Step;  // sampling step in model units; 0 paints nothing
static double _Sin;
static double _Cos;
// The shades of the colours the cell's shapes have used so far.
static const int kShadeSets = 8;
static SHADESET _Shades[kShadeSets];
static int _ShadeCount;

// The pixel format the shades were mapped for, and its palette's colours.
static SDL_PixelFormat _ShadeFormat;
static int _ShadePaletteSize;
static SDL_Color _ShadePalette[256];

// Whether target maps colours as the format the shades were mapped for:
// every field SDL_MapRGB may read is the same. Keeps it as the one mapped for.
static bool _SPRSameMapping(SDL_Surface *target) {
  if (target == nullptr || target->format == nullptr) return false;
  const SDL_PixelFormat &format = *target->format;
  const SDL_Palette *palette = format.palette;
  const int colours = palette == nullptr ? 0 : palette->ncolors;
  if (colours < 0 || colours > 256) return false;
  const size_t paletteBytes = colours * sizeof(SDL_Color);
  const bool same = std::memcmp(&format, &_ShadeFormat, sizeof format) == 0 && colours == _ShadePaletteSize &&
                    (colours == 0 || std::memcmp(palette->colors, _ShadePalette, paletteBytes) == 0);
  _ShadeFormat = format;
  _ShadePaletteSize = colours;
  if (colours != 0) std::memcpy(_ShadePalette, palette->colors, paletteBytes);
  return same;
}

void SPRSetDraw(SDL_Surface *target, SDL_Rect *cell, int angle) {
  _Surface = target;
  _Rect = cell;
  // Shades mapped for earlier cells stay good while the format maps alike.
  if (!_SPRSameMapping(target)) _ShadeCount = 0;
  for (int k = 0; k < _ShadeCount; k++) _Shades[k].target = target;
  // About two samples per pixel along each axis, so rotated shapes have no
  // holes. An empty cell gets no samples; a cell over 2048 wide and high
  // together still gets one per model unit rather than a step of 0.
  int span = cell->w + cell->h;
  if (span == 0) {
    _Step = 0;
  } else {
    _Step = 2048 / span;
    if (_Step < 1) _Step = 1;
  }
  double a = (static_cast<double>(angle) + static_cast<double>(angle)) * 3.14159 / 360.0;
  _Cos = std::cos(a);
  _Sin = std::sin(-a);
}

// The shape within [left, right] x [top, bottom] in model units.
static inline _SPRVIEW _SPRView(long long left, long long top, long long right, long long bottom) {
  const double scale = static_cast<double>(1LL << kFixedBits);
  // The fixed-point factors are used only where doubles are library calls.
  _SPRVIEW view{_Cos,  _Sin,  kPLATSoftFloat ? static_cast<int>(std::llround(_Cos * scale)) : 0,
                kPLATSoftFloat ? static_cast<int>(std::llround(_Sin * scale)) : 0, false, _Rect->x, _Rect->y,
                _Rect->w, _Rect->h, _Step, PIXOf(_Surface), nullptr, nullptr};
  view.fixed = left >= -kFixedReach && top >= -kFixedReach && right <= kFixedReach && bottom <= kFixedReach;
  // Samples land from the cell's top left corner to one pixel beyond its
  // bottom right one.
  const PIXELS &to = view.to;
  if (view.left >= to.left && view.top >= to.top && view.left + view.width < to.left + to.width &&
      view.top + view.height < to.top + to.height && view.left + view.width <= 32767 &&
      view.top + view.height <= 32767) {
    view.origin = to.pixels + view.top * to.pitch + view.left * to.bytes;
  }
  if (view.origin != nullptr ||
      (view.width > 0 && view.height > 0 && view.left >= to.left && view.top >= to.top &&
       view.left + view.width <= to.left + to.width && view.top + view.height <= to.top + to.height &&
       view.left + view.width <= 32767 && view.top + view.height <= 32767)) {
    view.inner = to.pixels + view.top * to.pitch + view.left * to.bytes;
  }
  return view;
}

// The shades of a colour in the cell being painted, shared by its shapes.
static SHADESET *_SPRShades(int red, int green, int blue) {
  for (int k = 0; k < _ShadeCount; k++) {
    SHADESET &shades = _Shades[k];
    if (shades.red == red && shades.green == green && shades.blue == blue) return &shades;
  }
  // A cell uses a handful of colours; should one use more, the last is reused.
  if (_ShadeCount < kShadeSets) _ShadeCount++;
  SHADESET *shades = &_Shades[_ShadeCount - 1];
  SHADEInitialise(shades, _Surface, red, green, blue);
  return shades;
}

static void _SPRRect(int x, int y, int w, int h, int red, int green, int blue) {
  if (_Step < 1) return;
  SHADESET *shades = _SPRShades(red, green, blue);
  _SPRPaintRect(_SPRView(x, y, static_cast<long long>(x) + w, static_cast<long long>(y) + h), shades, x, y, w, h);
}

static void _SPREllipse(int cx, int cy, int rx, int ry, int red, int green, int blue) {
  if (_Step < 1) return;
  SHADESET *shades = _SPRShades(red, green, blue);
  _SPRPaintEllipse(_SPRView(static_cast<long long>(cx) - rx, static_cast<long long>(cy) - ry,
                            static_cast<long long>(cx) + rx, static_cast<long long>(cy) + ry),
                   shades, cx, cy, rx, ry);
}

void SPRDrawPlayer(void) {
  // The upright post stays vertical whatever the lean.
  double savedSin = _Sin;
  double savedCos = _Cos;
  _Sin = 0.0;
  _Cos = 1.0;
  _SPRRect(-300, 0, 600, 1024, 192, 192, 192);
  _Sin = savedSin;
  _Cos = savedCos;

  _SPRRect(-768, -128, 1536, 256, 192, 192, 192);
  _SPREllipse(-768, 0, 100, 100, 255, 255, 0);
  _SPRRect(-868, 0, 200, 1024, 255, 255, 0);
  _SPREllipse(768, 0, 100, 100, 255, 255, 0);
  _SPRRect(668, 0, 200, 1024, 255, 255, 0);
  _SPREllipse(0, 0, 360, 360, 0, 0, 0);
  _SPREllipse(0, 0, 340, 340, 255, 255, 255);
}

void SPRDrawBike(void) {
  _SPREllipse(0, -700, 300, 300, 255, 255, 255);
  _SPREllipse(-400, -300, 200, 300, 255, 255, 255);
  _SPREllipse(400, -300, 200, 300, 255, 255, 255);
  _SPRRect(-400, -600, 800, 800, 255, 255, 255);
  _SPRRect(-600, 200, 1200, 400, 255, 255, 0);
  for (int side = -1; side <= 1; side += 2) {
    _SPREllipse(600 * side, 400, 350, 350, 0, 0, 0);
    _SPREllipse(600 * side, 400, 320, 320, 255, 255, 0);
    _SPREllipse(600 * side, 400, 210, 210, 255, 0, 0);
  }
}

void SPRDrawMissile(void) {
  _SPREllipse(-600, 0, 500, 500, 255, 0, 0);
  _SPREllipse(600, 0, 500, 500, 255, 0, 0);
}
