// A desktop gamepad read as the console's buttons: the usual Linux layout,
// the SDL_GAMECONTROLLERCONFIG override for its name, and no joystick at all
// when THORNWHIRL_JOYSTICK=off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "io.h"
#include "platform.h"

namespace {

using harness::AxisEvent;
using harness::HatEvent;

// One row of the layout table: the events go in together, in order, before a single read, and
// flags is the whole expected result, so an extra control fails the case as surely as a missing
// one.
struct PadCase {
  const char *name;
  std::vector<SDL_Event> events;
  int flags;
};

// Tests open a pad first and then feed it events through FlagsAfter. The environment variables
// belong to the process, not to the fixture, so they are cleared on both sides of each test.
class PadTest : public testing::Test {
 protected:
  // A mapping or an "off" set in the shell that runs the tests would change the results, so both
  // variables go before the pad is opened.
  void SetUp() override {
    unsetenv("SDL_GAMECONTROLLERCONFIG");
    unsetenv("THORNWHIRL_JOYSTICK");
  }
  void TearDown() override {
    harness::Stop();
    unsetenv("SDL_GAMECONTROLLERCONFIG");
    unsetenv("THORNWHIRL_JOYSTICK");
    PLATOpenJoystick();  // the next test starts with no pad
  }

  // Plugs in a pad of that name and opens it; what it printed.
  std::string Open(const char *name = "Logitech Gamepad F310") {
    // The order matters: the harness starts first, the pad is plugged into it, and only then does
    // PLATOpenJoystick look for one.
    harness::Start(100);
    harness::PlugJoystick(name);
    // Capturing starts after the plugging, so the returned text is what PLATOpenJoystick itself
    // wrote to stderr.
    testing::internal::CaptureStderr();
    PLATOpenJoystick();
    return testing::internal::GetCapturedStderr();
  }

  // The controls once the pad, fresh, has sent the events; a second look
  // then lets go of a tap held for it.
  int FlagsAfter(const std::vector<SDL_Event> &events) {
    // Starts the controls afresh, so nothing held from an earlier call leaks into these flags. The
    // pad stays as Open left it.
    IOInitialise();
    // Every event is stamped with the current virtual time, so all are due by the read below.
    // Their order in the list counts: a press followed by its release is a tap.
    for (const SDL_Event &event : events) harness::Event(harness::Now(), event);
    const int flags = IOController();
    IOController();
    return flags;
  }

  // Runs all the cases on one opened pad, so the caller must call Open first and each case must
  // leave the pad at rest for the next.
  void Check(const PadCase *cases, size_t count) {
    for (size_t i = 0; i < count; i++) {
      SCOPED_TRACE(cases[i].name);
      EXPECT_EQ(FlagsAfter(cases[i].events), cases[i].flags);
      // Let go of everything, so the next case starts from rest.
      std::vector<SDL_Event> rest;
      // Buttons 0 to 10 are the ones the usual layout's pad has, from A to the two stick clicks.
      for (int b = 0; b < 11; b++) rest.push_back(harness::ButtonEvent(b, false));
      rest.push_back(HatEvent(0, SDL_HAT_CENTERED));
      // Sticks rest at 0, but triggers (axes 2 and 5) rest at -32768, where 0 is half pulled: the
      // table expects 1 on axis 2 to press left and 0 on axis 5 to press nothing.
      for (int a = 0; a < 6; a++) rest.push_back(AxisEvent(a, a == 2 || a == 5 ? -32768 : 0));
      // Still inside the case's trace, so a control that stays stuck is reported under the case
      // that pressed it.
      EXPECT_EQ(FlagsAfter(rest), 0);
    }
  }
};

TEST_F(PadTest, TheUsualLinuxLayout) {
  EXPECT_EQ(Open(), "");
  // The full list of recorded calls is compared: device 0 is opened once and nothing else is
  // logged.
  EXPECT_EQ(harness::Calls(), std::vector<std::string>{"SDL_JoystickOpen 0"});
  // The stick cases pin the threshold to one unit: 16384 either way gives nothing, 16385 gives a
  // direction. Several inputs share a flag, as A, B and Start do for IO_FIRE, while inputs with no
  // role, such as Guide or the right stick, must give 0.
  const PadCase cases[] = {
      {"A", {harness::ButtonEvent(0, true)}, IO_FIRE},
      {"B", {harness::ButtonEvent(1, true)}, IO_FIRE},
      {"X", {harness::ButtonEvent(2, true)}, IO_DOWN},
      {"Y", {harness::ButtonEvent(3, true)}, IO_UP},
      {"LB", {harness::ButtonEvent(4, true)}, IO_LEFT},
      {"RB", {harness::ButtonEvent(5, true)}, IO_RIGHT},
      {"Back", {harness::ButtonEvent(6, true)}, IO_EXIT},
      {"Start", {harness::ButtonEvent(7, true)}, IO_FIRE},
      {"Guide", {harness::ButtonEvent(8, true)}, 0},
      {"stick clicks", {harness::ButtonEvent(9, true), harness::ButtonEvent(10, true)}, 0},
      {"A tapped: held until read", {harness::ButtonEvent(0, true), harness::ButtonEvent(0, false)}, IO_FIRE},
      {"hat up", {HatEvent(0, SDL_HAT_UP)}, IO_UP},
      {"hat right", {HatEvent(0, SDL_HAT_RIGHT)}, IO_RIGHT},
      {"hat down", {HatEvent(0, SDL_HAT_DOWN)}, IO_DOWN},
      {"hat left", {HatEvent(0, SDL_HAT_LEFT)}, IO_LEFT},
      {"hat up-left", {HatEvent(0, SDL_HAT_LEFTUP)}, IO_UP | IO_LEFT},
      {"hat down-right, then centred: held until read", {HatEvent(0, SDL_HAT_RIGHTDOWN), HatEvent(0, SDL_HAT_CENTERED)},
       IO_DOWN | IO_RIGHT},
      {"a second hat", {HatEvent(1, SDL_HAT_UP)}, 0},
      {"stick left", {AxisEvent(0, -20000)}, IO_LEFT},
      {"stick right", {AxisEvent(0, 32767)}, IO_RIGHT},
      {"stick up", {AxisEvent(1, -32768)}, IO_UP},
      {"stick down", {AxisEvent(1, 20000)}, IO_DOWN},
      {"stick inside the dead zone", {AxisEvent(0, -16384), AxisEvent(1, 16384)}, 0},
      {"stick just past it", {AxisEvent(0, -16385), AxisEvent(1, 16385)}, IO_LEFT | IO_DOWN},
      {"stick left and back to the middle: held until read", {AxisEvent(0, -30000), AxisEvent(0, 100)}, IO_LEFT},
      {"left trigger past half", {AxisEvent(2, 1)}, IO_LEFT},
      {"right trigger pulled", {AxisEvent(5, 32767)}, IO_RIGHT},
      {"triggers at rest", {AxisEvent(2, -32768), AxisEvent(5, 0)}, 0},
      {"right stick", {AxisEvent(3, 32767), AxisEvent(4, -32768)}, 0},
      {"hat and stick hold left together", {HatEvent(0, SDL_HAT_LEFT), AxisEvent(0, -30000), HatEvent(0, SDL_HAT_CENTERED)},
       IO_LEFT},
      {"A and Start hold fire together", {harness::ButtonEvent(0, true), harness::ButtonEvent(7, true), harness::ButtonEvent(0, false)}, IO_FIRE},
      {"buttons past the table", {harness::ButtonEvent(63, true), harness::ButtonEvent(64, true), harness::ButtonEvent(255, true)}, 0},
      {"axes and hats past the table", {AxisEvent(16, 32767), AxisEvent(255, -32768), HatEvent(8, SDL_HAT_UP), HatEvent(255, 1)}, 0},
  };
  Check(cases, std::size(cases));
}

// Each case's config, then what the pad's events give and what is printed.
struct MappingCase {
  const char *name;
  // The variable's whole text, which may hold several lines separated by newlines.
  const char *config;
  std::vector<SDL_Event> events;
  // Compared exactly, so events that must do nothing can be listed beside those that count.
  int flags;
  const char *warning;  // "" for none
};

TEST_F(PadTest, MappingsForThePadsName) {
  // The singular wording for one bad line; the last case below expects a count and the plural.
  const char *kBad = "Thornwhirl 3D: 1 line of SDL_GAMECONTROLLERCONFIG not understood, left out\n";
  // Events are picked to tell the layouts apart. With a:b5 button 5 fires, where the usual layout
  // would turn right. With leftx:a1~ the axis is reversed, so -20000 on axis 1 reads as right. In
  // h1.8 the hat is 1 and 8 is SDL_HAT_LEFT. +a2 and -a2 split one axis: 20000 gives left, -20000
  // right, and 10000 is too little for either.
  const MappingCase cases[] = {
      {"its own line", "03000000aaaa0000bbbb000000000000,Handheld Pad,a:b3,b:b4,dpup:b10,leftx:a1~,platform:Linux,",
       {harness::ButtonEvent(3, true), harness::ButtonEvent(10, true), AxisEvent(1, -20000)}, IO_FIRE | IO_UP | IO_RIGHT, ""},
      {"its own line leaves out the usual layout", "guid,Handheld Pad,a:b3,",
       {harness::ButtonEvent(0, true), HatEvent(0, SDL_HAT_UP), AxisEvent(0, -30000)}, 0, ""},
      {"a line for another pad", "guid,Other Pad,a:b3,", {harness::ButtonEvent(0, true), harness::ButtonEvent(3, true)}, IO_FIRE | IO_UP, ""},
      {"a name that only begins alike", "guid,Handheld,a:b9,", {harness::ButtonEvent(9, true)}, 0, ""},
      {"half axes and a second hat", "guid,Handheld Pad,lefttrigger:+a2,righttrigger:-a2,dpleft:h1.8,",
       {AxisEvent(2, 20000), HatEvent(1, SDL_HAT_LEFT)}, IO_LEFT, ""},
      {"half an axis inside its half", "guid,Handheld Pad,lefttrigger:+a2,righttrigger:-a2,",
       {AxisEvent(2, 10000)}, 0, ""},
      {"the other half", "guid,Handheld Pad,lefttrigger:+a2,righttrigger:-a2,", {AxisEvent(2, -20000)}, IO_RIGHT, ""},
      {"one stick half", "guid,Handheld Pad,-leftx:a4,", {AxisEvent(4, -20000)}, IO_LEFT, ""},
      {"the last good line wins", "guid,Handheld Pad,a:b1,\nguid,Handheld Pad,a:b2,",
       {harness::ButtonEvent(1, true), harness::ButtonEvent(2, true), harness::ButtonEvent(3, true)}, IO_FIRE, ""},
      {"lines with comments, blanks and CR LF", "# pads\r\n\r\nguid,Handheld Pad,start:b11,\r\n",
       {harness::ButtonEvent(11, true)}, IO_FIRE, ""},
      {"a bad line beside a good one", "guid,Handheld Pad,a:b5,\nguid,Handheld Pad,a:q5,",
       {harness::ButtonEvent(5, true)}, IO_FIRE, kBad},
      {"a bad line only: the usual layout", "guid,Handheld Pad,a:b", {harness::ButtonEvent(0, true)}, IO_FIRE, kBad},
      {"three bad lines, one warning",
       "garbage\nguid,,a:b1,\nguid,Handheld Pad,dpup:h0,",
       {harness::ButtonEvent(0, true)}, IO_FIRE,
       "Thornwhirl 3D: 3 lines of SDL_GAMECONTROLLERCONFIG not understood, left out\n"},
  };
  for (const MappingCase &c : cases) {
    SCOPED_TRACE(c.name);
    setenv("SDL_GAMECONTROLLERCONFIG", c.config, 1);
    // The config must be set before this call, since the lines are read, and complained about,
    // while the pad is opened. An empty warning demands silence.
    EXPECT_EQ(Open("Handheld Pad"), c.warning);
    EXPECT_EQ(FlagsAfter(c.events), c.flags);
  }
}

// Lines SDL would not take, each one alone.
TEST_F(PadTest, BadLinesAreLeftOut) {
  // Each line breaks one rule: a missing GUID, name, control or input, stray characters after a
  // number, a half sign on a button, or an index out of range (b64, a16, h8.1). A hat mask must
  // name a direction, so 0 is refused, and so is 16, as the four direction bits add up to 15.
  const char *lines[] = {
      "guid only",
      "guid,Handheld Pad",
      ",Handheld Pad,a:b0,",
      "guid,,a:b0,",
      "guid,Handheld Pad,a,",
      "guid,Handheld Pad,:b0,",
      "guid,Handheld Pad,a:,",
      "guid,Handheld Pad,a:b,",
      "guid,Handheld Pad,a:bx,",
      "guid,Handheld Pad,a:b1x,",
      "guid,Handheld Pad,a:+b1,",
      "guid,Handheld Pad,a:b64,",
      "guid,Handheld Pad,dpup:h0,",
      "guid,Handheld Pad,dpup:h0.0,",
      "guid,Handheld Pad,dpup:h0.16,",
      "guid,Handheld Pad,dpup:h8.1,",
      "guid,Handheld Pad,leftx:a16,",
      "guid,Handheld Pad,leftx:a0~~,",
      "guid,Handheld Pad,leftx:z0,",
      "guid,Handheld Pad,leftx:a0123456789012345678901234567890123,",
  };
  for (const char *line : lines) {
    SCOPED_TRACE(line);
    // The last argument makes setenv replace the previous line, so the count in the warning stays
    // at 1.
    setenv("SDL_GAMECONTROLLERCONFIG", line, 1);
    EXPECT_EQ(Open("Handheld Pad"),
              "Thornwhirl 3D: 1 line of SDL_GAMECONTROLLERCONFIG not understood, left out\n");
    // The usual layout, whatever the line held.
    EXPECT_EQ(FlagsAfter({harness::ButtonEvent(6, true)}), IO_EXIT);
  }
}

TEST_F(PadTest, NoJoystickWhenAskedOff) {
  setenv("THORNWHIRL_JOYSTICK", "off", 1);
  // Open still plugs the pad in, so it is present and left alone because of the variable, without
  // a message.
  EXPECT_EQ(Open(), "");
  EXPECT_EQ(harness::Calls(), std::vector<std::string>{});
  // Any other value opens it.
  setenv("THORNWHIRL_JOYSTICK", "on", 1);
  // Only the recorded call matters here; the printed text is dropped.
  Open();
  EXPECT_EQ(harness::Calls(), std::vector<std::string>{"SDL_JoystickOpen 0"});
}

// Without a pad of the desktop's, joystick events are the console's own
// buttons, as the page and playback send them.
TEST_F(PadTest, WithoutAPadButtonsAreTheConsoles) {
  // Open is not used because it always plugs a pad in; here PLATOpenJoystick must find none.
  harness::Start(100);
  PLATOpenJoystick();
  EXPECT_EQ(FlagsAfter({harness::ButtonEvent(PLAT_BUTTON_UP, true)}), IO_UP);
  EXPECT_EQ(FlagsAfter({harness::ButtonEvent(PLAT_BUTTON_SELECT, true)}), IO_EXIT);
}

}  // namespace
