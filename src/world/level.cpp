#include "level.h"
// PLACEHOLDER: being written.
int LEVELRun(LEVELINFO *level) { level->enemies = 0; return 0; }
