// The ride recorder: every clock reading, button change and random draw of a
// game appended to a buffer set aside once. During playback (playback.cpp) the
// same calls give back what the ride holds.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "forest.h"
#include "internal.h"
#include "platform.h"
#include "ridepicture.h"

int _PLATRideMode = PLAT_RIDE_IDLE;
bool _PLATInGame = false;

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

Uint32 _PLATRideTick(Uint32 now) {
  const Uint32 delta = now - _PLATLastTick;
  _PLATLastTick = now;
  if (delta < RIDE_TICK_LONG && _PLATRideLength < sizeof _PLATRide) {
    _PLATRide[_PLATRideLength++] = static_cast<Uint8>(delta);
  } else {
    _PLATPutLong(RIDE_TICK_LONG, delta);
  }
  return now;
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

// The process's stream: from draw 0 unless placed (PLATForestAt).
static FOREST _PLATForest;
static bool _PLATForestPlaced = false;

static FOREST *_PLATForestNow(void) {
  if (!_PLATForestPlaced) PLATForestAt(0);
  return &_PLATForest;
}

void PLATForestAt(uint64_t position) {
  FORESTAt(&_PLATForest, position);
  _PLATForestPlaced = true;
}

uint64_t PLATForestPosition(void) { return _PLATForestNow()->position; }

int PLATForestFromEnvironment(void) {
  const char *text = getenv("THORNWHIRL_FOREST");
  if (text == nullptr) return 1;
  // Digits only, below 2^63: a number that says anything else is no place.
  uint64_t position = 0;
  bool sound = text[0] != '\0' && strlen(text) <= 19;
  for (const char *c = text; sound && *c; c++) {
    sound = *c >= '0' && *c <= '9';
    position = position * 10 + static_cast<uint64_t>(*c - '0');
  }
  if (!sound || position > 0x7FFFFFFFFFFFFFFFull) {
    fprintf(stderr, "Thornwhirl 3D: THORNWHIRL_FOREST=%s is no draw number from 0 to 2^63 - 1\n", text);
    return 0;
  }
  PLATForestAt(position);
  return 1;
}

int PLATRandom(void) {
  if (_PLATRideMode == PLAT_RIDE_REPLAY) return _PLATReplayRandom();
  const int value = FORESTNext(_PLATForestNow());
  if (_PLATRideMode == PLAT_RIDE_RECORD) _PLATPutLong(RIDE_RANDOM, static_cast<Uint32>(value));
  return value;
}

int PLATPollEvent(SDL_Event *event) {
  if (_PLATRideMode == PLAT_RIDE_REPLAY) return _PLATReplayPoll(event);
  const int got = _PLATMachineEvent(event);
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

bool _PLATSameOptions(const Uint8 *bytes, const RIDEINFO &info) {
  if (!_PLATOptionsGiven) return true;
  return info.entries - info.options == _PLATOptionsLength &&
         memcmp(bytes + info.options, _PLATOptions, _PLATOptionsLength) == 0;
}

void PLATRideArm(void) {
  // After a playback, back to the machine's clock, controls and rand(), and
  // this title's press starts a ride of the player's own.
  if (_PLATRideMode == PLAT_RIDE_REPLAY && !_PLATReplayArm()) return;
  _PLATRideMode = PLAT_RIDE_ARMED;
  _PLATArmedLength = 0;
  _PLATArmedOverflow = false;
  _PLATPollOpen = false;
}

void PLATRideStart(int highScore) {
  _PLATInGame = true;
  if (_PLATRideMode == PLAT_RIDE_REPLAY) {
    _PLATReplayStart(highScore);
    return;
  }
  _PLATFinishedLength = 0;
  if (_PLATRideMode != PLAT_RIDE_ARMED || _PLATArmedOverflow || _PLATOptionsTooLong) {
    _PLATLostReason = _PLATOptionsTooLong ? "options too long to record" : "started by a flood of events";
    _PLATRideMode = PLAT_RIDE_LOST;
    return;
  }
  // The header's numbers are filled in at the end.
  const size_t entries = RIDEStart(_PLATRide, _PLATForestNow()->position, _PLATOptions, _PLATOptionsLength);
  memcpy(_PLATRide + entries, _PLATArmed, _PLATArmedLength);
  _PLATRideLength = entries + _PLATArmedLength;
  _PLATLastTick = 0;
  _PLATRideMode = PLAT_RIDE_RECORD;
  _PLATRideBegun();
}

int PLATRideEnd(int score, int highScore, SDL_Surface *screen) {
  _PLATInGame = false;
  if (_PLATRideMode == PLAT_RIDE_REPLAY) return _PLATReplayEnd(score, highScore, screen);
  if (_PLATRideMode == PLAT_RIDE_RECORD) {
    RIDESeal(_PLATRide, _PLATRideLength, score, RIDEPictureHash(screen));
    _PLATFinishedLength = _PLATRideLength;
  }
  if (_PLATRideMode == PLAT_RIDE_RECORD || _PLATRideMode == PLAT_RIDE_LOST) {
    _PLATRideMode = PLAT_RIDE_IDLE;
    _PLATRideDone(_PLATFinishedLength ? _PLATRide : nullptr, _PLATFinishedLength, _PLATLostReason);
  }
  return highScore;
}

const Uint8 *PLATLastRide(size_t *length) {
  *length = _PLATFinishedLength;
  return _PLATFinishedLength ? _PLATRide : nullptr;
}

void PLATRideReset(void) {
  _PLATInGame = false;
  _PLATAwayFor = 0;
  _PLATRideMode = PLAT_RIDE_IDLE;
  _PLATFinishedLength = 0;
  _PLATReplayReset();
}
