// The platform layer: waits that sleep, the window's close button and the
// full-screen keys, the painted window icon.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "globals.h"
#include "harness.h"
#include "io.h"
#include "level.h"
#include "main.h"
#include "platform.h"
#include "sound.h"

namespace {

class PlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    harness::Start(100);
    IOInitialise();
  }
  void TearDown() override { harness::Stop(); }
};

struct WaitCase {
  const char *name;
  Uint32 start;     // clock when the wait is called
  Uint32 begun;     // the wait's start tick
  Uint32 duration;
  Uint32 tickStep;  // what one clock reading costs
};

// A wait ends at or after its target, at most a millisecond past it, and
// spends the time asleep: a handful of readings, never one per millisecond.
TEST_F(PlatformTest, WaitsEndOnTimeAndSleepMeanwhile) {
  const WaitCase cases[] = {
      {"frame", 1000, 1000, 10, 1},
      {"frame with slow readings", 1000, 1000, 10, 3},
      {"fade step half gone", 1020, 1000, 50, 1},
      {"banner", 5000, 5000, 1500, 1},
      {"already over", 2000, 1000, 10, 1},
      {"nothing to wait", 1000, 1000, 0, 1},
      {"across the counter's wrap", 0xfffffff0u, 0xfffffff0u, 40, 1},
      {"one millisecond", 1000, 1000, 1, 1},
  };
  for (const WaitCase &c : cases) {
    SCOPED_TRACE(c.name);
    harness::Start(c.start);
    harness::SetTickStep(c.tickStep);
    PLATWait(c.begun, c.duration);
    Uint32 waited = harness::Now() - c.begun;
    Uint32 target = c.start - c.begun > c.duration ? c.start - c.begun : c.duration;
    // Readings move the clock on by a tick step each, the last one included.
    EXPECT_GE(waited, target);
    EXPECT_LE(waited, target + 2 * c.tickStep);
    Uint32 slept = 0;
    for (Uint32 ms : harness::Sleeps()) slept += ms;
    if (c.duration > c.start - c.begun + 2 * c.tickStep) EXPECT_GE(slept * 2, c.duration - (c.start - c.begun));
    EXPECT_LE(harness::Sleeps().size(), 3u);
  }
}

TEST_F(PlatformTest, TheClockNeverRunsBackwardsThroughALevel) {
  harness::Initialise();
  static Mix_Chunk chunk;
  missile = dirchange = hithim = &chunk;
  harness::Start(1000);
  std::vector<Uint32> shown;
  harness::OnUpdate([&](int updates) {
    shown.push_back(harness::Now());
    if (updates == 40) harness::Press(PLAT_BUTTON_SELECT);
  });
  harness::Press(PLAT_BUTTON_UP);
  harness::Press(PLAT_BUTTON_START);
  LEVELINFO level{1, 3, 20};
  LEVELRun(&level);
  ASSERT_GE(shown.size(), 40u);
  for (size_t i = 1; i < shown.size(); i++) EXPECT_GE(shown[i] - shown[i - 1], 10u) << i;
  // Asleep for most of every frame, not spinning on the clock.
  Uint32 slept = 0;
  for (Uint32 ms : harness::Sleeps()) slept += ms;
  EXPECT_GE(slept, 1500u + 7u * 38u);
}

struct EventCase {
  const char *name;
  Uint8 type;
  SDLKey key;
  SDLMod mod;
  int flags;     // the controls afterwards
  int toggles;   // full-screen switches asked of SDL
};

TEST_F(PlatformTest, FullScreenKeysSwitchAndAreNoControl) {
  harness::Initialise();
  harness::Start(100);
  const EventCase cases[] = {
      {"F11", SDL_KEYDOWN, SDLK_F11, KMOD_NONE, 0, 1},
      {"F11 released", SDL_KEYUP, SDLK_F11, KMOD_NONE, 0, 0},
      {"left Alt+Enter", SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT, 0, 1},
      {"right Alt+Enter", SDL_KEYDOWN, SDLK_RETURN, KMOD_RALT, 0, 1},
      {"Enter", SDL_KEYDOWN, SDLK_RETURN, KMOD_NONE, IO_FIRE, 0},
      {"Shift+Enter", SDL_KEYDOWN, SDLK_RETURN, KMOD_LSHIFT, IO_FIRE, 0},
      {"Alt+Space", SDL_KEYDOWN, SDLK_SPACE, KMOD_LALT, IO_FIRE, 0},
      {"F10", SDL_KEYDOWN, SDLK_F10, KMOD_NONE, 0, 0},
  };
  for (const EventCase &c : cases) {
    SCOPED_TRACE(c.name);
    IOInitialise();
    harness::Start(100);
    SDL_Event event{};
    event.type = c.type;
    event.key.type = c.type;
    event.key.keysym.sym = c.key;
    event.key.keysym.mod = c.mod;
    harness::Event(harness::Now(), event);
    EXPECT_EQ(IOController(), c.flags);
    int toggles = 0;
    for (const std::string &call : harness::Calls()) toggles += call == "SDL_WM_ToggleFullScreen";
    EXPECT_EQ(toggles, c.toggles);
  }
}

// The whole program, closed by the window's button at the given time; the
// calls made before the end are printed on standard error as it exits.
void RunAndClose(bool riding) {
  harness::Start(0);
  IOInitialise();
  atexit([] {
    for (const std::string &call : harness::Calls()) fprintf(stderr, "[%s]", call.c_str());
  });
  if (riding) harness::Button(50, PLAT_BUTTON_START, true);  // after the title is up
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  harness::Event(riding ? 3000 : 0, quit);
  static char name[] = "thornwhirl";
  char *argv[] = {name, nullptr};
  MAINRun(1, argv);
  fprintf(stderr, "MAINRun returned");
  exit(3);
}

// Closing the window at the title or during a ride ends the program at once
// with status 0, after SDL has been shut down.
TEST(PlatformDeathTest, TheCloseButtonEndsTheProgram) {
  EXPECT_EXIT(RunAndClose(false), testing::ExitedWithCode(0), "^\\[SDL_Quit\\]$");
  EXPECT_EXIT(RunAndClose(true), testing::ExitedWithCode(0), "^\\[SDL_Quit\\]$");
}

}  // namespace
