// The screen: the game's surface shown in the window at a whole factor,
// exactly, centred on black; the factor a window size holds; THORNWHIRL_SCALE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "globals.h"
#include "harness.h"
#include "io.h"
#include "platform.h"

namespace {

Uint32 RawPixel(SDL_Surface *surface, int x, int y) {
  const Uint8 *p = static_cast<const Uint8 *>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel;
  switch (surface->format->BytesPerPixel) {
    case 2: return *reinterpret_cast<const Uint16 *>(p);
    case 3: return p[0] | p[1] << 8 | p[2] << 16;
    case 4: return *reinterpret_cast<const Uint32 *>(p);
    default: return *p;
  }
}

// A picture whose every pixel differs from its neighbours, so that a block
// one pixel off shows.
void PaintPattern(SDL_Surface *game) {
  for (int y = 0; y < game->h; y++)
    for (int x = 0; x < game->w; x++) {
      SDL_Rect dot = {static_cast<Sint16>(x), static_cast<Sint16>(y), 1, 1};
      SDL_FillRect(game, &dot, SDL_MapRGB(game->format, x * 7 + 16, y * 13 + 32, (x ^ y) * 5 + 64));
    }
}

// The window shows the game at factor, its top left corner at left x top,
// every block the game's pixel and everything else black.
void ExpectShownExactly(SDL_Surface *game, int factor, int left, int top) {
  SDL_Surface *window = SDL_GetVideoSurface();
  ASSERT_NE(window, game);
  const Uint32 black = SDL_MapRGB(window->format, 0, 0, 0);
  int wrong = 0;
  for (int y = 0; y < window->h; y++)
    for (int x = 0; x < window->w; x++) {
      const int gx = x - left, gy = y - top;
      const bool inside = gx >= 0 && gy >= 0 && gx < game->w * factor && gy < game->h * factor;
      const Uint32 want = inside ? RawPixel(game, gx / factor, gy / factor) : black;
      if (RawPixel(window, x, y) != want && wrong++ == 0) ADD_FAILURE() << "first wrong pixel at " << x << "," << y;
    }
  EXPECT_EQ(wrong, 0);
}

SDL_Event ResizeEvent(int w, int h) {
  SDL_Event event{};
  event.type = SDL_VIDEORESIZE;
  event.resize.type = SDL_VIDEORESIZE;
  event.resize.w = w;
  event.resize.h = h;
  return event;
}

SDL_Event KeyEvent(SDLKey key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  return event;
}

// The largest factor up to asked whose window the desktop holds, where its
// size is known: an asked factor never makes a window larger than the screen.
int FactorTheDesktopHolds(int asked, int w, int h) {
  int desktopW, desktopH;
  PLATDesktopSize(&desktopW, &desktopH);
  int factor = asked;
  while (desktopW > 0 && factor > 1 && (w * factor > desktopW || h * factor > desktopH)) factor--;
  return factor;
}

// Events reach the platform as the game's look at the controls hands them on.
void Deliver(const SDL_Event &event) {
  harness::Event(harness::Now(), event);
  IOController();
}

class ScreenTest : public testing::Test {
 protected:
  void TearDown() override {
    harness::Stop();
    unsetenv("THORNWHIRL_SCALE");
    harness::Initialise();  // the unscaled screen the other tests expect
  }
  // The game started with THORNWHIRL_SCALE (unset for nullptr) and args.
  void Open(const char *scale, const std::vector<std::string> &args = {}) {
    if (scale)
      setenv("THORNWHIRL_SCALE", scale, 1);
    else
      unsetenv("THORNWHIRL_SCALE");
    harness::Initialise(args);
    harness::Start(100);
    IOInitialise();
  }
};

TEST(ScreenFactor, IsTheLargestThatFits) {
  struct {
    int w, h, factor;
  } cases[] = {
      {320, 240, 1},    {319, 240, 1},   {100, 100, 1},  // smaller than the game: 1 all the same
      {640, 480, 2},    {700, 500, 2},   {959, 720, 2},  {960, 719, 2}, {960, 720, 3},
      {1632, 918, 3},   // 85 % of 1920 x 1080: the default window there
      {1920, 1080, 4},  // full screen there
      {1280, 2000, 4},  {3840, 2160, 9}, {100000, 100000, 16},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    EXPECT_EQ(PLATFitFactor(c.w, c.h, 320, 240), c.factor);
  }
}

TEST(ScreenFactor, ScaleNamesAWholeFactor) {
  struct {
    const char *text;
    int factor;
  } cases[] = {
      {nullptr, 0}, {"1", 1}, {"3", 3}, {"16", 16}, {"03", 3},
      {"", -1},     {"0", -1}, {"17", -1}, {"-2", -1}, {" 2", -1}, {"2x", -1}, {"2.5", -1},
      {"99999999999999999999", -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "unset");
    EXPECT_EQ(PLATScaleAsked(c.text), c.factor);
  }
}

// SDL 2's KMS/DRM drivers, as sdl12-compat names them, have no windows; the
// window systems, the dummy driver and the page's driver have.
TEST(ScreenDriver, KmsDrmHasNoWindows) {
  struct {
    const char *driver;
    bool noWindows;
  } cases[] = {
      {"KMSDRM", true}, {"KMSDRM_LEGACY", true}, {"kmsdrm", true}, {"KmsDrm_Legacy", true},
      {"x11", false},   {"wayland", false},      {"dummy", false}, {"emscripten_sdl_driver", false},
      {"fbcon", false}, {"KMSDRMX", false},      {"KMS", false},   {"", false},
      {nullptr, false},  // no video yet
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.driver ? c.driver : "none");
    EXPECT_EQ(PLATDriverHasNoWindows(c.driver), c.noWindows);
  }
}

// The dummy driver is no window system: unset, or asked for nonsense, or at
// depth 8 (a palette), the game's surface is the video surface, as it always
// was.
TEST_F(ScreenTest, UnscaledWhereNothingAsksForIt) {
  struct {
    const char *scale;
    const char *depth;
  } cases[] = {{nullptr, "16"}, {"0", "16"}, {"two", "32"}, {"3", "8"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.scale ? c.scale : "unset") + " at depth " + c.depth);
    Open(c.scale, {"--depth", c.depth});
    EXPECT_EQ(Glo.display, SDL_GetVideoSurface());
    EXPECT_EQ(Glo.display->w, 320);
  }
}

TEST_F(ScreenTest, ShowsTheGameScaledExactly) {
  struct {
    const char *scale;
    const char *depth;
    int factor;
    const char *w = "320", *h = "240";  // the game's size
  } cases[] = {
      {"1", "16", 1}, {"1", "24", 1}, {"2", "16", 2}, {"3", "16", 3}, {"4", "16", 4}, {"5", "16", 5}, {"2", "24", 2},
      {"3", "24", 3}, {"1", "32", 1}, {"2", "32", 2}, {"3", "32", 3}, {"4", "32", 4}, {"5", "32", 5},
      // rows that end inside a block of 16 bytes
      {"3", "16", 3, "325", "243"}, {"4", "32", 4, "327", "200"}, {"2", "24", 2, "323", "201"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.scale) + " at depth " + c.depth + ", " + c.w + " x " + c.h);
    Open(c.scale, {"--depth", c.depth, "--xscreen", c.w, "--yscreen", c.h});
    SDL_Surface *window = SDL_GetVideoSurface();
    ASSERT_EQ(Glo.display->w, atoi(c.w));
    ASSERT_EQ(Glo.display->h, atoi(c.h));
    EXPECT_EQ(Glo.display->format->BitsPerPixel, atoi(c.depth));
    const int factor = FactorTheDesktopHolds(c.factor, atoi(c.w), atoi(c.h));
    EXPECT_EQ(window->w, atoi(c.w) * factor);
    EXPECT_EQ(window->h, atoi(c.h) * factor);
    PaintPattern(Glo.display);
    const int before = harness::Updates();
    PLATShowFrame(Glo.display);
    EXPECT_EQ(harness::Updates(), before + 1);  // one frame, one update
    ExpectShownExactly(Glo.display, factor, 0, 0);
  }
}

// A window dragged to another size shows the largest factor it holds,
// centred; never smaller than the game.
TEST_F(ScreenTest, AResizedWindowTakesTheFactorItHolds) {
  struct {
    int w, h;          // asked
    int shownW, shownH;
    int factor;
  } cases[] = {
      {700, 500, 700, 500, 2},  {1000, 500, 1000, 500, 2}, {960, 720, 960, 720, 3},
      {330, 900, 330, 900, 1},  {200, 100, 320, 240, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    Open("2", {"--depth", "16"});
    PaintPattern(Glo.display);
    Deliver(ResizeEvent(c.w, c.h));
    SDL_Surface *window = SDL_GetVideoSurface();
    EXPECT_EQ(window->w, c.shownW);
    EXPECT_EQ(window->h, c.shownH);
    // Shown again at once: the title does not draw again.
    ExpectShownExactly(Glo.display, c.factor, (c.shownW - 320 * c.factor) / 2, (c.shownH - 240 * c.factor) / 2);
  }
}

// F10 and F9 step the factor up and down; it never goes under 1. F11 goes
// full screen at the display's size (where the driver does not tell it, at
// the window's), at the largest factor it holds, and back to the window as
// it was. A step of 0 x 0 is full screen.
TEST_F(ScreenTest, KeysStepTheFactorAndSwitchToFullScreen) {
  Open("2", {"--depth", "16"});
  PaintPattern(Glo.display);
  int desktopW, desktopH;
  PLATDesktopSize(&desktopW, &desktopH);
  const int fullW = desktopW > 0 ? desktopW : 640, fullH = desktopH > 0 ? desktopH : 480;
  const int fullFactor = PLATFitFactor(fullW, fullH, 320, 240);
  struct {
    SDLKey key;
    int w, h;  // the window's; 0 x 0 in full screen
    int factor;
  } steps[] = {
      {SDLK_F10, 960, 720, 3}, {SDLK_F9, 640, 480, 2},  {SDLK_F9, 320, 240, 1},
      {SDLK_F9, 320, 240, 1},  {SDLK_F10, 640, 480, 2}, {SDLK_F11, 0, 0, fullFactor},
      {SDLK_F9, 0, 0, fullFactor - 1}, {SDLK_F11, 640, 480, 2},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(SDL_GetKeyName(s.key));
    Deliver(KeyEvent(s.key));
    SDL_Surface *window = SDL_GetVideoSurface();
    const bool full = s.w == 0;
    const int w = full ? fullW : s.w, h = full ? fullH : s.h;
    EXPECT_EQ(window->w, w);
    EXPECT_EQ(window->h, h);
    EXPECT_EQ((window->flags & SDL_FULLSCREEN) != 0, full);
    ExpectShownExactly(Glo.display, s.factor, (w - 320 * s.factor) / 2, (h - 240 * s.factor) / 2);
  }
  EXPECT_TRUE(harness::Calls().empty());  // SDL's own switch is not asked
}

}  // namespace
