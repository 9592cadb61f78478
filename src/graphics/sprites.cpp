#include "sprites.h"
// PLACEHOLDER: being written.
void SPRSetDraw(SDL_Surface *, SDL_Rect *, int) {}
void SPRDrawPlayer(void) {}
void SPRDrawBike(void) {}
void SPRDrawMissile(void) {}
