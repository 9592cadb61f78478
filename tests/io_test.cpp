#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "harness.h"
#include "io.h"

namespace {

class IOTest : public testing::Test {
 protected:
  void SetUp() override {
    harness::Start(100);
    IOInitialise();
  }
  void TearDown() override { harness::Stop(); }
};

struct ButtonCase {
  std::vector<int> held;
  int flags;
};

TEST_F(IOTest, HeldButtonsGiveTheirFlags) {
  const ButtonCase cases[] = {
      {{}, 0},
      {{16}, 0},                  // volume up
      {{17}, 0},                  // volume down
      {{0}, IO_UP},               // pad up
      {{1}, IO_LEFT},             // up-left: left only, never up
      {{2}, IO_LEFT},
      {{3}, IO_LEFT},             // down-left: left only
      {{4}, IO_DOWN},
      {{5}, IO_RIGHT},            // down-right: right only
      {{6}, IO_RIGHT},
      {{7}, IO_RIGHT},            // up-right: right only
      {{8}, IO_FIRE},             // START
      {{9}, IO_EXIT},             // SELECT
      {{10}, IO_LEFT},            // shoulder L
      {{11}, IO_RIGHT},           // shoulder R
      {{12}, IO_LEFT},            // A
      {{13}, IO_RIGHT},           // B
      {{14}, IO_DOWN},            // X
      {{15}, IO_UP},              // Y
      {{18}, IO_FIRE},            // stick click
      {{12, 6}, IO_LEFT | IO_RIGHT},  // A with pad right: both, unresolved
      {{15, 4, 9, 18}, IO_UP | IO_DOWN | IO_EXIT | IO_FIRE},
      {{19, 200, 255}, 0},        // buttons the console does not have
  };
  for (const ButtonCase &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.held));
    IOInitialise();
    for (int button : c.held) harness::Press(button);
    EXPECT_EQ(IOController(), c.flags);
  }
}

TEST_F(IOTest, DesktopKeysStandInForTheConsoleButtons) {
  struct KeyCase {
    SDLKey key;
    int flags;
  };
  const KeyCase cases[] = {
      {SDLK_UP, IO_UP},       {SDLK_DOWN, IO_DOWN},   {SDLK_LEFT, IO_LEFT},
      {SDLK_RIGHT, IO_RIGHT}, {SDLK_SPACE, IO_FIRE},  {SDLK_LCTRL, IO_FIRE},
      {SDLK_RETURN, IO_FIRE}, {SDLK_ESCAPE, IO_EXIT}, {SDLK_a, 0},
      {SDLK_RCTRL, 0},        {SDLK_q, 0},            {SDLK_F1, 0},
  };
  for (const KeyCase &c : cases) {
    SCOPED_TRACE(c.key);
    IOInitialise();
    harness::Key(harness::Now(), c.key, true);
    EXPECT_EQ(IOController(), c.flags);
    harness::Key(harness::Now(), c.key, false);
    EXPECT_EQ(IOController(), 0);
  }
}

TEST_F(IOTest, KeysAndButtonsShareTheButtonState) {
  harness::Key(harness::Now(), SDLK_SPACE, true);
  EXPECT_EQ(IOController(), IO_FIRE);
  harness::Release(8);  // START released on the pad ends the key's press too
  EXPECT_EQ(IOController(), 0);
}

TEST_F(IOTest, AHeldButtonIsReportedUntilItsRelease) {
  harness::Press(6);
  EXPECT_EQ(IOController(), IO_RIGHT);
  EXPECT_EQ(IOController(), IO_RIGHT);
  harness::Press(0);
  EXPECT_EQ(IOController(), IO_RIGHT | IO_UP);
  harness::Release(6);
  EXPECT_EQ(IOController(), IO_UP);
  harness::Release(0);
  EXPECT_EQ(IOController(), 0);
}

TEST_F(IOTest, APressAndReleaseBetweenCallsIsNotReported) {
  harness::Press(8);
  harness::Release(8);
  EXPECT_EQ(IOController(), 0);
}

TEST_F(IOTest, OtherEventsAreDropped) {
  const SDL_Event axis = harness::AxisEvent(0, -32768);
  SDL_Event mouse{};
  mouse.type = SDL_MOUSEBUTTONDOWN;
  mouse.button.button = 1;
  harness::Press(2);
  harness::Event(harness::Now(), axis);
  harness::Event(harness::Now(), mouse);
  EXPECT_EQ(IOController(), IO_LEFT);
  // Every pending event was taken from the queue.
  SDL_Event left;
  EXPECT_EQ(SDL_PollEvent(&left), 0);
}

TEST_F(IOTest, IOInitialiseReleasesEveryButton) {
  for (int button = 0; button <= 18; button++) harness::Press(button);
  EXPECT_EQ(IOController(), IO_UP | IO_DOWN | IO_LEFT | IO_RIGHT | IO_FIRE | IO_EXIT);
  IOInitialise();
  EXPECT_EQ(IOController(), 0);
}

}  // namespace
