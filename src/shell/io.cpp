#include "io.h"

#include <SDL.h>

#include "globals.h"
#include "platform.h"

static int IsKeyPressed[1024];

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
  while (PLATPollEvent(&event)) {
    switch (event.type) {
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP:
        _IOSetButton(event.jbutton.button, event.type == SDL_JOYBUTTONDOWN);
        break;
      default: {
        int pressed = 0;
        int button = PLATDesktopEvent(&event, &pressed);
        if (button >= 0) _IOSetButton(button, pressed);
        break;
      }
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
