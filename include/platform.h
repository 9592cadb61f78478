// The platform (src/platform/): the game's clock and its waits, the desktop's
// keys and window, the window icon, the ride recorder and its playback. The
// game's modules call these instead of reaching the machine themselves.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstddef>

#include "ride.h"

// The console's buttons, numbered as its joystick numbers them. The page's
// scripts get the same names: the build writes them from these lines.
enum PLATBUTTON {
  PLAT_BUTTON_UP = 0,
  PLAT_BUTTON_UP_LEFT = 1,
  PLAT_BUTTON_LEFT = 2,
  PLAT_BUTTON_DOWN_LEFT = 3,
  PLAT_BUTTON_DOWN = 4,
  PLAT_BUTTON_DOWN_RIGHT = 5,
  PLAT_BUTTON_RIGHT = 6,
  PLAT_BUTTON_UP_RIGHT = 7,
  PLAT_BUTTON_START = 8,
  PLAT_BUTTON_SELECT = 9,
  PLAT_BUTTON_L = 10,
  PLAT_BUTTON_R = 11,
  PLAT_BUTTON_A = 12,
  PLAT_BUTTON_B = 13,
  PLAT_BUTTON_X = 14,
  PLAT_BUTTON_Y = 15,
  PLAT_BUTTON_VOLUME_UP = 16,
  PLAT_BUTTON_VOLUME_DOWN = 17,
  PLAT_BUTTON_STICK = 18,  // the stick pressed in
  PLAT_BUTTONS
};

// Opens the screen and gives the game's surface, of the game's size and
// depth, or nullptr when SDL refuses it. Where the window can take any size
// (SDL's x11 or wayland driver, or THORNWHIRL_SCALE set, and never at depth 8 or less)
// it shows that surface at a whole factor, centred on black: THORNWHIRL_SCALE's,
// else the largest whose window fits in 85 % of the desktop; the window is
// resizable, F9 and F10 step the factor down and up. Elsewhere (the handhelds,
// the page) the game's surface is the video surface, as SDL gives it, opened full
// screen, THORNWHIRL_SCALE or not, where the driver has no windows
// (PLATDriverHasNoWindows).
SDL_Surface *PLATOpenScreen(int width, int height, int depth);

// The desktop's size as SDL told it before the first screen was opened, which
// bounds the window and sizes full screen; 0 x 0 where the driver does not say
// (SDL 1.2's dummy driver; sdl12-compat's says 1024 x 768).
void PLATDesktopSize(int *w, int *h);

// Shows the picture drawn on the game's surface.
void PLATShowFrame(SDL_Surface *screen);

// The largest whole factor, 1 to 16, at which a picture of width x height
// fits in an area of areaW x areaH; 1 where none does.
int PLATFitFactor(int areaW, int areaH, int width, int height);

// Whether the video driver named so (SDL_VideoDriverName's name, any case)
// has no windows and shows one picture on the whole display: SDL 2's KMS/DRM
// drivers under sdl12-compat. There the screen is opened full screen, so the
// display keeps its own mode and sdl12-compat scales the picture onto it.
bool PLATDriverHasNoWindows(const char *driver);

// The factor THORNWHIRL_SCALE's text asks for: 0 for none (nullptr), -1 for
// anything but a whole number from 1 to 16 written in digits.
int PLATScaleAsked(const char *text);

// Starts a sound effect on the first free channel, once.
void PLATPlaySound(Mix_Chunk *chunk);

// Milliseconds on the game's clock.
Uint32 PLATTicks(void);

// Gives the processor back for about ms milliseconds.
void PLATSleep(Uint32 ms);

// Returns once duration milliseconds have passed since start on the game's
// clock, at most about a millisecond late, sleeping meanwhile.
void PLATWait(Uint32 start, Uint32 duration);

// The sheet's colour for "no sprite here", which every blit leaves out: its
// colour key where SDL honours colour keys, fully transparent in the browser.
Uint32 PLATKeyColour(SDL_Surface *sheet);

// Ends the program after SELECT at the title: SDL is shut down and the
// console's menu program takes over (on a desktop it is missing and the game
// simply ends); in the browser the page is told the game is over.
void PLATHandOver(void);

// Opens joystick 0, whose controls then come as the console's buttons: a
// desktop pad in the usual Linux layout, or as SDL_GAMECONTROLLERCONFIG maps
// a pad of its name (lines not understood cost one warning line); the
// console's own pad as it is. THORNWHIRL_JOYSTICK=off opens none. The
// browser's page hands over gamepads and touches as console buttons itself.
void PLATOpenJoystick(void);

// Whether a load or store of several bytes may start at any byte at no extra
// cost (x86, ARMv7 and later, WebAssembly): then short copies are made of a
// few wide moves, else of one move a pixel (ARMv5, whose wide moves must be
// aligned).
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__ARM_FEATURE_UNALIGNED) || \
    defined(__wasm__)
constexpr bool kPLATUnalignedMoves = true;
#else
constexpr bool kPLATUnalignedMoves = false;
#endif

// True where doubles are library calls (soft-float ARM): there the painters
// take their integer forms, elsewhere hardware doubles cost fewer instructions.
#ifdef __SOFTFP__
inline constexpr bool kPLATSoftFloat = true;
#else
inline constexpr bool kPLATSoftFloat = false;
#endif

// The widest store plain C++ makes in one instruction: 16 bytes on x86-64
// (SSE2), else 8 (a register pair on ARMv7, two stores where there is none).
#if defined(__x86_64__)
typedef Uint8 PLATWideStore __attribute__((vector_size(16), may_alias));
#else
typedef Uint64 __attribute__((may_alias)) PLATWideStore;
#endif

// Whether a loop of those stores fills memory for less than copying a filled
// row with the C library's memcpy: not on ARMv5, whose memcpy moves 32 bytes
// with one load-multiple and store-multiple pair, and whose stores take 4
// bytes each.
#if defined(__arm__) && !defined(__ARM_FEATURE_UNALIGNED)
constexpr bool kPLATFillByStores = false;
#else
constexpr bool kPLATFillByStores = true;
#endif

// How often a wait for the controls looks at them.
enum { PLAT_POLL_MS = 10 };

// An event that is not a console button: a desktop key gives the button it
// stands for, pressed or released; the window's own events are handled here
// (closing the window ends the program with status 0, F11 and Alt+Enter
// switch between window and full screen, F9 and F10 step the factor of a
// scaled window, a resized one takes the largest factor it holds; on the desktop, while the window has
// lost the keyboard or is iconified during a game, the game waits here, its
// clock standing still, until half a second after it is back). Gives -1 when
// no button changes.
int PLATDesktopEvent(const SDL_Event *event, int *pressed);

// The side in pixels of the window's icon; 0 where there is none to set
// (the browser's page links its own, and painting one would only hold up the
// first picture).
int PLATIconSize(void);

// Gives the window an icon of that size (the caller keeps it); must come
// before the video mode is set.
void PLATSetIcon(SDL_Surface *icon);

// --- Rides: the recorder and playback (the format is in ride.h) ---
//
// From the look at the controls that starts a game at the title to the game's
// end, every clock reading (PLATTicks), every button change (PLATPollEvent)
// and every random draw (PLATRandom) is appended to a buffer set aside once.
// During playback the same three give back what the ride holds, in order, and
// the machine's clock, controls and the process's stream are left alone.

// The game's next draw from the process's stream (forest.h); during playback
// the ride's next draw.
int PLATRandom(void);

// The process's stream, shared by its games: it starts at draw 0, or at the
// draw THORNWHIRL_FOREST names when PLATForestFromEnvironment has read it
// (which gives 0, with a message, for anything but a number below 2^63 in
// digits). A ride records the place its game's first draw had.
int PLATForestFromEnvironment(void);
void PLATForestAt(uint64_t position);
uint64_t PLATForestPosition(void);

// SDL_PollEvent for the controls. During playback the ride's button changes
// come as joystick button events, and the window's own events (closing it,
// Escape) stop the program.
int PLATPollEvent(SDL_Event *event);

// The options the game was started with, kept for each ride's header.
void PLATRideOptions(int argc, char **argv);

// The title is shown: the look at the controls that starts a game begins a ride.
void PLATRideArm(void);
// A game starts, and ends (back to the title) with its score and its last
// picture on the screen. Watching a ride is not playing: the high score to
// keep after a game is highScore, or after a played-back one what it was at
// the start.
void PLATRideStart(int highScore);
int PLATRideEnd(int score, int highScore, SDL_Surface *screen);

// Whether finished rides are written to the rides folder (the game on a
// desktop); a folder that cannot be written costs one warning line.
void PLATRideKeep(int keep);

// The last finished ride, valid until the next game starts; nullptr when
// there is none.
const Uint8 *PLATLastRide(size_t *length);

// Checks a ride and makes the following game play it back, at its recorded
// speed when paced (sleeping between the clock readings), else as fast as it
// goes. The bytes must outlive the playback. Returns 0 with the reason in
// error when the ride is unsound. A ride that stops fitting the game midway
// ends the program with a message and status 1; on a desktop, Escape or the
// window's close button during a paced playback prints "stopped" and ends it
// with PLAT_REPLAY_STOPPED, which a script can tell from a match (0) and a
// mismatch (1).
enum { PLAT_REPLAY_STOPPED = 3 };
int PLATReplay(const Uint8 *bytes, size_t length, int paced, RIDEINFO *info, char *error,
               size_t errorSize);

// The ride file the desktop's playback program plays, which its messages name.
void PLATReplayName(const char *path);

// After playback: 1 and the final score and last picture's hash once the
// ride's game has ended, else 0.
int PLATReplayResult(int *score, Uint64 *pictureHash);

// Back to the machine's clock (none of the time away left out), controls and
// stream: no ride armed, recorded or played back, none finished.
void PLATRideReset(void);
