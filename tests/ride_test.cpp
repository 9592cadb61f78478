// Rides: recording a game through the program's own flow, playing it back
// exactly, the format's checks and checksum (and a deterministic fuzz of
// them), and the playback program's endings in a window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "forest.h"
#include "globals.h"
#include "harness.h"
#include "io.h"
#include "platform.h"
#include "replay.h"
#include "ride.h"
#include "ridegame.h"

namespace {

TEST_F(RideTest, AGamePlaysBackToItsScoreAndLastPicture) {
  Bytes ride = Record();
  ASSERT_GT(ride.size(), static_cast<size_t>(RIDE_HEADER));
  RIDEINFO info;
  char error[256];
  ASSERT_EQ(RIDECheck(ride.data(), ride.size(), &info, error, sizeof error), 1) << error;
  EXPECT_EQ(info.score, recordedScore_);
  EXPECT_GT(info.score, 0);  // the bike moved: distance points

  Played played = Play(ride);
  ASSERT_TRUE(played.finished);
  EXPECT_EQ(played.score, info.score);
  EXPECT_EQ(played.hash, info.pictureHash);
  // And again: nothing carries over from one playback to the next.
  Played again = Play(ride);
  EXPECT_EQ(again.score, played.score);
  EXPECT_EQ(again.hash, played.hash);
}

// The clock's longest step in a ride after its first reading, in milliseconds.
Uint32 LongestTick(const Bytes &ride, size_t entries) {
  Uint32 longest = 0;
  bool first = true;
  for (size_t at = entries; at < ride.size();) {
    const Uint8 tag = ride[at];
    const Uint32 step = tag < RIDE_TICK_LONG ? tag : tag == RIDE_TICK_LONG ? RIDEGet32(ride.data() + at + 1) : 0;
    if (tag <= RIDE_TICK_LONG && !first) longest = std::max(longest, step);
    if (tag <= RIDE_TICK_LONG) first = false;
    at += tag == RIDE_TICK_LONG || tag == RIDE_RANDOM ? 5 : tag == RIDE_PRESS || tag == RIDE_RELEASE ? 2 : 1;
  }
  return longest;
}

// Twenty seconds with the window away mid-game: the ride holds the clock as
// the game saw it, standing still, and plays back to the same end.
TEST_F(RideTest, TheWindowAwayIsNotInTheRide) {
  SDL_Event away{};
  away.type = SDL_ACTIVEEVENT;
  away.active.state = SDL_APPINPUTFOCUS;
  SDL_Event back = away;
  back.active.gain = 1;
  // SELECT's tap at 3500 falls in the time away, where it is no press.
  extra_ = {{2600, away},
            {22600, back},
            {23500, harness::ButtonEvent(PLAT_BUTTON_SELECT, true)},
            {23600, harness::ButtonEvent(PLAT_BUTTON_SELECT, false)}};
  Bytes ride = Record();
  extra_.clear();
  RIDEINFO info;
  char error[256];
  ASSERT_EQ(RIDECheck(ride.data(), ride.size(), &info, error, sizeof error), 1) << error;
  EXPECT_LT(LongestTick(ride, info.entries), 100u);  // a fade step is 50
  Played played = Play(ride);
  ASSERT_TRUE(played.finished);
  EXPECT_EQ(played.score, info.score);
  EXPECT_EQ(played.hash, info.pictureHash);
}

// Escape tapped as a pad mapper sends SELECT (down and up in one
// millisecond): the game leaves at the tap, and the ride holds the press and
// its held-back release in the looks that read them, so it plays back alike.
TEST_F(RideTest, ATappedSelectLeavesAndPlaysBackAlike) {
  extra_ = {{3000, harness::KeyEvent(SDLK_ESCAPE, true)}, {3000, harness::KeyEvent(SDLK_ESCAPE, false)}};
  Bytes ride = Record();
  extra_.clear();
  RIDEINFO info;
  char error[256];
  ASSERT_EQ(RIDECheck(ride.data(), ride.size(), &info, error, sizeof error), 1) << error;
  // Where SELECT was pressed and let go, in looks and in the ride's time.
  int looks = 0, pressedAt = -1, releasedAt = -1;
  Uint32 time = 0, leftAt = 0;
  for (size_t at = info.entries; at < ride.size();) {
    const Uint8 tag = ride[at];
    if (tag < RIDE_TICK_LONG) time += tag;
    if (tag == RIDE_TICK_LONG) time += RIDEGet32(ride.data() + at + 1);
    if (tag == RIDE_POLL_END) looks++;
    if (tag == RIDE_PRESS && ride[at + 1] == PLAT_BUTTON_SELECT && pressedAt < 0) {
      pressedAt = looks;
      leftAt = time;
    }
    if (tag == RIDE_RELEASE && ride[at + 1] == PLAT_BUTTON_SELECT && releasedAt < 0) releasedAt = looks;
    at += tag == RIDE_TICK_LONG || tag == RIDE_RANDOM ? 5 : tag == RIDE_PRESS || tag == RIDE_RELEASE ? 2 : 1;
  }
  EXPECT_GT(releasedAt, pressedAt);
  EXPECT_GE(pressedAt, 0);
  // The game left on the tap at 3000, not on SELECT's press at 3500.
  EXPECT_GE(leftAt, 3000u);
  EXPECT_LT(leftAt, 3500u);
  Played played = Play(ride);
  ASSERT_TRUE(played.finished);
  EXPECT_EQ(played.score, info.score);
  EXPECT_EQ(played.hash, info.pictureHash);
}

TEST_F(RideTest, TheHeaderKeepsTheOptionsAndTheRideBeginsWithTheStartingPress) {
  Bytes ride = Record({"--lives", "1", "--speed", "120", "--emax", "90"});
  RIDEINFO info;
  char error[256];
  ASSERT_EQ(RIDECheck(ride.data(), ride.size(), &info, error, sizeof error), 1) << error;
  std::vector<std::string> options(info.argv, info.argv + info.argc);
  EXPECT_EQ(options, (std::vector<std::string>{"--lives", "1", "--speed", "120", "--emax", "90"}));
  // The look at the controls that started the game: FIRE pressed, nothing more.
  EXPECT_EQ(ride[info.entries], RIDE_PRESS);
  EXPECT_EQ(ride[info.entries + 1], PLAT_BUTTON_START);
  EXPECT_EQ(ride[info.entries + 2], RIDE_POLL_END);
  Played played = Play(ride);
  EXPECT_EQ(played.score, info.score);
  EXPECT_EQ(played.hash, info.pictureHash);
}

// The desktop draws at 16 bits a pixel, the page at 32: the same ride ends on
// the same last-picture hash at either, and at 24.
TEST_F(RideTest, TheLastPictureHashesAlikeAtEveryDepth) {
  struct Depth {
    const char *depth;
    RIDEINFO info;
    Bytes ride;
  } depths[] = {{"16", {}, {}}, {"24", {}, {}}, {"32", {}, {}}};
  char error[256];
  for (Depth &d : depths) {
    SCOPED_TRACE(d.depth);
    d.ride = Record({"--depth", d.depth});
    ASSERT_EQ(RIDECheck(d.ride.data(), d.ride.size(), &d.info, error, sizeof error), 1) << error;
    EXPECT_EQ(d.info.score, depths[0].info.score);
    EXPECT_EQ(d.info.pictureHash, depths[0].info.pictureHash) << std::hex << d.info.pictureHash;
    Played played = Play(d.ride);
    EXPECT_EQ(played.hash, d.info.pictureHash);
  }
}

// Recording takes the game's draws as they are: the stream's values from the
// place the header gives, in order.
TEST_F(RideTest, RecordedDrawsAreTheStreamsOwn) {
  Bytes ride = Record();
  RIDEINFO info;
  char error[256];
  ASSERT_EQ(RIDECheck(ride.data(), ride.size(), &info, error, sizeof error), 1) << error;
  EXPECT_EQ(info.version, RIDE_VERSION);
  EXPECT_EQ(info.position, 0u);  // the process's first game
  FOREST stream;
  FORESTAt(&stream, 0);
  int draws = 0;
  for (size_t at = info.entries; at < ride.size();) {
    const Uint8 tag = ride[at];
    if (tag == RIDE_RANDOM) {
      EXPECT_EQ(static_cast<int>(RIDEGet32(&ride[at + 1])), FORESTNext(&stream)) << "draw " << draws;
      draws++;
    }
    at += tag == RIDE_TICK_LONG || tag == RIDE_RANDOM ? 5 : tag == RIDE_PRESS || tag == RIDE_RELEASE ? 2 : 1;
  }
  EXPECT_GE(draws, 3 * 2 + 2 * 3);  // at least the planting and the riders' creation
}

// The page hands a ride over while the title waits for a press: it plays from
// the next look at the controls, and the high score stays the player's
// (watching is not playing).
TEST_F(RideTest, APlaybackBegunWhileTheTitleWaitsPlaysAndLeavesTheHighScore) {
  Bytes ride = Record();
  ASSERT_GT(recordedScore_, 0);
  harness::Start(5000);
  IOInitialise();
  RIDEINFO info;
  char error[256] = "";
  int handed = -1;
  harness::OnSleep([&](Uint32) {
    if (handed >= 0 || harness::Updates() != 1) return;  // the title is up and waits
    Glo.highScore = 0;                                  // any ride with points beats it
    handed = PLATReplay(ride.data(), ride.size(), 1, &info, error, sizeof error);  // paced, as the page does
  });
  RunGame({});
  ASSERT_EQ(handed, 1) << error;
  int score;
  Uint64 hash;
  ASSERT_TRUE(PLATReplayResult(&score, &hash));
  EXPECT_EQ(score, info.score);
  EXPECT_EQ(hash, info.pictureHash);
  EXPECT_EQ(Glo.highScore, 0);
}

// At its recorded speed a playback sleeps for as long as the ride lasted.
TEST_F(RideTest, PacedPlaybackSleepsThroughTheRide) {
  Bytes ride = Record();
  RIDEINFO info;
  char error[256];
  ASSERT_EQ(RIDECheck(ride.data(), ride.size(), &info, error, sizeof error), 1) << error;
  Uint32 first = 0, tick = 0;
  bool seen = false;
  for (size_t at = info.entries; at < ride.size();) {
    const Uint8 tag = ride[at];
    if (tag <= RIDE_TICK_LONG) {
      tick += tag == RIDE_TICK_LONG ? RIDEGet32(&ride[at + 1]) : tag;
      if (!seen) first = tick;
      seen = true;
    }
    at += tag == RIDE_TICK_LONG || tag == RIDE_RANDOM ? 5 : tag == RIDE_PRESS || tag == RIDE_RELEASE ? 2 : 1;
  }
  const Uint32 lasted = tick - first;
  ASSERT_GT(lasted, 2000u);

  harness::Start(50000);
  IOInitialise();
  ASSERT_EQ(PLATReplay(ride.data(), ride.size(), 1, &info, error, sizeof error), 1) << error;
  RunGame(std::vector<std::string>(info.argv, info.argv + info.argc));
  Uint32 slept = 0;
  for (Uint32 ms : harness::Sleeps()) slept += ms;
  int score;
  Uint64 hash;
  ASSERT_TRUE(PLATReplayResult(&score, &hash));
  EXPECT_EQ(hash, info.pictureHash);
  // The harness's clock also moves a little with every reading and look at
  // the controls; most of the ride's time is slept, none of it is skipped.
  const Uint32 took = harness::Now() - 50000;
  EXPECT_GE(took, lasted);
  EXPECT_LE(took, lasted + lasted / 10);
  EXPECT_GE(slept, lasted / 2);
}

TEST_F(RideTest, HeadlessPlaybackNeverSleeps) {
  Bytes ride = Record();
  harness::Start(50000);
  RIDEINFO info;
  char error[256];
  ASSERT_EQ(PLATReplay(ride.data(), ride.size(), 0, &info, error, sizeof error), 1) << error;
  RunGame({});
  EXPECT_TRUE(harness::Sleeps().empty());
}

// The checksum is zlib's crc32, with its table ready before any call: the
// standard check value, and nothing at all.
TEST(RideCrc32, IsZlibsCrc32) {
  const char kCheck[] = "123456789";
  EXPECT_EQ(RIDECrc32(reinterpret_cast<const Uint8 *>(kCheck), 9), 0xCBF43926u);
  EXPECT_EQ(RIDECrc32(nullptr, 0), 0u);
}

// Checker cases: a change to a sound ride and the reason expected.
struct Damage {
  const char *name;
  std::function<void(Bytes *ride, size_t entries)> change;
  bool reseal;
  const char *reason;
};

TEST_F(RideTest, UnsoundRidesAreRefusedWithTheirReason) {
  const Bytes sound = Record({"--level", "2"});
  RIDEINFO info;
  char error[256];
  ASSERT_EQ(RIDECheck(sound.data(), sound.size(), &info, error, sizeof error), 1) << error;
  const size_t entries = info.entries;
  const Damage cases[] = {
      {"empty", [](Bytes *r, size_t) { r->clear(); }, false, "not a ride"},
      {"foreign", [](Bytes *r, size_t) { (*r)[0] = 'P'; }, false, "not a ride"},
      {"header cut", [](Bytes *r, size_t) { r->resize(20); }, false, "not a ride"},
      {"newer version", [](Bytes *r, size_t) { (*r)[6] = 3; }, false, "a ride of version 3; this game reads versions 1 to 2"},
      {"version 0", [](Bytes *r, size_t) { (*r)[6] = 0; }, false, "a ride of version 0; this game reads versions 1 to 2"},
      {"truncated", [](Bytes *r, size_t) { r->resize(r->size() - 3); }, false, "truncated"},
      {"bytes added", [](Bytes *r, size_t) { r->push_back(0); }, false, "damaged: "},
      {"a flipped bit", [](Bytes *r, size_t e) { (*r)[e + 7] ^= 4; }, false, "damaged: checksum does not match"},
      {"options past the end", [](Bytes *r, size_t) { (*r)[37] = 0x7f; }, true, "damaged: options block"},
      {"option without its end", [](Bytes *r, size_t e) { (*r)[e - 1] = 'x'; }, true, "damaged: an option without its end"},
      {"unknown entry", [](Bytes *r, size_t e) { (*r)[e + 3] = 0x99; }, true, "damaged: unknown entry 0x99"},
      {"entry cut short", [](Bytes *r, size_t) { r->push_back(RIDE_RANDOM); r->push_back(1); }, true, "damaged: entry cut short"},
      {"random out of range",
       [](Bytes *r, size_t) {
         const Uint8 draw[] = {RIDE_RANDOM, 0, 0, 0, 0x80};
         r->insert(r->end(), draw, draw + 5);
       },
       true, "damaged: random value out of range"},
      {"no entries", [](Bytes *r, size_t e) { r->resize(e); }, true, "damaged: no game in it"},
  };
  for (const Damage &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes ride = sound;
    c.change(&ride, entries);
    if (c.reseal) Reseal(&ride);
    error[0] = '\0';
    EXPECT_EQ(RIDECheck(ride.data(), ride.size(), &info, error, sizeof error), 0);
    EXPECT_THAT(error, testing::StartsWith(c.reason));
  }
}

// Deterministic fuzz of the checker (run under the sanitizers too): every
// truncation, and thousands of mutations, sealed again or not.
TEST_F(RideTest, MutatedRidesNeverUpsetTheChecker) {
  const Bytes sound = Record();
  RIDEINFO info;
  char error[256];
  for (size_t length = 0; length < sound.size(); length++) {
    Bytes cut(sound.begin(), sound.begin() + static_cast<long>(length));
    ASSERT_EQ(RIDECheck(cut.data(), cut.size(), &info, error, sizeof error), 0) << length;
  }
  std::mt19937 random(2024);
  int accepted = 0;
  for (int round = 0; round < 4000; round++) {
    Bytes ride = sound;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; i++) {
      const size_t at = random() % ride.size();
      switch (random() % 3) {
        case 0: ride[at] ^= static_cast<Uint8>(1u << (random() % 8)); break;
        case 1: ride[at] = static_cast<Uint8>(random()); break;
        default: ride.erase(ride.begin() + static_cast<long>(at)); break;
      }
    }
    const bool resealed = round % 2 == 1 && ride.size() >= 16;
    if (resealed) Reseal(&ride);
    const int ok = RIDECheck(ride.data(), ride.size(), &info, error, sizeof error);
    if (!resealed && ride != sound) {
      EXPECT_EQ(ok, 0) << "round " << round;
    }
    if (ok) {
      accepted++;
      // Whatever is accepted is within the ride's bytes.
      ASSERT_LE(info.entries, ride.size());
      for (int i = 0; i < info.argc; i++) {
        ASSERT_GE(info.argv[i], reinterpret_cast<const char *>(ride.data()));
        ASSERT_LT(info.argv[i], reinterpret_cast<const char *>(ride.data() + ride.size()));
      }
    }
  }
  EXPECT_GT(accepted, 0);  // some sealed mutants are well formed and reach playback
}

// Sealed mutants of the entries played through the whole game: each plays to
// its end or stops with the one-line message and status 1; nothing else.
TEST_F(RideTest, MutatedRidesPlayBackOrStopCleanly) {
  const Bytes sound = Record();
  RIDEINFO info;
  char error[256];
  ASSERT_EQ(RIDECheck(sound.data(), sound.size(), &info, error, sizeof error), 1);
  const size_t entries = info.entries;
  std::mt19937 random(7);
  int tried = 0;
  for (int round = 0; tried < 12 && round < 1000; round++) {
    Bytes ride = sound;
    const size_t at = entries + random() % (ride.size() - entries);
    switch (round % 3) {
      case 0: ride[at] = static_cast<Uint8>(random() % 0x85); break;  // another valid tag or delta
      case 1: ride.resize(at); break;
      default: ride.erase(ride.begin() + static_cast<long>(at)); break;
    }
    Reseal(&ride);
    if (!RIDECheck(ride.data(), ride.size(), &info, error, sizeof error)) continue;
    tried++;
    SCOPED_TRACE(round);
    EXPECT_EXIT(
        {
          harness::Start(0);
          RIDEINFO played;
          char reason[256];
          PLATReplay(ride.data(), ride.size(), 0, &played, reason, sizeof reason);
          RunGame({});
          int score;
          Uint64 hash;
          exit(PLATReplayResult(&score, &hash) ? 0 : 3);
        },
        [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) <= 3; },
        testing::AllOf(testing::Not(testing::HasSubstr("Sanitizer")), testing::Not(testing::HasSubstr("runtime error"))));
  }
  EXPECT_EQ(tried, 12);
}

TEST_F(RideTest, ARideCutBeforeItsGameEndsStopsWithAMessage) {
  const Bytes sound = Record();
  RIDEINFO info;
  char error[256];
  // Cut at an entry's edge, so that the ride itself is well formed.
  Bytes ride;
  for (size_t length = sound.size() - 40;; length--) {
    ride.assign(sound.begin(), sound.begin() + static_cast<long>(length));
    Reseal(&ride);
    if (RIDECheck(ride.data(), ride.size(), &info, error, sizeof error)) break;
  }
  EXPECT_EXIT(
      {
        harness::Start(0);
        char reason[256];
        PLATReplay(ride.data(), ride.size(), 0, &info, reason, sizeof reason);
        RunGame({});
      },
      testing::ExitedWithCode(1),
      "^Thornwhirl 3D: the ride does not fit this game: it wanted .* and found its end at byte [0-9]+\n$");
}

}  // namespace

int Replay(std::string ride) {
  std::string program = "thornwhirl-replay";
  char *argv[] = {program.data(), ride.data(), nullptr};
  return REPLAYRun(2, argv, nullptr);
}

// The playback program's endings in a window: played to its end without a
// sound device, stopped by Escape or the window's close button with a status
// of its own, and a ride that stops fitting the game, named in the error line.
TEST_F(RideTest, TheReplayProgramsEndingsInAWindow) {
  const Bytes ride = Record();
  // A name of its own, which the death tests' fresh runs of this test share.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string temp_ = std::string(cwd) + "/ride_test_endings";
  mkdir(temp_.c_str(), 0755);
  Bytes cut;
  RIDEINFO info;
  char error[256];
  for (size_t length = ride.size() - 40;; length--) {  // cut at an entry's edge
    cut.assign(ride.begin(), ride.begin() + static_cast<long>(length));
    Reseal(&cut);
    if (RIDECheck(cut.data(), cut.size(), &info, error, sizeof error)) break;
  }
  const std::string whole = temp_ + "/whole.twr", shortened = temp_ + "/cut.twr", out = temp_ + "/out";
  for (const auto &[path, bytes] : {std::pair{whole, ride}, std::pair{shortened, cut}}) {
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }
  SDL_Event quit{}, escape{};
  quit.type = SDL_QUIT;
  escape.type = SDL_KEYDOWN;
  escape.key.keysym.sym = SDLK_ESCAPE;
  struct Case {
    const char *name;
    std::string ride;
    const char *audio;
    const SDL_Event *event;  // 1.5 s into the ride, if any
    int status;
    const char *out;  // how standard output ends
    std::string err;  // standard error, a regular expression
  } cases[] = {
      {"no sound device", whole, "no-such-driver", nullptr, 0, "\npicture ",
       "^thornwhirl-replay: " + whole + ": no sound device could be opened \\(.+\\): playing without sound\n$"},
      {"Escape", whole, "dummy", &escape, PLAT_REPLAY_STOPPED, "Creating digit graphics.\nstopped\n", "^$"},
      {"close button", whole, "dummy", &quit, PLAT_REPLAY_STOPPED, "Creating digit graphics.\nstopped\n", "^$"},
      {"cut", shortened, "dummy", nullptr, 1, "Creating digit graphics.\n",
       "^thornwhirl-replay: " + shortened + ": the ride does not fit this game: it wanted .* and found its end"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          // As a fresh program: the mixer (which counts its opens) and SDL shut.
          while (Mix_QuerySpec(nullptr, nullptr, nullptr)) Mix_CloseAudio();
          SDL_Quit();
          setenv("SDL_AUDIODRIVER", c.audio, 1);
          harness::Start(777777);
          if (c.event) harness::Event(779277, *c.event);
          if (!freopen(out.c_str(), "w", stdout)) abort();
          exit(Replay(c.ride));
        },
        testing::ExitedWithCode(c.status), testing::ContainsRegex(c.err));
    FILE *file = fopen(out.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char text[4096];
    const std::string said(text, fread(text, 1, sizeof text, file));
    fclose(file);
    if (c.status == 0)
      EXPECT_THAT(said, testing::HasSubstr(c.out)) << said;
    else
      EXPECT_THAT(said, testing::EndsWith(c.out)) << said;
  }
}

// A world of the recorder's choosing, or a draw or the place changed: the
// playback program refuses the ride before playing it. The game's own stream
// from a later place is a fair ride.
TEST_F(RideTest, TheReplayProgramRefusesAForestNotTheGames) {
  place_ = 5000;
  const Bytes fair = Record();
  RIDEINFO info;
  char error[256];
  ASSERT_EQ(RIDECheck(fair.data(), fair.size(), &info, error, sizeof error), 1) << error;
  EXPECT_EQ(info.position, 5000u);
  EXPECT_EQ(RIDECheckForest(fair.data(), &info, nullptr, error, sizeof error), 1) << error;
  EXPECT_EQ(Play(fair).score, info.score);

  draw_ = [](int draw) { return draw | 0x3FFFF; };  // every tree at the field's far edge
  const Bytes edge = Record();
  draw_ = nullptr;
  Bytes drawChanged = fair, placeMoved = fair;
  size_t at = info.entries;
  while (drawChanged[at] != RIDE_RANDOM)
    at += drawChanged[at] == RIDE_TICK_LONG ? 5 : drawChanged[at] == RIDE_PRESS || drawChanged[at] == RIDE_RELEASE ? 2 : 1;
  drawChanged[at + 1] ^= 1;
  Reseal(&drawChanged);
  placeMoved[28] ^= 1;
  Reseal(&placeMoved);

  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string path = std::string(cwd) + "/ride_test_forest.twr";
  for (const auto &[name, ride] : {std::pair{"edge", edge}, std::pair{"a draw changed", drawChanged},
                                  std::pair{"place moved", placeMoved}}) {
    SCOPED_TRACE(name);
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(ride.data(), 1, ride.size(), file);
    fclose(file);
    std::string program = "thornwhirl-replay", headless = "--headless", where = path;
    char *argv[] = {program.data(), headless.data(), where.data(), nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(REPLAYRun(3, argv, nullptr), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "thornwhirl-replay: " + path + ": its forest is not the game's\n");
  }
  remove(path.c_str());
}
