/*
 * Turns queued input events into a word of action flags. IOController first brings a table of held
 * buttons up to date, then reads the flags off it, so a button counts in every call until its
 * release arrives.
 */
#include "io.h"

#include <SDL.h>

#include "globals.h"
#include "platform.h"

static int IsKeyPressed[1024];

static void _IOSetButton(int number, int pressed) {
  // GLOError exits, so a number outside the table is never written.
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
  // The queue is emptied before any flag is set: a press and release both waiting here leave no
  // flag.
  while (PLATPollEvent(&event)) {
    switch (event.type) {
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP:
        _IOSetButton(event.jbutton.button, event.type == SDL_JOYBUTTONDOWN);
        break;
      default: {
        int pressed = 0;
        int button = PLATDesktopEvent(&event, &pressed);
        // A negative button leaves the table as it was.
        if (button >= 0) _IOSetButton(button, pressed);
        break;
      }
    }
  }

  static const int left[] = {PLAT_BUTTON_A, PLAT_BUTTON_LEFT, PLAT_BUTTON_DOWN_LEFT, PLAT_BUTTON_UP_LEFT,
                             PLAT_BUTTON_L};
  static const int right[] = {PLAT_BUTTON_B, PLAT_BUTTON_RIGHT, PLAT_BUTTON_DOWN_RIGHT, PLAT_BUTTON_UP_RIGHT,
                              PLAT_BUTTON_R};
  static const int up[] = {PLAT_BUTTON_Y, PLAT_BUTTON_UP};
  static const int down[] = {PLAT_BUTTON_X, PLAT_BUTTON_DOWN};
  static const int fire[] = {PLAT_BUTTON_START, PLAT_BUTTON_STICK};
  static const int exitButton[] = {PLAT_BUTTON_SELECT};

  int flags = 0;
  // Each count must match its array's length; opposite directions can both be set.
  if (_IOAnyHeld(left, 5)) flags |= IO_LEFT;
  if (_IOAnyHeld(right, 5)) flags |= IO_RIGHT;
  if (_IOAnyHeld(up, 2)) flags |= IO_UP;
  if (_IOAnyHeld(down, 2)) flags |= IO_DOWN;
  if (_IOAnyHeld(fire, 2)) flags |= IO_FIRE;
  if (_IOAnyHeld(exitButton, 1)) flags |= IO_EXIT;
  return flags;
}
