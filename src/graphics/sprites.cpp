#include "sprites.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "isqrt.h"
#include "pixels.h"
#include "platform.h"
#include "shade.h"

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

// Everything a shape's sample loop reads, copied out of the statics: the
// pixel writes cannot change a local, so it stays in registers.
struct _SPRVIEW {
  double cos, sin;
  int cosFixed, sinFixed;  // cos and sin times 2^kFixedBits, rounded
  bool fixed;  // every sample of the shape lies within kFixedReach: the fixed-point rotation holds
  int left, top, width, height;  // the cell
  int step;
  PIXELS to;
  Uint8 *origin;  // the cell's top left pixel, when every sample lands inside the clip rectangle
  // The same pixel when at least the cell itself lies inside it: samples
  // that turn to within 1023 units land in the cell, short of the pixel beyond.
  Uint8 *inner;
};

// The rotation in integers: cos and sin rounded to multiples of 2^-30 (so
// they fit 32 bits and a product with a coordinate fits 64), for model
// coordinates up to 2^12 either way.
static const int kFixedBits = 30;
static const int kFixedReach = 4096;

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

// A fixed-point factor times a coordinate: exact in 64 bits.
static inline long long _SPRTimes(int fixed, int coordinate) {
  return static_cast<long long>(fixed) * coordinate;
}

// The doubles' rotation: the integers' reference, and their answer in the
// few cases they cannot settle.
static inline int _SPRAcross(double cos, double sin, int x, int y) {
  const double cosX = cos * x, sinY = sin * y;
  return static_cast<int>(cosX - sinY);
}

static inline int _SPRDown(double cos, double sin, int x, int y) {
  const double sinX = sin * x, cosY = cos * y;
  return static_cast<int>(sinX + cosY);
}

// The whole part, towards zero, of a rotated coordinate given in fixed point
// (units of 2^-kFixedBits), or kNotSettled. It is the doubles' own answer:
// with |x|, |y| <= 2^12 the fixed value is within 2^-18 of the real
// cos x - sin y (or sin x + cos y), and the doubles' two products and sum
// within 2^-39 of it. Unless the fixed value is within 2^-17 of an integer,
// no integer lies between any two of the three, so they truncate alike.
static const int kNotSettled = INT_MIN;
static inline int _SPRWhole(long long fixed) {
  const unsigned long long size = fixed < 0 ? 0ULL - static_cast<unsigned long long>(fixed) : fixed;
  const unsigned long long one = 1ULL << kFixedBits, margin = 1ULL << (kFixedBits - 17);
  const unsigned long long part = size & (one - 1);
  if (part - margin > one - 2 * margin) return kNotSettled;  // within the margin of an integer
  const int whole = static_cast<int>(size >> kFixedBits);
  return fixed < 0 ? -whole : whole;
}

// A sample (x, y) turned by the cell's angle, from its four fixed-point
// products with the cosine and the sine.
struct _SPRTURNED {
  int u, v;
};
static inline _SPRTURNED _SPRTurn(const _SPRVIEW &view, int x, int y, long long cosX, long long sinX,
                                  long long cosY, long long sinY) {
  int u = view.fixed ? _SPRWhole(cosX - sinY) : kNotSettled;
  if (u == kNotSettled) u = _SPRAcross(view.cos, view.sin, x, y);
  int v = view.fixed ? _SPRWhole(sinX + cosY) : kNotSettled;
  if (v == kNotSettled) v = _SPRDown(view.cos, view.sin, x, y);
  return {u, v};
}

// With hardware doubles, from the doubles' own products.
static inline _SPRTURNED _SPRTurn(const _SPRVIEW &, int, int, double cosX, double sinX, double cosY,
                                  double sinY) {
  return {static_cast<int>(cosX - sinY), static_cast<int>(sinX + cosY)};
}

// The products a shape's loops work out once per row or column: fixed point
// where doubles are library calls.
using _SPRPRODUCT = std::conditional_t<kPLATSoftFloat, long long, double>;
static inline _SPRPRODUCT _SPRCosTimes(const _SPRVIEW &view, int coordinate) {
  if constexpr (kPLATSoftFloat) return _SPRTimes(view.cosFixed, coordinate);
  return view.cos * coordinate;
}
static inline _SPRPRODUCT _SPRSinTimes(const _SPRVIEW &view, int coordinate) {
  if constexpr (kPLATSoftFloat) return _SPRTimes(view.sinFixed, coordinate);
  return view.sin * coordinate;
}

// Where in the cell a sample lands; two samples with the same place fill
// the same pixel.
struct _SPRPLACE {
  int across, down;
  bool lands;  // false outside the model square
  bool operator==(const _SPRPLACE &) const = default;
};

// Rotates one model-space sample (x, y), also given as its four products
// with the cosine and the sine, and maps it into the cell. Compiled for
// upright shapes too: with a cosine of exactly 1 and a sine of 0 the
// rotation gives x and y back unchanged.
// With kInside the sample is known to turn to within the model square.
template <bool kUpright, bool kInside = false, typename Product>
static inline _SPRPLACE _SPRLand(const _SPRVIEW &view, int x, int y, Product cosX, Product sinX, Product cosY,
                                 Product sinY) {
  int u = x, v = y;
  if (!kUpright) {
    const _SPRTURNED turned = _SPRTurn(view, x, y, cosX, sinX, cosY, sinY);
    u = turned.u;
    v = turned.v;
  }
  if (!kInside && (u > 1024 || u < -1024 || v > 1024 || v < -1024)) return {0, 0, false};
  // u + 1024 and v + 1024 are 0 to 2048: the unsigned division is the same.
  int across = static_cast<int>(static_cast<unsigned>((u + 1024) * view.width) / 2048u);
  int down = static_cast<int>(static_cast<unsigned>((v + 1024) * view.height) / 2048u);
  return {across, down, true};
}

// Fills the pixel a sample landed on (a pixel off the surface is dropped).
// Compiled for one pixel width, and for samples that all land inside the
// clip rectangle (kClip false: view.inner is set) or not.
template <int kBytes, bool kClip>
static inline void _SPRFill(const _SPRVIEW &view, _SPRPLACE at, Uint32 colour) {
  if (!at.lands) return;
  if (kClip) {
    PIXPlot<kBytes>(view.to, static_cast<Sint16>(view.left + at.across), static_cast<Sint16>(view.top + at.down),
                     colour);
  } else {
    PIXStore(view.inner + at.down * view.to.pitch + at.across * kBytes, kBytes, colour);
  }
}

template <int kBytes, bool kClip, bool kUpright, bool kInside = false, typename Product>
static inline void _SPRPlotAt(const _SPRVIEW &view, int x, int y, Product cosX, Product sinX, Product cosY,
                              Product sinY, Uint32 colour) {
  _SPRFill<kBytes, kClip>(view, _SPRLand<kUpright, kInside>(view, x, y, cosX, sinX, cosY, sinY), colour);
}

// Whether every sample on the line from (x0, y0) to (x1, y1) turns to within
// the model square, so that the line's loop may leave out that test. The
// turned coordinates are linear along the line, so its ends bound them; the
// unit of margin is far more than the roundings of the products (the fixed
// point's 2^-18 included) can move a sample.
static inline bool _SPRInside(const _SPRVIEW &view, int x0, int y0, int x1, int y1) {
  auto within = [&](int x, int y) {
    if constexpr (kPLATSoftFloat) {
      const long long reach = 1023LL << kFixedBits;
      const long long u = _SPRTimes(view.cosFixed, x) - _SPRTimes(view.sinFixed, y);
      const long long v = _SPRTimes(view.sinFixed, x) + _SPRTimes(view.cosFixed, y);
      return u <= reach && u >= -reach && v <= reach && v >= -reach;
    } else {
      const double u = view.cos * x - view.sin * y, v = view.sin * x + view.cos * y;
      return u <= 1023.0 && u >= -1023.0 && v <= 1023.0 && v >= -1023.0;
    }
  };
  // The fixed point holds for shapes within its reach only.
  if (kPLATSoftFloat && !view.fixed) return false;
  return within(x0, y0) && within(x1, y1);
}

// The last of the offsets 0, step, 2 step, ... below length: the far end of
// a sampled line (length > 0).
static inline int _SPRLastOffset(int length, int step) { return ((length - 1) / step) * step; }

// The last sample on each column (or row) of an upright shape, whose sample
// at x lands on the column x alone gives: the offsets 0, step, ... below
// length from `from`, kept where the next landing one goes to another place.
struct _SPRLAST {
  int place;   // column or row in the cell
  int offset;  // the last offset landing on it
};
static void _SPRLasts(std::vector<_SPRLAST> &lasts, int from, int length, int step, int size) {
  lasts.clear();
  for (int k = 0; k < length; k += step) {
    const int at = from + k;
    if (at > 1024 || at < -1024) continue;
    const int place = static_cast<int>(static_cast<unsigned>((at + 1024) * size) / 2048u);
    if (!lasts.empty() && lasts.back().place == place) {
      lasts.back().offset = k;
    } else {
      lasts.push_back({place, k});
    }
  }
}

template <int kBytes, bool kClip>
static inline void _SPRPlot(const _SPRVIEW &view, int x, int y, Uint32 colour) {
  _SPRPlotAt<kBytes, kClip, false>(view, x, y, _SPRCosTimes(view, x), _SPRSinTimes(view, x),
                                   _SPRCosTimes(view, y), _SPRSinTimes(view, y), colour);
}

// Calls paint.operator()<kBytes, kClip, kUpright>() for the target's pixel
// width, whether the cell needs clipping and whether the shape is upright,
// so that each sample loop is compiled for its case.
template <bool kClip, bool kUpright, typename Paint>
static void _SPRForWidth(int bytes, Paint &paint) {
  switch (bytes) {
    case 1:
      paint.template operator()<1, kClip, kUpright>();
      break;
    case 2:
      paint.template operator()<2, kClip, kUpright>();
      break;
    case 3:
      paint.template operator()<3, kClip, kUpright>();
      break;
    default:
      paint.template operator()<4, kClip, kUpright>();
      break;
  }
}

template <typename Paint>
static void _SPRCompiledFor(const _SPRVIEW &view, Paint paint) {
  const bool clip = view.origin == nullptr;
  const bool upright = view.cos == 1.0 && view.sin == 0.0;
  if (clip && upright) {
    _SPRForWidth<true, true>(view.to.bytes, paint);
  } else if (clip) {
    _SPRForWidth<true, false>(view.to.bytes, paint);
  } else if (upright) {
    _SPRForWidth<false, true>(view.to.bytes, paint);
  } else {
    _SPRForWidth<false, false>(view.to.bytes, paint);
  }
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

// An upright rectangle, each pixel filled once. Its samples go x outer, y
// inner, and one at (x, y) lands on the column of x and the row of y: the
// last on a pixel is the last x on its column with the last y on its row.
template <int kBytes, bool kClip>
static void _SPRUprightRect(const _SPRVIEW &view, SHADESET *shades, int x, int y, int w, int h) {
  // Kept from shape to shape: no heap calls once they have grown.
  static std::vector<_SPRLAST> columns, rows;
  static std::vector<Uint32> colours;
  colours.clear();
  _SPRLasts(columns, x, w, view.step, view.width);
  _SPRLasts(rows, y, h, view.step, view.height);
  const bool wide = w > h;
  for (const _SPRLAST &last : wide ? rows : columns) {
    colours.push_back(wide ? SHADEAt(shades, last.offset - h / 3, (2 * h) / 3)
                           : SHADEAt(shades, last.offset - (2 * w) / 3, (2 * w) / 3));
  }
  for (size_t r = 0; r < rows.size(); r++) {
    for (size_t c = 0; c < columns.size(); c++)
      _SPRFill<kBytes, kClip>(view, {columns[c].place, rows[r].place, true}, colours[wide ? r : c]);
  }
}

// Wide rectangles are lit a third of the way down, others two thirds of the
// way to the right. The shade follows one axis only, so it is worked out
// once per step along that axis.
template <int kBytes, bool kClip, bool kUpright>
static void _SPRRectIn(const _SPRVIEW view, SHADESET *shades, int x, int y, int w, int h) {
  if constexpr (kUpright) {
    _SPRUprightRect<kBytes, kClip>(view, shades, x, y, w, h);
  } else {
    const int step = view.step;
    if (h <= 0) return;
    const int lastJ = _SPRLastOffset(h, step);
    static std::vector<Uint32> rowShade;  // kept from shape to shape, as its room
    rowShade.clear();
    if (w > h) {
      for (int j = 0; j < h; j += step) rowShade.push_back(SHADEAt(shades, j - h / 3, (2 * h) / 3));
    }
    for (int i = 0; i < w; i += step) {
      const _SPRPRODUCT cosX = _SPRCosTimes(view, x + i), sinX = _SPRSinTimes(view, x + i);
      const Uint32 columnShade = w > h ? 0 : SHADEAt(shades, i - (2 * w) / 3, (2 * w) / 3);
      auto column = [&]<bool kInside, bool kClipped>() {
        const Uint32 *colour = rowShade.data();
        for (int j = 0; j < h; j += step) {
          _SPRPlotAt<kBytes, kClipped, false, kInside>(view, x + i, y + j, cosX, sinX, _SPRCosTimes(view, y + j),
                                                       _SPRSinTimes(view, y + j), w > h ? *colour++ : columnShade);
        }
      };
      if (!_SPRInside(view, x + i, y, x + i, y + lastJ)) {
        column.template operator()<false, kClip>();
      } else if (view.inner != nullptr) {
        column.template operator()<true, false>();
      } else {
        column.template operator()<true, true>();
      }
    }
  }
}

// The shade of an ellipse's sample at offset i along the row whose
// highlight distance across is b. The highlight's horizontal offset is
// ry / 3 on purpose: the distance is measured on the vertical radius' scale.
struct _SPRBALL {
  const Uint32 *colour;  // by level, every level mapped
  int rx, ry;
  unsigned range;  // 2 ry, the distance over which the ball darkens
};
static inline _SPRBALL _SPRBallOf(SHADESET *shades, int rx, int ry) {
  SHADEMapAll(shades);
  return {shades->colour, rx, ry, static_cast<unsigned>(2 * ry)};
}
static inline Uint32 _SPRBallShade(const _SPRBALL &ball, int i, int b) {
  const int a = ((i - ball.ry / 3) * ball.ry) / ball.rx;
  // SHADELevel for this case: a whole square root of an int is below 2^16,
  // so it has no sign and its 70 times fit 32 bits, and the range 2 ry is
  // at least 2 (a ball has rows only for ry > 0).
  const unsigned shade = static_cast<unsigned>(ISQRTWhole(a * a + b * b)) * 70 / ball.range + 30;
  return ball.colour[shade > 100 ? 0 : 100 - shade];
}

// The ellipse's half width on the row j (the first sample's offset is -half).
static inline int _SPRHalf(int j, int rx, int ry) {
  int half = ISQRTWhole(ry * ry - j * j);
  return (half * rx) / ry;
}

// The first k >= 0 whose sample from + k step lies at or beyond low, and the
// last whose sample lies at or before high; first > last when none do.
struct _SPRRUN {
  long long first, last;
};
static inline _SPRRUN _SPRBetween(long long from, long long step, long long count, long long low, long long high) {
  long long first = low <= from ? 0 : (low - from + step - 1) / step;
  long long last = high < from ? -1 : (high - from) / step;
  if (last > count - 1) last = count - 1;
  return {first, last};
}

// An upright ball. Its samples run row by row, and along a row from left to
// right onto each column in turn: a pixel's last sample is the last on its
// column in the last sample row on its pixel row that reaches that column.
// Each row fills only the columns no later row on its pixel row reaches
// (those fill every column between their ends: two samples a pixel), and
// of those only from its last sample on each.
template <int kBytes, bool kClip>
static void _SPRUprightEllipse(const _SPRVIEW &view, SHADESET *shades, int cx, int cy, int rx, int ry) {
  const int step = view.step;
  const _SPRBALL ball = _SPRBallOf(shades, rx, ry);
  struct ROW {
    int j, half, down;
    _SPRRUN lands;          // the samples k landing in the model square
    int first, last;        // the columns they reach; first > last for none
    int coverFirst, coverLast;  // the columns later rows reach; first > last for none
  };
  auto column = [&](long long x) {
    return static_cast<int>(static_cast<unsigned>((x + 1024) * view.width) / 2048u);
  };
  static std::vector<ROW> rows;  // kept from ball to ball, as its room
  rows.clear();
  for (int j = -ry; j < ry; j += step) {
    ROW row{j, _SPRHalf(j, rx, ry), 0, {0, -1}, 0, -1, 0, -1};
    const int y = cy + j;
    if (row.half > 0 && y >= -1024 && y <= 1024) {
      const long long count = (2LL * row.half - 1) / step + 1;  // the offsets -half + k step below half
      row.lands = _SPRBetween(static_cast<long long>(cx) - row.half, step, count, -1024, 1024);
      row.down = static_cast<int>(static_cast<unsigned>((y + 1024) * view.height) / 2048u);
      if (row.lands.first <= row.lands.last) {
        row.first = column(static_cast<long long>(cx) - row.half + row.lands.first * step);
        row.last = column(static_cast<long long>(cx) - row.half + row.lands.last * step);
      }
    }
    rows.push_back(row);
  }
  // Columns reached by later rows of a pixel row, kept as one run of
  // columns: a row joins it where it overlaps or touches it. That needs
  // neighbouring samples at most one column apart.
  if (static_cast<long long>(step) * view.width <= 2048) {
    int down = -1, first = 0, last = -1;
    for (size_t n = rows.size(); n-- > 0;) {
      ROW &row = rows[n];
      if (row.first > row.last) continue;
      if (row.down == down) {
        row.coverFirst = first;
        row.coverLast = last;
        if (row.first <= last + 1 && row.last + 1 >= first) {
          first = std::min(first, row.first);
          last = std::max(last, row.last);
        }
      } else {
        down = row.down;
        first = row.first;
        last = row.last;
      }
    }
  }
  // The first model x on a column.
  auto columnStart = [&](long long c) { return (c * 2048 + view.width - 1) / view.width - 1024; };
  for (const ROW &row : rows) {
    if (row.first > row.last) continue;
    const long long from = static_cast<long long>(cx) - row.half;
    const int b = row.j + ry / 3;
    // Fills each column of the samples k in [first, last] from the last
    // sample on it.
    auto fill = [&](long long first, long long last) {
      _SPRPLACE pending{0, 0, false};
      int pendingI = 0;
      for (long long k = first; k <= last; k++) {
        const int i = static_cast<int>(k * step) - row.half;
        const _SPRPLACE at{column(from + k * step), row.down, true};
        if (pending.lands && !(at == pending)) _SPRFill<kBytes, kClip>(view, pending, _SPRBallShade(ball, pendingI, b));
        pending = at;
        pendingI = i;
      }
      if (pending.lands) _SPRFill<kBytes, kClip>(view, pending, _SPRBallShade(ball, pendingI, b));
    };
    if (row.coverFirst > row.coverLast || view.width == 0) {
      fill(row.lands.first, row.lands.last);
      continue;
    }
    // Left of the covered columns, then right of them.
    const long long count = row.lands.last + 1;
    const _SPRRUN left = _SPRBetween(from, step, count, -1024, columnStart(row.coverFirst) - 1);
    const _SPRRUN right = _SPRBetween(from, step, count, columnStart(row.coverLast + 1L), 1024);
    fill(std::max(left.first, row.lands.first), left.last);
    fill(std::max(right.first, row.lands.first), right.last);
  }
}

// A ball lit from the upper right, filled row by row. Samples along a row
// often land on the pixel the next one fills again: only the last of such a
// run is shaded and written, the pixel's final value either way.
template <int kBytes, bool kClip, bool kUpright>
static void _SPREllipseIn(const _SPRVIEW view, SHADESET *shades, int cx, int cy, int rx, int ry) {
  if constexpr (kUpright) {
    _SPRUprightEllipse<kBytes, kClip>(view, shades, cx, cy, rx, ry);
  } else {
    const int step = view.step;
    const _SPRBALL ball = _SPRBallOf(shades, rx, ry);
    for (int j = -ry; j < ry; j += step) {
      const int half = _SPRHalf(j, rx, ry);
      if (half <= 0) continue;
      const _SPRPRODUCT cosY = _SPRCosTimes(view, cy + j), sinY = _SPRSinTimes(view, cy + j);
      const int b = j + ry / 3;
      auto row = [&]<bool kInside, bool kClipped>() {
        _SPRPLACE pending{0, 0, false};
        int pendingI = 0;
        for (int i = -half; i < half; i += step) {
          const _SPRPLACE at = _SPRLand<false, kInside>(view, cx + i, cy + j, _SPRCosTimes(view, cx + i),
                                                        _SPRSinTimes(view, cx + i), cosY, sinY);
          if (!kInside && !at.lands) continue;
          if (pending.lands && !(at == pending)) {
            _SPRFill<kBytes, kClipped>(view, pending, _SPRBallShade(ball, pendingI, b));
          }
          pending = at;
          pendingI = i;
        }
        if (pending.lands) _SPRFill<kBytes, kClipped>(view, pending, _SPRBallShade(ball, pendingI, b));
      };
      if (!_SPRInside(view, cx - half, cy + j, cx - half + _SPRLastOffset(2 * half, step), cy + j)) {
        row.template operator()<false, kClip>();
      } else if (view.inner != nullptr) {
        row.template operator()<true, false>();
      } else {
        row.template operator()<true, true>();
      }
    }
  }
}

static void _SPRRect(int x, int y, int w, int h, int red, int green, int blue) {
  if (_Step < 1) return;
  SHADESET *shades = _SPRShades(red, green, blue);
  const _SPRVIEW view = _SPRView(x, y, static_cast<long long>(x) + w, static_cast<long long>(y) + h);
  _SPRCompiledFor(view, [&]<int kBytes, bool kClip, bool kUpright>() {
    _SPRRectIn<kBytes, kClip, kUpright>(view, shades, x, y, w, h);
  });
}

static void _SPREllipse(int cx, int cy, int rx, int ry, int red, int green, int blue) {
  if (_Step < 1) return;
  SHADESET *shades = _SPRShades(red, green, blue);
  const _SPRVIEW view = _SPRView(static_cast<long long>(cx) - rx, static_cast<long long>(cy) - ry,
                                 static_cast<long long>(cx) + rx, static_cast<long long>(cy) + ry);
  _SPRCompiledFor(view, [&]<int kBytes, bool kClip, bool kUpright>() {
    _SPREllipseIn<kBytes, kClip, kUpright>(view, shades, cx, cy, rx, ry);
  });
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
