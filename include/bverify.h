// Verification: a ride played again by the real game, thornwhirl-replay
// --headless, in a child process under limits, and the worker that takes
// rides from the queue and records the replay's verdict.
#pragma once

#include <atomic>
#include <string>

#include "bstore.h"

struct BVERIFYSETTINGS {
  std::string replay;              // the thornwhirl-replay program; its folder holds data/
  long long memoryBytes = 512LL << 20;  // address space of the replay; 0 for none
  int cpuBaseSeconds = 5;          // processor seconds for any ride...
  int cpuPlayDivisor = 4;          // ...and one more per this many seconds of play
  int cpuMaxSeconds = 300;
  long long leaseMillis = 10 * 60 * 1000;  // longer than any replay's wall-clock limit
  int maxAttempts = 5;             // workers that died on the same ride before it is refused
  int pollMillis = 250;            // how often an idle worker looks at the queue
};

struct BVERIFYRESULT {
  bool verified = false;
  int score = 0;       // the replay's own, when verified
  std::string reason;  // the replay's, when not
};

// The processor seconds a ride of this much play may take to replay.
int BVERIFYCpuSeconds(long long playMillis, const BVERIFYSETTINGS &settings);

// Replays a ride in a child process: a private temporary home (removed
// after), SDL's dummy drivers, limits on processor time, address space, file
// size and open files, and a kill when the wall clock runs past twice the
// processor limit. Verified only when the replay exits 0, with the score it
// printed.
BVERIFYRESULT BVERIFYRide(const std::string &bytes, long long playMillis, const BVERIFYSETTINGS &settings);

// A worker: takes queued rides and records their verdicts until stop is set.
void BVERIFYWork(BSTORE *store, const BVERIFYSETTINGS &settings, const std::atomic<bool> *stop);
