#include "replay.h"

int main(int argc, char **argv) { return REPLAYRun(argc, argv); }
