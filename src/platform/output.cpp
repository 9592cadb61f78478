// What the game plays: a sound effect (frames are shown by screen.cpp).
#include "platform.h"

void PLATPlaySound(Mix_Chunk *chunk) { Mix_PlayChannelTimed(-1, chunk, 0, -1); }
