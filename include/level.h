// One attempt at a level.
#pragma once

#include "objects.h"

// Returns 1 when the player pressed SELECT, else 0; leaves the riders still
// alive in level->enemies.
// C linkage gives it a plain symbol name, by which the tests' harness takes
// its place at link time.
extern "C" int LEVELRun(LEVELINFO *level);
