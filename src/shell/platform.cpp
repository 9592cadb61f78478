#include "platform.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "globals.h"
#include "treedraw.h"

// What the machines do differently with rides; each machine's block at the
// end of this file defines them.
static void _PLATRideBegun(void);
static void _PLATRideDone(void);
static bool _PLATReplayThenPlay(void);
static void _PLATReplayEvents(void);
[[noreturn]] static void _PLATRideFailed(const char *message);

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The browser. The page (web/page/page.js) listens for the Module hooks
// called here: onGameShown and onGameOver. Its touch controls and gamepads
// (web/page/touch.js, gamepad.js) press the console's buttons through
// PLATPageButton. The rides' part is at the end of this file.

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

static Uint32 _PLATClock(void) { return static_cast<Uint32>(static_cast<Uint64>(_PLATPageClock())); }

// Nothing reaches the screen until the game first yields to the browser: that
// is when the title (or, with a control held at start-up, the black screen
// before it) first shows.
static void _PLATNap(Uint32 ms) {
  static bool shown = false;
  if (!shown) {
    shown = true;
    EM_ASM({ if (Module.onGameShown) Module.onGameShown(); });
  }
  emscripten_sleep(ms);
}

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

// Called by the page: a console button (0 to 18, as on the console's
// joystick) pressed or released. It joins SDL's queue like any joystick
// button, so the game reads it where it reads the keys.
extern "C" EMSCRIPTEN_KEEPALIVE void PLATPageButton(int button, int pressed) {
  if (button < 0 || button > 18) return;  // nothing the page may send
  SDL_Event event = {};
  event.type = pressed ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
  event.jbutton.type = event.type;
  event.jbutton.button = static_cast<Uint8>(button);
  event.jbutton.state = pressed ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&event);
}

#else

static Uint32 _PLATClock(void) { return SDL_GetTicks(); }

static void _PLATNap(Uint32 ms) { SDL_Delay(ms); }

Uint32 PLATKeyColour(SDL_Surface *sheet) { return SDL_MapRGB(sheet->format, 32, 64, 192); }

// The console's buttons are its joystick 0.
void PLATOpenJoystick(void) { SDL_JoystickOpen(0); }

void PLATHandOver(void) {
  SDL_Quit();
  (void)chdir("/usr/gp2x");
  execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char *>(nullptr));
}

#endif

static Uint32 _PLATRideTick(Uint32 now);
static Uint32 _PLATReplayTick(void);
static bool _PLATReplayUnpaced(void);

// Riding or not, one test on the way: the recorder costs nothing measurable.
static int _PLATRideMode = 0;
enum { PLAT_RIDE_IDLE, PLAT_RIDE_ARMED, PLAT_RIDE_RECORD, PLAT_RIDE_LOST, PLAT_RIDE_REPLAY };

Uint32 PLATTicks(void) {
  if (_PLATRideMode == PLAT_RIDE_REPLAY) return _PLATReplayTick();
  const Uint32 now = _PLATClock();
  if (_PLATRideMode == PLAT_RIDE_RECORD) return _PLATRideTick(now);
  return now;
}

void PLATSleep(Uint32 ms) {
  if (_PLATReplayUnpaced()) return;  // played back as fast as it goes
  _PLATNap(ms);
}

// The clock counts whole milliseconds, so a reading k may already be nearly
// k + 1: sleeping one less than what remains never oversleeps the target, and
// the last millisecond is slept on its own.
void PLATWait(Uint32 start, Uint32 duration) {
  for (;;) {
    Uint32 elapsed = PLATTicks() - start;  // right across a wrap of the counter
    if (elapsed >= duration) return;
    Uint32 remaining = duration - elapsed;
    PLATSleep(remaining > 1 ? remaining - 1 : 1);
  }
}

// Desktop keys standing in for the console's buttons; -1 for any other key.
static int _PLATKeyButton(SDLKey key) {
  switch (key) {
    case SDLK_UP: return 0;
    case SDLK_LEFT: return 2;
    case SDLK_DOWN: return 4;
    case SDLK_RIGHT: return 6;
    case SDLK_SPACE:
    case SDLK_LCTRL:
    case SDLK_RETURN: return 8;
    case SDLK_ESCAPE: return 9;
    default: return -1;
  }
}

static bool _PLATIsFullScreenKey(const SDL_keysym &key) {
  return key.sym == SDLK_F11 || (key.sym == SDLK_RETURN && (key.mod & KMOD_ALT));
}

int PLATDesktopEvent(const SDL_Event *event, int *pressed) {
  switch (event->type) {
    case SDL_QUIT:
      exit(0);  // the exit hooks shut SDL down
    case SDL_KEYDOWN:
      // Where the driver cannot switch, nothing happens. Alt+Enter is not fire.
      if (_PLATIsFullScreenKey(event->key.keysym)) {
        if (Glo.display) SDL_WM_ToggleFullScreen(Glo.display);
        return -1;
      }
      *pressed = 1;
      return _PLATKeyButton(event->key.keysym.sym);
    case SDL_KEYUP:
      *pressed = 0;
      return _PLATKeyButton(event->key.keysym.sym);
    default:
      return -1;
  }
}

SDL_Surface *PLATPaintIcon(int size) {
  SDL_Surface *icon = SDL_CreateRGBSurface(SDL_SWSURFACE, size, size, 32, 0x00ff0000,
                                           0x0000ff00, 0x000000ff, 0);
  if (icon == nullptr) return nullptr;
  Uint32 key = SDL_MapRGB(icon->format, 32, 64, 192);
  SDL_FillRect(icon, nullptr, key);
  SDL_SetColorKey(icon, SDL_SRCCOLORKEY, key);
  // As tall as the icon and half as wide, like the trees on the road.
  SDL_Rect cell;
  cell.x = static_cast<Sint16>(size / 4);
  cell.y = 0;
  cell.w = static_cast<Uint16>(size / 2);
  cell.h = static_cast<Uint16>(size);
  TREEDrawCell(icon, &cell);
  return icon;
}

void PLATSetIcon(void) {
  SDL_Surface *icon = PLATPaintIcon(32);
  if (icon == nullptr) return;  // the game runs as well without one
  SDL_WM_SetIcon(icon, nullptr);
  SDL_FreeSurface(icon);
}

// --- Rides: recorder and playback ---

// The ride being recorded (or the last one finished), set aside once.
static Uint8 _PLATRide[RIDE_MAX_BYTES];
static size_t _PLATRideLength = 0;
static size_t _PLATFinishedLength = 0;  // 0: no finished ride in the buffer
static Uint32 _PLATLastTick = 0;

// The title's looks at the controls while armed: only the latest one is kept,
// since the one that starts a game is the first of its ride.
static Uint8 _PLATArmed[1024];
static size_t _PLATArmedLength = 0;
static bool _PLATArmedOverflow = false;
static bool _PLATPollOpen = false;

static Uint8 _PLATOptions[RIDE_MAX_OPTION_BYTES];
static size_t _PLATOptionsLength = 0;
static bool _PLATOptionsTooLong = false;
static bool _PLATKeep = false;
static bool _PLATOptionsGiven = false;  // the game has started
static const char *_PLATLostReason = "";

// An entry that does not fit ends the recording: the game goes on, the ride is
// not kept.
static void _PLATPut(const Uint8 *entry, size_t size) {
  if (_PLATRideLength + size > sizeof _PLATRide) {
    _PLATRideMode = PLAT_RIDE_LOST;
    _PLATLostReason = "too long to record";
    return;
  }
  memcpy(_PLATRide + _PLATRideLength, entry, size);
  _PLATRideLength += size;
}

static void _PLATPutLong(Uint8 tag, Uint32 value) {
  Uint8 entry[5] = {tag};
  RIDEPut32(entry + 1, value);
  _PLATPut(entry, sizeof entry);
}

static Uint32 _PLATRideTick(Uint32 now) {
  const Uint32 delta = now - _PLATLastTick;
  _PLATLastTick = now;
  if (delta < RIDE_TICK_LONG && _PLATRideLength < sizeof _PLATRide) {
    _PLATRide[_PLATRideLength++] = static_cast<Uint8>(delta);
  } else {
    _PLATPutLong(RIDE_TICK_LONG, delta);
  }
  return now;
}

// The button an event changes, as IOController sees it; -1 for none.
static int _PLATEventButton(const SDL_Event *event, int *pressed) {
  switch (event->type) {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      *pressed = event->type == SDL_JOYBUTTONDOWN;
      return event->jbutton.button;
    case SDL_KEYDOWN:
      if (_PLATIsFullScreenKey(event->key.keysym)) return -1;
      *pressed = 1;
      return _PLATKeyButton(event->key.keysym.sym);
    case SDL_KEYUP:
      *pressed = 0;
      return _PLATKeyButton(event->key.keysym.sym);
    default:
      return -1;
  }
}

static void _PLATRecordPoll(const SDL_Event *event) {
  Uint8 entry[2] = {RIDE_POLL_END, 0};
  size_t size = 1;
  if (event != nullptr) {
    int pressed = 0;
    const int button = _PLATEventButton(event, &pressed);
    if (button < 0) return;
    entry[0] = pressed ? RIDE_PRESS : RIDE_RELEASE;
    entry[1] = static_cast<Uint8>(button);
    size = 2;
  }
  if (_PLATRideMode == PLAT_RIDE_RECORD) {
    _PLATPut(entry, size);
    return;
  }
  if (!_PLATPollOpen) {
    _PLATArmedLength = 0;
    _PLATArmedOverflow = false;
  }
  _PLATPollOpen = event != nullptr;
  if (_PLATArmedLength + size > sizeof _PLATArmed) {
    _PLATArmedOverflow = true;
    return;
  }
  memcpy(_PLATArmed + _PLATArmedLength, entry, size);
  _PLATArmedLength += size;
}

// Playback: the ride's bytes, where it has got to, and what comes after its game.
enum { PLAT_PLAY_BEFORE, PLAT_PLAY_FEEDING, PLAT_PLAY_FINISHED, PLAT_PLAY_LEAVE };
static struct {
  const Uint8 *bytes;
  size_t at, end;
  int phase;
  bool paced;
  Uint32 tick;
  bool based;
  Uint32 realBase, rideBase;
  int released;  // after the game: every button let go, one event each
  bool atTitle;  // begun while the title waited for a press
  bool leaveGiven;
  int highScore;  // watching a ride is not playing: the high score stays
  bool finished;
  int score;
  Uint64 hash;
} _PLATPlay;

static bool _PLATReplayUnpaced(void) { return _PLATRideMode == PLAT_RIDE_REPLAY && !_PLATPlay.paced; }

static const char *_PLATEntryName(size_t at) {
  if (at >= _PLATPlay.end) return "its end";
  const Uint8 tag = _PLATPlay.bytes[at];
  if (tag <= RIDE_TICK_LONG) return "a clock reading";
  if (tag == RIDE_POLL_END) return "the end of a look at the controls";
  if (tag == RIDE_RANDOM) return "a random draw";
  return "a button change";
}

[[noreturn]] static void _PLATRideBroken(const char *wanted) {
  char message[256];
  snprintf(message, sizeof message, "the ride does not fit this game: it wanted %s and found %s at byte %zu",
           wanted, _PLATEntryName(_PLATPlay.at), _PLATPlay.at);
  _PLATRideFailed(message);
}

// Sleeps until the real clock has gone as far past the first reading as the
// ride's clock; a gap of more than a second (a machine asleep) is cut short.
static void _PLATPace(Uint32 tick) {
  const Uint32 real = _PLATClock();
  if (!_PLATPlay.based) {
    _PLATPlay.based = true;
    _PLATPlay.realBase = real;
    _PLATPlay.rideBase = tick;
    return;
  }
  const Uint32 wanted = tick - _PLATPlay.rideBase;
  const Uint32 gone = real - _PLATPlay.realBase;
  if (static_cast<Sint32>(wanted - gone) <= 0) return;
  Uint32 ahead = wanted - gone;
  if (ahead > 1000) {
    _PLATPlay.realBase -= ahead - 1000;
    ahead = 1000;
  }
  PLATSleep(ahead);
}

static Uint32 _PLATReplayTick(void) {
  if (_PLATPlay.phase != PLAT_PLAY_FEEDING) return _PLATPlay.tick;
  const size_t at = _PLATPlay.at;
  if (at >= _PLATPlay.end || _PLATPlay.bytes[at] > RIDE_TICK_LONG) _PLATRideBroken("a clock reading");
  if (_PLATPlay.bytes[at] == RIDE_TICK_LONG) {
    _PLATPlay.tick += RIDEGet32(_PLATPlay.bytes + at + 1);
    _PLATPlay.at += 5;
  } else {
    _PLATPlay.tick += _PLATPlay.bytes[at];
    _PLATPlay.at += 1;
  }
  if (_PLATPlay.paced) _PLATPace(_PLATPlay.tick);
  return _PLATPlay.tick;
}

static void _PLATButtonEvent(SDL_Event *event, int button, bool pressed) {
  memset(event, 0, sizeof *event);
  event->type = pressed ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
  event->jbutton.type = event->type;
  event->jbutton.button = static_cast<Uint8>(button);
  event->jbutton.state = pressed ? SDL_PRESSED : SDL_RELEASED;
}

static int _PLATReplayPoll(SDL_Event *event) {
  switch (_PLATPlay.phase) {
    case PLAT_PLAY_FEEDING: {
      if (_PLATPlay.paced) _PLATReplayEvents();
      const size_t at = _PLATPlay.at;
      const Uint8 tag = at < _PLATPlay.end ? _PLATPlay.bytes[at] : 0;
      if (at < _PLATPlay.end && tag == RIDE_POLL_END) {
        _PLATPlay.at += 1;
        return 0;
      }
      if (at >= _PLATPlay.end || (tag != RIDE_PRESS && tag != RIDE_RELEASE))
        _PLATRideBroken("a look at the controls");
      _PLATButtonEvent(event, _PLATPlay.bytes[at + 1], tag == RIDE_PRESS);
      _PLATPlay.at += 2;
      return 1;
    }
    case PLAT_PLAY_BEFORE:
    case PLAT_PLAY_FINISHED:
      // At the title, before the ride and after it: every button let go, so
      // the ride starts from rest and the title is shown again afterwards...
      if (_PLATPlay.released <= 255) {
        _PLATButtonEvent(event, _PLATPlay.released++, false);
        return 1;
      }
      // ...and a playback begun while the title was already up starts with
      // the next look at the controls.
      if (_PLATPlay.phase == PLAT_PLAY_BEFORE && _PLATPlay.atTitle) _PLATPlay.phase = PLAT_PLAY_FEEDING;
      return 0;
    case PLAT_PLAY_LEAVE:
      // ...and leave it with SELECT.
      if (_PLATPlay.leaveGiven) return 0;
      _PLATPlay.leaveGiven = true;
      _PLATButtonEvent(event, 9, true);
      return 1;
    default:
      return 0;
  }
}

int PLATRandom(void) {
  if (_PLATRideMode == PLAT_RIDE_REPLAY) {
    const size_t at = _PLATPlay.at;
    if (_PLATPlay.phase != PLAT_PLAY_FEEDING || at >= _PLATPlay.end || _PLATPlay.bytes[at] != RIDE_RANDOM)
      _PLATRideBroken("a random draw");
    _PLATPlay.at += 5;
    return static_cast<int>(RIDEGet32(_PLATPlay.bytes + at + 1));
  }
  const int value = rand();
  if (_PLATRideMode == PLAT_RIDE_RECORD) _PLATPutLong(RIDE_RANDOM, static_cast<Uint32>(value));
  return value;
}

int PLATPollEvent(SDL_Event *event) {
  if (_PLATRideMode == PLAT_RIDE_REPLAY) return _PLATReplayPoll(event);
  const int got = SDL_PollEvent(event);
  if (_PLATRideMode == PLAT_RIDE_RECORD || _PLATRideMode == PLAT_RIDE_ARMED)
    _PLATRecordPoll(got ? event : nullptr);
  return got;
}

void PLATRideOptions(int argc, char **argv) {
  _PLATOptionsGiven = true;
  _PLATOptionsLength = 0;
  _PLATOptionsTooLong = argc - 1 > RIDE_MAX_ARGS;
  for (int i = 1; i < argc && !_PLATOptionsTooLong; i++) {
    const size_t size = strlen(argv[i]) + 1;
    if (_PLATOptionsLength + size > sizeof _PLATOptions) {
      _PLATOptionsTooLong = true;
      break;
    }
    memcpy(_PLATOptions + _PLATOptionsLength, argv[i], size);
    _PLATOptionsLength += size;
  }
}

void PLATRideArm(void) {
  if (_PLATRideMode == PLAT_RIDE_REPLAY) {
    if (_PLATPlay.phase == PLAT_PLAY_BEFORE) _PLATPlay.phase = PLAT_PLAY_FEEDING;
    if (_PLATPlay.phase != PLAT_PLAY_FINISHED) return;
    if (!_PLATReplayThenPlay()) {
      _PLATPlay.phase = PLAT_PLAY_LEAVE;
      return;
    }
    // Back to the machine's clock, controls and rand(), and this title's
    // press starts a ride of the player's own.
  }
  _PLATRideMode = PLAT_RIDE_ARMED;
  _PLATArmedLength = 0;
  _PLATArmedOverflow = false;
  _PLATPollOpen = false;
}

void PLATRideStart(void) {
  if (_PLATRideMode == PLAT_RIDE_REPLAY) {
    _PLATPlay.highScore = Glo.highScore;
    return;
  }
  _PLATFinishedLength = 0;
  if (_PLATRideMode != PLAT_RIDE_ARMED || _PLATArmedOverflow || _PLATOptionsTooLong) {
    _PLATLostReason = _PLATOptionsTooLong ? "options too long to record" : "started by a flood of events";
    _PLATRideMode = PLAT_RIDE_LOST;
    return;
  }
  // The header's numbers are filled in at the end.
  const size_t entries = RIDEStart(_PLATRide, _PLATOptions, _PLATOptionsLength);
  memcpy(_PLATRide + entries, _PLATArmed, _PLATArmedLength);
  _PLATRideLength = entries + _PLATArmedLength;
  _PLATLastTick = 0;
  _PLATRideMode = PLAT_RIDE_RECORD;
  _PLATRideBegun();
}

void PLATRideEnd(void) {
  if (_PLATRideMode == PLAT_RIDE_REPLAY) {
    if (_PLATPlay.phase != PLAT_PLAY_FEEDING) return;
    if (_PLATPlay.at != _PLATPlay.end) _PLATRideBroken("the game's end");
    _PLATPlay.score = Glo.score;
    _PLATPlay.hash = RIDEPictureHash(Glo.display);
    _PLATPlay.finished = true;
    _PLATPlay.phase = PLAT_PLAY_FINISHED;
    _PLATPlay.released = 0;
    Glo.highScore = _PLATPlay.highScore;
    return;
  }
  if (_PLATRideMode == PLAT_RIDE_RECORD) {
    RIDESeal(_PLATRide, _PLATRideLength, Glo.score, RIDEPictureHash(Glo.display));
    _PLATFinishedLength = _PLATRideLength;
  }
  if (_PLATRideMode == PLAT_RIDE_RECORD || _PLATRideMode == PLAT_RIDE_LOST) {
    _PLATRideMode = PLAT_RIDE_IDLE;
    _PLATRideDone();
  }
}

void PLATRideKeep(int keep) { _PLATKeep = keep != 0; }

const Uint8 *PLATLastRide(size_t *length) {
  *length = _PLATFinishedLength;
  return _PLATFinishedLength ? _PLATRide : nullptr;
}

int PLATReplay(const Uint8 *bytes, size_t length, int paced, RIDEINFO *info, char *error,
               size_t errorSize) {
  if (!RIDECheck(bytes, length, info, error, errorSize)) return 0;
  const bool atTitle = _PLATRideMode == PLAT_RIDE_ARMED;
  memset(&_PLATPlay, 0, sizeof _PLATPlay);
  _PLATPlay.atTitle = atTitle;
  _PLATPlay.bytes = bytes;
  _PLATPlay.at = info->entries;
  _PLATPlay.end = length;
  _PLATPlay.phase = PLAT_PLAY_BEFORE;
  _PLATPlay.paced = paced != 0;
  _PLATRideMode = PLAT_RIDE_REPLAY;
  return 1;
}

int PLATReplayResult(int *score, Uint64 *pictureHash) {
  if (!_PLATPlay.finished) return 0;
  *score = _PLATPlay.score;
  *pictureHash = _PLATPlay.hash;
  return 1;
}

void PLATRideReset(void) {
  _PLATRideMode = PLAT_RIDE_IDLE;
  _PLATFinishedLength = 0;
  memset(&_PLATPlay, 0, sizeof _PLATPlay);
}

// --- Rides on each machine ---

#ifdef __EMSCRIPTEN__

// The page (web/page/ride.js) hears of every game's start, of its end with
// its ride's bytes, and of the end of every ride it asked to watch
// (PLATWebWatch).

static void _PLATRideBegun(void) { EM_ASM({ if (Module.onRideBegun) Module.onRideBegun(); }); }

static void _PLATRideDone(void) {
  if (_PLATFinishedLength == 0) {
    EM_ASM({ if (Module.onRideLost) Module.onRideLost(UTF8ToString($0)); }, _PLATLostReason);
    return;
  }
  EM_ASM({ if (Module.onRideEnded) Module.onRideEnded(HEAPU8.slice($0, $0 + $1)); }, _PLATRide,
         _PLATFinishedLength);
}

// A watched ride has come back to the title: the page hears its final score
// and last picture, and the title is the player's again.
static bool _PLATReplayThenPlay(void) {
  EM_ASM({
    var hex = function(n) { return (n >>> 0).toString(16).padStart(8, '0'); };
    if (Module.onRideWatched) Module.onRideWatched($0, hex($1) + hex($2));
  }, _PLATPlay.score, static_cast<Uint32>(_PLATPlay.hash >> 32), static_cast<Uint32>(_PLATPlay.hash));
  return true;
}

// Buttons pressed while a ride plays are not the ride's: dropped, so that
// none is left over for the game afterwards. SELECT (Escape, the touch
// controls' EXIT, a pad's Back) asks the page to stop watching.
static void _PLATReplayEvents(void) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    int pressed = 0;
    if (_PLATEventButton(&event, &pressed) == 9 && pressed)
      EM_ASM({ if (Module.onRideStop) Module.onRideStop(); });
  }
}

// The game cannot go on: the page says why and offers a fresh one.
[[noreturn]] static void _PLATRideFailed(const char *message) {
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

extern "C" {

// Plays a ride at the next look at the controls at the title, at its recorded
// speed; called by the page before the game starts (the page then starts it
// with the ride's options) or while the title waits. The bytes come from
// malloc and are the platform's from then on. Returns nullptr when the ride
// will play, else why it will not.
EMSCRIPTEN_KEEPALIVE const char *PLATWebWatch(Uint8 *bytes, int length) {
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
  } else if (_PLATOptionsGiven && (info.entries - RIDE_HEADER != _PLATOptionsLength ||
                                   memcmp(bytes + RIDE_HEADER, _PLATOptions, _PLATOptionsLength) != 0)) {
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

}  // extern "C"

#else

static void _PLATRideBegun(void) {}

// Each finished game is kept in the rides folder (by the game, not its tests).
static void _PLATRideDone(void) {
  if (!_PLATKeep) return;
  if (_PLATFinishedLength == 0) {
    fprintf(stderr, "Thornwhirl 3D: ride not kept: %s\n", _PLATLostReason);
    return;
  }
  char error[512];
  if (!RIDESave(_PLATRide, _PLATFinishedLength, error, sizeof error))
    fprintf(stderr, "Thornwhirl 3D: ride not kept: %s\n", error);
}

// The playback program ends with its ride.
static bool _PLATReplayThenPlay(void) { return false; }

// The window of a paced playback still answers: its close button and Escape
// stop the program, F11 and Alt+Enter switch to full screen.
static void _PLATReplayEvents(void) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) exit(0);
    int pressed;
    PLATDesktopEvent(&event, &pressed);
  }
}

[[noreturn]] static void _PLATRideFailed(const char *message) {
  fprintf(stderr, "Thornwhirl 3D: %s\n", message);
  exit(1);
}

#endif
