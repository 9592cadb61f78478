#include "main.h"

int main(int argc, char **argv) { return MAINRun(argc, argv); }
