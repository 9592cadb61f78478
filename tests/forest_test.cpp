// The game's stream of draws: glibc's unseeded rand() on every target, its
// jump to far places, the finding of where a ride's draws begin, and the
// place THORNWHIRL_FOREST gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "forest.h"
#include "platform.h"

namespace {

// Pinned draws: positions up to 10^6 as glibc's rand() gives them; the far
// ones from a 31 x 31 matrix power worked out apart from the game's code.
struct Pin {
  uint64_t position;
  int draw;
};
// Kept in ascending order, since the test below walks one stream forwards through them and cannot
// step it back.
const Pin kPins[] = {
    {0, 1804289383},   {1, 846930886},          {2, 1681692777},           {30, 1101513929},
    {31, 1801979802},  {34, 1369133069},        {343, 1389867269},         {1000000, 771126689},
    {1ull << 40, 2109127829}, {(1ull << 62) + 12345, 1640964496},
};

// Pins up to 10^6 are reached twice: by a jump straight to them, and by drawing one by one from 0.
// FORESTPosition must name the next draw to come, so it goes from 343 to 344 once draw 343 is
// taken.
TEST(Forest, EveryPinnedPositionByJumpAndByStepping) {
  FOREST walked;
  FORESTAt(&walked, 0);
  for (const Pin &pin : kPins) {
    SCOPED_TRACE(testing::Message() << "position " << pin.position);
    FOREST jumped;
    FORESTAt(&jumped, pin.position);
    EXPECT_EQ(FORESTPosition(&jumped), pin.position);
    EXPECT_EQ(FORESTNext(&jumped), pin.draw);
    EXPECT_EQ(FORESTPosition(&jumped), pin.position + 1);
    // Beyond this the jump alone is checked; stepping through 2^40 draws would take far too long.
    if (pin.position > 1000000) continue;
    while (FORESTPosition(&walked) < pin.position) FORESTNext(&walked);
    FOREST copy = walked;  // plain state: a copy goes on alike
    EXPECT_EQ(FORESTNext(&copy), pin.draw);
  }
}

// Both streams step together from their first draw, and the ASSERT ends the test at the first
// difference. Another C library's rand() may give other numbers, so there the test reports itself
// skipped and the pins above remain the check.
TEST(Forest, TheFirstTenThousandAreGlibcsRand) {
#ifndef __GLIBC__
  GTEST_SKIP() << "the C library here is not glibc";
#else
  srand(1);  // glibc's state before any srand
  FOREST forest;
  FORESTAt(&forest, 0);
  for (int i = 0; i < 10000; i++) ASSERT_EQ(FORESTNext(&forest), rand()) << "draw " << i;
#endif
}

// Draws of either stream, as a ride would hold them.
std::vector<uint32_t> GameDraws(uint64_t position, size_t count) {
  FOREST forest;
  FORESTAt(&forest, position);
  std::vector<uint32_t> draws;
  while (draws.size() < count) draws.push_back(static_cast<uint32_t>(FORESTNext(&forest)));
  return draws;
}

std::vector<uint32_t> OldPageDraws(uint64_t position, size_t count) {
  // The first step turns 0 into 1, and 1 >> 33 is 0, the first draw the next test expects.
  uint64_t state = 0;
  std::vector<uint32_t> draws;
  for (uint64_t i = 0; draws.size() < count; i++) {
    state = 6364136223846793005ull * state + 1;
    // The draw is the top 31 bits of the state. Draws before the position are made and dropped, so
    // position 4001 with a count of 5 takes 4006 steps.
    if (i >= position) draws.push_back(static_cast<uint32_t>(state >> 33));
  }
  return draws;
}

TEST(Forest, TheOldPagesStreamIsTheOneItsRidesHold) {
  // Emscripten's rand() in a fresh page, as its rides recorded it.
  EXPECT_EQ(OldPageDraws(0, 3), (std::vector<uint32_t>{0, 740882966, 1616430695}));
}

// Each case runs once with the index and once with null, and both runs must give the same answer.
TEST(Forest, FindsWhereDrawsBeginWithTheIndexAndWithout) {
  static FORESTINDEX *index = FORESTIndexNew();
  std::vector<uint32_t> lowBitsSet = GameDraws(500, 40);
  // Sets the low 18 bits of every draw, so the run no longer fits place 500, where it came from.
  for (uint32_t &draw : lowBitsSet) draw |= 0x3FFFF;
  std::vector<uint32_t> oneChanged = GameDraws(123457, 30);
  // Only the lowest bit of the thirtieth draw differs; a search that stopped comparing early would
  // still report 123457.
  oneChanged[29] ^= 1;
  struct Case {
    const char *name;
    std::vector<uint32_t> draws;
    bool found;
    int stream;
    uint64_t position;
  } cases[] = {
      {"a fresh game", GameDraws(0, 138), true, FOREST_GAME, 0},
      {"a later game", GameDraws(123457, 30), true, FOREST_GAME, 123457},
      {"two draws off the indexed places", GameDraws(FOREST_INDEX_STEP * 1000 + 3, 2), true, FOREST_GAME,
       FOREST_INDEX_STEP * 1000 + 3},
      {"the last place searched", GameDraws(FOREST_FIND_LIMIT - 1, 12), true, FOREST_GAME, FOREST_FIND_LIMIT - 1},
      {"the old page's first game", OldPageDraws(0, 31), true, FOREST_OLD_PAGE, 0},
      {"the old page's later game", OldPageDraws(4001, 5), true, FOREST_OLD_PAGE, 4001},
      {"no draws", {}, true, FOREST_GAME, 0},
      {"beyond the places searched", GameDraws(FOREST_FIND_LIMIT, 12), false, 0, 0},
      {"every tree at the edge", lowBitsSet, false, 0, 0},
      {"the last draw changed", oneChanged, false, 0, 0},
      {"few draws of no stream", {5, 6, 7}, false, 0, 0},
  };
  for (const Case &c : cases) {
    // The casts give both entries one type; without them the list's type could not be deduced from
    // a pointer and nullptr.
    for (const FORESTINDEX *with : {static_cast<const FORESTINDEX *>(index), static_cast<const FORESTINDEX *>(nullptr)}) {
      SCOPED_TRACE(testing::Message() << c.name << (with ? ", indexed" : ", walked"));
      // Starting values that would show up below if a find returned 1 without writing its results.
      int stream = -1;
      uint64_t position = 99;
      ASSERT_EQ(FORESTFind(with, c.draws.data(), c.draws.size(), &stream, &position), c.found ? 1 : 0);
      if (!c.found) continue;
      EXPECT_EQ(stream, c.stream);
      EXPECT_EQ(position, c.position);
    }
  }
  EXPECT_LT(FORESTIndexBytes(index), 24u << 20);
}

// A run must match its own place and fail one place later. An empty run matches, in line with the
// "no draws" case of FORESTFind.
TEST(Forest, MatchesOnlyTheStreamFromItsPlace) {
  const std::vector<uint32_t> draws = GameDraws(1ull << 40, 50);
  EXPECT_EQ(FORESTMatches(1ull << 40, draws.data(), draws.size()), 1);
  EXPECT_EQ(FORESTMatches((1ull << 40) + 1, draws.data(), draws.size()), 0);
  EXPECT_EQ(FORESTMatches(0, draws.data(), 0), 1);
}

// THORNWHIRL_FOREST: digits below 2^63, or a refusal that leaves the stream
// where it was.
TEST(Forest, TheEnvironmentPlacesTheProcesssStream) {
  // The values around 2^63 mark the limit: the one ending in 807 is the last taken, the one ending
  // in 808 the first refused. The twenty nines exceed 2^64 as well, so they would overflow a
  // 64-bit integer while being read.
  struct Case {
    const char *text;
    bool taken;
    uint64_t position;
  } cases[] = {
      {"0", true, 0},
      {"1000000", true, 1000000},
      {"9223372036854775807", true, 9223372036854775807ull},
      {"9223372036854775808", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {"-1", false, 0},
      {" 42", false, 0},
      {"42x", false, 0},
      {"0x10", false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Set again before each case, so a refusal is seen to leave 777 and not the place of the case
    // before.
    PLATForestAt(777);
    setenv("THORNWHIRL_FOREST", c.text, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(PLATForestFromEnvironment(), c.taken ? 1 : 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(PLATForestPosition(), c.taken ? c.position : 777);
    // A taken value must be silent. A refused one must be quoted in the message, even when it is
    // empty.
    EXPECT_EQ(said.empty(), c.taken) << said;
    if (!c.taken) EXPECT_NE(said.find("THORNWHIRL_FOREST=" + std::string(c.text) + " is no draw number"), std::string::npos);
  }
  // The environment belongs to the whole process, so the last case's value would otherwise still
  // be read below.
  unsetenv("THORNWHIRL_FOREST");
  PLATForestAt(777);
  EXPECT_EQ(PLATForestFromEnvironment(), 1);  // unset: left where it is
  EXPECT_EQ(PLATForestPosition(), 777u);
}

}  // namespace
