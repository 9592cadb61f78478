// Projection, landscape and object drawing on a 320 x 240 surface.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "cells.h"
#include "draw.h"
#include "globals.h"
#include "harness.h"
#include "picture.h"

namespace {

using harness::Rgb;

const Rgb kBlack{0, 0, 0};

// Colour of the rider/missile grid square of kind k at size index s.
Rgb GridColour(int k, int s) { return Rgb{s * 32, k * 64, 100}; }

class DrawTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Uint32 key = SDL_MapRGB(sheet_->format, 32, 64, 192);
    SDL_SetColorKey(sheet_, SDL_SRCCOLORKEY, key);
    Glo.transparent = key;
    SDL_FillRect(sheet_, nullptr, key);
    // The grid of rider and missile squares, 30 x 30 each, right of the player column.
    for (int k = 0; k < 4; k++) {
      for (int s = 0; s < 8; s++) {
        SDL_Rect square{static_cast<Sint16>(106 + 30 * k), static_cast<Sint16>(30 * s), 30, 30};
        Fill(square, GridColour(k, s));
      }
    }
    Glo.treeCount = 0;
    CELLMake();
  }

  void Fill(SDL_Rect rect, Rgb colour) {
    SDL_FillRect(sheet_, &rect, SDL_MapRGB(sheet_->format, colour.r, colour.g, colour.b));
  }

  Rgb At(int x, int y) { return harness::Pixel(screen_, x, y); }

  static OBJECT Object(int kind, int x, int z) {
    OBJECT object{};
    object.kind = kind;
    object.x = x;
    object.z = z;
    return object;
  }
};

TEST_F(DrawTest, LandscapeSplitsSkyAndGroundAtFortyPercent) {
  struct Case {
    int night, brightness;
    Rgb sky, ground;
  } cases[] = {
      {0, 100, {0, 255, 255}, {0, 150, 0}}, {1, 100, {0, 0, 0}, {0, 66, 0}},
      {0, 94, {0, 239, 239}, {0, 141, 0}},  {1, 94, {0, 0, 0}, {0, 62, 0}},
      {0, 4, {0, 10, 10}, {0, 6, 0}},       {1, 4, {0, 0, 0}, {0, 2, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "night " << c.night << " brightness " << c.brightness);
    SDL_FillRect(screen_, nullptr, SDL_MapRGB(screen_->format, 255, 0, 0));
    DRAWLandscape(c.night, c.brightness);
    for (int x : {0, 319}) {
      EXPECT_EQ(At(x, 0), c.sky);
      EXPECT_EQ(At(x, 95), c.sky);
      EXPECT_EQ(At(x, 96), c.ground);
      EXPECT_EQ(At(x, 239), c.ground);
    }
    ExpectPicture(screen_, [&](int, int y) { return y < 96 ? c.sky : c.ground; });
  }
}

// The landscape's own fill against SDL_FillRect: the same bytes everywhere
// (rows' padding included) and the same clipped rectangle, at every pixel
// width, for rectangles cut at each side of a clip rectangle or by none (or
// no rectangle: the whole clip rectangle), starting at each of eight pixels,
// and rows that adjoin in memory or not.
TEST(DrawFillTest, FillsWhatSdlFillsAtEveryWidthAndClip) {
  // sdl12-compat (SDL 2 underneath, on the handhelds) fills and blits some
  // cut rectangles otherwise than SDL 1.2, whose results these are.
  if (harness::SdlIsCompat()) GTEST_SKIP() << "SDL 1.2's own fill and blit are the reference";
  struct Clip {
    const char *name;
    bool whole;  // else 3 pixels in at the left, 2 at the top, 4 at the right and 2 at the bottom
  } clips[] = {{"no clip", true}, {"clipped", false}};
  struct Case {
    const char *name;
    SDL_Rect rect;
    bool none = false;  // no rectangle
  } cases[] = {{"no rectangle", {}, true},
      {"everything", {-10, -10, 200, 200}},  {"inside", {5, 3, 20, 4}},      {"one pixel", {9, 4, 1, 1}},
      {"odd start", {7, 2, 13, 5}},          {"cut left", {-6, 3, 15, 4}},   {"cut right", {25, 3, 40, 4}},
      {"cut top", {4, -5, 30, 8}},           {"cut bottom", {6, 7, 31, 9}},  {"cut at a corner", {20, 5, 60, 60}},
      {"left of it", {-20, 2, 21, 5}},       {"below it", {2, 11, 5, 5}},    {"no width", {5, 3, 0, 4}},
      {"no height", {5, 3, 8, 0}},
  };
  for (int bits : {8, 16, 24, 32}) {
    for (int width : {40, 37}) {  // 37: padding after each row at 8, 16 and 24 bits
      for (const Clip &clip : clips) {
        for (const Case &c : cases) {
          for (int shift = 0; shift < 8; shift++) {
            const bool raw = shift % 2 == 1;
            SCOPED_TRACE(testing::Message() << bits << " bits, " << width << " wide, " << clip.name << ", "
                                            << c.name << " moved right by " << shift
                                            << (raw ? ", colour beyond the pixel" : ""));
            SDL_Surface *ours = SDL_CreateRGBSurface(SDL_SWSURFACE, width, 11, bits, bits == 8 ? 0 : 0xFF0000,
                                                     bits == 8 ? 0 : 0x00FF00, bits == 8 ? 0 : 0x0000FF, 0);
            SDL_Surface *sdl = SDL_CreateRGBSurface(SDL_SWSURFACE, width, 11, bits, bits == 8 ? 0 : 0xFF0000,
                                                    bits == 8 ? 0 : 0x00FF00, bits == 8 ? 0 : 0x0000FF, 0);
            ASSERT_NE(ours, nullptr);
            ASSERT_NE(sdl, nullptr);
            const size_t size = static_cast<size_t>(ours->pitch) * ours->h;
            for (SDL_Surface *surface : {ours, sdl}) {
              Uint8 *bytes = static_cast<Uint8 *>(surface->pixels);
              for (size_t i = 0; i < size; i++) bytes[i] = static_cast<Uint8>(i * 37 + 11);
              if (!clip.whole) {
                SDL_Rect inner{3, 2, static_cast<Uint16>(width - 7), 7};
                SDL_SetClipRect(surface, &inner);
              }
            }
            // A colour with bits beyond a pixel's width shows that both keep the same ones.
            const Uint32 colour = raw ? 0xA5C3E1F7u : SDL_MapRGB(ours->format, 0x12, 0x34, 0x56);
            SDL_Rect oursRect = c.rect;
            oursRect.x = static_cast<Sint16>(oursRect.x + shift);
            SDL_Rect sdlRect = oursRect;
            DRAWFillRect(ours, c.none ? nullptr : &oursRect, colour);
            SDL_FillRect(sdl, c.none ? nullptr : &sdlRect, colour);
            EXPECT_EQ(std::memcmp(ours->pixels, sdl->pixels, size), 0);
            EXPECT_EQ(oursRect.x, sdlRect.x);
            EXPECT_EQ(oursRect.y, sdlRect.y);
            EXPECT_EQ(oursRect.w, sdlRect.w);
            EXPECT_EQ(oursRect.h, sdlRect.h);
            SDL_FreeSurface(ours);
            SDL_FreeSurface(sdl);
          }
        }
      }
    }
  }
}

TEST_F(DrawTest, TranslateProjectsWorldOntoScreen) {
  struct Case {
    int x, z, screenX, screenY, size;
  } cases[] = {
      {0, 0, 160, 240, 100},
      {0, 1024, 160, 96, 0},
      {512, 512, 258, 127, 21},
      {-512, 512, 62, 127, 21},  // truncation towards zero
      {0, 256, 160, 172, 53},
      {1024, 0, 608, 240, 100},
      {-1024, 1024, 32, 96, 0},
      {-100, -100, 110, 272, 122},
      // Beyond the horizon: projected onto it.
      {512, 2048, 224, 96, 0},
      {INT_MIN, INT_MAX, -268435296, 96, 0},
      // Far behind the player: saturates instead of overflowing.
      {INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MAX},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " z " << c.z);
    int first = c.x, second = c.z, size = -7;
    DRAWTranslate(&first, &second, &size);
    EXPECT_EQ(first, c.screenX);
    EXPECT_EQ(second, c.screenY);
    EXPECT_EQ(size, c.size);
  }
}

// The projection as it was computed for every call, before its depths were
// tabled: the oracle the table must match bit for bit.
void OldTranslate(int *x, int *z, int *size) {
  auto toInt = [](double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
  };
  double across = static_cast<double>(*x) / 1024.0;
  double base = static_cast<double>(*z) / -1024.0 + 1.0;
  if (base < 0.0) base = 0.0;
  double p = pow(base, 2.2);
  int screenX = toInt(std::trunc((static_cast<double>(Glo.xScreen) * across) * (p + 0.4)) +
                      static_cast<double>(Glo.xScreen / 2));
  int screenY = toInt(static_cast<double>(Glo.yScreen) +
                      (((1.0 - p) * static_cast<double>(Glo.surface->h)) * 60.0) / -100.0);
  *size = toInt(p * 100.0);
  *x = screenX;
  *z = screenY;
}

// Every depth an object can have on screen and well beyond it on both sides,
// on screens of two sizes and back (the table follows the screen), with
// widths from the middle to the extremes.
TEST_F(DrawTest, TranslateMatchesTheUntabledProjectionAtEveryDepth) {
  SDL_Surface *big = SDL_CreateRGBSurface(SDL_SWSURFACE, 1280, 960, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
  ASSERT_NE(big, nullptr);
  struct Screen {
    SDL_Surface *surface;
    int w, h;
  } screens[] = {{screen_, 320, 240}, {big, 1280, 960}, {big, 1280, 240}, {screen_, 320, 240}};
  int differences = 0;
  for (const Screen &screen : screens) {
    Glo.surface = screen.surface;
    Glo.xScreen = screen.w;
    Glo.yScreen = screen.h;
    for (int worldX : {INT_MIN, -100000, -1024, -517, -1, 0, 1, 333, 1024, 100000, INT_MAX}) {
      for (int worldZ = -1100; worldZ <= 3100; worldZ++) {
        int x = worldX, z = worldZ, size = 0;
        int oldX = worldX, oldZ = worldZ, oldSize = 0;
        DRAWTranslate(&x, &z, &size);
        OldTranslate(&oldX, &oldZ, &oldSize);
        if (x == oldX && z == oldZ && size == oldSize) continue;
        if (++differences <= 10)
          ADD_FAILURE() << screen.w << " x " << screen.h << ", x " << worldX << " z " << worldZ << ": (" << x
                        << ", " << z << ", " << size << "), untabled (" << oldX << ", " << oldZ << ", "
                        << oldSize << ")";
      }
    }
  }
  EXPECT_EQ(differences, 0);
  Glo.surface = screen_;
  SDL_FreeSurface(big);
}

TEST_F(DrawTest, VisibilityBoundsOnScreenXAndDistance) {
  struct Case {
    int x, z, visible;
  } cases[] = {
      {-459, 0, 1},     // screen x -40
      {-460, 0, 0},     // -41
      {459, 0, 1},      // 360
      {460, 0, 0},      // 361
      {0, 1024, 1},     {0, 1025, 0}, {0, -1, 0}, {0, 1126, 0},
      {INT_MAX, INT_MIN, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " z " << c.z);
    OBJECT missile = Object(OBJ_MISSILE, c.x, c.z);
    missile.visible = 1 - c.visible;
    DRAWObject(&missile);
    EXPECT_EQ(missile.visible, c.visible);
  }
}

TEST_F(DrawTest, NearestTreeSizeWinsAndTheFirstOfATie) {
  const Rgb first{200, 0, 0}, second{0, 0, 200};
  Glo.treeCount = 2;
  Glo.treeRect[0] = SDL_Rect{320, 200, 10, 40};
  Glo.treeRect[1] = SDL_Rect{340, 200, 10, 40};
  Fill(Glo.treeRect[0], first);
  Fill(Glo.treeRect[1], second);
  struct Case {
    int size0, size1;
    Rgb shown;
  } cases[] = {{20, 22, first}, {22, 20, first}, {19, 22, second}, {21, 21, first}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "sizes " << c.size0 << ", " << c.size1);
    Glo.treeHeight[0] = c.size0;
    Glo.treeHeight[1] = c.size1;
    CELLMake();
    SDL_FillRect(screen_, nullptr, 0);
    OBJECT tree = Object(OBJ_TREE, 0, 512);  // projects to (160, 127), size 21
    DRAWObject(&tree);
    ASSERT_EQ(tree.screenSize, 21);
    // Cell 10 x 40, foot on the projected point: x 155..164, y 87..126.
    EXPECT_EQ(At(160, 126), c.shown);
    EXPECT_EQ(At(155, 87), c.shown);
    EXPECT_EQ(At(160, 127), kBlack);
    EXPECT_EQ(At(154, 100), kBlack);
    EXPECT_EQ(At(165, 100), kBlack);
  }
}

TEST_F(DrawTest, TreeCellAboveTheSheetIsCutAndStandsOnItsFoot) {
  const Rgb body{0, 120, 0}, top{250, 250, 0}, foot{120, 60, 0};
  Glo.treeCount = 1;
  Glo.treeHeight[0] = 96;
  Glo.treeRect[0] = SDL_Rect{1232, -105, 42, 345};
  Fill(SDL_Rect{1232, 0, 42, 240}, body);
  Fill(SDL_Rect{1232, 0, 42, 1}, top);
  Fill(SDL_Rect{1232, 239, 42, 1}, foot);
  CELLMake();
  OBJECT tree = Object(OBJ_TREE, 0, 0);  // projects to (160, 240)
  DRAWObject(&tree);
  // Blitted from sheet row 0 with height 240 to x 139..180, y 0..239.
  EXPECT_EQ(At(139, 0), top);
  EXPECT_EQ(At(180, 0), top);
  EXPECT_EQ(At(160, 120), body);
  EXPECT_EQ(At(160, 239), foot);
  EXPECT_EQ(At(138, 0), kBlack);
  EXPECT_EQ(At(181, 239), kBlack);
}

TEST_F(DrawTest, RiderAndMissileSizeFollowDistance) {
  struct Case {
    int kind, z, index;
  } cases[] = {
      {OBJ_BIKE, 512, 0},    {OBJ_BIKE_LEFT, 585, 0}, {OBJ_BIKE_RIGHT, 586, 1}, {OBJ_BIKE, 1024, 7},
      {OBJ_MISSILE, 0, 0},   {OBJ_MISSILE, 146, 0},   {OBJ_MISSILE, 147, 1},    {OBJ_MISSILE, 1023, 6},
      {OBJ_MISSILE, 1024, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " z " << c.z);
    SDL_FillRect(screen_, nullptr, 0);
    OBJECT object = Object(c.kind, 0, c.z);
    DRAWObject(&object);
    ASSERT_EQ(object.visible, 1);
    // Centred on the projected point; even the smallest sprite reaches 2 rows up.
    EXPECT_EQ(At(object.screenX, object.screenY - 2), GridColour(c.kind, c.index));
  }
}

TEST_F(DrawTest, HitRiderFlashesAsTheUprightRider) {
  struct Case {
    Uint32 tick;
    bool shown;
  } cases[] = {{1000, false}, {1099, false}, {1100, true}, {1199, true}, {1200, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "tick " << c.tick);
    harness::Start(c.tick);
    harness::SetTickStep(0);
    SDL_FillRect(screen_, nullptr, 0);
    OBJECT rider = Object(OBJ_BIKE_HIT, 0, 512);  // (160, 127)
    DRAWObject(&rider);
    EXPECT_EQ(rider.visible, 1);
    EXPECT_EQ(At(160, 125), c.shown ? GridColour(OBJ_BIKE, 0) : kBlack);
    harness::Stop();
  }
}

const char *DrawError(int number) {
  static std::string pattern;
  pattern = "^\n\nThornwhirl 3D Error : draw \\[" + std::to_string(number) + "\\]\n\n$";
  return pattern.c_str();
}

TEST_F(DrawTest, ChecksStopTheProgram) {
  int a = 0, b = 0, c = 0;
  EXPECT_EXIT(DRAWTranslate(nullptr, &b, &c), testing::ExitedWithCode(1), DrawError(51));
  EXPECT_EXIT(DRAWTranslate(&a, nullptr, &c), testing::ExitedWithCode(1), DrawError(52));
  EXPECT_EXIT(DRAWTranslate(&a, &b, nullptr), testing::ExitedWithCode(1), DrawError(53));
  EXPECT_EXIT(DRAWObject(nullptr), testing::ExitedWithCode(1), DrawError(76));

  OBJECT tree = Object(OBJ_TREE, 0, 512);
  EXPECT_EXIT(DRAWObject(&tree), testing::ExitedWithCode(1), DrawError(113));

  OBJECT nearRider = Object(OBJ_BIKE, 0, 511);
  EXPECT_EXIT(DRAWObject(&nearRider), testing::ExitedWithCode(1), DrawError(125));

  for (int kind : {-2, 5}) {
    OBJECT odd = Object(kind, 0, 512);
    EXPECT_EXIT(DRAWObject(&odd), testing::ExitedWithCode(1), DrawError(144));
  }
  // Off screen nothing is blitted, so nothing is checked.
  OBJECT farOdd = Object(5, 0, 1025);
  DRAWObject(&farOdd);
  EXPECT_EQ(farOdd.visible, 0);
}

}  // namespace
