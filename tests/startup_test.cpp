// Start-up: options, help listing, error exits, and the sprite sheet and its
// atlas as start-up lays them out.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "globals.h"
#include "harness.h"
#include "sheet.h"
#include "startup.h"

namespace {

using harness::Initialise;

std::string Joined(const std::vector<std::string> &args) {
  std::string out;
  for (const std::string &a : args) out += "[" + a + "]";
  return out;
}

std::string TempPath(const std::string &name) { return testing::TempDir() + "globals_" + name; }

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs in the child of a death test: stdout goes to a file for the parent to read.
void StdoutTo(const std::string &path) {
  if (freopen(path.c_str(), "w", stdout) == nullptr) abort();
}

// Registered before GLOInitialise, so it runs after every exit hook the game
// registers: if SDL was started, its SDL_Quit hook has run by then.
void ComplainIfSdlStarted() {
  atexit([] {
    for (const std::string &call : harness::Calls())
      if (call == "SDL_Quit") fputs("SDL was started\n", stderr);
  });
}

class GloTest : public testing::Test {
 protected:
  void TearDown() override {
    if (Glo.sprites) SDL_FreeSurface(Glo.sprites);
    Glo.sprites = nullptr;
  }
};

void ExpectRect(const SDL_Rect &r, int x, int y, int w, int h) {
  EXPECT_EQ(r.x, x);
  EXPECT_EQ(r.y, y);
  EXPECT_EQ(r.w, w);
  EXPECT_EQ(r.h, h);
}

TEST_F(GloTest, NoOptionsGiveEveryDefault) {
  Initialise({});
  struct Field {
    const char *name;
    int GLOBALS::*field;
    int value;
  };
  const Field defaults[] = {
      {"xScreen", &GLOBALS::xScreen, 320},     {"yScreen", &GLOBALS::yScreen, 240},
      {"depth", &GLOBALS::depth, 16},          {"scaler", &GLOBALS::scaler, 4},
      {"speed", &GLOBALS::speed, 100},         {"accel", &GLOBALS::accel, 600},
      {"turning", &GLOBALS::turning, 100},     {"enemyNear", &GLOBALS::enemyNear, 75},
      {"enemyMin", &GLOBALS::enemyMin, 80},    {"enemyMax", &GLOBALS::enemyMax, 120},
      {"missileSpeed", &GLOBALS::missileSpeed, 33}, {"collide", &GLOBALS::collide, 11},
      {"precision", &GLOBALS::precision, 100}, {"baseTrees", &GLOBALS::baseTrees, 3},
      {"incTrees", &GLOBALS::incTrees, 1},     {"startLevel", &GLOBALS::startLevel, 1},
      {"enemies", &GLOBALS::enemies, 2},       {"lives", &GLOBALS::lives, 3},
      {"score", &GLOBALS::score, 0},           {"highScore", &GLOBALS::highScore, 1000},
  };
  for (const Field &f : defaults) EXPECT_EQ(Glo.*f.field, f.value) << f.name;
  EXPECT_EQ(Glo.surface, Glo.display);
  EXPECT_EQ(Glo.display->w, 320);
  EXPECT_EQ(Glo.display->h, 240);
  EXPECT_EQ(Glo.display->format->BitsPerPixel, 16);
}

TEST_F(GloTest, InterruptAndTerminateStillStopTheProgram) {
  Initialise({});
  for (int number : {SIGINT, SIGTERM}) {
    struct sigaction action;
    ASSERT_EQ(sigaction(number, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << number;
  }
}

TEST_F(GloTest, OptionValuesFollowTheLookupRules) {
  struct Case {
    std::vector<std::string> args;
    int GLOBALS::*field;
    int expected;
  };
  const Case cases[] = {
      {{"--level", "3", "--level", "5"}, &GLOBALS::startLevel, 3},  // first occurrence wins
      {{"-level", "5"}, &GLOBALS::startLevel, 1},                   // single dash
      {{"--level=5"}, &GLOBALS::startLevel, 1},                     // value joined to the key
      {{"--Level", "5"}, &GLOBALS::startLevel, 1},                  // case-sensitive
      {{"--level", "five"}, &GLOBALS::startLevel, 0},
      {{"--level", " 42"}, &GLOBALS::startLevel, 42},
      {{"--level", "+7"}, &GLOBALS::startLevel, 7},
      {{"--level", "-3x"}, &GLOBALS::startLevel, -3},
      {{"--speed", "50", "--level"}, &GLOBALS::startLevel, 1},  // key with nothing after it
      {{"--colour", "3", "--level", "4"}, &GLOBALS::startLevel, 4},
      {{"--lives", "--level", "7"}, &GLOBALS::lives, 0},       // a value may start with dashes
      {{"--lives", "--level", "7"}, &GLOBALS::startLevel, 7},
      {{"--accel", "10"}, &GLOBALS::accel, 60},
      {{"--mspeed", "10"}, &GLOBALS::missileSpeed, 3},
      {{"--mspeed", "-10"}, &GLOBALS::missileSpeed, -3},
      {{"--collide", "50"}, &GLOBALS::collide, 5},
      {{"--collide", "5"}, &GLOBALS::collide, 0},
      // Beyond int, a value saturates (atoi would be undefined there).
      {{"--level", "99999999999"}, &GLOBALS::startLevel, 2147483647},
      {{"--level", "-99999999999"}, &GLOBALS::startLevel, -2147483647 - 1},
      // 2^31 - 1 times 6 is 0x2FFFFFFFA: a 32-bit machine keeps 0xFFFFFFFA.
      {{"--accel", "2147483647"}, &GLOBALS::accel, -6},
      // 23622320117 / 100 fits in an int once the product is not cut to 32 bits.
      {{"--collide", "2147483647"}, &GLOBALS::collide, 236223201},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Joined(c.args));
    Initialise(c.args);
    EXPECT_EQ(Glo.*c.field, c.expected);
    TearDown();
  }
}

const char kListing[] =
    "Parameters --xscreen [320] --yscreen [240] --depth [16] --scaler [4] --speed [100]"
    " --accel [100] --turning [100] --enemynear [75] --emin [80] --emax [120] --mspeed [100]"
    " --collide [100] --precision [100] --basetrees [3] --inctrees [1] --level [1]"
    " --enemies [2] --lives [3]\n\n";

TEST(GloHelpTest, ListingIsExactAndStartsNoSdl) {
  const std::vector<std::string> cases[] = {
      {"--help"},
      {"-h"},
      {"--level", "3", "--accel", "10", "--help"},
      {"--xscreen", "640", "-h", "--scaler", "1"},  // help wins over a sheet with no room
      {"--level", "--help"},
  };
  int row = 0;
  for (const std::vector<std::string> &args : cases) {
    SCOPED_TRACE(Joined(args));
    const std::string path = TempPath("help" + std::to_string(row++));
    remove(path.c_str());
    EXPECT_EXIT(
        {
          StdoutTo(path);
          ComplainIfSdlStarted();
          Initialise(args);
        },
        testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(ReadFile(path), kListing);
  }
}

TEST(GloErrorTest, FailuresPrintTheErrorLineAndExitWithOne) {
  struct Case {
    const char *what;
    std::vector<std::string> args;
    int argc;  // -1: the real count
    bool nullArgv;
    int number;
  };
  const Case cases[] = {
      {"no arguments at all", {}, 0, false, 38},
      {"no argument vector", {}, 1, true, 39},
      {"depth 999", {"--depth", "999"}, -1, false, 82},
      {"negative width", {"--xscreen", "-320"}, -1, false, 82},
      {"zero height", {"--yscreen", "0"}, -1, false, 82},
      // The tree layout below row H - 1 must not overflow on the way to the refusal.
      {"most negative height", {"--yscreen", "-2147483648"}, -1, false, 82},
      // 8191 x 140000 x 4 bytes wraps SDL's int size to a short buffer.
      {"largest screen", {"--xscreen", "2147483647", "--yscreen", "2147483647"}, -1, false, 82},
      {"screen bytes beyond int",
       {"--xscreen", "8191", "--yscreen", "140000", "--depth", "32", "--scaler", "2"}, -1, false, 82},
      // 32768 pixels at 2 bytes: a 65536-byte row does not fit SDL's 16-bit pitch.
      {"sheet 32768 wide", {"--xscreen", "8192"}, -1, false, 96},
      {"sheet 32960 wide", {"--scaler", "103"}, -1, false, 96},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string line =
        "^\n\nThornwhirl 3D Error : globals \\[" + std::to_string(c.number) + "\\]\n\n$";
    if (c.argc >= 0) {
      char name[] = "thornwhirl";
      char *argv[] = {name, nullptr};
      EXPECT_EXIT(GLOInitialise(c.argc, c.nullArgv ? nullptr : argv),
                  testing::ExitedWithCode(1), line);
    } else {
      EXPECT_EXIT(Initialise(c.args), testing::ExitedWithCode(1), line);
    }
  }
}

TEST(GloErrorTest, RefusedModeReallyIsRefusedByTheDriver) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
  EXPECT_EQ(SDL_SetVideoMode(320, 240, 999, SDL_SWSURFACE), nullptr);
  EXPECT_NE(SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE), nullptr);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(GloSheetTest, SheetWithNoRoomForATreeStopsBeforeSdlStarts) {
  struct Case {
    std::vector<std::string> args;
    int sheetWidth;
    int xScreen;
    int scaler;
  };
  const Case cases[] = {
      {{"--scaler", "1"}, 320, 320, 1},
      {{"--scaler", "0"}, 0, 320, 0},
      {{"--scaler", "-2"}, -640, 320, -2},
      // 8 pixels: the smallest tree (0 wide) and its 4-pixel gap end at 4 + 4 = 8.
      {{"--xscreen", "4", "--scaler", "2"}, 8, 4, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const std::string line = "^Thornwhirl 3D: a sprite sheet " + std::to_string(c.sheetWidth) +
                             " pixels wide \\(--xscreen " + std::to_string(c.xScreen) +
                             " times --scaler " + std::to_string(c.scaler) +
                             "\\) has no room for a tree; give a larger --scaler\n$";
    EXPECT_EXIT(
        {
          ComplainIfSdlStarted();
          Initialise(c.args);
        },
        testing::ExitedWithCode(1), line);
  }
}

TEST_F(GloTest, SheetIsKeyedAndFilledWithTheKeyColour) {
  Initialise({});
  SDL_Surface *sheet = Glo.sprites;
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->w, 1280);
  EXPECT_EQ(sheet->h, 240);
  EXPECT_EQ(sheet->format->BitsPerPixel, 16);
  EXPECT_TRUE(sheet->flags & SDL_SRCCOLORKEY);
  EXPECT_EQ(Glo.transparent, SDL_MapRGB(sheet->format, 32, 64, 192));
  EXPECT_EQ(sheet->format->colorkey, Glo.transparent);
  // Pixels no painter reaches: between grid and digits, in a gap of the tree
  // strip (tree 41 ends at 1228, tree 42 starts at 1232), right of the strip.
  Uint8 r, g, b;
  SDL_GetRGB(SDL_MapRGB(sheet->format, 32, 64, 192), sheet->format, &r, &g, &b);
  const harness::Rgb key{r, g, b};
  const int untouched[][2] = {{260, 120}, {1230, 239}, {1230, 0}, {1279, 0}, {1279, 239}};
  for (const auto &p : untouched) {
    SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
    EXPECT_EQ(harness::Pixel(sheet, p[0], p[1]), key);
  }
}

TEST_F(GloTest, DigitIsWhiteOverABlackCopyShiftedUpLeft) {
  Initialise({});
  // "0" has row 1 inked in columns 2 to 5. With 2 x 2 font pixels its black
  // copy puts column 2 of row 1 at (307, 2) and the white one at (308, 3)
  // to (309, 4); no white reaches row 2 of the sheet.
  EXPECT_EQ(harness::Pixel(Glo.sprites, 307, 2), (harness::Rgb{0, 0, 0}));
  EXPECT_EQ(harness::Pixel(Glo.sprites, 309, 4), (harness::Rgb{255, 255, 255}));
}

TEST_F(GloTest, AtlasAt320x240) {
  Initialise({});
  const int sizes[] = {3,  4,  5,  6,  7,  9,  10, 12, 13, 15, 17, 18, 20, 22, 24,
                       26, 28, 30, 32, 35, 37, 39, 41, 44, 46, 49, 51, 54, 56, 59,
                       62, 64, 67, 70, 73, 75, 78, 81, 84, 87, 90, 93, 96};
  ASSERT_EQ(Glo.treeCount, 43);
  for (int i = 0; i < 43; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Glo.treeHeight[i], sizes[i]);
    const SDL_Rect &r = Glo.treeRect[i];
    // 14 % of 320 is 44 wide and 150 % of 240 is 360 high at 100 %.
    EXPECT_EQ(r.w, 44 * sizes[i] / 100);
    EXPECT_EQ(r.h, sizes[i] * 360 / 100);
    EXPECT_EQ(r.y + r.h, 240);  // bottom-aligned
    if (i > 0) EXPECT_EQ(r.x, Glo.treeRect[i - 1].x + Glo.treeRect[i - 1].w + 4);
  }
  ExpectRect(Glo.treeRect[0], 320, 230, 1, 10);
  ExpectRect(Glo.treeRect[1], 325, 226, 1, 14);
  EXPECT_EQ(Glo.treeRect[31].y, 10);
  EXPECT_EQ(Glo.treeRect[32].y, -1);
  EXPECT_EQ(Glo.treeRect[32].w, 29);
  EXPECT_EQ(Glo.treeRect[32].h, 241);
  ExpectRect(Glo.treeRect[42], 1232, -105, 42, 345);

  ExpectRect(Glo.playerRect[0], 0, 160, 106, 80);
  ExpectRect(Glo.playerRect[1], 0, 80, 106, 80);
  ExpectRect(Glo.playerRect[2], 0, 0, 106, 80);

  struct Sprite {
    int kind, size, x, y, side;
  };
  const Sprite sprites[] = {
      {0, 0, 106, 0, 30}, {0, 1, 108, 32, 27}, {2, 3, 171, 95, 21}, {3, 7, 207, 221, 9}};
  for (const Sprite &s : sprites) {
    SCOPED_TRACE(testing::Message() << "kind " << s.kind << " size " << s.size);
    SDL_Rect r{-1, -1, 0, 0};
    GLOGetSpriteRect(s.kind, s.size, &r);
    ExpectRect(r, s.x, s.y, s.side, s.side);
  }

  for (int k = 0; k < 10; k++) {
    SCOPED_TRACE(k);
    ExpectRect(Glo.digitRect[k], 303, 17 * k, 17, 17);
  }
}

TEST_F(GloTest, TreeCountGrowsWithTheSheetUpTo79) {
  const int counts[][2] = {{2, 14}, {3, 28}, {5, 57}, {6, 71}, {7, 79}, {20, 79}};
  for (const auto &c : counts) {
    SCOPED_TRACE(testing::Message() << "scaler " << c[0]);
    Initialise({"--scaler", std::to_string(c[0])});
    EXPECT_EQ(Glo.treeCount, c[1]);
    const SDL_Rect &last = Glo.treeRect[c[1] - 1];
    EXPECT_LT(last.x + last.w + 4, 320 * c[0]);
    for (int i = 1; i < c[1]; i++) ASSERT_GE(Glo.treeHeight[i], Glo.treeHeight[i - 1]) << i;
    TearDown();
  }
}

TEST_F(GloTest, UnusualScreensStillStart) {
  struct Case {
    std::vector<std::string> args;
    int sheetWidth, sheetHeight, treeCount;
  };
  const Case cases[] = {
      {{"--xscreen", "240", "--yscreen", "320"}, 960, 320, 41},
      {{"--yscreen", "3000"}, 1280, 3000, 43},
      // The narrowest sheet with room for one tree: 5 + 0 + 4 < 10.
      {{"--xscreen", "5", "--scaler", "2"}, 10, 240, 1},
      // The widest 16-bit sheet this SDL creates.
      {{"--xscreen", "4095"}, 16380, 240, 49},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Joined(c.args));
    Initialise(c.args);
    ASSERT_NE(Glo.sprites, nullptr);
    EXPECT_EQ(Glo.sprites->w, c.sheetWidth);
    EXPECT_EQ(Glo.sprites->h, c.sheetHeight);
    EXPECT_EQ(Glo.treeCount, c.treeCount);
    TearDown();
  }
  // 240 x 320: the grid starts right of 141-wide player cells, 40-pixel squares.
  Initialise({"--xscreen", "240", "--yscreen", "320"});
  ExpectRect(Glo.playerRect[0], 0, 214, 141, 106);
  SDL_Rect r;
  GLOGetSpriteRect(3, 0, &r);
  ExpectRect(r, 261, 0, 40, 40);  // the grid's last column ends at x 300
  ExpectRect(Glo.digitRect[9], 227, 117, 13, 13);
}

TEST(GloSheetTest, ProgressLinesInOrder) {
  const std::string path = TempPath("progress");
  remove(path.c_str());
  EXPECT_EXIT(
      {
        StdoutTo(path);
        Initialise({});
        exit(0);
      },
      testing::ExitedWithCode(0), "^$");
  EXPECT_EQ(ReadFile(path),
            "Creating 43 different size trees.\n"
            "Creating the player sprites.\n"
            "Creating enemy and missile sprites.\n"
            "Creating digit graphics.\n");
}

}  // namespace
