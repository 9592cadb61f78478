// Exits 0 when the sound device opens as the game opens it, else prints why
// and exits 1. ./dev play asks it before starting the game.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>

int main() {
  if (SDL_Init(SDL_INIT_AUDIO) < 0) {
    printf("%s\n", SDL_GetError());
    return 1;
  }
  // The game's own settings (sound_init).
  if (Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 1024) < 0) {
    printf("%s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  Mix_CloseAudio();
  SDL_Quit();
  return 0;
}
