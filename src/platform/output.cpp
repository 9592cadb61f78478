// What the game shows and plays: a frame on the screen, a sound effect.
#include "platform.h"

void PLATShowFrame(SDL_Surface *screen) { SDL_UpdateRect(screen, 0, 0, screen->w, screen->h); }

void PLATPlaySound(Mix_Chunk *chunk) { Mix_PlayChannelTimed(-1, chunk, 0, -1); }
