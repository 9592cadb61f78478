/*
 * Passes the command line to REPLAYRun, with two submission functions when built for it.
 */
#include "replay.h"

#ifdef THORNWHIRL_SUBMIT
#include "bsubmit.h"
#endif

int main(int argc, char **argv) {
#ifdef THORNWHIRL_SUBMIT
  return REPLAYRun(argc, argv, BSUBMITRide, BSUBMITTicket);
#else
  return REPLAYRun(argc, argv, nullptr);
#endif
}
