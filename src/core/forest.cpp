// The game's stream of draws (forest.h), its jump to any position, and the
// finding of where a ride's draws begin.
#include "forest.h"

#include <algorithm>
#include <array>
#include <vector>

// --- The game's stream: glibc's random_r, TYPE_3, seed 1 ---
//
// glibc seeds r[0..30] from 1 with Park and Miller's step, sets
// r[31..33] = r[0..2], runs r[i] = r[i-3] + r[i-31] from i = 34 and throws
// the first 310 results away: draw p is r[344 + p] >> 1.

enum { kDegree = 31, kSeparation = 3, kFirstDraw = 344 };

// r[313..343]: the window the first draw is made from.
static constexpr std::array<uint32_t, kDegree> kStart = [] {
  std::array<uint32_t, kFirstDraw> r{};
  int32_t word = 1;
  r[0] = 1;
  for (int i = 1; i < kDegree; i++) {
    // 16807 * word modulo 2^31 - 1, without overflow (Schrage), as glibc has it.
    const int32_t hi = word / 127773, lo = word % 127773;
    word = 16807 * lo - 2836 * hi;
    if (word < 0) word += 2147483647;
    r[i] = static_cast<uint32_t>(word);
  }
  for (int i = kDegree; i < kDegree + kSeparation; i++) r[i] = r[i - kDegree];
  for (int i = kDegree + kSeparation; i < kFirstDraw; i++) r[i] = r[i - kSeparation] + r[i - kDegree];
  std::array<uint32_t, kDegree> window{};
  for (int i = 0; i < kDegree; i++) window[i] = r[kFirstDraw - kDegree + i];
  return window;
}();
static_assert((kStart[0] + kStart[kDegree - kSeparation]) >> 1 == 1804289383u, "glibc's first rand()");

// A polynomial of degree below 31 with coefficients modulo 2^32: the step
// x^n modulo x^31 - x^28 - 1, the recurrence's own polynomial. Its
// coefficient j says how much of the window's value j makes the value n on.
using Poly = std::array<uint32_t, kDegree>;

static Poly _FORESTTimes(const Poly &a, const Poly &b) {
  std::array<uint32_t, 2 * kDegree - 1> product{};
  for (int i = 0; i < kDegree; i++) {
    if (a[i] == 0) continue;
    for (int j = 0; j < kDegree; j++) product[i + j] += a[i] * b[j];
  }
  // x^31 = x^28 + 1, from the top down.
  for (int d = 2 * kDegree - 2; d >= kDegree; d--) {
    product[d - kSeparation] += product[d];
    product[d - kDegree] += product[d];
  }
  Poly result;
  std::copy(product.begin(), product.begin() + kDegree, result.begin());
  return result;
}

static Poly _FORESTTimesX(const Poly &a) {
  Poly result;
  const uint32_t top = a[kDegree - 1];
  for (int j = kDegree - 1; j > 0; j--) result[j] = a[j - 1];
  result[0] = top;
  result[kDegree - kSeparation] += top;
  return result;
}

void FORESTAt(FOREST *forest, uint64_t position) {
  // x^position: the window's first value position steps on.
  Poly step{};
  step[0] = 1;
  for (int bit = 63; bit >= 0; bit--) {
    step = _FORESTTimes(step, step);
    if (position >> bit & 1) step = _FORESTTimesX(step);
  }
  for (int i = 0; i < kDegree; i++) {
    uint32_t value = 0;
    for (int j = 0; j < kDegree; j++) value += step[j] * kStart[j];
    forest->r[i] = value;
    step = _FORESTTimesX(step);
  }
  forest->oldest = 0;
  forest->position = position;
}

int FORESTNext(FOREST *forest) {
  const int oldest = forest->oldest;
  int recent = oldest + kDegree - kSeparation;
  if (recent >= kDegree) recent -= kDegree;
  const uint32_t value = forest->r[oldest] + forest->r[recent];
  forest->r[oldest] = value;
  forest->oldest = oldest + 1 == kDegree ? 0 : oldest + 1;
  forest->position++;
  return static_cast<int>(value >> 1);
}

uint64_t FORESTPosition(const FOREST *forest) { return forest->position; }

int FORESTMatches(uint64_t position, const uint32_t *draws, size_t count) {
  FOREST forest;
  FORESTAt(&forest, position);
  for (size_t i = 0; i < count; i++) {
    if (static_cast<uint32_t>(FORESTNext(&forest)) != draws[i]) return 0;
  }
  return 1;
}

// --- The page's stream before the game had its own: musl's rand() ---
//
// s = 6364136223846793005 s + 1 modulo 2^64 from s = 0; each draw is s >> 33
// after its step.

static const uint64_t kPageTimes = 6364136223846793005ull;

// The state before draw position: position steps from 0, by squaring the step.
static uint64_t _FORESTPageAt(uint64_t position) {
  uint64_t times = kPageTimes, plus = 1;  // one step: s -> times s + plus
  uint64_t state = 0;
  for (; position != 0; position >>= 1) {
    if (position & 1) state = times * state + plus;
    plus = times * plus + plus;
    times *= times;
  }
  return state;
}

static uint32_t _FORESTPageNext(uint64_t *state) {
  *state = kPageTimes * *state + 1;
  return static_cast<uint32_t>(*state >> 33);
}

static int _FORESTPageMatches(uint64_t position, const uint32_t *draws, size_t count) {
  uint64_t state = _FORESTPageAt(position);
  for (size_t i = 0; i < count; i++) {
    if (_FORESTPageNext(&state) != draws[i]) return 0;
  }
  return 1;
}

static int _FORESTMatchesIn(int stream, uint64_t position, const uint32_t *draws, size_t count) {
  return stream == FOREST_GAME ? FORESTMatches(position, draws, count)
                               : _FORESTPageMatches(position, draws, count);
}

// --- Finding ---

// Each entry a draw's value (high half) and its position (low half).
struct FORESTINDEX {
  std::vector<uint64_t> sorted[2];
};

FORESTINDEX *FORESTIndexNew(void) {
  FORESTINDEX *index = new FORESTINDEX;
  // Draws a step past the last place, so that draws begun there meet one.
  const uint32_t end = static_cast<uint32_t>(FOREST_FIND_LIMIT) + FOREST_INDEX_STEP - 1;
  for (std::vector<uint64_t> &sorted : index->sorted) sorted.reserve(end / FOREST_INDEX_STEP + 1);
  FOREST game;
  FORESTAt(&game, 0);
  uint64_t page = 0;
  for (uint32_t p = 0; p < end; p++) {
    const uint64_t gameDraw = static_cast<uint32_t>(FORESTNext(&game));
    const uint64_t pageDraw = _FORESTPageNext(&page);
    if (p % FOREST_INDEX_STEP != 0) continue;
    index->sorted[FOREST_GAME].push_back(gameDraw << 32 | p);
    index->sorted[FOREST_OLD_PAGE].push_back(pageDraw << 32 | p);
  }
  for (std::vector<uint64_t> &sorted : index->sorted) std::sort(sorted.begin(), sorted.end());
  return index;
}

size_t FORESTIndexBytes(const FORESTINDEX *index) {
  return sizeof *index + (index->sorted[0].capacity() + index->sorted[1].capacity()) * sizeof(uint64_t);
}

// One of the first FOREST_INDEX_STEP draws falls on an indexed position.
static int _FORESTLookUp(const FORESTINDEX *index, const uint32_t *draws, size_t count, int *stream,
                         uint64_t *position) {
  const size_t looks = std::min<size_t>(count, FOREST_INDEX_STEP);
  for (int s = 0; s < 2; s++) {
    const std::vector<uint64_t> &sorted = index->sorted[s];
    for (size_t j = 0; j < looks; j++) {
      const uint64_t key = static_cast<uint64_t>(draws[j]) << 32;
      for (auto it = std::lower_bound(sorted.begin(), sorted.end(), key);
           it != sorted.end() && (*it >> 32) == draws[j]; ++it) {
        const uint64_t indexed = *it & 0xFFFFFFFFu;
        if (indexed < j || indexed - j >= FOREST_FIND_LIMIT || !_FORESTMatchesIn(s, indexed - j, draws, count))
          continue;
        *stream = s;
        *position = indexed - j;
        return 1;
      }
    }
  }
  return 0;
}

// Both streams walked from the start; a first draw that fits is followed up.
static int _FORESTWalk(const uint32_t *draws, size_t count, int *stream, uint64_t *position) {
  for (int s = 0; s < 2; s++) {
    FOREST game;
    FORESTAt(&game, 0);
    uint64_t page = 0;
    for (uint32_t p = 0; p < FOREST_FIND_LIMIT; p++) {
      const uint32_t draw = s == FOREST_GAME ? static_cast<uint32_t>(FORESTNext(&game)) : _FORESTPageNext(&page);
      if (draw != draws[0] || !_FORESTMatchesIn(s, p, draws, count)) continue;
      *stream = s;
      *position = p;
      return 1;
    }
  }
  return 0;
}

int FORESTFind(const FORESTINDEX *index, const uint32_t *draws, size_t count, int *stream, uint64_t *position) {
  if (count == 0) {
    *stream = FOREST_GAME;
    *position = 0;
    return 1;
  }
  if (index != nullptr) {
    if (_FORESTLookUp(index, draws, count, stream, position)) return 1;
    // Enough draws always cover an indexed position: not there, not anywhere.
    if (count >= FOREST_INDEX_STEP) return 0;
  }
  return _FORESTWalk(draws, count, stream, position);
}
