#include "sound.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "dc.h"

Mix_Chunk *missile;
Mix_Chunk *dirchange;
Mix_Chunk *hithim;

static Mix_Chunk *_SoundLoad(const char *path) {
  return Mix_LoadWAV_RW(SDL_RWFromFile(path, "rb"), 1);
}

void sound_init(void) {
  if (Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 1024) < 0) {
    printf("Warning: Couldn't set 22050 Hz 16-bit audio\n Reason: %s\n", SDL_GetError());
    exit(1);
  }
  Mix_VolumeMusic(Volume_Level);

  // All three loads come first, so the reason printed is the one left by the
  // last failing load.
  missile = _SoundLoad("data/laser.wav");
  dirchange = _SoundLoad("data/move.wav");
  hithim = _SoundLoad("data/shot.wav");

  Mix_Chunk *const loaded[] = {missile, dirchange, hithim};
  for (Mix_Chunk *chunk : loaded) {
    if (chunk == nullptr) {
      printf("Mix_LoadWAV: %s\n", SDL_GetError());
      exit(1);
    }
  }
}
