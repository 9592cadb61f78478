// Preloaded into the game started by the handheld launcher (./dev handheld),
// where no pad or keyboard reaches it: after a few looks at the controls it
// presses Escape, which gptokeyb sends for the pad's SELECT. It also counts
// the joysticks the game opens. Both go to the file named by
// THORNWHIRL_PRESS_REPORT.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

static void _PressReport(const char *line) {
  const char *path = getenv("THORNWHIRL_PRESS_REPORT");
  FILE *report = path != nullptr ? fopen(path, "a") : nullptr;
  if (report == nullptr) return;
  fprintf(report, "%s\n", line);
  fclose(report);
}

extern "C" int SDL_PollEvent(SDL_Event *event) {
  using Poll = int (*)(SDL_Event *);
  static Poll poll = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
  static int looks = 0;
  // The title waits for every control to be let go, then for a press.
  if (++looks == 50 && event != nullptr) {
    SDL_Event press = {};
    press.type = SDL_KEYDOWN;
    press.key.type = SDL_KEYDOWN;
    press.key.state = SDL_PRESSED;
    press.key.keysym.sym = SDLK_ESCAPE;
    *event = press;
    _PressReport("pressed Escape");
    return 1;
  }
  return poll(event);
}

extern "C" SDL_Joystick *SDL_JoystickOpen(int index) {
  using Open = SDL_Joystick *(*)(int);
  static Open open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "SDL_JoystickOpen"));
  _PressReport("opened a joystick");
  return open(index);
}
