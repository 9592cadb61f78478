// The forest: a fixed pool of trees in a list sorted farthest first.
#pragma once

#include "objects.h"

enum { TREE_MAX = 100 };

struct TREELIST {
  int count;
  OBJECT *head;  // the farthest tree
  OBJECT pool[TREE_MAX];
};

void TREEInitialise(TREELIST *forest, int trees);
void TREEDrawAll(TREELIST *forest, int nearBound, int farBound);
int TREEMoveAll(TREELIST *forest, int dx, int dz);
int TREECheckMissileHit(int x, int z, TREELIST *forest);
int TREEHasHit(int x1, int z1, int x2, int z2);
