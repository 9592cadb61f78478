// The sprite sheet (Glo.sprites): where its cells lie and their painting at
// start-up, every tree size, the riders' poses, the missile and the digits.
#pragma once

#include <SDL.h>

// Stops the program with a message when a sheet of the options' width
// (Glo.xScreen times Glo.scaler) has no room for one tree; called before a
// window opens.
void SHEETCheckRoom(void);

// Makes the sheet for the open display, filled with its key colour, and lays
// out as many tree sizes as fit; failures exit.
void SHEETMake(void);

// Paints every cell into the sheet, printing a progress line for each kind,
// and makes the run-length copies that play draws from.
void SHEETPaint(void);

// The sheet cell of a rider pose (kind 1..3) or the missile (kind 0) at size
// index 0 (largest) to 7 (smallest).
void GLOGetSpriteRect(int kind, int size, SDL_Rect *rect);

// The height, in percent, of tree size i of n (0 <= i < n <= 79): the whole
// part of 100 t^1.5, t running from 0.1 towards 1.
int GLOTreeHeight(int i, int n);
