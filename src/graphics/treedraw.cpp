#include "treedraw.h"
// PLACEHOLDER: being written.
Uint32 TREEGetColour(SDL_Surface *, int, int, int, int, int) { return 0; }
void TREEDraw(SDL_Surface *) {}
