#include "io.h"

#include <SDL.h>

#include "globals.h"

static int IsKeyPressed[1024];

// Desktop keys standing in for the console's buttons; -1 for any other key.
static int _IOKeyButton(SDLKey key) {
  switch (key) {
    case SDLK_UP: return 0;
    case SDLK_LEFT: return 2;
    case SDLK_DOWN: return 4;
    case SDLK_RIGHT: return 6;
    case SDLK_SPACE:
    case SDLK_LCTRL:
    case SDLK_RETURN: return 8;
    case SDLK_ESCAPE: return 9;
    default: return -1;
  }
}

static void _IOSetButton(int number, int pressed) {
  if (number < 0 || number > 1023) GLOError(51, "io");
  IsKeyPressed[number] = pressed;
}

static int _IOAnyHeld(const int *buttons, int count) {
  for (int i = 0; i < count; i++)
    if (IsKeyPressed[buttons[i]]) return 1;
  return 0;
}

void IOInitialise(void) {
  for (int &pressed : IsKeyPressed) pressed = 0;
}

int IOController(void) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP:
        _IOSetButton(event.jbutton.button, event.type == SDL_JOYBUTTONDOWN);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        int button = _IOKeyButton(event.key.keysym.sym);
        if (button >= 0) _IOSetButton(button, event.type == SDL_KEYDOWN);
        break;
      }
      default:
        break;  // everything else, the window's close button included, is dropped
    }
  }

  static const int left[] = {12, 2, 3, 1, 10};
  static const int right[] = {13, 6, 5, 7, 11};
  static const int up[] = {15, 0};
  static const int down[] = {14, 4};
  static const int fire[] = {8, 18};
  static const int exitButton[] = {9};

  int flags = 0;
  if (_IOAnyHeld(left, 5)) flags |= IO_LEFT;
  if (_IOAnyHeld(right, 5)) flags |= IO_RIGHT;
  if (_IOAnyHeld(up, 2)) flags |= IO_UP;
  if (_IOAnyHeld(down, 2)) flags |= IO_DOWN;
  if (_IOAnyHeld(fire, 2)) flags |= IO_FIRE;
  if (_IOAnyHeld(exitButton, 1)) flags |= IO_EXIT;
  return flags;
}
