// Sound effects.
#pragma once

#include <SDL_mixer.h>

extern Mix_Chunk *missile;    // data/laser.wav: the missile's launch
extern Mix_Chunk *dirchange;  // data/move.wav: loaded, never played
extern Mix_Chunk *hithim;     // data/shot.wav: the missile hits a rider

// Opens the audio device and loads the three effects; exits 1 on failure.
void sound_init(void);
