// One attempt at a level.
#pragma once

#include "objects.h"

// Returns 1 when the player pressed SELECT, else 0; leaves the riders still
// alive in level->enemies.
int LEVELRun(LEVELINFO *level);
