// Ride playback: the game's clock readings, button changes and random draws
// given back from a ride, at its recorded pace or as fast as it goes.
#include <cstdio>
#include <cstring>

#include "internal.h"
#include "platform.h"
#include "ridepicture.h"

// The ride's bytes, where it has got to, and what comes after its game.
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

bool _PLATReplayUnpaced(void) { return _PLATRideMode == PLAT_RIDE_REPLAY && !_PLATPlay.paced; }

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

Uint32 _PLATReplayTick(void) {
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

int _PLATReplayPoll(SDL_Event *event) {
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
      _PLATButtonEvent(event, PLAT_BUTTON_SELECT, true);
      return 1;
    default:
      return 0;
  }
}

int _PLATReplayRandom(void) {
  const size_t at = _PLATPlay.at;
  if (_PLATPlay.phase != PLAT_PLAY_FEEDING || at >= _PLATPlay.end || _PLATPlay.bytes[at] != RIDE_RANDOM)
    _PLATRideBroken("a random draw");
  _PLATPlay.at += 5;
  return static_cast<int>(RIDEGet32(_PLATPlay.bytes + at + 1));
}

// The title is shown: the ride starts at its look at the controls; after
// the ride, true when the player's own game takes over.
bool _PLATReplayArm(void) {
  if (_PLATPlay.phase == PLAT_PLAY_BEFORE) _PLATPlay.phase = PLAT_PLAY_FEEDING;
  if (_PLATPlay.phase != PLAT_PLAY_FINISHED) return false;
  if (!_PLATReplayThenPlay()) {
    _PLATPlay.phase = PLAT_PLAY_LEAVE;
    return false;
  }
  return true;
}

void _PLATReplayStart(int highScore) { _PLATPlay.highScore = highScore; }

int _PLATReplayEnd(int score, int highScore, SDL_Surface *screen) {
  if (_PLATPlay.phase != PLAT_PLAY_FEEDING) return highScore;
  if (_PLATPlay.at != _PLATPlay.end) _PLATRideBroken("the game's end");
  _PLATPlay.score = score;
  _PLATPlay.hash = RIDEPictureHash(screen);
  _PLATPlay.finished = true;
  _PLATPlay.phase = PLAT_PLAY_FINISHED;
  _PLATPlay.released = 0;
  return _PLATPlay.highScore;
}

void _PLATReplayReset(void) { memset(&_PLATPlay, 0, sizeof _PLATPlay); }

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
