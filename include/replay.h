// The playback program: a kept ride played through the game's own code.
#pragma once

#include <cstddef>

// Sends a ride to the board at url under name (null: the login name), waits
// for the verdict and prints the rank or the reason: status 0 when listed, 1
// otherwise. The desktop replay program of a build with the board hands its
// own (BSUBMITRide) to REPLAYRun.
typedef int (*REPLAYSUBMIT)(const char *url, const char *name, const unsigned char *bytes, size_t length);

// Asks the board at url for a fresh ticket (today: the day's forest) and
// prints its position alone, for THORNWHIRL_FOREST: status 0, else 1 and why
// on standard error. The desktop replay program of a build with the board
// hands its own (BSUBMITTicket) to REPLAYRun.
typedef int (*REPLAYTICKET)(const char *url, int today);

// thornwhirl-replay [--headless] [ride]: plays the ride (by default the newest
// in the rides folder) in a window at its recorded speed, or with --headless
// without one as fast as it goes, then prints "score N" and "picture H" (the
// last picture's hash, 16 hex digits). Status 0 when both match what was
// recorded, 1 when they differ or the ride cannot be played, 2 for a wrong
// command line, 3 (PLAT_REPLAY_STOPPED, after "stopped") when Escape or the
// close button stops a window playback. A window playback without a sound
// device says so and plays silently. Error lines name the ride file.
// thornwhirl-replay --submit URL [--name NAME] [ride] sends the ride to a
// board instead, through submit; where the build has no board, submit is null
// and --submit says it is not available. thornwhirl-replay --ticket URL (or
// --today URL) asks the board through ticket for where a ranked game (or
// the day's) starts.
int REPLAYRun(int argc, char **argv, REPLAYSUBMIT submit, REPLAYTICKET ticket = nullptr);
