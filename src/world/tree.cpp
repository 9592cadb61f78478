// The forest: a fixed pool of trees threaded into a list, farthest first.
#include "tree.h"

#include <cstdlib>

#include "draw.h"
#include "globals.h"
#include "platform.h"

static const char *const kModule = "tree";

// 1024 to the power 1.8: the spread of the lateral draw.
static const int kLateralRange = 262144;

// Links the tree in as the new head without walking the list, so callers must plant in order of
// growing or equal z.
static void _TREEAddNewTree(OBJECT *tree, TREELIST *forest, int z) {
  if (tree == nullptr) GLOError(50, kModule);
  if (forest == nullptr) GLOError(51, kModule);
  // Planting in front of the head keeps the list sorted only at or beyond it.
  if (forest->head != nullptr && forest->head->z > z) GLOError(53, kModule);

  // The product stays below 2^28, inside an int, and a non-negative draw gives 0 to 1023: 131072
  // becomes 512.
  int x = ((PLATRandom() % kLateralRange) * 1024) / kLateralRange;
  if (x > 1024) GLOError(56, kModule);
  if (PLATRandom() % 2 == 0) x = -x;

  tree->x = x;
  tree->z = z;
  tree->next = forest->head;
  forest->head = tree;
  tree->remove = 0;
  tree->kind = OBJ_TREE;
}

void TREEInitialise(TREELIST *forest, int trees) {
  if (forest == nullptr) GLOError(32, kModule);
  if (trees < 1 || trees > TREE_MAX) GLOError(33, kModule);
  forest->count = trees;
  forest->head = nullptr;
  for (int i = 0; i < forest->count; i++) {
    // The steps never decrease, so each tree lands at or beyond the head: four trees give a = 15,
    // 30, 45, 60 and z = 563, 716, 870, 1024.
    int a = (60 * (i + 1)) / forest->count;
    int z = (a * 1024 + 40960) / 100;
    _TREEAddNewTree(&forest->pool[i], forest, z);
  }
}

// Returns the head of what is left, in the same order; the recursion goes as deep as the list is
// long.
static OBJECT *_TREEDeleteFromList(OBJECT *tree) {
  if (tree == nullptr) return nullptr;
  OBJECT *rest = _TREEDeleteFromList(tree->next);
  if (tree->remove) return rest;
  tree->next = rest;
  return tree;
}

// The slice includes nearBound but not farBound, so neighbouring slices share a bound without
// drawing a tree twice. Equal bounds return before the list is pruned.
void TREEDrawAll(TREELIST *forest, int nearBound, int farBound) {
  if (forest == nullptr) GLOError(74, kModule);
  if (nearBound == farBound) return;
  if (forest->head == nullptr) GLOError(77, kModule);

  for (OBJECT *tree = forest->head; tree != nullptr; tree = tree->next) {
    tree->remove = 0;
    if (tree->next != nullptr && tree->z < tree->next->z) GLOError(82, kModule);
    if (nearBound <= tree->z && tree->z < farBound) {
      if (tree->kind != OBJ_TREE) GLOError(85, kModule);
      DRAWObject(tree);
      if (!tree->visible) tree->remove = 1;  // slid off the screen
    }
    // Behind the player or beyond the horizon, whatever the slice.
    if (tree->z < 0 || tree->z > 1024) tree->remove = 1;
  }

  // Marked trees must leave the list before the pool pass links them in again. Those beyond 1024
  // are gone by then, so planting at 1024 keeps the order.
  forest->head = _TREEDeleteFromList(forest->head);
  for (int i = 0; i < forest->count; i++) {
    if (forest->pool[i].remove) _TREEAddNewTree(&forest->pool[i], forest, 1024);
  }
}

int TREEMoveAll(TREELIST *forest, int dx, int dz) {
  int crashed = 0;
  if (forest == nullptr) GLOError(129, kModule);
  if (forest->head == nullptr) GLOError(131, kModule);

  for (OBJECT *tree = forest->head; tree != nullptr; tree = tree->next) {
    if (tree->next != nullptr && tree->next->z > tree->z) GLOError(135, kModule);
    tree->z = GLOWrap(static_cast<long long>(tree->z) - dz);
    // The crash test uses x before this step's sideways shift. With Glo.collide at 5, x = 51 gives
    // band 4 and crashes, while 52 gives 5 and passes.
    if (tree->z < 1) {
      long long across = tree->x < 0 ? -static_cast<long long>(tree->x) : tree->x;
      long long band = across * 100 / 1024;
      if (Glo.collide > band) crashed = 1;
    }
    tree->x = GLOWrap(static_cast<long long>(tree->x) - dx);
  }
  return crashed;
}

int TREEHasHit(int x1, int z1, int x2, int z2) {
  // A precision of 100 gives a window of 29: 28 apart on both axes hits, 29 misses.
  long long window = GLOWrap(static_cast<long long>(Glo.precision) * 1024 / 3500);
  long long zApart = static_cast<long long>(z1) - z2;
  long long xApart = static_cast<long long>(x1) - x2;
  if (zApart < 0) zApart = -zApart;
  if (xApart < 0) xApart = -xApart;
  return (zApart < window && xApart < window) ? 1 : 0;
}

int TREECheckMissileHit(int x, int z, TREELIST *forest) {
  if (forest == nullptr) GLOError(157, kModule);
  for (OBJECT *tree = forest->head; tree != nullptr; tree = tree->next) {
    if (TREEHasHit(x, z, tree->x, tree->z)) return 1;
  }
  return 0;
}
