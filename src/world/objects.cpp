#include "objects.h"
// PLACEHOLDER: being written.
void OBJCreate(OBJECT *, LEVELINFO *) {}
void OBJSort(OBJECT *) {}
void OBJMoveEnemy(OBJECT *, Uint32, int, int, int) {}
int OBJCheckHitEnemy(OBJECT *, int, int) { return 0; }
