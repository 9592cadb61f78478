// Whole attempts at a level, played through the real modules on the virtual
// clock: what the player sees (pictures and their times, the score digits),
// hears (effects played) and what the attempt leaves behind.
//
// Timing under the harness: every SDL_GetTicks moves the clock on by the tick
// step (1 ms) and an empty poll by 1 ms, so a frame's wait ends when a reading
// shows frame start + 10 and the fresh reading after it gives elapsed = 11.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "globals.h"
#include "harness.h"
#include "io.h"
#include "level.h"
#include "platform.h"
#include "sound.h"

namespace {

using harness::Rgb;

Mix_Chunk laserChunk, hitChunk, moveChunk;

// A colour as the 16-bit display stores it.
Rgb Shown(int r, int g, int b) {
  Uint8 rr, gg, bb;
  SDL_GetRGB(SDL_MapRGB(Glo.display->format, r, g, b), Glo.display->format, &rr, &gg, &bb);
  return Rgb{rr, gg, bb};
}

class LevelTest : public testing::Test {
 protected:
  struct Picture {
    Uint32 time;
    int score;
    size_t sounds;  // effects played before this picture was shown
  };

  void SetUp() override {
    harness::Initialise();
    missile = &laserChunk;
    dirchange = &moveChunk;
    hithim = &hitChunk;
    Glo.collide = 0;  // no crash unless a test asks for one
    PLATForestAt(7);
    harness::Start(1000);
    IOInitialise();
    harness::OnUpdate([this](int updates) {
      pictures.push_back({harness::Now(), Glo.score, harness::Sounds().size()});
      if (onShow) onShow(updates);
    });
  }
  void TearDown() override { harness::Stop(); }

  // SELECT pressed as the given picture is shown: the frame after it is the last.
  void LeaveAfter(int frames) {
    onShow = [frames](int updates) {
      if (updates == frames - 1) harness::Press(PLAT_BUTTON_SELECT);
    };
  }

  // The frame (index of its picture) in which each effect was played; an
  // effect is played after its frame's picture.
  std::vector<std::pair<int, Mix_Chunk *>> Played() const {
    std::vector<std::pair<int, Mix_Chunk *>> played;
    const auto &sounds = harness::Sounds();
    int frame = 0;
    for (size_t i = 0; i < sounds.size(); i++) {
      while (frame + 1 < static_cast<int>(pictures.size()) && pictures[frame + 1].sounds <= i) frame++;
      played.push_back({frame, sounds[i]});
    }
    return played;
  }

  std::vector<Picture> pictures;
  std::function<void(int)> onShow;
};

// --- Set-up: the night banner and a level without riders -----------------

struct BannerCase {
  int night;
  int pictures;  // the banner, then the one frame
};

void PrintTo(const BannerCase &c, std::ostream *os) { *os << (c.night ? "night" : "day"); }

class LevelBannerTest : public LevelTest, public testing::WithParamInterface<BannerCase> {};

TEST_P(LevelBannerTest, NightShowsTheBannerForOneAndAHalfSecondsAndNoRidersEndAfterOneFrame) {
  const BannerCase c = GetParam();
  const Rgb yellow = Shown(255, 255, 0);
  int yellowInside = 0, yellowOutside = 0;
  onShow = [&](int updates) {
    if (updates != 1) return;
    for (int y = 0; y < 240; y++)
      for (int x = 0; x < 320; x++) {
        if (!(harness::Pixel(Glo.display, x, y) == yellow)) continue;
        bool inside = x >= 64 && x <= 255 && y >= 110 && y <= 129;
        (inside ? yellowInside : yellowOutside)++;
      }
  };
  LEVELINFO level{c.night, 0, 3};
  EXPECT_EQ(LEVELRun(&level), 0);
  EXPECT_EQ(level.enemies, 0);
  ASSERT_EQ(static_cast<int>(pictures.size()), c.pictures);
  if (c.night) {
    EXPECT_GT(yellowInside, 300) << "the banner's letters";
    EXPECT_EQ(yellowOutside, 0);
    Uint32 held = pictures[1].time - pictures[0].time;
    EXPECT_GE(held, 1500u);
    EXPECT_LT(held, 1520u);
  } else {
    EXPECT_EQ(yellowInside + yellowOutside, 0);
  }
  EXPECT_LT(pictures[0].time - 1000, 10u) << "the first picture comes at once";
}

INSTANTIATE_TEST_SUITE_P(DayAndNight, LevelBannerTest,
                         testing::Values(BannerCase{0, 1}, BannerCase{1, 2}),
                         [](const testing::TestParamInfo<BannerCase> &info) {
                           return std::string(info.param.night ? "night" : "day");
                         });

// --- Speed, distance and score points ---------------------------------------

struct DistanceCase {
  const char *name;
  int speed;   // Glo.speed
  int accel;   // Glo.accel; the speed may change every accel / 10 ms
  Uint32 tickStep;
  std::string points;  // per frame: '1' where a score point is earned
};

void PrintTo(const DistanceCase &c, std::ostream *os) { *os << c.name; }

class LevelDistanceTest : public LevelTest, public testing::WithParamInterface<DistanceCase> {};

// UP is held throughout. With accel 0 the speed steps every frame: 10, 20 ...
// With speed 3043 the top speed is 23370, and an 11 ms frame at p percent
// covers ((p * 23370 / 100) * 11) / 1000: 25, 51, 77, 102, 128, 154, 179, 205,
// 231, then 257 at full speed. Distance scores a point when the running sum
// passes 256, and the sum restarts at 0.
TEST_P(LevelDistanceTest, SpeedStepsAndDistanceEarnPoints) {
  const DistanceCase c = GetParam();
  Glo.speed = c.speed;
  Glo.accel = c.accel;
  harness::SetTickStep(c.tickStep);
  const int frames = static_cast<int>(c.points.size());
  LeaveAfter(frames);
  harness::Press(PLAT_BUTTON_UP);
  LEVELINFO level{0, 1, 3};
  EXPECT_EQ(LEVELRun(&level), 1);
  ASSERT_EQ(static_cast<int>(pictures.size()), frames);
  std::string points;
  for (int k = 0; k < frames; k++) {
    int after = k + 1 < frames ? pictures[k + 1].score : Glo.score;
    int earned = after - pictures[k].score;
    points += earned == 0 ? '.' : earned == 1 ? '1' : '?';
  }
  EXPECT_EQ(points, c.points);
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, LevelDistanceTest,
    testing::Values(
        // Sums 25, 76, 153, 255, 383 (point) ...; full speed after the tenth
        // step scores in every frame.
        DistanceCase{"ten_steps_to_full_speed", 3043, 0, 1, "....1.1.111111111111"},
        // Top speed 23278 covers 256 a frame at full speed: 256 alone does
        // not score, so full speed earns a point every second frame; so do
        // the last steps (230 + 204 ...), and one step too many would show.
        DistanceCase{"exactly_256_does_not_score", 3031, 0, 1, "....1.1.1.1.1.1.1.1."},
        // The default window of 60 ms with 14 ms frames (one tick for the
        // rider, one poll for the second look at fire): steps in frames 0, 5,
        // 10 ..., so 25 a frame, then 51, 77, 102, 128, 154.
        DistanceCase{"default_step_window", 3043, 600, 1, ".......1....1...1..1..1..1.1.1"},
        // A step window longer than the run: one step only, 25 a frame, a
        // point every 11 frames.
        DistanceCase{"one_step_per_window", 3043, 1000000, 1,
                     "..........1..........1..........1......."},
        // Default top speed 768 at 10 %: 76 * 11 / 1000 = 0, no motion at all.
        DistanceCase{"lowest_speed_short_frames", 100, 1000000, 1, std::string(300, '.')},
        // With 4 ms ticks a frame lasts 17 ms: 76 * 17 / 1000 = 1 a frame.
        DistanceCase{"lowest_speed_longer_frames", 100, 1000000, 4,
                     std::string(256, '.') + "1" + std::string(43, '.')}),
    [](const testing::TestParamInfo<DistanceCase> &info) { return std::string(info.param.name); });

// --- The score digits and the high score ------------------------------------

struct ScoreCase {
  int score;
  const char *digits;
  int highScore;  // after the attempt; it starts at 1000
};

void PrintTo(const ScoreCase &c, std::ostream *os) { *os << "score " << c.score; }

class LevelScoreTest : public LevelTest, public testing::WithParamInterface<ScoreCase> {};

TEST_P(LevelScoreTest, SixDigitsInTheLowerLeftCorner) {
  const ScoreCase c = GetParam();
  Glo.score = c.score;
  std::vector<std::string> mismatches;
  onShow = [&](int) {
    Uint8 kr, kg, kb;
    SDL_GetRGB(Glo.transparent, Glo.sprites->format, &kr, &kg, &kb);
    const Rgb key{kr, kg, kb};
    const SDL_Rect &zero = Glo.digitRect[0];
    for (int i = 0; i < 6; i++) {
      const SDL_Rect &cell = Glo.digitRect[c.digits[i] - '0'];
      int left = zero.w * i + 10, top = 240 - zero.h - 10;
      int wrong = 0, painted = 0;
      for (int y = 0; y < cell.h; y++)
        for (int x = 0; x < cell.w; x++) {
          Rgb sheet = harness::Pixel(Glo.sprites, cell.x + x, cell.y + y);
          if (sheet == key) continue;
          painted++;
          if (!(harness::Pixel(Glo.display, left + x, top + y) == sheet)) wrong++;
        }
      if (painted == 0 || wrong > 0)
        mismatches.push_back(std::string("digit ") + std::to_string(i) + ": " +
                             std::to_string(wrong) + " of " + std::to_string(painted));
    }
  };
  LEVELINFO level{0, 0, 3};
  LEVELRun(&level);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_TRUE(mismatches.empty()) << testing::PrintToString(mismatches);
  EXPECT_EQ(Glo.highScore, c.highScore);
}

INSTANTIATE_TEST_SUITE_P(Scores, LevelScoreTest,
                         testing::Values(ScoreCase{42, "000042", 1000},
                                         ScoreCase{1234567, "234567", 1234567},
                                         ScoreCase{1000000, "000000", 1000000}),
                         [](const testing::TestParamInfo<ScoreCase> &info) {
                           return std::to_string(info.param.score);
                         });

// --- Crash and fade-out ------------------------------------------------------

class LevelCrashTest : public LevelTest, public testing::WithParamInterface<bool> {};

// A top speed of 1536000 covers 1689 in the first 11 ms frame at 10 %: every
// tree passes the player at once, and with the widest crash band that is a
// crash in the first frame.
TEST_P(LevelCrashTest, CrashFadesOutInSeventeenPicturesAndSelectStillLeaves) {
  const bool select = GetParam();
  Glo.speed = 200000;
  Glo.collide = 1000;
  harness::Press(PLAT_BUTTON_UP);
  if (select) harness::Press(PLAT_BUTTON_SELECT);
  std::vector<std::vector<Rgb>> shown;
  onShow = [&](int) {
    std::vector<Rgb> picture;
    for (int y = 0; y < 240; y++)
      for (int x = 0; x < 320; x++) picture.push_back(harness::Pixel(Glo.display, x, y));
    shown.push_back(picture);
  };
  LEVELINFO level{0, 1, 3};
  EXPECT_EQ(LEVELRun(&level), select ? 1 : 0);
  EXPECT_EQ(level.enemies, 1);
  ASSERT_EQ(shown.size(), 18u) << "the crashing frame and 17 fade-out pictures";

  // Only sky and ground (the trees are behind the player), darker by 6 %
  // each time, from 100 % down to 4 %.
  for (int j = 1; j <= 17; j++) {
    SCOPED_TRACE(testing::Message() << "fade picture " << j);
    int brightness = 100 - 6 * (j - 1);
    Rgb sky = Shown(0, 255 * brightness / 100, 255 * brightness / 100);
    Rgb ground = Shown(0, 3 * brightness / 2, 0);
    int wrong = 0;
    for (int y = 0; y < 240; y++)
      for (int x = 0; x < 320; x++)
        if (!(shown[j][y * 320 + x] == (y < 96 ? sky : ground))) wrong++;
    EXPECT_EQ(wrong, 0);
    if (j < 17) {
      Uint32 held = pictures[j + 1].time - pictures[j].time;
      EXPECT_GE(held, 50u);
      EXPECT_LE(held, 53u);
    }
  }
  EXPECT_EQ(shown[17][0], Shown(0, 10, 10));
  EXPECT_EQ(shown[17][239 * 320], Shown(0, 6, 0));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutSelect, LevelCrashTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "select_held" : "no_select");
                         });

// --- SELECT as a pad mapper sends it ----------------------------------------

// Escape pressed and let go in the same millisecond, at every moment of a
// frame: play looks at the controls twice a frame, only the first for EXIT,
// and the tap must leave the game wherever it falls.
class LevelTapTest : public LevelTest, public testing::WithParamInterface<int> {};

TEST_P(LevelTapTest, AnEscapeTapLeavesTheGame) {
  const int after = GetParam();  // milliseconds after the fifth picture
  onShow = [after](int updates) {
    if (updates == 5) {
      harness::Key(harness::Now() + after, SDLK_ESCAPE, true);
      harness::Key(harness::Now() + after, SDLK_ESCAPE, false);
    }
    if (updates == 60) harness::Press(PLAT_BUTTON_SELECT);  // the tap was lost
  };
  LEVELINFO level{0, 1, 3};
  EXPECT_EQ(LEVELRun(&level), 1);
  EXPECT_LE(pictures.size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(EveryMomentOfAFrame, LevelTapTest, testing::Range(0, 13));

// A machine too slow to sleep in play: each frame's readings alone outlast
// its 10 ms wait. A tap of Space fires one missile, and FIRE is let go.
TEST_F(LevelTest, ATapFiresOnceWhereFramesNeverSleep) {
  Glo.precision = 0;         // the missile strikes nothing and flies its whole way
  harness::SetTickStep(12);
  onShow = [](int updates) {
    if (updates == 3) {
      harness::Key(harness::Now(), SDLK_SPACE, true);
      harness::Key(harness::Now(), SDLK_SPACE, false);
    }
    if (updates == 150) harness::Press(PLAT_BUTTON_SELECT);
  };
  LEVELINFO level{0, 1, 3};
  EXPECT_EQ(LEVELRun(&level), 1);
  EXPECT_EQ(harness::Sleeps().size(), 0u);
  ASSERT_EQ(Played().size(), 1u);
  EXPECT_EQ(Played()[0].second, &laserChunk);
}

// --- The missile --------------------------------------------------------------

// Standing still with fire held and a hit window of 0: the missile flies
// 33 * 11 * 768 / 10000 = 27 a frame, passes 1023 on its 38th move (frame 38)
// and the next one goes in frame 39. Fire held meanwhile does nothing.
TEST_F(LevelTest, FireLaunchesOneMissileAtATime) {
  Glo.precision = 0;
  LeaveAfter(100);
  harness::Press(PLAT_BUTTON_START);
  LEVELINFO level{0, 1, 3};
  EXPECT_EQ(LEVELRun(&level), 1);
  using P = std::pair<int, Mix_Chunk *>;
  EXPECT_EQ(Played(), (std::vector<P>{{0, &laserChunk}, {39, &laserChunk}, {78, &laserChunk}}));
}

// One tree, at 1024, and a hit window of 1024: a missile at 0 misses the tree
// (1024 apart) but reaches any rider (all stand nearer than 1024 and within
// 1023 sideways); 27 further on it strikes the tree. Riders stand still.
class LevelHitTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    Glo.precision = 3500;
    Glo.enemyMin = 0;
    Glo.enemyMax = 1;
  }
};

TEST_F(LevelHitTest, MissileStrikesARiderThenTreesAndTheHitRiderFlashesForASecond) {
  harness::Press(PLAT_BUTTON_START);
  LEVELINFO level{0, 1, 1};
  EXPECT_EQ(LEVELRun(&level), 0);
  EXPECT_EQ(level.enemies, 0);

  // Launch; the rider is struck at the first look (hit sound, and fire still
  // held launches the next at once); then every other frame a missile ends
  // on the tree without a sound and the next one goes.
  auto played = Played();
  ASSERT_GE(played.size(), 5u);
  using P = std::pair<int, Mix_Chunk *>;
  EXPECT_EQ(std::vector<P>(played.begin(), played.begin() + 3),
            (std::vector<P>{{0, &laserChunk}, {1, &hitChunk}, {1, &laserChunk}}));
  for (size_t i = 3; i < played.size(); i++) {
    SCOPED_TRACE(testing::Message() << "effect " << i);
    EXPECT_EQ(played[i], (P{static_cast<int>(2 * i - 3), &laserChunk}));
  }

  // Points for a rider at 614 to 1013: 20 x 11 to 20 x 19.
  EXPECT_GE(Glo.score, 220);
  EXPECT_LE(Glo.score, 380);
  EXPECT_EQ(Glo.score % 20, 0);

  // The level goes on while the struck rider flashes, and ends in the frame
  // after its slot is freed.
  Uint32 afterHit = pictures.back().time - pictures[1].time;
  EXPECT_GE(afterHit, 1000u);
  EXPECT_LE(afterHit, 1050u);
}

// Two riders; one is struck, then the player crashes into the one tree (which
// the huge top speed brings past at once). A rider still flashing counts as
// alive; a retry starts with the riders left.
struct RetryCase {
  Uint32 crashAfterHitMs;
  int alive;
};

void PrintTo(const RetryCase &c, std::ostream *os) { *os << "crash " << c.crashAfterHitMs << " ms after the hit"; }

class LevelRetryTest : public LevelHitTest, public testing::WithParamInterface<RetryCase> {};

TEST_P(LevelRetryTest, CrashLeavesTheRidersAliveForTheRetry) {
  const RetryCase c = GetParam();
  Glo.speed = 200000;
  Glo.collide = 1000;
  harness::Press(PLAT_BUTTON_START);
  onShow = [&](int updates) {
    if (updates == 2) harness::Release(PLAT_BUTTON_START);  // one missile only
    if (updates > 2 && pictures.back().time - pictures[1].time >= c.crashAfterHitMs)
      harness::Press(PLAT_BUTTON_UP);
  };
  LEVELINFO level{0, 2, 1};
  EXPECT_EQ(LEVELRun(&level), 0);
  EXPECT_EQ(level.enemies, c.alive);
  int hits = 0;
  for (auto chunk : harness::Sounds()) hits += chunk == &hitChunk;
  EXPECT_EQ(hits, 1);

  // The retry, with fire held: with one rider created the first hit clears
  // the level; with two, the next missile would strike the second one.
  harness::Release(PLAT_BUTTON_UP);
  harness::Press(PLAT_BUTTON_START);
  onShow = nullptr;
  pictures.clear();
  size_t before = harness::Sounds().size();
  EXPECT_EQ(LEVELRun(&level), 0);
  hits = 0;
  for (size_t i = before; i < harness::Sounds().size(); i++) hits += harness::Sounds()[i] == &hitChunk;
  EXPECT_EQ(hits, c.alive);
  EXPECT_EQ(level.enemies, 0);
}

INSTANTIATE_TEST_SUITE_P(Flashing, LevelRetryTest,
                         testing::Values(RetryCase{500, 2}, RetryCase{1100, 1}),
                         [](const testing::TestParamInfo<RetryCase> &info) {
                           return "crash_" + std::to_string(info.param.crashAfterHitMs) + "ms_after_the_hit";
                         });

}  // namespace
