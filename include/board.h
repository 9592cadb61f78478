// thornwhirl-board: the high-score service. It takes rides over HTTP, keeps
// them in its store, has workers replay each one, lists those whose replay
// ends on the recorded score, and serves the game's page beside the board.
// This is its life: settings read, signals, store, workers and server
// started, and everything stopped again.
#pragma once

// thornwhirl-board [--worker]: serves until SIGINT or SIGTERM. --worker runs
// the workers alone, with no HTTP. Gives the exit status.
int BOARDRun(int argc, char **argv);
