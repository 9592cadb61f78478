// The browser, built by Emscripten only: the page's clock, yielding waits,
// transparent sheet, page buttons and rides handed to the page.
//
// The page (web/page/scripts/page.js) listens for the Module hooks called here:
// onGameShown and onGameOver. Its touch controls and gamepads
// (web/page/scripts/touch.js, gamepad.js) press the console's buttons through
// PLATPageButton; its rides (web/page/scripts/ride.js) come through PLATWebWatch;
// its board's tickets (web/page/scripts/board.js) through PLATWebForest.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "forest.h"
#include "internal.h"
#include "platform.h"

// Milliseconds the page has been visible since the first reading. While the
// page is hidden this clock stands still, so the ride waits for the player
// instead of jumping ahead by the time away.
EM_JS(double, _PLATPageClock, (), {
  var clock = Module.thornwhirlClock;
  if (!clock) {
    clock = Module.thornwhirlClock = {start: performance.now(), hiddenSince: -1, hiddenFor: 0};
    var look = function() {
      var now = performance.now();
      if (document.hidden && clock.hiddenSince < 0) clock.hiddenSince = now;
      if (!document.hidden && clock.hiddenSince >= 0) {
        clock.hiddenFor += now - clock.hiddenSince;
        clock.hiddenSince = -1;
      }
    };
    document.addEventListener('visibilitychange', look);
    look();
  }
  var now = clock.hiddenSince >= 0 ? clock.hiddenSince : performance.now();
  return now - clock.start - clock.hiddenFor;
});

Uint32 _PLATClock(void) { return static_cast<Uint32>(static_cast<Uint64>(_PLATPageClock())); }

// Nothing reaches the screen until the game first yields to the browser: that
// is when the title (or, with a control held at start-up, the black screen
// before it) first shows.
void _PLATNap(Uint32 ms) {
  static bool shown = false;
  if (!shown) {
    shown = true;
    EM_ASM({ if (Module.onGameShown) Module.onGameShown(); });
  }
  emscripten_sleep(ms);
}

// A page has no window icon for SDL to set (index.html links the home-screen
// ones).
int PLATIconSize(void) { return 0; }
void PLATSetIcon(SDL_Surface *) {}

// The browser's SDL ignores colour keys, but its blits leave out transparent
// pixels. Transparent black also reads back from a canvas unchanged.
Uint32 PLATKeyColour(SDL_Surface *sheet) { return SDL_MapRGBA(sheet->format, 0, 0, 0, 0); }

// There is no menu program to hand over to: the page offers another game.
static bool _PLATGameOver = false;
void PLATHandOver(void) {
  _PLATGameOver = true;
  SDL_Quit();
  EM_ASM({ if (Module.onGameOver) Module.onGameOver(); });
}

// The browser's SDL would report a gamepad in the browser's own numbering,
// and only one present at start-up; the page reads every pad itself.
void PLATOpenJoystick(void) { SDL_JoystickEventState(SDL_IGNORE); }

// Draw number high * 2^32 + low of the game's stream: the page's tests hold
// it to the desktop's.
extern "C" EMSCRIPTEN_KEEPALIVE int PLATWebForestDraw(Uint32 low, Uint32 high) {
  FOREST forest;
  FORESTAt(&forest, static_cast<uint64_t>(high) << 32 | low);
  return FORESTNext(&forest);
}

// Called by the page: a console button (0 to 18, as on the console's
// joystick) pressed or released. It joins SDL's queue like any joystick
// button, so the game reads it where it reads the keys.
extern "C" EMSCRIPTEN_KEEPALIVE void PLATPageButton(int button, int pressed) {
  if (button < 0 || button >= PLAT_BUTTONS) return;  // nothing the page may send
  SDL_Event event;
  _PLATButtonEvent(&event, button, pressed != 0);
  SDL_PushEvent(&event);
}

// Called by the page (web/page/scripts/board.js) while the title waits: the
// next game's stream starts at this place, a fresh ticket from its board.
// Refused (0) once a game or a ride plays: its draws are its own.
extern "C" EMSCRIPTEN_KEEPALIVE int PLATWebForest(Uint32 high, Uint32 low) {
  if (_PLATInGame || _PLATRideMode == PLAT_RIDE_RECORD || _PLATRideMode == PLAT_RIDE_REPLAY) return 0;
  PLATForestAt(static_cast<Uint64>(high) << 32 | low);
  return 1;
}

// Every button here stands in for the console's (the page's own, its keys,
// its pads), so each tap is held until the game has read it (events.cpp).
int _PLATMachineEvent(SDL_Event *event) {
  if (_PLATTapDue(event)) return 1;
  while (SDL_PollEvent(event))
    if (_PLATTapPasses(event)) return 1;
  _PLATTapsRead();
  return 0;
}

// The page's clock stands still while it is hidden (above).
void _PLATWindowEvent(const SDL_Event *) {}

// The page scales its canvas itself.
bool _PLATWindowScales(bool) { return false; }

// --- Rides ---
//
// The page hears of every game's start, of its end with its ride's bytes, and
// of the end of every ride it asked to watch (PLATWebWatch).

// The page keeps the rides it is handed; there is no folder.
void PLATRideKeep(int) {}

void _PLATRideBegun(void) { EM_ASM({ if (Module.onRideBegun) Module.onRideBegun(); }); }

void _PLATRideDone(const Uint8 *ride, size_t length, const char *lostReason) {
  if (ride == nullptr) {
    EM_ASM({ if (Module.onRideLost) Module.onRideLost(UTF8ToString($0)); }, lostReason);
    return;
  }
  EM_ASM({ if (Module.onRideEnded) Module.onRideEnded(HEAPU8.slice($0, $0 + $1)); }, ride, length);
}

// A watched ride has come back to the title: the page hears its final score
// and last picture, and the title is the player's again.
bool _PLATReplayThenPlay(void) {
  int score = 0;
  Uint64 hash = 0;
  PLATReplayResult(&score, &hash);
  EM_ASM({
    var hex = function(n) { return (n >>> 0).toString(16).padStart(8, '0'); };
    if (Module.onRideWatched) Module.onRideWatched($0, hex($1) + hex($2));
  }, score, static_cast<Uint32>(hash >> 32), static_cast<Uint32>(hash));
  return true;
}

// Buttons pressed while a ride plays are not the ride's: dropped, so that
// none is left over for the game afterwards. SELECT (Escape, the touch
// controls' EXIT, a pad's Back) asks the page to stop watching.
void _PLATReplayEvents(void) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    int pressed = 0;
    if (_PLATEventButton(&event, &pressed) == PLAT_BUTTON_SELECT && pressed)
      EM_ASM({ if (Module.onRideStop) Module.onRideStop(); });
  }
}

// The game cannot go on: the page says why and offers a fresh one.
[[noreturn]] void _PLATRideFailed(const char *message) {
  fprintf(stderr, "Thornwhirl 3D: %s\n", message);
  EM_ASM({ if (Module.onRideFailed) Module.onRideFailed(UTF8ToString($0)); }, message);
  exit(1);
}

// The help listing would end the game before the ride.
static bool _PLATAsksForHelp(const RIDEINFO &info) {
  for (int i = 0; i < info.argc; i++)
    if (strcmp(info.argv[i], "-h") == 0 || strcmp(info.argv[i], "--help") == 0) return true;
  return false;
}

// Plays a ride at the next look at the controls at the title, at its recorded
// speed; called by the page before the game starts (the page then starts it
// with the ride's options) or while the title waits. The bytes come from
// malloc and are the platform's from then on. Returns nullptr when the ride
// will play, else why it will not.
extern "C" EMSCRIPTEN_KEEPALIVE const char *PLATWebWatch(Uint8 *bytes, int length) {
  static Uint8 *watched = nullptr;  // the ride last played back
  static char error[256];
  const char *refusal = nullptr;
  RIDEINFO info;
  if (_PLATGameOver) {
    refusal = "the game has ended";
  } else if (_PLATRideMode == PLAT_RIDE_RECORD || _PLATRideMode == PLAT_RIDE_LOST) {
    refusal = "a game is being played: leave it first (Esc)";
  } else if (_PLATRideMode == PLAT_RIDE_REPLAY) {
    refusal = "a ride is already playing";
  } else if (bytes == nullptr || length <= 0) {
    refusal = "not a ride";
  } else if (!RIDECheck(bytes, static_cast<size_t>(length), &info, error, sizeof error)) {
    refusal = error;
  } else if (!_PLATSameOptions(bytes, info)) {
    refusal = "recorded with other options than this game's";
  } else if (_PLATAsksForHelp(info)) {
    refusal = "damaged: its options ask for the help listing";
  } else if (!PLATReplay(bytes, static_cast<size_t>(length), 1, &info, error, sizeof error)) {
    refusal = error;
  }
  if (refusal != nullptr) {
    free(bytes);
    return refusal;
  }
  free(watched);
  watched = bytes;
  return nullptr;
}
