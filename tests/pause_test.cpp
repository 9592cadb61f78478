// The desktop stands still while its window is away during a game: no frame,
// a clock that does not see the time away, half a second's grace on return.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "globals.h"
#include "harness.h"
#include "io.h"
#include "level.h"
#include "main.h"
#include "platform.h"
#include "sound.h"

namespace {

SDL_Event Active(Uint8 state, bool gain) {
  SDL_Event event{};
  event.type = SDL_ACTIVEEVENT;
  event.active.state = state;
  event.active.gain = gain ? 1 : 0;
  return event;
}

struct Frame {
  Uint32 real, game;  // the harness's clock and the game's
};

class PauseTest : public testing::Test {
 protected:
  void SetUp() override {
    PLATRideReset();
    harness::Initialise();
    static Mix_Chunk chunk;
    missile = dirchange = hithim = &chunk;
    harness::Start(1000);
    IOInitialise();
  }
  void TearDown() override {
    harness::Stop();
    PLATRideReset();
  }

  // A day level in a game, its frames as shown; whether it was left.
  int Ride(std::vector<Frame> *frames) {
    harness::OnUpdate([frames](int) { frames->push_back({harness::Now(), PLATTicks()}); });
    PLATRideArm();
    PLATRideStart(Glo.highScore);
    LEVELINFO level{0, 2, 3};
    const int left = LEVELRun(&level);
    Glo.highScore = PLATRideEnd(Glo.score, Glo.highScore, Glo.display);
    return left;
  }
};

struct AwayCase {
  const char *name;
  Uint8 state;
  bool pauses;
};

// Away from 1300 to 6300; SELECT is pressed at 2300, while away.
TEST_F(PauseTest, AwayDuringALevelNothingMoves) {
  const Uint32 away = 1300, back = 6300, select = 2300;
  const AwayCase cases[] = {
      {"focus lost", SDL_APPINPUTFOCUS, true},
      {"iconified", SDL_APPACTIVE, true},
      {"both", SDL_APPINPUTFOCUS | SDL_APPACTIVE, true},
      {"the pointer left", SDL_APPMOUSEFOCUS, false},
  };
  for (const AwayCase &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    harness::Event(away, Active(c.state, false));
    harness::Event(back, Active(c.state, true));
    harness::Button(select, PLAT_BUTTON_SELECT, true);
    std::vector<Frame> frames;
    EXPECT_EQ(Ride(&frames), 1);  // SELECT kept its turn
    ASSERT_GE(frames.size(), 20u);
    int shownAway = 0;
    for (const Frame &frame : frames)
      if (frame.real > away + 20 && frame.real < back + 500) shownAway++;
    // The game's clock moves a frame at a time, across the time away too.
    for (size_t i = 1; i < frames.size(); i++) EXPECT_LE(frames[i].game - frames[i - 1].game, 30u) << i;
    if (c.pauses) {
      EXPECT_EQ(shownAway, 0);
      EXPECT_GE(frames.back().real, back + 500);  // SELECT is read once back
      EXPECT_LT(frames.back().real, back + 600);
      EXPECT_LT(frames.back().game - frames.front().game, 1000u);
    } else {
      EXPECT_GT(shownAway, 30);
      EXPECT_LT(frames.back().real, select + 50);
    }
  }
}

// A pointer and a stick moving all the time away leave the button pressed
// meanwhile its turn: SELECT, once back, leaves the level.
TEST_F(PauseTest, MotionWhileAwayKeepsAButtonsTurn) {
  harness::Event(1300, Active(SDL_APPINPUTFOCUS, false));
  for (Uint32 at = 1310; at < 2300; at += 5) {
    SDL_Event pointer{};
    pointer.type = SDL_MOUSEMOTION;
    harness::Event(at, pointer);
    harness::Event(at, harness::AxisEvent(2, static_cast<int>(at % 7)));
  }
  harness::Button(2300, PLAT_BUTTON_SELECT, true);
  harness::Event(3300, Active(SDL_APPINPUTFOCUS, true));
  std::vector<Frame> frames;
  EXPECT_EQ(Ride(&frames), 1);
  ASSERT_FALSE(frames.empty());
  EXPECT_LT(frames.back().real, 3300 + 600);
}

// The window dragged about while away (scaled, as on a desktop): the sizes
// come down to the last, shown once back, and SELECT keeps its turn.
TEST_F(PauseTest, ResizesWhileAwayComeDownToTheLast) {
  setenv("THORNWHIRL_SCALE", "2", 1);
  SetUp();
  unsetenv("THORNWHIRL_SCALE");  // the next SetUp opens the screen unscaled
  harness::Event(1300, Active(SDL_APPINPUTFOCUS, false));
  for (Uint32 at = 1310; at < 2300; at += 5) {
    SDL_Event resize{};
    resize.type = SDL_VIDEORESIZE;
    resize.resize.w = 700 + static_cast<int>(at % 300);
    resize.resize.h = 500;
    harness::Event(at, resize);
  }
  harness::Button(2300, PLAT_BUTTON_SELECT, true);
  harness::Event(3300, Active(SDL_APPINPUTFOCUS, true));
  std::vector<Frame> frames;
  EXPECT_EQ(Ride(&frames), 1);
  EXPECT_EQ(SDL_GetVideoSurface()->w, 700 + 2295 % 300);
  EXPECT_EQ(SDL_GetVideoSurface()->h, 500);
}

// Going away and coming back while the title waits: the title answers at
// once, and the game that follows runs.
TEST_F(PauseTest, TheTitleDoesNotPause) {
  harness::Event(1200, Active(SDL_APPINPUTFOCUS, false));
  harness::Button(1300, PLAT_BUTTON_START, true);  // a pad's fire reaches an unfocused window
  harness::Button(1400, PLAT_BUTTON_START, false);
  int shownAt = 0;
  harness::FakeLevel([&](LEVELINFO *) {
    shownAt = static_cast<int>(harness::Now());
    return 1;
  });
  harness::Event(1500, Active(SDL_APPINPUTFOCUS, true));
  harness::Button(1600, PLAT_BUTTON_SELECT, true);
  MAINRun(1, std::vector<char *>{const_cast<char *>("thornwhirl"), nullptr}.data());
  EXPECT_GE(shownAt, 1300);
  EXPECT_LT(shownAt, 1400);
}

}  // namespace
