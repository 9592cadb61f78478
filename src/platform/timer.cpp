// How the game reads its clock and waits, on every target: the machine's clock
// and sleep (desktop.cpp, browser.cpp) as the tape records or replays them.
#include "internal.h"
#include "platform.h"

Uint32 _PLATAwayFor = 0;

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
