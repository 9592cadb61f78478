#include "draw.h"
// PLACEHOLDER: being written.
void DRAWLandscape(int, int) {}
void DRAWTranslate(int *, int *, int *) {}
void DRAWObject(OBJECT *) {}
