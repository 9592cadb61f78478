#include "sprshapes.h"

#include <algorithm>
#include <vector>

#include "isqrt.h"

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

void _SPRPaintRect(const _SPRVIEW &view, SHADESET *shades, int x, int y, int w, int h) {
  _SPRCompiledFor(view, [&]<int kBytes, bool kClip, bool kUpright>() {
    _SPRRectIn<kBytes, kClip, kUpright>(view, shades, x, y, w, h);
  });
}

void _SPRPaintEllipse(const _SPRVIEW &view, SHADESET *shades, int cx, int cy, int rx, int ry) {
  _SPRCompiledFor(view, [&]<int kBytes, bool kClip, bool kUpright>() {
    _SPREllipseIn<kBytes, kClip, kUpright>(view, shades, cx, cy, rx, ry);
  });
}
