// Procedural painter of the handlebars, the riders and the missile.
#pragma once

#include <SDL.h>

// Sets the target, the cell (kept by pointer) and the angle in degrees.
void SPRSetDraw(SDL_Surface *target, SDL_Rect *cell, int angle);
void SPRDrawPlayer(void);
void SPRDrawBike(void);
void SPRDrawMissile(void);
