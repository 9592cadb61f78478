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

// The game's own settings, for both.
static int _SoundOpen(void) { return Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 1024); }

int sound_check(char *reason, size_t size) {
  const bool opened = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && _SoundOpen() == 0;
  if (opened)
    Mix_CloseAudio();
  else
    snprintf(reason, size, "%s", SDL_GetError());
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return opened;
}

void sound_init(void) {
  if (_SoundOpen() < 0) {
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
