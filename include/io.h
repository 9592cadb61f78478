// Controls: the console's buttons (and the desktop keys standing in for them)
// turned into control flags.
#pragma once

enum {
  IO_UP = 1,
  IO_DOWN = 2,
  IO_LEFT = 4,
  IO_RIGHT = 8,
  IO_FIRE = 0x10,
  IO_EXIT = 0x20,
};

// Drains SDL's event queue and returns the flags of the buttons held now.
int IOController(void);

// Marks every button as released.
void IOInitialise(void);
