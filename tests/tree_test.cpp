// The forest: planting, drawing with recycling, moving with the crash test,
// and the hit window.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cells.h"
#include "draw.h"
#include "forest.h"
#include "globals.h"
#include "harness.h"
#include "picture.h"
#include "platform.h"  // outside the module copy below: it draws through the real PLATRandom
#include "tree.h"

// The planting function is private to the forest module; a second copy of the
// module compiled in its own namespace lets the tests reach its checks.
namespace forest_copy {
#include "../src/world/tree.cpp"
void Plant(OBJECT *tree, TREELIST *forest, int z) { _TREEAddNewTree(tree, forest, z); }
}  // namespace forest_copy

namespace {

// The lateral position the planting draws give: two draws per tree.
int PlantedX(FOREST *draws) {
  int x = ((FORESTNext(draws) % 262144) * 1024) / 262144;
  if (FORESTNext(draws) % 2 == 0) x = -x;
  return x;
}

// Pool indices along the list, head first.
std::vector<int> ListOrder(const TREELIST &forest) {
  std::vector<int> order;
  for (const OBJECT *tree = forest.head; tree != nullptr && order.size() <= TREE_MAX; tree = tree->next) {
    order.push_back(static_cast<int>(tree - forest.pool));
  }
  return order;
}

class TreeTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    SDL_FillRect(sheet_, nullptr, SDL_MapRGB(sheet_->format, 0, 200, 0));
    Glo.treeCount = 1;
    Glo.treeHeight[0] = 50;
    Glo.treeRect[0] = SDL_Rect{320, 200, 4, 40};
    Glo.collide = 11;
    Glo.precision = 100;
    CELLMake();
    memset(&forest_, 0, sizeof forest_);
  }

  // Planted, then placed by hand; the list keeps the planting order.
  void Place(const std::vector<int> &xs, const std::vector<int> &zs) {
    TREEInitialise(&forest_, static_cast<int>(zs.size()));
    for (size_t i = 0; i < zs.size(); i++) {
      forest_.pool[i].x = xs[i];
      forest_.pool[i].z = zs[i];
    }
  }

  TREELIST forest_;
};

TEST_F(TreeTest, PlantsEvenlyUpToTheHorizonFarthestFirst) {
  struct Case {
    int trees;
    std::vector<std::pair<int, int>> poolZ;  // pool index, distance
  } cases[] = {
      {1, {{0, 1024}}},
      {3, {{0, 614}, {1, 819}, {2, 1024}}},
      {4, {{0, 563}, {1, 716}, {2, 870}, {3, 1024}}},
      {100, {{0, 409}, {1, 419}, {2, 419}, {99, 1024}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.trees << " trees");
    PLATForestAt(1234 + c.trees);
    TREEInitialise(&forest_, c.trees);
    EXPECT_EQ(forest_.count, c.trees);
    for (auto [index, z] : c.poolZ) EXPECT_EQ(forest_.pool[index].z, z) << "pool " << index;

    // Each tree is planted at the head in pool order, two draws per tree.
    FOREST draws;
    FORESTAt(&draws, 1234 + c.trees);
    for (int i = 0; i < c.trees; i++) {
      EXPECT_EQ(forest_.pool[i].x, PlantedX(&draws)) << "pool " << i;
      EXPECT_EQ(forest_.pool[i].kind, OBJ_TREE);
    }
    std::vector<int> order = ListOrder(forest_);
    ASSERT_EQ(order.size(), static_cast<size_t>(c.trees));
    for (int i = 0; i < c.trees; i++) EXPECT_EQ(order[i], c.trees - 1 - i);
  }
}

TEST_F(TreeTest, EqualBoundsTouchNothing) {
  Place({0, 0, 0}, {1200, 500, -30});
  forest_.pool[1].remove = 1;
  TREELIST before = forest_;
  PLATForestAt(7);
  TREEDrawAll(&forest_, 500, 500);
  EXPECT_EQ(memcmp(&before, &forest_, sizeof forest_), 0);
  EXPECT_EQ(PLATForestPosition(), 7u);  // nothing drawn
  EXPECT_EQ(harness::Pixel(screen_, 160, 100), (harness::Rgb{0, 0, 0}));
}

TEST_F(TreeTest, LostTreesAreReplantedAtTheHorizonInPoolOrder) {
  struct Case {
    int nearBound, farBound;
    std::vector<int> replanted;  // pool indices, in planting order
    std::vector<int> order;      // the list afterwards
  } cases[] = {
      // Beyond the horizon, off screen, and behind the player.
      {0, 1024, {0, 2, 4}, {4, 2, 0, 3, 1}},
      // The off-screen tree lies outside the slice, so it is not drawn and stays.
      {500, 600, {0, 4}, {4, 0, 3, 2, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "slice " << c.nearBound << ".." << c.farBound);
    // pool 4 at 1025, 3 at 1024, 2 at 0 off screen, 1 at 0 on screen, 0 at -1.
    Place({0, 0, -1023, 0, 0}, {-1, 0, 0, 1024, 1025});
    PLATForestAt(99);
    TREEDrawAll(&forest_, c.nearBound, c.farBound);

    FOREST draws;
    FORESTAt(&draws, 99);
    for (int index : c.replanted) {
      EXPECT_EQ(forest_.pool[index].x, PlantedX(&draws)) << "pool " << index;
      EXPECT_EQ(forest_.pool[index].z, 1024) << "pool " << index;
    }
    EXPECT_EQ(ListOrder(forest_), c.order);
    EXPECT_EQ(forest_.pool[3].z, 1024);
    EXPECT_EQ(forest_.pool[1].z, 0);
    EXPECT_EQ(forest_.pool[1].x, 0);
    for (int i = 0; i < 5; i++) EXPECT_EQ(forest_.pool[i].remove, 0) << "pool " << i;
    for (const OBJECT *tree = forest_.head; tree->next != nullptr; tree = tree->next) {
      EXPECT_GE(tree->z, tree->next->z);
    }
  }
}

TEST_F(TreeTest, CrashBandAtThePlayersDistance) {
  struct Case {
    int x, z, dx, dz;
    int crashed, xAfter, zAfter;
  } cases[] = {
      {112, 10, 0, 10, 1, 112, 0},
      {-112, 10, 0, 30, 1, -112, -20},
      {113, 10, 0, 10, 0, 113, 0},
      {-113, 10, 0, 10, 0, -113, 0},
      {0, 11, 0, 10, 0, 0, 1},             // reaching z 1 is not a crash
      {113, 10, 1, 10, 0, 112, 0},         // tested before the lateral shift
      {112, 10, -5, 10, 1, 117, 0},
      {0, -40, 0, 0, 1, 0, -40},           // still behind: tested again
      {INT_MIN, 0, INT_MAX, 0, 0, 1, 0},   // wraps, no overflow
      {0, INT_MIN, 0, 1, 0, 0, INT_MAX},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " z " << c.z << " dx " << c.dx << " dz " << c.dz);
    Place({c.x}, {c.z});
    EXPECT_EQ(TREEMoveAll(&forest_, c.dx, c.dz), c.crashed);
    EXPECT_EQ(forest_.pool[0].x, c.xAfter);
    EXPECT_EQ(forest_.pool[0].z, c.zAfter);
  }

  // Every tree moves, also those after the one that crashed.
  Place({0, 500, 0}, {5, 5, 5});
  EXPECT_EQ(TREEMoveAll(&forest_, 10, 20), 1);
  for (int i = 0; i < 3; i++) EXPECT_EQ(forest_.pool[i].z, -15);
  EXPECT_EQ(forest_.pool[1].x, 490);
}

TEST_F(TreeTest, HitWindowIsAStrictSquare) {
  struct Case {
    int precision, x1, z1, x2, z2, hit;
  } cases[] = {
      {100, 0, 0, 28, 28, 1},      {100, 0, 0, -28, -28, 1}, {100, 500, 900, 528, 872, 1},
      {100, 0, 0, 29, 0, 0},       {100, 0, 0, 0, 29, 0},    {100, 0, 0, -29, 0, 0},
      {100, 0, 0, 0, -29, 0},      {100, INT_MIN, 0, INT_MAX, 0, 0},
      // 5000000 x 1024 exceeds 32 bits; the window is still 1462857.
      {5000000, 0, 0, 1462856, -1462856, 1}, {5000000, 0, 0, 1462857, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "precision " << c.precision << " (" << c.x1 << ", " << c.z1 << ") ("
                                    << c.x2 << ", " << c.z2 << ")");
    Glo.precision = c.precision;
    EXPECT_EQ(TREEHasHit(c.x1, c.z1, c.x2, c.z2), c.hit);
  }
}

TEST_F(TreeTest, MissileHitLeavesTheForestUnchanged) {
  struct Case {
    int x, z, hit;
  } cases[] = {{100, 800, 1}, {-310, 420, 1}, {0, 600, 0}, {100, 771, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "missile " << c.x << ", " << c.z);
    Place({-300, 5000, 120}, {400, 600, 800});
    TREELIST before = forest_;
    EXPECT_EQ(TREECheckMissileHit(c.x, c.z, &forest_), c.hit);
    EXPECT_EQ(memcmp(&before, &forest_, sizeof forest_), 0);
  }
}

const char *TreeError(int number) {
  static std::string pattern;
  pattern = "^\n\nThornwhirl 3D Error : tree \\[" + std::to_string(number) + "\\]\n\n$";
  return pattern.c_str();
}

TEST_F(TreeTest, ChecksStopTheProgram) {
  EXPECT_EXIT(TREEInitialise(nullptr, 3), testing::ExitedWithCode(1), TreeError(32));
  for (int trees : {0, -1, 101}) {
    EXPECT_EXIT(TREEInitialise(&forest_, trees), testing::ExitedWithCode(1), TreeError(33));
  }
  EXPECT_EXIT(TREEDrawAll(nullptr, 0, 1024), testing::ExitedWithCode(1), TreeError(74));
  EXPECT_EXIT(TREEDrawAll(&forest_, 0, 1024), testing::ExitedWithCode(1), TreeError(77));
  EXPECT_EXIT(TREEMoveAll(nullptr, 0, 0), testing::ExitedWithCode(1), TreeError(129));
  EXPECT_EXIT(TREEMoveAll(&forest_, 0, 0), testing::ExitedWithCode(1), TreeError(131));
  EXPECT_EXIT(TREECheckMissileHit(0, 0, nullptr), testing::ExitedWithCode(1), TreeError(157));

  // A list that runs from near to far.
  Place({0, 0}, {900, 100});
  EXPECT_EXIT(TREEDrawAll(&forest_, 0, 1024), testing::ExitedWithCode(1), TreeError(82));
  EXPECT_EXIT(TREEMoveAll(&forest_, 0, 0), testing::ExitedWithCode(1), TreeError(135));

  // Something other than a tree inside the slice; outside it, it is let pass.
  Place({0, 0}, {100, 900});
  forest_.pool[0].kind = OBJ_BIKE;
  EXPECT_EXIT(TREEDrawAll(&forest_, 0, 500), testing::ExitedWithCode(1), TreeError(85));
  TREEDrawAll(&forest_, 500, 1024);
  EXPECT_EQ(forest_.pool[0].kind, OBJ_BIKE);

  Place({0}, {800});
  EXPECT_EXIT(forest_copy::Plant(nullptr, &forest_, 900), testing::ExitedWithCode(1), TreeError(50));
  EXPECT_EXIT(forest_copy::Plant(&forest_.pool[1], nullptr, 900), testing::ExitedWithCode(1), TreeError(51));
  EXPECT_EXIT(forest_copy::Plant(&forest_.pool[1], &forest_, 799), testing::ExitedWithCode(1), TreeError(53));
  forest_copy::Plant(&forest_.pool[1], &forest_, 800);  // level with the head is allowed
  EXPECT_EQ(forest_.head, &forest_.pool[1]);
}

}  // namespace
