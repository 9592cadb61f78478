#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "globals.h"
#include "harness.h"
#include "picture.h"
#include "treedraw.h"

namespace {

const harness::Rgb kBackground{32, 64, 192};

// A 32-bit surface, so every shade reads back exactly.
SDL_Surface *NewSurface(int w, int h) {
  SDL_Surface *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, kBackground.r, kBackground.g, kBackground.b));
  return surface;
}

struct Column {
  int x, y, h;
  harness::Rgb colour;
};

// Lays the columns over the background in order and compares the whole
// surface with that picture.
void ExpectColumns(SDL_Surface *surface, const std::vector<Column> &columns) {
  std::vector<harness::Rgb> expected(surface->w * surface->h, kBackground);
  for (const Column &c : columns) {
    for (int y = c.y; y < c.y + c.h; y++) expected[y * surface->w + c.x] = c.colour;
  }
  ExpectPicture(surface, [&](int x, int y) { return expected[y * surface->w + x]; });
}

class TreeDrawTest : public testing::Test {
 protected:
  void SetUp() override { saved_ = Glo; }
  void TearDown() override { Glo = saved_; }
  GLOBALS saved_;
};

TEST(TreeGetColourTest, DarkensWithDistanceFromTheHighlight) {
  struct Case {
    int offset, range, red, green, blue;
    harness::Rgb shade;
  };
  const Case cases[] = {
      {0, 3, 255, 255, 255, {178, 178, 178}},  // 70 % at the highlight, truncated
      {0, 3, 182, 104, 44, {127, 72, 30}},
      {0, 1000, 255, 255, 0, {178, 178, 0}},
      {5, 10, 255, 255, 255, {89, 89, 89}},    // 35 + 30 -> 35 %
      {-5, 10, 255, 255, 255, {89, 89, 89}},   // either side alike
      {2, 3, 255, 255, 255, {61, 61, 61}},     // 46 + 30 -> 24 %, the last step above black
      {3, 3, 255, 255, 255, {0, 0, 0}},        // one range away: black
      {-3, 3, 182, 104, 44, {0, 0, 0}},
      {100, 3, 255, 128, 64, {0, 0, 0}},
      {INT_MIN, 7, 255, 255, 255, {0, 0, 0}},  // however far, never bright again
      // A range below 1 counts as 1: the highlight keeps its 70 %, the next
      // unit out is black.
      {0, 0, 255, 255, 255, {178, 178, 178}},
      {1, 0, 255, 255, 255, {0, 0, 0}},
      {0, -4, 0, 255, 0, {0, 178, 0}},
  };
  SDL_Surface *surface = NewSurface(1, 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " range " << c.range);
    Uint32 value = TREEGetColour(surface, c.offset, c.range, c.red, c.green, c.blue);
    EXPECT_EQ(value, SDL_MapRGB(surface->format, c.shade.r, c.shade.g, c.shade.b));
  }
  SDL_FreeSurface(surface);
}

const harness::Rgb kTrunk[5] = {{43, 24, 10}, {85, 48, 20}, {127, 72, 30}, {85, 48, 20}, {43, 24, 10}};

TEST_F(TreeDrawTest, PaintsTrunkThenCrownIntoEachCell) {
  SDL_Surface *surface = NewSurface(110, 72);
  Glo.treeCount = 2;
  Glo.treeRect[0] = SDL_Rect{0, 0, 8, 64};
  Glo.treeRect[1] = SDL_Rect{100, 50, 1, 10};
  Glo.treeRect[2] = SDL_Rect{40, 0, 8, 64};  // beyond the count: left alone
  TREEDraw(surface);

  std::vector<Column> columns;
  // Cell (0, 0, 8, 64): trunk from y 4 with a rounded foot...
  const int trunkHeight[5] = {58, 59, 60, 59, 58};
  for (int i = 0; i < 5; i++) columns.push_back({2 + i, 4, trunkHeight[i], kTrunk[i]});
  // ...under a crown rounded at both ends, brightest right of the middle.
  const int crownY[9] = {4, 2, 1, 1, 0, 1, 1, 2, 4};
  const int crownHeight[9] = {24, 28, 30, 30, 32, 30, 30, 28, 24};
  const int crownGreen[9] = {30, 61, 89, 119, 150, 178, 150, 119, 89};
  for (int i = 0; i < 9; i++) columns.push_back({i, crownY[i], crownHeight[i], {0, crownGreen[i], 0}});
  // Cell (100, 50, 1, 10): both shapes five columns wide, from x 98 to 102.
  const int thinTrunk[5] = {8, 9, 10, 9, 8};
  for (int i = 0; i < 5; i++) columns.push_back({98 + i, 50, thinTrunk[i], kTrunk[i]});
  const int thinY[5] = {52, 51, 50, 51, 52};
  const int thinHeight[5] = {1, 3, 5, 3, 1};
  const int thinGreen[5] = {61, 119, 178, 119, 61};
  for (int i = 0; i < 5; i++) columns.push_back({98 + i, thinY[i], thinHeight[i], {0, thinGreen[i], 0}});

  ExpectColumns(surface, columns);
  SDL_FreeSurface(surface);
}

// The tree as its recipe reads, every column filled through SDL_FillRect
// in full: the painter leaves out the trunk rows the crown paints over and
// must come out the same on every cell, tall, square, flat, and hanging off
// the surface's edges.
TEST_F(TreeDrawTest, PaintsAsEveryColumnFilledInFull) {
  auto reference = [](SDL_Surface *target, SDL_Rect cell) {
    const int x = cell.x, y = cell.y, w = cell.w, h = cell.h, mid = w / 2;
    auto column = [&](int at, int top, int height, Uint32 colour) {
      if (height <= 0) return;
      SDL_Rect rect{static_cast<Sint16>(at), static_cast<Sint16>(top), 1, static_cast<Uint16>(height)};
      SDL_FillRect(target, &rect, colour);
    };
    const int r = w / 4 <= 1 ? 2 : w / 4;
    for (int i = -r; i <= r; i++) {
      const int k = r - static_cast<int>(std::sqrt(static_cast<double>(r * r - i * i)));
      column(x + i + mid, y + mid, h - mid - k, TREEGetColour(target, i - r / 3, (3 * r) / 2, 182, 104, 44));
    }
    const int radius = w / 2 <= 1 ? 2 : w / 2;
    for (int i = -radius; i <= radius; i++) {
      const int k = radius - static_cast<int>(std::sqrt(static_cast<double>(radius * radius - i * i)));
      column(x + i + mid, y + k, h / 2 - 2 * k, TREEGetColour(target, i - radius / 3, (3 * radius) / 2, 0, 255, 0));
    }
  };
  int compared = 0;
  for (int w = 1; w <= 24; w++) {
    for (int h : {1, 3, w / 2, w, w + 3, 2 * w, 3 * w, 8 * w + 5}) {
      for (const SDL_Rect cell : {SDL_Rect{6, 6, static_cast<Uint16>(w), static_cast<Uint16>(h)},
                                  SDL_Rect{-3, static_cast<Sint16>(-h / 3), static_cast<Uint16>(w),
                                           static_cast<Uint16>(h)}}) {
        SCOPED_TRACE(testing::Message() << "cell (" << cell.x << ", " << cell.y << ", " << w << ", " << h << ")");
        SDL_Surface *got = NewSurface(w + 12, h + 12);
        SDL_Surface *want = NewSurface(w + 12, h + 12);
        Glo.treeCount = 1;
        Glo.treeRect[0] = cell;
        TREEDraw(got);
        reference(want, cell);
        ExpectPicture(got, [&](int x, int y) { return harness::Pixel(want, x, y); });
        compared++;
        SDL_FreeSurface(got);
        SDL_FreeSurface(want);
      }
    }
  }
  EXPECT_EQ(compared, 24 * 8 * 2);
}

TEST_F(TreeDrawTest, ColumnsWithNoHeightLeftAreNotPainted) {
  // Cell (10, 10, 8, 5): only the middle trunk column (height 1) and the
  // middle crown column (height 2) keep a positive height. The others come
  // out at 0 or below and must not wrap into long columns.
  SDL_Surface *surface = NewSurface(30, 40);
  Glo.treeCount = 1;
  Glo.treeRect[0] = SDL_Rect{10, 10, 8, 5};
  TREEDraw(surface);
  ExpectColumns(surface, {{14, 14, 1, kTrunk[2]}, {14, 10, 2, {0, 150, 0}}});
  SDL_FreeSurface(surface);
}

TEST_F(TreeDrawTest, NoTreeSizesPaintNothing) {
  SDL_Surface *surface = NewSurface(16, 72);
  Glo.treeCount = 0;
  Glo.treeRect[0] = SDL_Rect{0, 0, 8, 64};
  TREEDraw(surface);
  ExpectColumns(surface, {});
  SDL_FreeSurface(surface);
}

TEST(TreeDrawDeathTest, NullSurfacesStopTheProgram) {
  EXPECT_EXIT(TREEGetColour(nullptr, 0, 3, 255, 255, 255), testing::ExitedWithCode(1),
              "^\n\nThornwhirl 3D Error : treedraw \\[74\\]\n\n$");
  EXPECT_EXIT(TREEDraw(nullptr), testing::ExitedWithCode(1),
              "^\n\nThornwhirl 3D Error : treedraw \\[30\\]\n\n$");
}

}  // namespace
