#include "platform.h"

#include <unistd.h>

#include <cstdlib>

#include "globals.h"
#include "treedraw.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The browser. The page (web/page/page.js) listens for the Module hooks
// called here: onGameShown and onGameOver.

// Milliseconds the page has been visible since the first reading. While the
// page is hidden this clock stands still, so the ride waits for the player
// instead of jumping ahead by the time away.
EM_JS(double, _PLATPageClock, (), {
  var clock = Module.thornwhirlClock;
  if (!clock) {
    clock = Module.thornwhirlClock = {start: performance.now(), hiddenSince: -1, hiddenFor: 0};
    var look = function() {
      var now = performance.now();
      if (document.hidden && clock.hiddenSince < 0) clock.hiddenSince = now;
      if (!document.hidden && clock.hiddenSince >= 0) {
        clock.hiddenFor += now - clock.hiddenSince;
        clock.hiddenSince = -1;
      }
    };
    document.addEventListener('visibilitychange', look);
    look();
  }
  var now = clock.hiddenSince >= 0 ? clock.hiddenSince : performance.now();
  return now - clock.start - clock.hiddenFor;
});

Uint32 PLATTicks(void) { return static_cast<Uint32>(static_cast<Uint64>(_PLATPageClock())); }

// Nothing reaches the screen until the game first yields to the browser: that
// is when the title (or, with a control held at start-up, the black screen
// before it) first shows.
void PLATSleep(Uint32 ms) {
  static bool shown = false;
  if (!shown) {
    shown = true;
    EM_ASM({ if (Module.onGameShown) Module.onGameShown(); });
  }
  emscripten_sleep(ms);
}

// The browser's SDL ignores colour keys, but its blits leave out transparent
// pixels. Transparent black also reads back from a canvas unchanged.
Uint32 PLATKeyColour(SDL_Surface *sheet) { return SDL_MapRGBA(sheet->format, 0, 0, 0, 0); }

// There is no menu program to hand over to: the page offers another game.
void PLATHandOver(void) {
  SDL_Quit();
  EM_ASM({ if (Module.onGameOver) Module.onGameOver(); });
}

#else

Uint32 PLATTicks(void) { return SDL_GetTicks(); }

void PLATSleep(Uint32 ms) { SDL_Delay(ms); }

Uint32 PLATKeyColour(SDL_Surface *sheet) { return SDL_MapRGB(sheet->format, 32, 64, 192); }

void PLATHandOver(void) {
  SDL_Quit();
  (void)chdir("/usr/gp2x");
  execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char *>(nullptr));
}

#endif

// The clock counts whole milliseconds, so a reading k may already be nearly
// k + 1: sleeping one less than what remains never oversleeps the target, and
// the last millisecond is slept on its own.
void PLATWait(Uint32 start, Uint32 duration) {
  for (;;) {
    Uint32 elapsed = PLATTicks() - start;  // right across a wrap of the counter
    if (elapsed >= duration) return;
    Uint32 remaining = duration - elapsed;
    PLATSleep(remaining > 1 ? remaining - 1 : 1);
  }
}

// Desktop keys standing in for the console's buttons; -1 for any other key.
static int _PLATKeyButton(SDLKey key) {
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

static bool _PLATIsFullScreenKey(const SDL_keysym &key) {
  return key.sym == SDLK_F11 || (key.sym == SDLK_RETURN && (key.mod & KMOD_ALT));
}

int PLATDesktopEvent(const SDL_Event *event, int *pressed) {
  switch (event->type) {
    case SDL_QUIT:
      exit(0);  // the exit hooks shut SDL down
    case SDL_KEYDOWN:
      // Where the driver cannot switch, nothing happens. Alt+Enter is not fire.
      if (_PLATIsFullScreenKey(event->key.keysym)) {
        if (Glo.display) SDL_WM_ToggleFullScreen(Glo.display);
        return -1;
      }
      *pressed = 1;
      return _PLATKeyButton(event->key.keysym.sym);
    case SDL_KEYUP:
      *pressed = 0;
      return _PLATKeyButton(event->key.keysym.sym);
    default:
      return -1;
  }
}

SDL_Surface *PLATPaintIcon(int size) {
  SDL_Surface *icon = SDL_CreateRGBSurface(SDL_SWSURFACE, size, size, 32, 0x00ff0000,
                                           0x0000ff00, 0x000000ff, 0);
  if (icon == nullptr) return nullptr;
  Uint32 key = SDL_MapRGB(icon->format, 32, 64, 192);
  SDL_FillRect(icon, nullptr, key);
  SDL_SetColorKey(icon, SDL_SRCCOLORKEY, key);
  // As tall as the icon and half as wide, like the trees on the road.
  SDL_Rect cell;
  cell.x = static_cast<Sint16>(size / 4);
  cell.y = 0;
  cell.w = static_cast<Uint16>(size / 2);
  cell.h = static_cast<Uint16>(size);
  TREEDrawCell(icon, &cell);
  return icon;
}

void PLATSetIcon(void) {
  SDL_Surface *icon = PLATPaintIcon(32);
  if (icon == nullptr) return;  // the game runs as well without one
  SDL_WM_SetIcon(icon, nullptr);
  SDL_FreeSurface(icon);
}
