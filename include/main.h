// Program flow: start-up, title screen, games, hand-over to the menu program.
#pragma once

// The whole program; the executable's main() only calls this.
int MAINRun(int argc, char **argv);
