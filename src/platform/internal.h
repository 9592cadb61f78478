// What the platform's files give one another; the game sees only platform.h.
// Each target's file (desktop.cpp or browser.cpp, as the build chooses)
// defines the first group; the tape (recorder.cpp, playback.cpp) the second.
#pragma once

#include <SDL.h>

#include <cstddef>

#include "ride.h"

// --- Each target ---

// The machine's own clock in milliseconds, and its sleep.
Uint32 _PLATClock(void);
void _PLATNap(Uint32 ms);

// SDL_PollEvent as the target sees it: the desktop hands on its pad's
// controls as console buttons; both hold the taps of the keys and pads that
// stand in for the console's buttons (the taps, below).
int _PLATMachineEvent(SDL_Event *event);
// A window event (SDL_ACTIVEEVENT): the desktop stands still while away
// during a game.
void _PLATWindowEvent(const SDL_Event *event);
// Whether the game's surface is shown scaled in a window of its own:
// THORNWHIRL_SCALE asked for a factor, or SDL's driver is a window system's.
bool _PLATWindowScales(bool asked);
// The time the window was away during games (timer.cpp), which the desktop's
// clock leaves out: it stands still meanwhile, so rides hold only the
// readings the game saw.
extern Uint32 _PLATAwayFor;

// A recorded game has started.
void _PLATRideBegun(void);
// A recorded game has ended: its sealed ride, or nullptr and why it was lost.
void _PLATRideDone(const Uint8 *ride, size_t length, const char *lostReason);
// A played-back ride is back at the title: true when the player takes over
// there, false when the program leaves.
bool _PLATReplayThenPlay(void);
// Called at each look at the controls of a paced playback: the machine's own
// events, which are not the ride's.
void _PLATReplayEvents(void);
// A ride stopped fitting the game: the message, and the program ends.
[[noreturn]] void _PLATRideFailed(const char *message);

// --- The tape: rides recorded and played back ---

// A game is on, from its start at the title to its end (played back too).
extern bool _PLATInGame;

enum { PLAT_RIDE_IDLE, PLAT_RIDE_ARMED, PLAT_RIDE_RECORD, PLAT_RIDE_LOST, PLAT_RIDE_REPLAY };
// Riding or not, one test on the way: the recorder costs nothing measurable.
extern int _PLATRideMode;

// The recorder's side (recorder.cpp).
Uint32 _PLATRideTick(Uint32 now);
// Whether a ride was made with this game's options (any, before it started).
bool _PLATSameOptions(const Uint8 *bytes, const RIDEINFO &info);

// The playback's side (playback.cpp), used while the mode is PLAT_RIDE_REPLAY.
Uint32 _PLATReplayTick(void);
bool _PLATReplayUnpaced(void);
int _PLATReplayPoll(SDL_Event *event);
int _PLATReplayRandom(void);
bool _PLATReplayArm(void);
void _PLATReplayStart(int highScore);
// The high score to keep after the played-back game.
int _PLATReplayEnd(int score, int highScore, SDL_Surface *screen);
void _PLATReplayReset(void);

// --- The screen (screen.cpp) ---

// F11, Alt+Enter: full screen at the display's own size, or back to the
// window as it was; where the game's surface is the video surface, SDL's own
// switch (where the driver has one).
void _PLATToggleFullScreen(void);
// F9, F10: the scaled window's factor one down or up, while it fits.
void _PLATStepFactor(int step);
// The window was dragged to w x h.
void _PLATResized(int w, int h);

// --- Events (events.cpp) ---

// The console button an event changes, as IOController sees it; -1 for none.
int _PLATEventButton(const SDL_Event *event, int *pressed);
// A console button's joystick event, as SDL would give it.
void _PLATButtonEvent(SDL_Event *event, int button, bool pressed);

// Taps of stand-in buttons, held until two looks at the controls have read
// them. Each target's _PLATMachineEvent hands out the releases due
// (_PLATTapDue) before anything new, passes each stand-in's event through
// _PLATTapPasses (false: a release held back, not handed on), and calls
// _PLATTapsRead when a look finds nothing left.
bool _PLATTapDue(SDL_Event *event);
bool _PLATTapPasses(const SDL_Event *event);
void _PLATTapsRead(void);

// --- The desktop's gamepad (pad.cpp) ---

// Takes an event of an open desktop pad: the console buttons it changes
// come from _PLATPadNext. False for any other event, to be handed on as it is.
bool _PLATPadTake(const SDL_Event *event);
// The next console button the pad changed, as its event; 0 when none.
int _PLATPadNext(SDL_Event *event);
