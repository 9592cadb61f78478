// What the sprite painter's files give one another: the view a shape's
// samples are painted through, the rotation of a sample and where it lands,
// all inline, for the sample loops; and the two shapes' rasterisers.
#pragma once

#include <SDL.h>

#include <climits>
#include <type_traits>

#include "pixels.h"
#include "platform.h"
#include "shade.h"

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

template <int kBytes, bool kClip>
static inline void _SPRPlot(const _SPRVIEW &view, int x, int y, Uint32 colour) {
  _SPRPlotAt<kBytes, kClip, false>(view, x, y, _SPRCosTimes(view, x), _SPRSinTimes(view, x),
                                   _SPRCosTimes(view, y), _SPRSinTimes(view, y), colour);
}

// Paints a shaded rectangle or ball through the view (sprshapes.cpp).
void _SPRPaintRect(const _SPRVIEW &view, SHADESET *shades, int x, int y, int w, int h);
void _SPRPaintEllipse(const _SPRVIEW &view, SHADESET *shades, int cx, int cy, int rx, int ry);
