/*
 * Hands the process's arguments to BOARDRun, whose result becomes the exit status.
 */
#include "board.h"

int main(int argc, char **argv) { return BOARDRun(argc, argv); }
