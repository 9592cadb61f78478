#include "main.h"
#include "platform.h"

int main(int argc, char **argv) {
  if (!PLATForestFromEnvironment()) return 1;
  PLATRideKeep(1);  // the game keeps its rides; the tests, which run MAINRun too, do not
  return MAINRun(argc, argv);
}
