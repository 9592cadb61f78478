// Start-up: the options, SDL, the window and the sprite sheet.
#pragma once

// Reads the options, starts SDL, opens the video mode and builds the sprite
// sheet. Returns only on success; --help exits 0, failures exit 1.
void GLOInitialise(int argc, char **argv);
