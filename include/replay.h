// The playback program: a kept ride played through the game's own code.
#pragma once

// thornwhirl-replay [--headless] [ride]: plays the ride (by default the newest
// in the rides folder) in a window at its recorded speed, or with --headless
// without one as fast as it goes, then prints "score N" and "picture H" (the
// last picture's hash, 16 hex digits). Status 0 when both match what was
// recorded, 1 when they differ or the ride cannot be played, 2 for a wrong
// command line, 3 (PLAT_REPLAY_STOPPED, after "stopped") when Escape or the
// close button stops a window playback. A window playback without a sound
// device says so and plays silently. Error lines name the ride file.
int REPLAYRun(int argc, char **argv);
