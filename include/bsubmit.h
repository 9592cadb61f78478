// thornwhirl-replay --submit: a kept ride sent to a board. Only the desktop
// replay program of a build with the board links it, and hands it to
// REPLAYRun (replay.h).
#pragma once

#include <cstddef>

// Sends a ride to the board at url under name (null: the login name), waits
// for the verdict and prints the rank or the reason: status 0 when listed, 1
// otherwise.
int BSUBMITRide(const char *url, const char *name, const unsigned char *bytes, size_t length);
