/*
 * Holds one global integer, a volume level starting at 25.
 */
#include "dc.h"

int Volume_Level = 25;
