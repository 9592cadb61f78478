// thornwhirl-replay --submit: a kept ride sent to a board. Only the desktop
// replay program of a build with the board links it, and hands it to
// REPLAYRun (replay.h).
#pragma once

#include <cstddef>

// Sends a ride to the board at url under name (null: the login name), waits
// for the verdict and prints the rank or the reason: status 0 when listed, 1
// otherwise.
int BSUBMITRide(const char *url, const char *name, const unsigned char *bytes, size_t length);

// Asks the board at url for a ticket (today: the day's forest) and prints
// its position alone: status 0, else 1 and why on standard error.
int BSUBMITTicket(const char *url, int today);
