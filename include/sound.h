// Sound effects.
#pragma once

#include <SDL_mixer.h>

#include <cstddef>

extern Mix_Chunk *missile;    // data/laser.wav: the missile's launch
extern Mix_Chunk *dirchange;  // data/move.wav: loaded, never played
extern Mix_Chunk *hithim;     // data/shot.wav: the missile hits a rider

// Opens the audio device and loads the three effects; exits 1 on failure.
void sound_init(void);

// Whether the audio device opens as sound_init opens it, tried and closed
// again with SDL's audio shut down after; when not, SDL's reason goes into
// reason. For those who start the game silently rather than let it stop.
int sound_check(char *reason, size_t size);
