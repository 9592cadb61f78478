#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "harness.h"
#include "io.h"
#include "platform.h"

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
      {{PLAT_BUTTON_VOLUME_UP}, 0},
      {{PLAT_BUTTON_VOLUME_DOWN}, 0},
      {{PLAT_BUTTON_UP}, IO_UP},
      {{PLAT_BUTTON_UP_LEFT}, IO_LEFT},  // left only, never up
      {{PLAT_BUTTON_LEFT}, IO_LEFT},
      {{PLAT_BUTTON_DOWN_LEFT}, IO_LEFT},  // left only
      {{PLAT_BUTTON_DOWN}, IO_DOWN},
      {{PLAT_BUTTON_DOWN_RIGHT}, IO_RIGHT},  // right only
      {{PLAT_BUTTON_RIGHT}, IO_RIGHT},
      {{PLAT_BUTTON_UP_RIGHT}, IO_RIGHT},  // right only
      {{PLAT_BUTTON_START}, IO_FIRE},
      {{PLAT_BUTTON_SELECT}, IO_EXIT},
      {{PLAT_BUTTON_L}, IO_LEFT},
      {{PLAT_BUTTON_R}, IO_RIGHT},
      {{PLAT_BUTTON_A}, IO_LEFT},
      {{PLAT_BUTTON_B}, IO_RIGHT},
      {{PLAT_BUTTON_X}, IO_DOWN},
      {{PLAT_BUTTON_Y}, IO_UP},
      {{PLAT_BUTTON_STICK}, IO_FIRE},
      {{PLAT_BUTTON_A, PLAT_BUTTON_RIGHT}, IO_LEFT | IO_RIGHT},  // both, unresolved
      {{PLAT_BUTTON_Y, PLAT_BUTTON_DOWN, PLAT_BUTTON_SELECT, PLAT_BUTTON_STICK}, IO_UP | IO_DOWN | IO_EXIT | IO_FIRE},
      {{PLAT_BUTTONS, 200, 255}, 0},  // buttons the console does not have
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
    EXPECT_EQ(IOController(), c.flags);
    // Read by two looks, the key is let go at the look after its release.
    harness::Key(harness::Now(), c.key, false);
    EXPECT_EQ(IOController(), 0);
  }
}

// A key or a pad stands in for a console button: its release waits until two
// looks at the controls have read the press (a port's pad mapper sends SELECT
// as a tap of a few milliseconds). Each case: what happens before the looks,
// then the flags of three looks.
TEST_F(IOTest, AStandInsTapIsSeenByTwoLooks) {
  const SDL_Event escapeDown = harness::KeyEvent(SDLK_ESCAPE, true), escapeUp = harness::KeyEvent(SDLK_ESCAPE, false);
  const SDL_Event spaceDown = harness::KeyEvent(SDLK_SPACE, true), spaceUp = harness::KeyEvent(SDLK_SPACE, false);
  struct TapCase {
    const char *name;
    std::vector<SDL_Event> events;
    int first, second, third;
  };
  const TapCase cases[] = {
      {"Escape down and up in one go", {escapeDown, escapeUp}, IO_EXIT, IO_EXIT, 0},
      {"two keys tapped", {escapeDown, spaceDown, spaceUp, escapeUp}, IO_EXIT | IO_FIRE, IO_EXIT | IO_FIRE, 0},
      {"tapped twice", {spaceDown, spaceUp, spaceDown, spaceUp}, IO_FIRE, IO_FIRE, 0},
      {"tapped, then held", {spaceDown, spaceUp, spaceDown}, IO_FIRE, IO_FIRE, IO_FIRE},
      {"the console's own button tapped", {harness::ButtonEvent(PLAT_BUTTON_SELECT, true),
                                            harness::ButtonEvent(PLAT_BUTTON_SELECT, false)}, 0, 0, 0},
  };
  for (const TapCase &c : cases) {
    SCOPED_TRACE(c.name);
    for (const SDL_Event &event : c.events) harness::Event(harness::Now(), event);
    EXPECT_EQ(IOController(), c.first);
    EXPECT_EQ(IOController(), c.second);
    EXPECT_EQ(IOController(), c.third);
    // Let go, for the next case.
    harness::Event(harness::Now(), spaceUp);
    EXPECT_EQ(IOController(), 0);
  }
}

TEST_F(IOTest, KeysAndButtonsShareTheButtonState) {
  harness::Key(harness::Now(), SDLK_SPACE, true);
  EXPECT_EQ(IOController(), IO_FIRE);
  harness::Release(PLAT_BUTTON_START);  // START released on the pad ends the key's press too
  EXPECT_EQ(IOController(), 0);
}

TEST_F(IOTest, AHeldButtonIsReportedUntilItsRelease) {
  harness::Press(PLAT_BUTTON_RIGHT);
  EXPECT_EQ(IOController(), IO_RIGHT);
  EXPECT_EQ(IOController(), IO_RIGHT);
  harness::Press(PLAT_BUTTON_UP);
  EXPECT_EQ(IOController(), IO_RIGHT | IO_UP);
  harness::Release(PLAT_BUTTON_RIGHT);
  EXPECT_EQ(IOController(), IO_UP);
  harness::Release(PLAT_BUTTON_UP);
  EXPECT_EQ(IOController(), 0);
}

TEST_F(IOTest, APressAndReleaseBetweenCallsIsNotReported) {
  harness::Press(PLAT_BUTTON_START);
  harness::Release(PLAT_BUTTON_START);
  EXPECT_EQ(IOController(), 0);
}

TEST_F(IOTest, OtherEventsAreDropped) {
  const SDL_Event axis = harness::AxisEvent(0, -32768);
  SDL_Event mouse{};
  mouse.type = SDL_MOUSEBUTTONDOWN;
  mouse.button.button = 1;
  harness::Press(PLAT_BUTTON_LEFT);
  harness::Event(harness::Now(), axis);
  harness::Event(harness::Now(), mouse);
  EXPECT_EQ(IOController(), IO_LEFT);
  // Every pending event was taken from the queue.
  SDL_Event left;
  EXPECT_EQ(SDL_PollEvent(&left), 0);
}

TEST_F(IOTest, IOInitialiseReleasesEveryButton) {
  for (int button = 0; button < PLAT_BUTTONS; button++) harness::Press(button);
  EXPECT_EQ(IOController(), IO_UP | IO_DOWN | IO_LEFT | IO_RIGHT | IO_FIRE | IO_EXIT);
  IOInitialise();
  EXPECT_EQ(IOController(), 0);
}

}  // namespace
