// The desktop's keys and window events, which every target's SDL delivers:
// the console button each key stands for, full screen, the window's factor
// and size, the close button.
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "platform.h"

// Desktop keys standing in for the console's buttons; -1 for any other key.
static int _PLATKeyButton(SDLKey key) {
  switch (key) {
    case SDLK_UP: return PLAT_BUTTON_UP;
    case SDLK_LEFT: return PLAT_BUTTON_LEFT;
    case SDLK_DOWN: return PLAT_BUTTON_DOWN;
    case SDLK_RIGHT: return PLAT_BUTTON_RIGHT;
    case SDLK_SPACE:
    case SDLK_LCTRL:
    case SDLK_RETURN: return PLAT_BUTTON_START;
    case SDLK_ESCAPE: return PLAT_BUTTON_SELECT;
    default: return -1;
  }
}

static bool _PLATIsFullScreenKey(const SDL_keysym &key) {
  return key.sym == SDLK_F11 || (key.sym == SDLK_RETURN && (key.mod & KMOD_ALT));
}

// F9 and F10: the window's factor one down, one up; 0 for other keys.
static int _PLATFactorStep(const SDL_keysym &key) {
  return key.sym == SDLK_F9 ? -1 : key.sym == SDLK_F10 ? 1 : 0;
}

// The button a key event changes; -1 for other events and for the window's
// own keys (Alt+Enter is not fire).
static int _PLATKeyEventButton(const SDL_Event *event, int *pressed) {
  switch (event->type) {
    case SDL_KEYDOWN:
      if (_PLATIsFullScreenKey(event->key.keysym)) return -1;
      *pressed = 1;
      return _PLATKeyButton(event->key.keysym.sym);
    case SDL_KEYUP:
      *pressed = 0;
      return _PLATKeyButton(event->key.keysym.sym);
    default:
      return -1;
  }
}

int PLATDesktopEvent(const SDL_Event *event, int *pressed) {
  if (event->type == SDL_QUIT) exit(0);  // the exit hooks shut SDL down
  if (event->type == SDL_ACTIVEEVENT) {
    _PLATWindowEvent(event);
    return -1;
  }
  if (event->type == SDL_VIDEORESIZE) {
    _PLATResized(event->resize.w, event->resize.h);
    return -1;
  }
  if (event->type == SDL_KEYDOWN && _PLATIsFullScreenKey(event->key.keysym)) {
    _PLATToggleFullScreen();
    return -1;
  }
  if (event->type == SDL_KEYDOWN && _PLATFactorStep(event->key.keysym) != 0) {
    _PLATStepFactor(_PLATFactorStep(event->key.keysym));
    return -1;
  }
  return _PLATKeyEventButton(event, pressed);
}

int _PLATEventButton(const SDL_Event *event, int *pressed) {
  if (event->type == SDL_JOYBUTTONDOWN || event->type == SDL_JOYBUTTONUP) {
    *pressed = event->type == SDL_JOYBUTTONDOWN;
    return event->jbutton.button;
  }
  return _PLATKeyEventButton(event, pressed);
}

void _PLATButtonEvent(SDL_Event *event, int button, bool pressed) {
  memset(event, 0, sizeof *event);
  event->type = pressed ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
  event->jbutton.type = event->type;
  event->jbutton.button = static_cast<Uint8>(button);
  event->jbutton.state = pressed ? SDL_PRESSED : SDL_RELEASED;
}
