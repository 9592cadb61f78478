#include "sound.h"
// PLACEHOLDER: being written.
Mix_Chunk *missile;
Mix_Chunk *dirchange;
Mix_Chunk *hithim;
void sound_init(void) {}
