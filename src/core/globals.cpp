/*
 * Defines the shared Glo and a fatal error report that exits with status 1.
 */
#include "globals.h"

#include <cstdio>
#include <cstdlib>

GLOBALS Glo;

void GLOError(int number, const char *module) {
  fprintf(stderr, "\n\nThornwhirl 3D Error : %s [%d]\n\n", module, number);
  exit(1);
}
