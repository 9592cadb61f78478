// The game's side of rides: the hash of the last picture, the rides folder
// where every game is kept, and the playback program's command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "platform.h"
#include "replay.h"
#include "ridefolder.h"
#include "ridegame.h"
#include "ridepicture.h"

namespace {

// The hash keeps the 5, 6 and 5 bits of red, green and blue a 16-bit pixel
// keeps, every one of them, and nothing below them.
TEST(RidePictureHash, KeepsTheBitsOfASixteenBitPixel) {
  struct Format {
    int depth;
    Uint32 r, g, b;
  } formats[] = {
      {16, 0xF800, 0x07E0, 0x001F},
      {24, 0xFF0000, 0x00FF00, 0x0000FF},
      {32, 0x00FF0000, 0x0000FF00, 0x000000FF},
      {32, 0x000000FF, 0x0000FF00, 0x00FF0000},
  };
  // Colours with every bit set somewhere, the low ones included.
  auto paint = [](SDL_Surface *s, int dr, int dg, int db) {
    for (int y = 0; y < s->h; y++) {
      for (int x = 0; x < s->w; x++) {
        const int i = y * s->w + x;
        SDL_Rect at{static_cast<Sint16>(x), static_cast<Sint16>(y), 1, 1};
        SDL_FillRect(s, &at, SDL_MapRGB(s->format, static_cast<Uint8>(i * 7 + (i == 0 ? dr : 0)),
                                        static_cast<Uint8>(i * 13 + (i == 0 ? dg : 0)),
                                        static_cast<Uint8>(i * 29 + (i == 0 ? db : 0))));
      }
    }
  };
  Uint64 first = 0;
  for (const Format &f : formats) {
    SCOPED_TRACE(f.depth);
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, 16, 16, f.depth, f.r, f.g, f.b, 0);
    ASSERT_NE(s, nullptr);
    paint(s, 0, 0, 0);
    const Uint64 hash = RIDEPictureHash(s);
    if (first == 0) first = hash;
    EXPECT_EQ(hash, first);
    // Pixel 0 is black: below the kept bits nothing counts; the lowest kept
    // bit of each channel does.
    paint(s, 7, 3, 7);
    EXPECT_EQ(RIDEPictureHash(s), first);
    const int lowest[3][3] = {{8, 0, 0}, {0, 4, 0}, {0, 0, 8}};
    for (const int *d : lowest) {
      paint(s, d[0], d[1], d[2]);
      EXPECT_NE(RIDEPictureHash(s), first) << d[0] << " " << d[1] << " " << d[2];
    }
    SDL_FreeSurface(s);
  }
}

class RideFolderTest : public RideTest {
 protected:
  void SetUp() override {
    RideTest::SetUp();
    char pattern[] = "/tmp/ride_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    temp_ = pattern;
    Save("XDG_DATA_HOME", &savedData_);
    Save("HOME", &savedHome_);
    setenv("XDG_DATA_HOME", (temp_ + "/data").c_str(), 1);
  }
  void TearDown() override {
    PLATRideKeep(0);
    Restore("XDG_DATA_HOME", savedData_);
    Restore("HOME", savedHome_);
    std::string command = "rm -rf '" + temp_ + "'";  // our own mkdtemp folder
    EXPECT_EQ(system(command.c_str()), 0);
    RideTest::TearDown();
  }
  static void Save(const char *name, std::string *into) {
    const char *value = getenv(name);
    *into = value ? value : "\x01";
  }
  static void Restore(const char *name, const std::string &value) {
    if (value == "\x01")
      unsetenv(name);
    else
      setenv(name, value.c_str(), 1);
  }

  // n games in one program run, each left at once with SELECT.
  void PlayGames(int n) {
    harness::Start(0);
    for (int i = 0; i < n; i++) {
      harness::Button(100 + 40000 * i, PLAT_BUTTON_START, true);
      harness::Button(200 + 40000 * i, PLAT_BUTTON_START, false);
      harness::Button(2000 + 40000 * i, PLAT_BUTTON_SELECT, true);
      harness::Button(2100 + 40000 * i, PLAT_BUTTON_SELECT, false);
    }
    harness::Button(40000 * n + 100, PLAT_BUTTON_SELECT, true);
    RunGame({});
  }

  std::string temp_, savedData_, savedHome_;
};

TEST_F(RideFolderTest, TheFolderComesFromTheEnvironment) {
  struct Case {
    const char *data, *home, *folder;
  } cases[] = {
      {"/x/data", "/home/a", "/x/data/thornwhirl/rides"},
      {nullptr, "/home/a", "/home/a/.local/share/thornwhirl/rides"},
      {"", "/home/a", "/home/a/.local/share/thornwhirl/rides"},
      {"relative/data", "/home/a", "/home/a/.local/share/thornwhirl/rides"},
      {nullptr, nullptr, nullptr},
      {nullptr, "not/absolute", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.data ? c.data : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    c.data ? setenv("XDG_DATA_HOME", c.data, 1) : unsetenv("XDG_DATA_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    char path[256];
    EXPECT_EQ(RIDEFolder(path, sizeof path), c.folder != nullptr);
    if (c.folder) EXPECT_STREQ(path, c.folder);
  }
  setenv("XDG_DATA_HOME", "/a/very/long/folder", 1);
  char small[16];
  EXPECT_EQ(RIDEFolder(small, sizeof small), 0);
}

TEST_F(RideFolderTest, EveryGameIsKeptUpToTheLastTwenty) {
  PLATRideKeep(1);
  PlayGames(23);
  const std::string folder = temp_ + "/data/thornwhirl/rides";
  // All within a second or two: the numbers in the names keep them apart.
  std::vector<std::string> names;
  DIR *dir = opendir(folder.c_str());
  ASSERT_NE(dir, nullptr);
  while (const dirent *entry = readdir(dir))
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  closedir(dir);
  EXPECT_EQ(names.size(), 20u);
  char latest[512], error[256];
  ASSERT_EQ(RIDELatest(latest, sizeof latest, error, sizeof error), 1) << error;
  // The newest is the last game's: byte for byte what the recorder holds.
  Bytes last = LastRide();
  FILE *file = fopen(latest, "rb");
  ASSERT_NE(file, nullptr);
  Bytes kept(last.size() + 1);
  kept.resize(fread(kept.data(), 1, kept.size(), file));
  fclose(file);
  EXPECT_EQ(kept, last);
  struct stat info;
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(RideFolderTest, AFolderThatCannotBeWrittenCostsOneLine) {
  // A file where a folder should be.
  FILE *file = fopen((temp_ + "/data").c_str(), "w");
  ASSERT_NE(file, nullptr);
  fclose(file);
  PLATRideKeep(1);
  testing::internal::CaptureStderr();
  PlayGames(2);
  std::string said = testing::internal::GetCapturedStderr();
  const std::string line = "Thornwhirl 3D: ride not kept: " + temp_ + "/data/thornwhirl/rides: Not a directory\n";
  EXPECT_EQ(said, line + line);  // one line a game, and the second game was played
}

TEST_F(RideFolderTest, TheReplayProgramsCommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *said;  // start of standard error
  } cases[] = {
      {{"--bogus"}, 2, "usage: thornwhirl-replay"},
      {{"a", "b"}, 2, "usage: thornwhirl-replay"},
      {{}, 1, "/data/thornwhirl/rides: No such file or directory"},  // no rides yet
      {{"/nonexistent/ride.twr"}, 1, "thornwhirl-replay: /nonexistent/ride.twr: No such file or directory\n"},
      {{"--headless", temp_ + "/notes"}, 1, "/notes: not a ride\n"},
      {{"--headless", temp_}, 1, ": Is a directory\n"},
  };
  FILE *notes = fopen((temp_ + "/notes").c_str(), "w");
  ASSERT_NE(notes, nullptr);
  fputs("Shopping: bread, milk, a new chain for the bike.\n", notes);
  fclose(notes);
  for (const Case &c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "thornwhirl-replay");
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(REPLAYRun(static_cast<int>(args.size()), argv.data(), nullptr), c.status);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr(c.said));
  }
}

// --submit hands the ride file's bytes to the sender the program was given;
// a program built without the board has none and says so.
TEST_F(RideFolderTest, SubmitHandsTheRideToTheSenderItWasGiven) {
  const std::string path = temp_ + "/ride.twr";
  FILE *file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fputs("TWRIDE, unchecked here", file);
  fclose(file);
  static std::string sent;
  sent.clear();
  const REPLAYSUBMIT sender = [](const char *url, const char *name, const unsigned char *bytes, size_t length) {
    sent = std::string(url) + " " + name + " " + std::string(reinterpret_cast<const char *>(bytes), length);
    return 0;
  };
  std::vector<std::string> args = {"thornwhirl-replay", "--submit", "http://board.example/", "--name", "Ann", path};
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  EXPECT_EQ(REPLAYRun(static_cast<int>(args.size()), argv.data(), sender), 0);
  EXPECT_EQ(sent, "http://board.example/ Ann TWRIDE, unchecked here");
  testing::internal::CaptureStderr();
  EXPECT_EQ(REPLAYRun(static_cast<int>(args.size()), argv.data(), nullptr), 1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("--submit is not available in this build"));
}

}  // namespace
