#include "font.h"
// PLACEHOLDER: being written.
void FONTChar(SDL_Surface *, SDL_Rect *, Uint32, int) {}
void FONTString(SDL_Surface *, const FONTSTYLE *, int, int, const char *) {}
