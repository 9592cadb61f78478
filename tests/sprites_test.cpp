#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "globals.h"
#include "harness.h"
#include "isqrt.h"
#include "picture.h"
#include "pixels.h"
#include "platform.h"
#include "shade.h"
#include "sprites.h"
#include "treedraw.h"

// A private copy of the painter, so the tests can reach its primitives and
// its settings; the statics belong to this copy alone.
namespace painter {
#include "../src/graphics/sprites.cpp"
#include "../src/graphics/sprshapes.cpp"
}

namespace {

using painter::_Cos;
using painter::_Sin;
using painter::_Step;

const harness::Rgb kBackground{32, 64, 192};

SDL_Surface *NewSurface(int w, int h) {
  SDL_Surface *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, kBackground.r, kBackground.g, kBackground.b));
  return surface;
}

// The colour each pixel should have; no value means left untouched.
using Picture = std::function<std::optional<harness::Rgb>(int x, int y)>;

// Pixels the picture leaves open must keep the background.
void ExpectPainted(SDL_Surface *surface, const Picture &picture) {
  ExpectPicture(surface, [&](int x, int y) { return picture(x, y).value_or(kBackground); });
}

harness::Rgb Grey(int level) { return {level, level, level}; }

TEST(SpritesTest, SamplesAreRotatedAndMappedOntoTheCell) {
  struct Case {
    int angle, x, y;
    bool lands;
    int column, row;
  };
  const Case cases[] = {
      {0, 0, 0, true, 30, 40},         // centre
      {0, -1024, -1024, true, 10, 20}, // top-left corner
      {0, 1024, 1024, true, 50, 60},   // just past the bottom-right corner
      {0, 1025, 0, false, 0, 0},       // outside the model square
      {0, 0, -1025, false, 0, 0},
      {90, 1000, 0, true, 30, 20},     // turns to (0, -999): top middle
      {90, 0, -1000, true, 10, 40},    // turns to (-999, 0): left middle
      {15, -768, 0, true, 15, 43},     // a bar's left end drops...
      {15, 768, 0, true, 44, 36},      // ...and its right end rises
  };
  SDL_Rect cell{10, 20, 40, 40};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle << " at (" << c.x << ", " << c.y << ")");
    SDL_Surface *surface = NewSurface(64, 64);
    painter::SPRSetDraw(surface, &cell, c.angle);
    EXPECT_EQ(_Step, 25);
    painter::_SPRPlot<4, true>(painter::_SPRView(c.x, c.y, c.x, c.y), c.x, c.y, SDL_MapRGB(surface->format, 255, 255, 255));
    ExpectPainted(surface, [&](int x, int y) -> std::optional<harness::Rgb> {
      if (c.lands && x == c.column && y == c.row) return Grey(255);
      return std::nullopt;
    });
    SDL_FreeSurface(surface);
  }
}

// The painter turns samples in integers. Every sample the game can give
// (its angles, any cell size, so every model unit the shapes cover) must
// land where the doubles put it: truncating fl(fl(cos x) - fl(sin y)) and
// fl(fl(sin x) + fl(cos y)). Angles 90 and 1 are no game's, but check
// factors near 0 and 1. Without a floating-point unit every second row is
// enough to stay quick; the doubles round alike everywhere.
TEST(SpritesTest, IntegerRotationIsTheDoublesOwn) {
  const int kReach = 1100;  // the shapes stay within +-1024 units, and the bar ends at 868
#ifdef __SOFTFP__
  const int rowStep = 2;
#else
  const int rowStep = 1;
#endif
  SDL_Surface *surface = NewSurface(1, 1);
  SDL_Rect cell{0, 0, 40, 40};
  for (int angle : {15, -15, 20, -20, 90, 1}) {
    SCOPED_TRACE(angle);
    painter::SPRSetDraw(surface, &cell, angle);
    const painter::_SPRVIEW view = painter::_SPRView(-kReach, -kReach, kReach, kReach);
    ASSERT_TRUE(view.fixed);
    std::vector<double> cosOf(2 * kReach + 1), sinOf(2 * kReach + 1);
    for (int k = -kReach; k <= kReach; k++) {
      cosOf[k + kReach] = view.cos * k;
      sinOf[k + kReach] = view.sin * k;
    }
    long long differences = 0, samples = 0;
    for (int x = -kReach; x <= kReach; x++) {
      const long long cosX = painter::_SPRTimes(view.cosFixed, x), sinX = painter::_SPRTimes(view.sinFixed, x);
      for (int y = -kReach; y <= kReach; y += rowStep) {
        const painter::_SPRTURNED turned = painter::_SPRTurn(view, x, y, cosX, sinX,
                                                             painter::_SPRTimes(view.cosFixed, y),
                                                             painter::_SPRTimes(view.sinFixed, y));
        const int u = static_cast<int>(cosOf[x + kReach] - sinOf[y + kReach]);
        const int v = static_cast<int>(sinOf[x + kReach] + cosOf[y + kReach]);
        if (turned.u != u || turned.v != v) {
          if (differences++ < 5) ADD_FAILURE() << "(" << x << ", " << y << "): (" << turned.u << ", " << turned.v
                                               << ") for (" << u << ", " << v << ")";
        }
        samples++;
      }
    }
    EXPECT_EQ(differences, 0) << "of " << samples;
  }
  SDL_FreeSurface(surface);
}

// Samples whose turned value is all but whole go to the doubles; a fixed
// value within 2^-17 of an integer is not settled by the integers.
TEST(SpritesTest, WholePartOfAFixedValueLeavesNearIntegersUnsettled) {
  const long long one = 1LL << painter::kFixedBits, margin = one >> 17;
  struct Case {
    long long fixed;
    int whole;  // kNotSettled when the doubles must decide
  };
  const Case cases[] = {
      {0, painter::kNotSettled},
      {one / 2, 0},
      {-one / 2, 0},
      {3 * one + one / 2, 3},
      {-3 * one - one / 2, -3},
      {3 * one + margin, 3},
      {3 * one + margin - 1, painter::kNotSettled},
      {4 * one - margin, 3},
      {4 * one - margin + 1, painter::kNotSettled},
      {-4 * one + margin, -3},
      {-4 * one + margin - 1, painter::kNotSettled},
      {1024 * one + one / 3, 1024},
      {-1025 * one - one / 3, -1025},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fixed);
    EXPECT_EQ(painter::_SPRWhole(c.fixed), c.whole);
  }
}

// The painter's rule as plainly as it reads, sample by sample: every sample
// shaded, turned in doubles and filled through SDL, the last one on a pixel
// winning. The painter leaves out samples whose pixel a later one fills and
// tests that samples land; it must paint the very same pixels.
namespace reference {

struct Cell {
  SDL_Surface *surface;
  SDL_Rect rect;
  int step;
  double sine, cosine;
};

Cell SetDraw(SDL_Surface *surface, SDL_Rect rect, int angle) {
  const int span = rect.w + rect.h;
  const int step = span == 0 ? 0 : std::max(2048 / span, 1);
  const double a = (static_cast<double>(angle) + static_cast<double>(angle)) * 3.14159 / 360.0;
  return {surface, rect, step, std::sin(-a), std::cos(a)};
}

void Plot(const Cell &cell, int x, int y, Uint32 colour) {
  const double cosX = cell.cosine * x, sinY = cell.sine * y, sinX = cell.sine * x, cosY = cell.cosine * y;
  const int u = static_cast<int>(cosX - sinY), v = static_cast<int>(sinX + cosY);
  if (u > 1024 || u < -1024 || v > 1024 || v < -1024) return;
  SDL_Rect pixel{static_cast<Sint16>(cell.rect.x + ((u + 1024) * cell.rect.w) / 2048),
                 static_cast<Sint16>(cell.rect.y + ((v + 1024) * cell.rect.h) / 2048), 1, 1};
  SDL_FillRect(cell.surface, &pixel, colour);
}

void Rect(const Cell &cell, int x, int y, int w, int h, int red, int green, int blue) {
  if (cell.step < 1) return;
  for (int i = 0; i < w; i += cell.step) {
    for (int j = 0; j < h; j += cell.step) {
      const Uint32 colour = w > h ? TREEGetColour(cell.surface, j - h / 3, (2 * h) / 3, red, green, blue)
                                  : TREEGetColour(cell.surface, i - (2 * w) / 3, (2 * w) / 3, red, green, blue);
      Plot(cell, x + i, y + j, colour);
    }
  }
}

void Ellipse(const Cell &cell, int cx, int cy, int rx, int ry, int red, int green, int blue) {
  if (cell.step < 1) return;
  for (int j = -ry; j < ry; j += cell.step) {
    int half = static_cast<int>(std::sqrt(static_cast<double>(ry * ry - j * j)));
    half = (half * rx) / ry;
    for (int i = -half; i < half; i += cell.step) {
      const int a = ((i - ry / 3) * ry) / rx;
      const int b = j + ry / 3;
      const int d = static_cast<int>(std::sqrt(static_cast<double>(a * a + b * b)));
      Plot(cell, cx + i, cy + j, TREEGetColour(cell.surface, d, 2 * ry, red, green, blue));
    }
  }
}

}  // namespace reference

// One primitive of a picture: a rectangle (x, y, w, h) or an ellipse
// (cx, cy, rx, ry), in the colour it is painted in.
struct Shape {
  bool ellipse;
  int a, b, c, d;
  int red, green, blue;
};

// Every primitive the game paints (the rider's wheels on both sides), and a
// few that reach beyond the model square or are thin.
const Shape kShapes[] = {
    {false, -300, 0, 600, 1024, 192, 192, 192},   {false, -768, -128, 1536, 256, 192, 192, 192},
    {true, -768, 0, 100, 100, 255, 255, 0},      {false, -868, 0, 200, 1024, 255, 255, 0},
    {true, 768, 0, 100, 100, 255, 255, 0},       {false, 668, 0, 200, 1024, 255, 255, 0},
    {true, 0, 0, 360, 360, 0, 0, 0},             {true, 0, 0, 340, 340, 255, 255, 255},
    {true, 0, -700, 300, 300, 255, 255, 255},    {true, -400, -300, 200, 300, 255, 255, 255},
    {true, 400, -300, 200, 300, 255, 255, 255},  {false, -400, -600, 800, 800, 255, 255, 255},
    {false, -600, 200, 1200, 400, 255, 255, 0},  {true, -600, 400, 350, 350, 0, 0, 0},
    {true, -600, 400, 320, 320, 255, 255, 0},    {true, -600, 400, 210, 210, 255, 0, 0},
    {true, 600, 400, 350, 350, 0, 0, 0},         {true, 600, 400, 320, 320, 255, 255, 0},
    {true, 600, 400, 210, 210, 255, 0, 0},       {true, -600, 0, 500, 500, 255, 0, 0},
    {true, 600, 0, 500, 500, 255, 0, 0},         {true, 900, -900, 400, 250, 255, 128, 0},
    {true, 0, 0, 1100, 700, 0, 128, 255},        {false, -1100, -20, 2300, 40, 255, 255, 255},
    {false, 1000, -1100, 60, 2300, 128, 255, 128}, {true, 0, 0, 1024, 30, 255, 255, 255},
    {true, 5, -3, 30, 20, 255, 255, 255},        {false, -10, -10, 25, 15, 255, 255, 255},
};

// One shape by the painter, kept out of line: inlined into the loops below,
// the painter's every compiled case makes this file take minutes to compile.
[[gnu::noinline]] void PainterShape(const Shape &shape) {
  if (shape.ellipse) {
    painter::_SPREllipse(shape.a, shape.b, shape.c, shape.d, shape.red, shape.green, shape.blue);
  } else {
    painter::_SPRRect(shape.a, shape.b, shape.c, shape.d, shape.red, shape.green, shape.blue);
  }
}

// Each shape painted by the painter and by the reference into the same
// cell, once in the middle of a surface and once in its bottom right corner
// (samples land one pixel past the cell, off the surface there), at the
// game's angles, over every cell size up to a bound, square and as wide as
// the handlebars' cells, and a few flat and narrow ones.
TEST(SpritesTest, ShortcutsPaintAsEverySampleWould) {
#ifdef __SOFTFP__
  const int kLargest = 14;  // doubles are library calls: a few sizes
#else
  const int kLargest = 40;
#endif
  std::vector<std::pair<int, int>> sizes;
  for (int side = 1; side <= kLargest; side++) {
    sizes.push_back({side, side});
    sizes.push_back({(side * 4) / 3, side});
  }
  // Flat and narrow; the widest samples each model unit, two columns apart.
  for (std::pair<int, int> size : {std::pair{90, 2}, {3, 70}, {2100, 3}}) sizes.push_back(size);
#ifndef __SOFTFP__
  // The handlebars' cell and one of many samples (the sheet's hashes hold
  // the game's cells on every target).
  for (std::pair<int, int> size : {std::pair{106, 80}, {300, 4}}) sizes.push_back(size);
#endif
  long long painted = 0;
  for (const auto [w, h] : sizes) {
    for (const bool corner : {false, true}) {
      const int surfaceW = corner ? w : w + 6, surfaceH = corner ? h : h + 6;
      const SDL_Rect cell{static_cast<Sint16>(corner ? 0 : 3), static_cast<Sint16>(corner ? 0 : 3),
                          static_cast<Uint16>(w), static_cast<Uint16>(h)};
      for (int angle : {0, 15, -15, 20, -20}) {
        for (const Shape &shape : kShapes) {
          // A cell that wide samples every model unit: small shapes only.
          if (w > 2048 && std::max(shape.c, shape.d) > 40) continue;
          SDL_Surface *got = NewSurface(surfaceW, surfaceH);
          SDL_Surface *want = NewSurface(surfaceW, surfaceH);
          SDL_Rect painterCell = cell;
          painter::SPRSetDraw(got, &painterCell, angle);
          const reference::Cell referenceCell = reference::SetDraw(want, cell, angle);
          PainterShape(shape);
          if (shape.ellipse) {
            reference::Ellipse(referenceCell, shape.a, shape.b, shape.c, shape.d, shape.red, shape.green, shape.blue);
          } else {
            reference::Rect(referenceCell, shape.a, shape.b, shape.c, shape.d, shape.red, shape.green, shape.blue);
          }
          const Uint8 *gotPixels = static_cast<const Uint8 *>(got->pixels);
          const Uint8 *wantPixels = static_cast<const Uint8 *>(want->pixels);
          for (int y = 0; y < surfaceH; y++) {
            if (std::memcmp(gotPixels + y * got->pitch, wantPixels + y * want->pitch, 4 * surfaceW) != 0) {
              ADD_FAILURE() << (shape.ellipse ? "ellipse" : "rectangle") << " (" << shape.a << ", " << shape.b
                            << ", " << shape.c << ", " << shape.d << ") at " << angle << " degrees in a " << w << " x "
                            << h << " cell" << (corner ? " in the corner" : "") << " differs on row " << y;
              break;
            }
          }
          for (int y = 0; y < surfaceH; y++) {
            for (int x = 0; x < surfaceW; x++) painted += !(harness::Pixel(want, x, y) == kBackground);
          }
          SDL_FreeSurface(got);
          SDL_FreeSurface(want);
        }
      }
    }
  }
  EXPECT_GT(painted, 20000);  // the comparisons saw pictures, not empty surfaces
}

TEST(SpritesTest, AnglesUseTheFiveDigitPi) {
  SDL_Surface *surface = NewSurface(1, 1);
  SDL_Rect cell{10, 20, 40, 40};
  painter::SPRSetDraw(surface, &cell, 90);
  // cos(3.14159 / 2) is about 1.3e-6, not 0; sin is just short of 1.
  EXPECT_NEAR(_Cos, 1.3268e-6, 1e-9);
  EXPECT_GT(_Sin, -1.0);
  EXPECT_LT(_Sin, -0.999999);
  SDL_FreeSurface(surface);
}

TEST(SpritesTest, ShapesAreShadedTowardsTheirHighlight) {
  struct Case {
    const char *name;
    std::function<void()> paint;
    Picture picture;
  };
  const int columnLevel[8] = {17, 51, 84, 117, 153, 173, 140, 107};
  const int rowLevel[4] = {124, 168, 102, 35};
  const Case cases[] = {
      {"square, lit two thirds to the right",
       [] { painter::_SPRRect(-1024, -1024, 2048, 2048, 255, 255, 255); },
       [&](int x, int y) -> std::optional<harness::Rgb> {
         if (x < 8 && y < 8) return Grey(columnLevel[x]);
         return std::nullopt;
       }},
      {"wide, lit a third of the way down",
       [] { painter::_SPRRect(-1024, -512, 2048, 1024, 255, 255, 0); },
       [&](int x, int y) -> std::optional<harness::Rgb> {
         if (x < 8 && y >= 2 && y <= 5) return harness::Rgb{rowLevel[y - 2], rowLevel[y - 2], 0};
         return std::nullopt;
       }},
      // Lines one unit across have no room to fade and keep the highlight's 70 %.
      {"one unit wide", [] { painter::_SPRRect(0, -1024, 1, 2048, 255, 255, 255); },
       [](int x, int y) -> std::optional<harness::Rgb> {
         if (x == 4 && y < 8) return Grey(178);
         return std::nullopt;
       }},
      {"one unit high", [] { painter::_SPRRect(-1024, 0, 2048, 1, 255, 255, 255); },
       [](int x, int y) -> std::optional<harness::Rgb> {
         if (x < 8 && y == 4) return Grey(178);
         return std::nullopt;
       }},
      {"no width", [] { painter::_SPRRect(0, -1024, 0, 2048, 255, 255, 255); },
       [](int, int) -> std::optional<harness::Rgb> { return std::nullopt; }},
      {"no radius", [] { painter::_SPREllipse(0, 0, 0, 1024, 255, 255, 255); },
       [](int, int) -> std::optional<harness::Rgb> { return std::nullopt; }},
  };
  SDL_Rect cell{0, 0, 8, 8};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SDL_Surface *surface = NewSurface(10, 10);
    painter::SPRSetDraw(surface, &cell, 0);
    ASSERT_EQ(_Step, 128);
    c.paint();
    ExpectPainted(surface, c.picture);
    SDL_FreeSurface(surface);
  }
}

TEST(SpritesTest, EllipseIsABallLitFromTheUpperRight) {
  SDL_Surface *surface = NewSurface(10, 10);
  SDL_Rect cell{0, 0, 8, 8};
  painter::SPRSetDraw(surface, &cell, 0);
  painter::_SPREllipse(0, 0, 1024, 1024, 255, 0, 0);

  const int rowFour[8] = {66, 86, 104, 122, 135, 137, 130, 114};
  for (int x = 0; x < 8; x++) {
    SCOPED_TRACE(x);
    EXPECT_EQ(harness::Pixel(surface, x, 4), (harness::Rgb{rowFour[x], 0, 0}));
    // The top row is only touched by the middle of the ball.
    EXPECT_EQ(harness::Pixel(surface, x, 0) == kBackground, x < 2 || x > 5);
  }
  for (int i = 0; i <= 8; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(harness::Pixel(surface, 8, i), kBackground);
    EXPECT_EQ(harness::Pixel(surface, i, 8), kBackground);
  }
  for (int x : {0, 7}) {
    for (int y : {0, 7}) EXPECT_EQ(harness::Pixel(surface, x, y), kBackground);
  }
  SDL_FreeSurface(surface);
}

TEST(SpritesTest, NarrowEllipseMeasuresTheHighlightOnTheVerticalRadius) {
  // Half as wide as high: row 4 spans columns 2 to 5, and the highlight sits
  // ry / 3 = 341 units right of the centre, stretched by ry / rx.
  SDL_Surface *surface = NewSurface(10, 10);
  SDL_Rect cell{0, 0, 8, 8};
  painter::SPRSetDraw(surface, &cell, 0);
  painter::_SPREllipse(0, 0, 512, 1024, 255, 255, 255);
  const int rowFour[8] = {-1, -1, 48, 89, 124, 137, -1, -1};
  for (int x = 0; x < 8; x++) {
    SCOPED_TRACE(x);
    EXPECT_EQ(harness::Pixel(surface, x, 4), rowFour[x] < 0 ? kBackground : Grey(rowFour[x]));
  }
  SDL_FreeSurface(surface);
}

TEST(SpritesTest, PlayerLeavesTheCellAngleAsSet) {
  SDL_Surface *surface = NewSurface(120, 90);
  SDL_Rect cell{0, 0, 106, 80};
  for (int angle : {15, 0, -15}) {
    SCOPED_TRACE(angle);
    painter::SPRSetDraw(surface, &cell, angle);
    double sine = _Sin;
    double cosine = _Cos;
    painter::SPRDrawPlayer();
    EXPECT_EQ(_Sin, sine);
    EXPECT_EQ(_Cos, cosine);
  }
  SDL_FreeSurface(surface);
}

TEST(SpritesTest, EmptyCellPaintsNothing) {
  SDL_Surface *surface = NewSurface(20, 20);
  SDL_Rect cell{5, 5, 0, 0};
  painter::SPRSetDraw(surface, &cell, 0);
  painter::SPRDrawPlayer();
  painter::SPRDrawBike();
  painter::SPRDrawMissile();
  ExpectPainted(surface, [](int, int) -> std::optional<harness::Rgb> { return std::nullopt; });
  SDL_FreeSurface(surface);
}

TEST(SpritesTest, CellsBeyondTwoThousandUnitsSampleEveryUnit) {
  // 2048 + 1024 would give a step of 0 and endless loops; one unit per sample
  // lands three samples on three neighbouring columns.
  SDL_Surface *surface = NewSurface(1030, 520);
  SDL_Rect cell{0, 0, 2048, 1024};
  painter::SPRSetDraw(surface, &cell, 0);
  EXPECT_EQ(_Step, 1);
  painter::_SPRRect(0, 0, 3, 3, 255, 255, 255);
  const int level[3] = {0, 89, 178};  // two, one and no units from the highlight
  ExpectPainted(surface, [&](int x, int y) -> std::optional<harness::Rgb> {
    if (x >= 1024 && x <= 1026 && (y == 512 || y == 513)) return Grey(level[x - 1024]);
    return std::nullopt;
  });
  SDL_FreeSurface(surface);
}

// A cell whose samples may land off the surface is painted with clipping,
// one wholly inside without: the pixels must not tell them apart. The same
// rider and handlebars, at an angle and upright, are painted into a cell in
// the middle of a large surface and into one in the bottom right corner of
// a surface just its size (samples land one pixel beyond the cell there).
TEST(SpritesTest, CellsAtTheSurfaceEdgeArePaintedAsInsideIt) {
  struct Case {
    const char *name;
    int angle;
    void (*paint)();
  };
  const Case cases[] = {{"rider at 20 degrees", 20, painter::SPRDrawBike},
                        {"upright rider", 0, painter::SPRDrawBike},
                        {"handlebars at -15 degrees", -15, painter::SPRDrawPlayer},
                        {"missile", 0, painter::SPRDrawMissile}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SDL_Surface *large = NewSurface(80, 70);
    SDL_Surface *tight = NewSurface(37, 29);
    SDL_Rect middle{20, 15, 37, 29};
    SDL_Rect corner{0, 0, 37, 29};
    painter::SPRSetDraw(large, &middle, c.angle);
    c.paint();
    painter::SPRSetDraw(tight, &corner, c.angle);
    c.paint();
    int painted = 0;
    ExpectPicture(tight, [&](int x, int y) {
      harness::Rgb want = harness::Pixel(large, 20 + x, 15 + y);
      painted += !(want == kBackground);
      return want;
    });
    EXPECT_GT(painted, 200);
    SDL_FreeSurface(large);
    SDL_FreeSurface(tight);
  }
}

}  // namespace
