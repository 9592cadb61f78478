#include "tree.h"
// PLACEHOLDER: being written.
void TREEInitialise(TREELIST *, int) {}
void TREEDrawAll(TREELIST *, int, int) {}
int TREEMoveAll(TREELIST *, int, int) { return 0; }
int TREECheckMissileHit(int, int, TREELIST *) { return 0; }
int TREEHasHit(int, int, int, int) { return 0; }
