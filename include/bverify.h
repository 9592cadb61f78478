// Verification: a ride played again by the real game, thornwhirl-replay
// --headless, in a child process under limits, and the worker that takes
// rides from the queue and records the replay's verdict.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "bstore.h"

struct BVERIFYSETTINGS {
  std::string replay;              // the thornwhirl-replay program; its folder holds data/
  long long memoryBytes = 512LL << 20;  // address space of the replay; 0 for none
  // A replay takes about 2 processor seconds an hour of play at 320 x 240
  // beside its start (docs/board.md): an hour at 640 x 480, four times the
  // pixels, fits twice over.
  int cpuBaseSeconds = 2;          // processor seconds for any ride...
  int cpuPlayDivisor = 240;        // ...and one more per this many seconds of play
  int cpuMaxSeconds = 20;
  int startSeconds = 5;             // the wall clock's allowance beside twice the processor limit
  long long leaseMillis = 30 * 1000;  // renewed while the replay runs: a worker's death costs this
  int maxAttempts = 5;             // workers that died on the same ride before it is refused
  int pollMillis = 250;            // how often an idle worker looks at the queue
  long long keepRejectedMillis = 7 * 24 * 3600 * 1000LL;  // a rejected ride's bytes, after its verdict
};

struct BVERIFYRESULT {
  bool verified = false;
  int score = 0;       // the replay's own, when verified
  std::string reason;  // the replay's, when not
  bool heldBack = false;  // no verdict: the replay spent its time waiting for a processor
};

// The processor seconds a ride of this much play may take to replay.
int BVERIFYCpuSeconds(long long playMillis, const BVERIFYSETTINGS &settings);

// Replays a ride in a child process of its own group, at nice 19: a private
// temporary home (removed after), SDL's dummy drivers, limits on processor
// time, address space, file size and open files, and a kill when the wall
// clock runs past twice the processor limit and startSeconds. Verified only
// when the replay exits 0, with the score it printed. Every heartbeatMillis
// it calls heartbeat; when stop is set it kills the group and gives 0 (no
// verdict), as it does when heartbeat gives 0 (the ride is no longer this
// worker's), and when the wall clock ran out while the replay spent half of
// it waiting for a processor (heldBack: the ride is not at fault).
int BVERIFYRide(const std::string &bytes, long long playMillis, const BVERIFYSETTINGS &settings,
                const std::atomic<bool> *stop, long long heartbeatMillis, const std::function<int()> &heartbeat,
                BVERIFYRESULT *result);

// The replays' homes are temporary folders named by the board's process id:
// removes those whose process is gone (killed with -9, say). Run at start.
void BVERIFYSweep();

// A worker: takes queued rides and records their verdicts until stop is set;
// its lease renewed while it replays, the ride given back when stopped
// mid-way. Now and then it also empties the rejected rides' bytes.
void BVERIFYWork(BSTORE *store, const BVERIFYSETTINGS &settings, const std::atomic<bool> *stop);
