// The desktop and the handheld console: SDL's clock and sleep, the colour key,
// the console's joystick and menu program, and rides kept in a folder.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "internal.h"
#include "platform.h"

Uint32 _PLATClock(void) { return SDL_GetTicks(); }

void _PLATNap(Uint32 ms) { SDL_Delay(ms); }

Uint32 PLATKeyColour(SDL_Surface *sheet) { return SDL_MapRGB(sheet->format, 32, 64, 192); }

// The console's buttons are its joystick 0.
void PLATOpenJoystick(void) { SDL_JoystickOpen(0); }

void PLATHandOver(void) {
  SDL_Quit();
  (void)chdir("/usr/gp2x");
  execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char *>(nullptr));
}

// --- Rides ---

static bool _PLATKeep = false;

void PLATRideKeep(int keep) { _PLATKeep = keep != 0; }

void _PLATRideBegun(void) {}

// Each finished game is kept in the rides folder (by the game, not its tests).
void _PLATRideDone(const Uint8 *ride, size_t length, const char *lostReason) {
  if (!_PLATKeep) return;
  if (ride == nullptr) {
    fprintf(stderr, "Thornwhirl 3D: ride not kept: %s\n", lostReason);
    return;
  }
  char error[512];
  if (!RIDESave(ride, length, error, sizeof error))
    fprintf(stderr, "Thornwhirl 3D: ride not kept: %s\n", error);
}

// The playback program ends with its ride.
bool _PLATReplayThenPlay(void) { return false; }

static const char *_PLATReplayPath = nullptr;

void PLATReplayName(const char *path) { _PLATReplayPath = path; }

// The window of a paced playback still answers: its close button and Escape
// stop the program, with a status of its own, F11 and Alt+Enter switch to
// full screen.
void _PLATReplayEvents(void) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT || (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)) {
      printf("stopped\n");
      exit(PLAT_REPLAY_STOPPED);
    }
    int pressed;
    PLATDesktopEvent(&event, &pressed);
  }
}

[[noreturn]] void _PLATRideFailed(const char *message) {
  if (_PLATReplayPath != nullptr)
    fprintf(stderr, "thornwhirl-replay: %s: %s\n", _PLATReplayPath, message);
  else
    fprintf(stderr, "Thornwhirl 3D: %s\n", message);
  exit(1);
}
