// The game's draws: one stream on every target, exactly what glibc's rand()
// gives a process that never seeds it (its TYPE_3 additive generator:
// r[i] = r[i-3] + r[i-31] modulo 2^32, each draw r[i] >> 1). The desktop's
// games have always drawn these; now the page and every other C library do
// too, so the same presses meet the same forest everywhere. No SDL here: the
// board checks rides with it.
#pragma once

#include <cstddef>
#include <cstdint>

// The stream at one place. Plain state: copy it to look ahead.
struct FOREST {
  uint32_t r[31];     // the last 31 values of the recurrence...
  int oldest;         // ...r[oldest] the oldest of them
  uint64_t position;  // the number of the next draw, counted from 0
};

// Places the stream so that the next draw is draw number position, in time
// of the order of log(position): the generator is linear, so any position is
// reached by a power of its step.
void FORESTAt(FOREST *forest, uint64_t position);

// The next draw, 0 to 2^31 - 1. C linkage, so that the tests' harness can
// wrap it at link time.
extern "C" int FORESTNext(FOREST *forest);

uint64_t FORESTPosition(const FOREST *forest);

// --- Where a ride's draws begin ---
//
// Rides before version 2 do not say where in the stream their game began;
// their draws say it. Made on a desktop they are glibc's stream (the game's);
// made in the page they are the stream of its C library then (Emscripten's,
// musl's 64-bit congruential rand()), which those rides keep. Either way a
// game began within the first FOREST_FIND_LIMIT draws of its process.

enum { FOREST_FIND_LIMIT = 10000000 };
enum FORESTSTREAM { FOREST_GAME = 0, FOREST_OLD_PAGE = 1 };

// An index of both streams' first FOREST_FIND_LIMIT draws, for a process that
// finds many (the board): a draw every FOREST_INDEX_STEP positions, sorted by
// value. Building it takes about a quarter of a second; FORESTIndexBytes
// says what it holds (20 MB). Kept for the process's life.
enum { FOREST_INDEX_STEP = 8 };
struct FORESTINDEX;
FORESTINDEX *FORESTIndexNew(void);
size_t FORESTIndexBytes(const FORESTINDEX *index);

// Finds a position below FOREST_FIND_LIMIT from which one of the streams
// gives exactly count draws (values 0 to 2^31 - 1). With an index, one of the
// first FOREST_INDEX_STEP draws falls on an indexed place; fewer draws not
// found there, or no index, walk both streams' first FOREST_FIND_LIMIT draws
// (a few tenths of a second). Returns 1 and the stream and position (0 when
// there are no draws), else 0.
int FORESTFind(const FORESTINDEX *index, const uint32_t *draws, size_t count, int *stream, uint64_t *position);

// Whether the game's stream gives exactly these count draws from position.
int FORESTMatches(uint64_t position, const uint32_t *draws, size_t count);
