// Virtual clock and scripted input for driving the game's own loops in tests.
//
// Linked with GNU ld --wrap, so the game code is unchanged. While the harness
// is on, SDL_GetTicks reads a virtual clock, SDL_Delay moves it on instead of
// sleeping, and SDL_PollEvent hands out only the scripted events; otherwise
// all three reach SDL. The frames shown and sounds played (SDL_UpdateRect
// and Mix_PlayChannelTimed, which only the platform calls), chdir, execl and
// SDL_Quit are recorded. While the harness is on, sounds and chdir are not carried out;
// execl never is.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <functional>
#include <string>
#include <vector>

#include "objects.h"

namespace harness {

// Turns the virtual clock on at startMs with no script and nothing recorded.
void Start(Uint32 startMs = 0);
// Back to the real SDL clock and event queue.
void Stop();

// Each SDL_GetTicks() returns the clock and then moves it on by the tick step
// (1 ms unless set); an SDL_PollEvent() that finds nothing due moves it on by
// 1 ms, so busy waits on either always progress.
Uint32 Now();
void SetNow(Uint32 ms);
void SetTickStep(Uint32 ms);

// Scripted input, handed out by SDL_PollEvent once the clock reaches atMs.
void Event(Uint32 atMs, const SDL_Event &event);
void Button(Uint32 atMs, int button, bool down);
// The joystick event for a console button pressed or let go.
SDL_Event ButtonEvent(int button, bool down);
// A pad's hat or stick axis moved to value.
SDL_Event HatEvent(int hat, int value);
SDL_Event AxisEvent(int axis, int value);
// A desktop key pressed or let go, and that event scripted.
SDL_Event KeyEvent(SDLKey key, bool down);
void Key(Uint32 atMs, SDLKey key, bool down);
// Press and release at the clock's current time (the next poll sees them).
void Press(int button);
void Release(int button);

// A joystick the tests plug in: joystick 0 has this name and opens
// (SDL_JoystickOpen is recorded as "SDL_JoystickOpen <index>"). Start() and
// Stop() unplug it; unplugged, the two reach SDL.
void PlugJoystick(const std::string &name);

// Called after every frame shown with the number of updates so far; the
// picture just shown is on the surface.
void OnUpdate(std::function<void(int updates)> hook);
int Updates();

// Called at every SDL_Delay while the harness is on, before the clock moves.
void OnSleep(std::function<void(Uint32 ms)> hook);

// Sound effects played, in order.
const std::vector<Mix_Chunk *> &Sounds();
// "SDL_Quit", "chdir <path>", "execl <path> <arg0>",
// "SDL_WM_ToggleFullScreen", "SDL_JoystickOpen <index>", in the order made.
const std::vector<std::string> &Calls();
// The milliseconds of each SDL_Delay while the harness is on, in order.
const std::vector<Uint32> &Sleeps();

// While set, each draw of the game's stream (FORESTNext, as the platform
// calls it) is handed to this, and the game gets what it gives: a world of the
// test's choosing (Stop() clears it).
void OnDraw(std::function<int(int draw)> hook);

// While set, the program flow's calls of LEVELRun reach this instead of the
// real level (Stop() clears it).
void FakeLevel(std::function<int(LEVELINFO *level)> level);
// The real level, for a stand-in that plays it.
int RealLevel(LEVELINFO *level);

// Runs GLOInitialise on "thornwhirl" followed by args.
void Initialise(const std::vector<std::string> &args = {});

// Whether SDL 1.2 is sdl12-compat on SDL2 (it calls itself 1.2.50 or later),
// which keeps some of SDL 1.2's inner state to itself.
bool SdlIsCompat();

// Reads one pixel of a surface as red, green, blue.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb &) const = default;
};
Rgb Pixel(SDL_Surface *surface, int x, int y);

}  // namespace harness
