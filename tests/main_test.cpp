// The program flow driven through MAINRun with a virtual clock and scripted
// buttons; the level itself is stood in for where a test says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font.h"
#include "globals.h"
#include "harness.h"
#include "io.h"
#include "main.h"
#include "platform.h"

namespace {

using harness::Rgb;

const std::vector<std::string> kHandOver = {"SDL_Quit", "chdir /usr/gp2x",
                                            "execl /usr/gp2x/gp2xmenu /usr/gp2x/gp2xmenu"};

struct Screen {
  int w = 0, h = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[y * w + x]; }
};

Screen Snapshot(SDL_Surface *surface) {
  Screen screen{surface->w, surface->h, {}};
  for (int y = 0; y < surface->h; y++)
    for (int x = 0; x < surface->w; x++) screen.pixels.push_back(harness::Pixel(surface, x, y));
  return screen;
}

// The display's pixel format, kept from the last picture shown (the display
// itself is gone once MAINRun has shut SDL down).
SDL_PixelFormat shownFormat;

// A colour as the display stores it (16-bit pixels lose low bits).
Rgb Shown(int r, int g, int b) {
  Uint8 rr, gg, bb;
  SDL_GetRGB(SDL_MapRGB(&shownFormat, r, g, b), &shownFormat, &rr, &gg, &bb);
  return Rgb{rr, gg, bb};
}

class FlowTest : public testing::Test {
 protected:
  // Also run again by the table tests, once per case.
  void SetUp() override {
    played.clear();
    scoreAtStart.clear();
    results.clear();
    titleTimes.clear();
    titles.clear();
    harness::Start(0);
    IOInitialise();
    harness::FakeLevel([this](LEVELINFO *level) {
      played.push_back(*level);
      scoreAtStart.push_back(Glo.score);
      return results.empty() ? 1 : Next(level);  // unscripted: leave at once
    });
    harness::OnUpdate([this](int) {
      titleTimes.push_back(harness::Now());
      titles.push_back(Snapshot(Glo.display));
      shownFormat = *Glo.display->format;
    });
  }
  void TearDown() override { harness::Stop(); }

  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "thornwhirl");
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return MAINRun(static_cast<int>(args.size()), argv.data());
  }

  // Scripted attempt results: {result, riders left}; once they run out, SELECT.
  int Next(LEVELINFO *level) {
    auto [result, left] = results.front();
    results.erase(results.begin());
    level->enemies = left;
    return result;
  }

  // Presses a button at atMs and lets it go 50 ms later.
  static void Tap(Uint32 atMs, int button) {
    harness::Button(atMs, button, true);
    harness::Button(atMs + 50, button, false);
  }

  std::vector<LEVELINFO> played;
  std::vector<int> scoreAtStart;
  std::vector<std::pair<int, int>> results;
  std::vector<Uint32> titleTimes;
  std::vector<Screen> titles;
};

TEST_F(FlowTest, HeldButtonDelaysTheTitleAndSelectHandsOver) {
  harness::Button(0, PLAT_BUTTON_START, true);  // held when start-up ends
  harness::Button(500, PLAT_BUTTON_START, false);
  harness::Button(1000, PLAT_BUTTON_SELECT, true);
  EXPECT_EQ(Run({}), 0);  // the menu program is missing here
  ASSERT_EQ(titleTimes.size(), 1u);
  EXPECT_GE(titleTimes[0], 500u);
  EXPECT_LT(titleTimes[0], 1000u);
  EXPECT_TRUE(played.empty());
  EXPECT_EQ(harness::Calls(), kHandOver);
}

TEST_F(FlowTest, SelectWithAnyOtherControlEndsTheProgram) {
  harness::Button(100, PLAT_BUTTON_START, true);
  harness::Button(100, PLAT_BUTTON_SELECT, true);
  EXPECT_EQ(Run({}), 0);
  EXPECT_TRUE(played.empty());
  EXPECT_EQ(harness::Calls(), kHandOver);
}

TEST_F(FlowTest, EveryControlButVolumeStartsAGame) {
  for (int button = 0; button < PLAT_BUTTONS; button++) {
    if (button == PLAT_BUTTON_SELECT) continue;
    SCOPED_TRACE(button);
    SetUp();
    Tap(100, button);
    Tap(1000, PLAT_BUTTON_SELECT);
    Run({});
    bool volume = button == PLAT_BUTTON_VOLUME_UP || button == PLAT_BUTTON_VOLUME_DOWN;
    EXPECT_EQ(played.size(), volume ? 0u : 1u);
    // The title comes back after the game, once the button is released.
    EXPECT_EQ(titles.size(), volume ? 1u : 2u);
    if (!volume) EXPECT_GE(titleTimes[1], 150u);
  }
}

TEST_F(FlowTest, LivesAndLevelsOfOneGame) {
  // Clear level 1, then three crashes at level 2 with one rider left.
  results = {{0, 0}, {0, 1}, {0, 1}, {0, 1}};
  Tap(100, PLAT_BUTTON_START);
  Tap(1000, PLAT_BUTTON_SELECT);
  Run({});
  ASSERT_EQ(played.size(), 4u);
  const LEVELINFO expected[] = {{0, 2, 3}, {1, 2, 4}, {1, 1, 4}, {1, 1, 4}};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(played[i].night, expected[i].night);
    EXPECT_EQ(played[i].enemies, expected[i].enemies);
    EXPECT_EQ(played[i].trees, expected[i].trees);
  }
}

TEST_F(FlowTest, SelectDuringPlayEndsTheGameAndTheNextStartsAfresh) {
  harness::FakeLevel([this](LEVELINFO *level) {
    played.push_back(*level);
    scoreAtStart.push_back(Glo.score);
    Glo.score += 500;
    // First game: clear level 1, then leave on level 2. Second game: leave at once.
    if (played.size() == 1) {
      level->enemies = 0;
      return 0;
    }
    return 1;
  });
  Tap(100, PLAT_BUTTON_START);
  Tap(1000, PLAT_BUTTON_START);
  Tap(2000, PLAT_BUTTON_SELECT);
  Run({});
  ASSERT_EQ(played.size(), 3u);
  EXPECT_EQ(played[1].night, 1);
  EXPECT_EQ(played[2].night, 0);  // back at the start level
  EXPECT_EQ(played[2].trees, 3);
  EXPECT_EQ(scoreAtStart[1], 500);  // the score carries over between levels
  EXPECT_EQ(scoreAtStart[2], 0);    // and is reset by a new game
  EXPECT_EQ(titles.size(), 3u);
}

TEST_F(FlowTest, FirstLevelFollowsTheOptions) {
  struct Case {
    std::vector<std::string> args;
    LEVELINFO first;
  };
  const Case cases[] = {
      {{}, {0, 2, 3}},
      {{"--level", "2"}, {1, 2, 4}},
      {{"--level", "0"}, {1, 2, 2}},
      {{"--level", "98"}, {1, 2, 100}},
      {{"--level", "99"}, {0, 2, 100}},
      {{"--level", "-3"}, {0, 2, -1}},
      {{"--basetrees", "0"}, {0, 2, 0}},
      {{"--basetrees", "5", "--inctrees", "10", "--level", "3"}, {0, 2, 25}},
      {{"--enemies", "7"}, {0, 7, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    SetUp();
    results = {{1, 0}};  // leave at once
    Tap(100, PLAT_BUTTON_START);
    Tap(1000, PLAT_BUTTON_SELECT);
    Run(c.args);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].night, c.first.night);
    EXPECT_EQ(played[0].enemies, c.first.enemies);
    EXPECT_EQ(played[0].trees, c.first.trees);
  }
}

TEST_F(FlowTest, LevelAfterTheLargestWrapsToTheSmallest) {
  // Clear level 2147483647, then leave on the next.
  results = {{0, 0}, {1, 0}};
  Tap(100, PLAT_BUTTON_START);
  Tap(1000, PLAT_BUTTON_SELECT);
  Run({"--level", "2147483647", "--inctrees", "0", "--enemies", "0"});
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].night, 0);
  EXPECT_EQ(played[1].night, 1);  // -2147483648 is even
  EXPECT_EQ(played[1].trees, 3);
  EXPECT_EQ(played[1].enemies, 0);
}

TEST_F(FlowTest, NoLivesEndsAGameAtOnce) {
  Tap(100, PLAT_BUTTON_START);
  Tap(1000, PLAT_BUTTON_SELECT);
  Run({"--lives", "0"});
  EXPECT_TRUE(played.empty());
  EXPECT_EQ(titles.size(), 2u);
}

// Where each title text must stand, in its colour, on a 320 x 240 screen.
struct Area {
  Rgb colour;
  int x0, y0, x1, y1;  // half-open
};

TEST_F(FlowTest, TitleScreenPlacesItsTexts) {
  Tap(100, PLAT_BUTTON_SELECT);
  Run({});
  ASSERT_EQ(titles.size(), 1u);
  const Screen &title = titles[0];
  const Rgb black = Shown(0, 0, 0), yellow = Shown(255, 255, 0), blue = Shown(0, 0, 255),
            cyan = Shown(0, 255, 255), green = Shown(0, 255, 0), white = Shown(255, 255, 255);
  // 28 x 72 title cells from x 20; 64 x 48 "3D" cells; 9 x 14 cells for the
  // centred lines of 18, 19, 20, 15 and 28 characters.
  const Area areas[] = {
      {yellow, 20, 12, 300, 84},   {blue, 185, 43, 313, 91},    {cyan, 192, 48, 320, 96},
      {green, 79, 108, 241, 122},  {green, 75, 124, 246, 138},  {green, 70, 141, 250, 155},
      {green, 93, 168, 228, 182},  {white, 34, 192, 286, 206},
  };
  std::vector<int> inside(std::size(areas), 0);
  int blues = 0, cyans = 0;
  int yellowLeft = 320, yellowTop = 240, whiteLeft = 320, whiteTop = 240;
  for (int y = 0; y < 240; y++) {
    for (int x = 0; x < 320; x++) {
      Rgb p = title.At(x, y);
      if (p == black) continue;
      bool placed = false;
      for (size_t i = 0; i < std::size(areas); i++) {
        const Area &a = areas[i];
        if (p == a.colour && x >= a.x0 && x < a.x1 && y >= a.y0 && y < a.y1) {
          inside[i]++;
          placed = true;
        }
      }
      EXPECT_TRUE(placed) << "stray pixel at " << x << "," << y;
      if (placed && p == blue) blues++;
      if (placed && p == cyan) cyans++;
      if (p == yellow) yellowLeft = std::min(yellowLeft, x), yellowTop = std::min(yellowTop, y);
      if (p == white) whiteLeft = std::min(whiteLeft, x), whiteTop = std::min(whiteTop, y);
      if (testing::Test::HasFailure()) return;
    }
  }
  for (size_t i = 0; i < std::size(areas); i++) EXPECT_GT(inside[i], 0) << "text " << i + 1;
  // The blue copy is the cyan one moved 7 left and 5 up, under it: every blue
  // pixel has its cyan twin.
  int blueWithoutTwin = 0;
  for (int y = 43; y < 91; y++)
    for (int x = 185; x < 313; x++)
      if (title.At(x, y) == blue && !(title.At(x + 7, y + 5) == cyan)) blueWithoutTwin++;
  EXPECT_GT(blues, 0);
  EXPECT_GT(cyans, 0);
  EXPECT_EQ(blueWithoutTwin, 0);
  // "T" starts in its glyph's column 0, row 1 (9-pixel rows); "F" in column 1, row 1.
  EXPECT_EQ(yellowLeft, 20);
  EXPECT_EQ(yellowTop, 21);
  EXPECT_EQ(whiteLeft, 35);
  EXPECT_EQ(whiteTop, 193);
}

TEST_F(FlowTest, TitleShowsTheRaisedHighScore) {
  harness::FakeLevel([](LEVELINFO *) {
    Glo.highScore = 2345;  // what the level does on a new record
    return 1;
  });
  Tap(100, PLAT_BUTTON_START);
  Tap(1000, PLAT_BUTTON_SELECT);
  Run({});
  ASSERT_EQ(titles.size(), 2u);

  // The line as the font draws "High Score 2345" centred at 70 % height.
  SDL_Surface *expected = SDL_CreateRGBSurface(0, 320, 240, shownFormat.BitsPerPixel, shownFormat.Rmask,
                                               shownFormat.Gmask, shownFormat.Bmask, 0);
  ASSERT_NE(expected, nullptr);
  FONTSTYLE style = {30, 60, 0, 255, 0};
  FONTString(expected, &style, -1, 70, "High Score 2345");
  const Screen line = Snapshot(expected);
  SDL_FreeSurface(expected);
  int differing = 0, inked = 0;
  for (int y = 168; y < 182; y++) {
    for (int x = 0; x < 320; x++) {
      differing += !(titles[1].At(x, y) == line.At(x, y));
      inked += !(line.At(x, y) == Rgb{0, 0, 0});
    }
  }
  EXPECT_GT(inked, 0);
  EXPECT_EQ(differing, 0);
  // The first title still showed the start value.
  EXPECT_FALSE(std::equal(line.pixels.begin() + 168 * 320, line.pixels.begin() + 182 * 320,
                          titles[0].pixels.begin() + 168 * 320));
}

}  // namespace
