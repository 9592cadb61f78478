// The desktop and the handheld console: SDL's clock and sleep, the colour key,
// the pause while the window is away, whether the window scales, the menu program, and rides kept in a
// folder. The joystick is read in pad.cpp.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "platform.h"
#include "ridefolder.h"

// The game's clock leaves out the time the window was away during games.
Uint32 _PLATClock(void) { return SDL_GetTicks() - _PLATAwayFor; }

void _PLATNap(Uint32 ms) { SDL_Delay(ms); }

Uint32 PLATKeyColour(SDL_Surface *sheet) { return SDL_MapRGB(sheet->format, 32, 64, 192); }

int PLATIconSize(void) { return 32; }

void PLATSetIcon(SDL_Surface *icon) { SDL_WM_SetIcon(icon, nullptr); }

// --- Events, and the pause while away ---

// Events that came while the window was away, handed on after it.
static SDL_Event _PLATLater[64];
static int _PLATLaterFirst = 0, _PLATLaterCount = 0;

static bool _PLATFocused = true;  // the window has the keyboard
static bool _PLATShown = true;    // ... and is not iconified

int _PLATMachineEvent(SDL_Event *event) {
  if (_PLATTapDue(event)) return 1;
  for (;;) {
    if (_PLATPadNext(event)) {
      if (_PLATTapPasses(event)) return 1;
      continue;
    }
    if (_PLATLaterCount > 0) {
      *event = _PLATLater[_PLATLaterFirst];
      _PLATLaterFirst = (_PLATLaterFirst + 1) % 64;
      _PLATLaterCount--;
    } else if (!SDL_PollEvent(event)) {
      _PLATTapsRead();
      return 0;
    }
    if (_PLATPadTake(event)) continue;
    // The console's own buttons (joystick 0) as they are; keys stand in.
    if (event->type == SDL_JOYBUTTONDOWN || event->type == SDL_JOYBUTTONUP || _PLATTapPasses(event)) return 1;
  }
}

// Only what the game reads is kept, and a stick's motions on one axis in a
// row, or the window's sizes, come down to the last: a pointer or a resting
// stick moving while away must not crowd out a button's release.
static void _PLATKeepForLater(const SDL_Event &event) {
  switch (event.type) {
    case SDL_KEYDOWN: case SDL_KEYUP: case SDL_JOYBUTTONDOWN: case SDL_JOYBUTTONUP:
    case SDL_JOYHATMOTION: case SDL_JOYAXISMOTION: case SDL_VIDEORESIZE:
      break;
    default:
      return;
  }
  if (_PLATLaterCount > 0 && (event.type == SDL_JOYAXISMOTION || event.type == SDL_VIDEORESIZE)) {
    SDL_Event &last = _PLATLater[(_PLATLaterFirst + _PLATLaterCount - 1) % 64];
    if (last.type == event.type && (event.type == SDL_VIDEORESIZE || last.jaxis.axis == event.jaxis.axis)) {
      last = event;
      return;
    }
  }
  if (_PLATLaterCount < 64) _PLATLater[(_PLATLaterFirst + _PLATLaterCount++) % 64] = event;
}

static void _PLATNoteWindow(const SDL_ActiveEvent &active) {
  if (active.state & SDL_APPINPUTFOCUS) _PLATFocused = active.gain != 0;
  if (active.state & SDL_APPACTIVE) _PLATShown = active.gain != 0;
}

// While the window is away during a game, nothing moves: the game waits here
// until it is back, then half a second more to find the controls. Its clock
// does not see the wait. Other events meanwhile keep their turn.
void _PLATWindowEvent(const SDL_Event *event) {
  _PLATNoteWindow(event->active);
  if (!_PLATInGame || (_PLATFocused && _PLATShown)) return;
  const Uint32 left = SDL_GetTicks();
  SDL_Event later;
  while (!_PLATFocused || !_PLATShown) {
    SDL_Delay(PLAT_POLL_MS);
    while (SDL_PollEvent(&later)) {
      if (later.type == SDL_QUIT) exit(0);
      if (later.type == SDL_ACTIVEEVENT) _PLATNoteWindow(later.active);
      else _PLATKeepForLater(later);
    }
  }
  SDL_Delay(500);
  _PLATAwayFor += SDL_GetTicks() - left;
}

// --- The screen ---

// The console's own screen is the game's size: no copy there. A window
// system's window can be any size; the handhelds' drivers (kmsdrm, fbcon and
// the like) show one picture on the whole screen, left as it is.
bool _PLATWindowScales(bool asked) {
  if (THORNWHIRL_CONSOLE_PAD) return false;
  if (asked) return true;
  char name[32];
  if (SDL_VideoDriverName(name, sizeof name) == nullptr) return false;
  return strcmp(name, "x11") == 0 || strcmp(name, "wayland") == 0;
}

void PLATHandOver(void) {
  SDL_Quit();
  (void)chdir("/usr/gp2x");
  execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char *>(nullptr));
}

// --- Rides ---

static bool _PLATKeep = false;

void PLATRideKeep(int keep) { _PLATKeep = keep != 0; }

void _PLATRideBegun(void) {}

// Each finished game is kept in the rides folder (by the game, not its tests).
void _PLATRideDone(const Uint8 *ride, size_t length, const char *lostReason) {
  if (!_PLATKeep) return;
  if (ride == nullptr) {
    fprintf(stderr, "Thornwhirl 3D: ride not kept: %s\n", lostReason);
    return;
  }
  char error[512];
  if (!RIDESave(ride, length, error, sizeof error))
    fprintf(stderr, "Thornwhirl 3D: ride not kept: %s\n", error);
}

// The playback program ends with its ride.
bool _PLATReplayThenPlay(void) { return false; }

static const char *_PLATReplayPath = nullptr;

void PLATReplayName(const char *path) { _PLATReplayPath = path; }

// The window of a paced playback still answers: its close button and Escape
// stop the program, with a status of its own, F11 and Alt+Enter switch to
// full screen.
void _PLATReplayEvents(void) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT || (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)) {
      printf("stopped\n");
      exit(PLAT_REPLAY_STOPPED);
    }
    int pressed;
    PLATDesktopEvent(&event, &pressed);
  }
}

[[noreturn]] void _PLATRideFailed(const char *message) {
  if (_PLATReplayPath != nullptr)
    fprintf(stderr, "thornwhirl-replay: %s: %s\n", _PLATReplayPath, message);
  else
    fprintf(stderr, "Thornwhirl 3D: %s\n", message);
  exit(1);
}
