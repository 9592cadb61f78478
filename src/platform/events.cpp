// The desktop's keys and window events, which every target's SDL delivers:
// the console button each key stands for, full screen, the window's factor
// and size, the close button; and taps of the keys and pads standing in for
// the console's buttons, held until the game has read them.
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

// --- Taps ---
//
// A stand-in button let go soon after it was pressed is held until two looks
// at the controls have read it pressed: play looks twice a frame, and only
// the first looks for EXIT, only the second for FIRE, so a tap of any length
// counts wherever it falls. A port's pad mapper sends some buttons as taps of
// a few milliseconds. Looks, not sleeps: a slow machine's frames never sleep.
// The console's own buttons arrive as they are.
enum { PLAT_TAP_IDLE, PLAT_TAP_UNREAD, PLAT_TAP_READ };
static int _PLATTap[PLAT_BUTTONS];
static bool _PLATLetGo[PLAT_BUTTONS];  // let go while held
static Uint32 _PLATTapsDue = 0;        // held releases handed out at the next look
static_assert(PLAT_BUTTONS <= 32, "a bit of _PLATTapsDue for each button");

bool _PLATTapPasses(const SDL_Event *event) {
  int pressed = 0;
  const int button = _PLATEventButton(event, &pressed);
  if (button < 0 || button >= PLAT_BUTTONS) return true;
  if (pressed) {
    _PLATTap[button] = PLAT_TAP_UNREAD;
    _PLATLetGo[button] = false;
    return true;
  }
  if (_PLATTap[button] == PLAT_TAP_IDLE) return true;
  _PLATLetGo[button] = true;
  return false;
}

void _PLATTapsRead(void) {
  for (int button = 0; button < PLAT_BUTTONS; button++) {
    if (_PLATTap[button] == PLAT_TAP_UNREAD) {
      _PLATTap[button] = PLAT_TAP_READ;
    } else if (_PLATTap[button] == PLAT_TAP_READ) {
      if (_PLATLetGo[button]) _PLATTapsDue |= 1u << button;
      _PLATTap[button] = PLAT_TAP_IDLE;
      _PLATLetGo[button] = false;
    }
  }
}

bool _PLATTapDue(SDL_Event *event) {
  if (_PLATTapsDue == 0) return false;
  int button = 0;
  while (!(_PLATTapsDue & 1u << button)) button++;
  _PLATTapsDue &= ~(1u << button);
  _PLATButtonEvent(event, button, false);
  return true;
}
