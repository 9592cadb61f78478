// The level's object slots: creating, sorting, moving and hitting riders.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "forest.h"
#include "globals.h"
#include "harness.h"
#include "objects.h"
#include "platform.h"

namespace {

class ObjectsTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = Glo;
    Glo.collide = 11;
    Glo.precision = 100;
    Glo.enemyNear = 75;
    Glo.enemyMin = 80;
    Glo.enemyMax = 120;
    Glo.turning = 100;
    Glo.score = 0;
    memset(slots_, 0, sizeof slots_);
  }

  void TearDown() override {
    harness::Stop();
    Glo = saved_;
  }

  // A rider that keeps its course this move (its steering change is not due).
  static OBJECT Rider(int kind, int x, int z, int speedPct) {
    OBJECT rider{};
    rider.kind = kind;
    rider.x = x;
    rider.z = z;
    rider.inUse = 1;
    rider.speedPct = speedPct;
    rider.timer = 100000;
    return rider;
  }

  GLOBALS saved_;
  OBJECT slots_[OBJ_SLOTS];
};

TEST_F(ObjectsTest, CreateFillsTheFirstSlotsFromTheDraws) {
  for (int enemies : {0, 1, 16}) {
    SCOPED_TRACE(testing::Message() << enemies << " riders");
    for (OBJECT &slot : slots_) slot.inUse = 1;
    LEVELINFO level{0, enemies, 10};
    PLATForestAt(31 + enemies);
    OBJCreate(slots_, &level);

    FOREST draws;
    FORESTAt(&draws, 31 + enemies);
    for (int i = 0; i < OBJ_SLOTS; i++) {
      SCOPED_TRACE(testing::Message() << "slot " << i);
      EXPECT_EQ(slots_[i].inUse, i < enemies ? 1 : 0);
      if (i >= enemies) continue;
      // x, its sign, then z: three draws per rider, in slot order.
      int x = FORESTNext(&draws) % 1024;
      if (FORESTNext(&draws) % 2 == 0) x = -x;
      int step = FORESTNext(&draws) % 40;
      EXPECT_EQ(slots_[i].x, x);
      EXPECT_EQ(slots_[i].z, 614 + (step * 1024 + 40) / 100);
      EXPECT_GE(slots_[i].z, 614);
      EXPECT_LE(slots_[i].z, 1013);
      EXPECT_EQ(slots_[i].kind, OBJ_BIKE);
      EXPECT_EQ(slots_[i].timer, 0u);
      EXPECT_EQ(slots_[i].speedPct, 80);  // the slowest speed until the first change
    }
  }
}

TEST_F(ObjectsTest, CreateRefusesMoreThanSixteenRiders) {
  LEVELINFO level{0, 17, 10};
  EXPECT_EXIT(OBJCreate(slots_, &level), testing::ExitedWithCode(1),
              "^\n\nThornwhirl 3D Error : objects \\[30\\]\n\n$");
}

TEST_F(ObjectsTest, SortIsStableAndPutsFreeSlotsLast) {
  // x tags each record so its place can be followed.
  struct Slot {
    int z, inUse;
  } start[OBJ_SLOTS] = {{800, 1}, {900, 0}, {800, 1}, {1000, 1}, {-5, 1}, {1126, 0}, {800, 1}};
  for (int i = 0; i < OBJ_SLOTS; i++) {
    slots_[i].x = i;
    slots_[i].z = start[i].z;
    slots_[i].inUse = start[i].inUse;
  }
  OBJSort(slots_);
  const int expected[OBJ_SLOTS] = {3, 0, 2, 6, 4, 1, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  const int expectedZ[5] = {1000, 800, 800, 800, -5};
  for (int i = 0; i < OBJ_SLOTS; i++) {
    SCOPED_TRACE(testing::Message() << "slot " << i);
    EXPECT_EQ(slots_[i].x, expected[i]);
    EXPECT_EQ(slots_[i].z, i < 5 ? expectedZ[i] : static_cast<int>(OBJ_FREE_Z));
  }
}

TEST_F(ObjectsTest, FirstMoveTurnsAndPicksASpeedFromTheDraws) {
  Glo.enemyNear = 60;  // near limit 614: the first step is not clamped
  bool turnedLeft = false, turnedRight = false;
  for (unsigned seed = 1; seed <= 12; seed++) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    LEVELINFO level{0, 1, 10};
    PLATForestAt(seed);
    OBJCreate(slots_, &level);
    OBJECT &rider = slots_[0];
    int x0 = rider.x, z0 = rider.z;
    OBJMoveEnemy(&rider, 5000, 0, 0, 100);

    FOREST draws;
    FORESTAt(&draws, seed + 3);  // after the rider's creation
    Uint32 timer = static_cast<Uint32>(FORESTNext(&draws) % 5000) + 7000u;
    int kind;
    do kind = FORESTNext(&draws) % 3 + 1;
    while (kind == OBJ_BIKE);
    int speed = 80 + FORESTNext(&draws) % 40;

    EXPECT_EQ(rider.timer, timer);
    EXPECT_EQ(rider.speedPct, speed);
    EXPECT_GE(rider.speedPct, 80);
    EXPECT_LE(rider.speedPct, 119);
    // Forward at the slowest speed (80 % of 100), sideways at the new one;
    // a rider that reaches an edge turns back.
    EXPECT_EQ(rider.z, z0 + 80);
    int expectedX = x0 + (kind == OBJ_BIKE_LEFT ? -speed : speed);
    int expectedKind = kind;
    if (expectedX > 1024) expectedX = 1024, expectedKind = OBJ_BIKE_LEFT;
    if (expectedX < -1024) expectedX = -1024, expectedKind = OBJ_BIKE_RIGHT;
    EXPECT_EQ(rider.x, expectedX);
    EXPECT_EQ(rider.kind, expectedKind);
    (kind == OBJ_BIKE_LEFT ? turnedLeft : turnedRight) = true;
  }
  EXPECT_TRUE(turnedLeft);
  EXPECT_TRUE(turnedRight);

  // A turning rider always straightens at its next change.
  for (int turning : {OBJ_BIKE_LEFT, OBJ_BIKE_RIGHT}) {
    OBJECT rider = Rider(turning, 0, 900, 100);
    rider.timer = 4999;
    OBJMoveEnemy(&rider, 5000, 0, 0, 0);
    EXPECT_EQ(rider.kind, OBJ_BIKE);
    EXPECT_GE(rider.timer, 7000u);
    EXPECT_LE(rider.timer, 11999u);
  }
}

TEST_F(ObjectsTest, MoveKeepsRidersWithinTheField) {
  struct Case {
    const char *what;
    int enemyNear, kind, x, z, speedPct, dx, dz, fullStep;
    int kindAfter, xAfter, zAfter;
  } cases[] = {
      {"right edge", 75, OBJ_BIKE_RIGHT, 1000, 900, 40, 0, 0, 100, OBJ_BIKE_LEFT, 1024, 940},
      {"left edge", 75, OBJ_BIKE_LEFT, -1000, 900, 40, 0, 0, 100, OBJ_BIKE_RIGHT, -1024, 940},
      {"straight, pushed by steering", 75, OBJ_BIKE, 500, 900, 100, 30, 0, 10, OBJ_BIKE, 470, 910},
      {"straight, pushed past the edge", 75, OBJ_BIKE, 1000, 900, 100, -40, 0, 10, OBJ_BIKE_LEFT, 1024, 910},
      {"straight, pushed past the left", 75, OBJ_BIKE, -1000, 900, 100, 40, 0, 10, OBJ_BIKE_RIGHT, -1024, 910},
      {"caught up", 75, OBJ_BIKE, 0, 800, 100, 0, 100, 10, OBJ_BIKE, 0, 768},
      {"at the near limit", 75, OBJ_BIKE, 0, 768, 100, 0, 0, 0, OBJ_BIKE, 0, 768},
      {"far limit", 75, OBJ_BIKE, 0, 1120, 100, 0, 0, 100, OBJ_BIKE, 0, 1126},
      {"keeps pace", 75, OBJ_BIKE, 0, 1000, 100, 0, 100, 100, OBJ_BIKE, 0, 1000},
      {"nearer limit", 60, OBJ_BIKE, 0, 700, 100, 0, 100, 0, OBJ_BIKE, 0, 614},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Glo.enemyNear = c.enemyNear;
    OBJECT rider = Rider(c.kind, c.x, c.z, c.speedPct);
    OBJMoveEnemy(&rider, 5000, c.dx, c.dz, c.fullStep);
    EXPECT_EQ(rider.kind, c.kindAfter);
    EXPECT_EQ(rider.x, c.xAfter);
    EXPECT_EQ(rider.z, c.zAfter);
    EXPECT_EQ(rider.timer, 100000u);  // the edge leaves the course timer alone
    EXPECT_EQ(rider.speedPct, c.speedPct);
  }
}

TEST_F(ObjectsTest, SpeedRangeFromTheOptions) {
  struct Case {
    int enemyMin, enemyMax;
    long long low, span;  // speed = low + draw mod span (span 0: always low)
  } cases[] = {
      {80, 120, 80, 40},
      {90, 90, 90, 0},     // one speed; the draw is still made
      {120, 80, 120, 40},  // reversed: from the minimum upwards
      {INT_MIN, INT_MAX, INT_MIN, 4294967295LL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "min " << c.enemyMin << " max " << c.enemyMax);
    Glo.enemyMin = c.enemyMin;
    Glo.enemyMax = c.enemyMax;
    OBJECT rider = Rider(OBJ_BIKE, 0, 900, 100);
    rider.timer = 0;
    PLATForestAt(77);
    OBJMoveEnemy(&rider, 5000, 0, 0, 0);

    FOREST draws;
    FORESTAt(&draws, 77);
    Uint32 timer = static_cast<Uint32>(FORESTNext(&draws) % 5000) + 7000u;
    int kind;
    do kind = FORESTNext(&draws) % 3 + 1;
    while (kind == OBJ_BIKE);
    long long draw = FORESTNext(&draws);
    EXPECT_EQ(rider.timer, timer);
    EXPECT_EQ(rider.kind, kind);
    EXPECT_EQ(rider.speedPct, c.low + (c.span == 0 ? 0 : draw % c.span));
    EXPECT_EQ(PLATForestPosition(), FORESTPosition(&draws));  // the same number of draws whatever the range
  }
}

TEST_F(ObjectsTest, ExtremeOptionsWrapInsteadOfOverflowing) {
  // 10000 x 1431655767 x 3 / 10000 = 2^32 + 5: five units to the right.
  Glo.turning = 10000;
  OBJECT wide = Rider(OBJ_BIKE_RIGHT, 0, 900, 1431655767);
  OBJMoveEnemy(&wide, 5000, 0, 0, 3);
  EXPECT_EQ(wide.x, 5);
  EXPECT_EQ(wide.z, 1126);

  // 4194304 x 1024 / 100 is 42949672, beyond 32 bits in the middle.
  Glo.turning = 100;
  Glo.enemyNear = 4194304;
  OBJECT pushed = Rider(OBJ_BIKE, 0, 900, 100);
  OBJMoveEnemy(&pushed, 5000, 0, 0, 0);
  EXPECT_EQ(pushed.z, 42949672);

  // A forward step past the int range wraps below the near limit.
  Glo.enemyNear = 75;
  OBJECT fast = Rider(OBJ_BIKE, 0, 900, 100);
  OBJMoveEnemy(&fast, 5000, 0, 0, INT_MAX);
  EXPECT_EQ(fast.z, 768);

  // Points for a rider far out, and a score that passes the int range.
  slots_[0] = Rider(OBJ_BIKE, 0, INT_MAX, 100);
  EXPECT_EQ(OBJCheckHitEnemy(slots_, 0, INT_MAX), 1);
  EXPECT_EQ(Glo.score, 838860780);
  slots_[0] = Rider(OBJ_BIKE, 0, 1000, 100);
  Glo.score = INT_MAX;
  EXPECT_EQ(OBJCheckHitEnemy(slots_, 0, 1000), 1);
  EXPECT_EQ(Glo.score, INT_MIN + 379);
}

TEST_F(ObjectsTest, PointsGrowWithTheRidersDistance) {
  struct Case {
    int z, points;
  } cases[] = {{768, 300},  {819, 300},  {820, 320},  {870, 320},  {871, 340},  {921, 340},
               {922, 360},  {972, 360},  {973, 380},  {1000, 380}, {1023, 380}, {1024, 400},
               {1075, 400}, {1076, 420}, {1126, 420}};
  harness::Start(5000);
  harness::SetTickStep(0);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "z " << c.z);
    memset(slots_, 0, sizeof slots_);
    slots_[0] = Rider(OBJ_BIKE, 300, c.z, 100);
    Glo.score = 1000;
    EXPECT_EQ(OBJCheckHitEnemy(slots_, 310, c.z + 20), 1);
    EXPECT_EQ(Glo.score, 1000 + c.points);
    EXPECT_EQ(slots_[0].kind, OBJ_BIKE_HIT);
    EXPECT_EQ(slots_[0].timer, 6000u);  // flashes for a second
  }
}

TEST_F(ObjectsTest, MissileStrikesTheFirstLiveRiderInTheWindow) {
  slots_[0] = Rider(OBJ_BIKE_HIT, 0, 900, 100);  // already hit
  slots_[1] = Rider(OBJ_MISSILE, 0, 900, 0);     // the missile itself
  slots_[2] = Rider(OBJ_BIKE, 0, 900, 100);
  slots_[2].inUse = 0;                            // a freed slot
  slots_[3] = Rider(OBJ_BIKE_LEFT, 10, 905, 100);
  slots_[4] = Rider(OBJ_BIKE, 0, 900, 100);
  slots_[5] = Rider(OBJ_BIKE_RIGHT, 600, 900, 100);
  OBJECT before[OBJ_SLOTS];
  memcpy(before, slots_, sizeof slots_);

  // Out of everyone's window: nothing changes.
  EXPECT_EQ(OBJCheckHitEnemy(slots_, 0, 940), 0);
  EXPECT_EQ(memcmp(before, slots_, sizeof slots_), 0);
  EXPECT_EQ(Glo.score, 0);

  EXPECT_EQ(OBJCheckHitEnemy(slots_, 0, 900), 1);
  EXPECT_EQ(slots_[3].kind, OBJ_BIKE_HIT);
  EXPECT_EQ(Glo.score, 340);
  before[3] = slots_[3];
  EXPECT_EQ(memcmp(before, slots_, sizeof slots_), 0);

  // The next missile finds the rider behind it.
  EXPECT_EQ(OBJCheckHitEnemy(slots_, 0, 900), 1);
  EXPECT_EQ(slots_[4].kind, OBJ_BIKE_HIT);
  EXPECT_EQ(slots_[5].kind, OBJ_BIKE_RIGHT);
}

}  // namespace
