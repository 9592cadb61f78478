// The screen: the game draws into a surface of its own size; where the
// window can be any size, that surface is shown in it at a whole factor,
// nearest neighbour, centred on black. Elsewhere (the handhelds, the page,
// depth 8) the game's surface is the video surface itself, as it always was;
// where the driver has no windows (KMS/DRM), full screen at the display's mode.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>

#include "internal.h"
#include "platform.h"

enum { PLAT_MOST_FACTOR = 16 };

// The window and what it shows; window is nullptr where the game's surface is
// the video surface.
static SDL_Surface *_PLATGame = nullptr;
static SDL_Surface *_PLATWindow = nullptr;
static int _PLATDepth = 0;
static int _PLATFactor = 1, _PLATLeft = 0, _PLATTop = 0;
// The desktop's size before the first window, 0 where the driver does not say.
static int _PLATDesktopW = 0, _PLATDesktopH = 0;
// Its bits a pixel, which depth 0 asks for.
static int _PLATDesktopBits = 0;
// Whether the driver has no windows: full screen always, never toggled.
static bool _PLATNoWindows = false;
// The window's size and factor, kept while in full screen.
static bool _PLATFull = false;
static int _PLATWindowW = 0, _PLATWindowH = 0, _PLATWindowFactor = 1;

int PLATFitFactor(int areaW, int areaH, int width, int height) {
  int factor = 1;
  while (factor < PLAT_MOST_FACTOR && (long long)(factor + 1) * width <= areaW &&
         (long long)(factor + 1) * height <= areaH)
    factor++;
  return factor;
}

int PLATScaleAsked(const char *text) {
  if (text == nullptr) return 0;
  int factor = 0;
  for (const char *c = text; *c != '\0'; c++) {
    if (*c < '0' || *c > '9' || factor > PLAT_MOST_FACTOR) return -1;
    factor = factor * 10 + (*c - '0');
  }
  return factor >= 1 && factor <= PLAT_MOST_FACTOR ? factor : -1;
}

bool PLATDriverHasNoWindows(const char *driver) {
  if (driver == nullptr) return false;
  return strcasecmp(driver, "kmsdrm") == 0 || strcasecmp(driver, "kmsdrm_legacy") == 0;
}

// One source row widened factor times into the window; the other rows of the
// block are copies of it. Where the compiler has vector shuffles, 16 bytes of
// the row at a time (8 or 4 pixels) become factor stores of 16 bytes.
#if defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define PLAT_SHUFFLES 1
#endif
#endif

#ifdef PLAT_SHUFFLES
// Where the J-th output's lane comes from: source pixel (J * lanes + I) /
// factor; with kHalves, after the 4-byte lanes holding each half's first
// sources have been moved into that half.
template <int kFactor, int kJ, int kLanes, bool kHalves>
static constexpr int _PLATSource(int lane) {
  const int source = (kJ * kLanes + lane) / kFactor;
  if (!kHalves) return source;
  const int half = lane < kLanes / 2 ? 0 : kLanes / 2;
  return half + source - (kJ * kLanes + half) / kFactor / 2 * 2;
}

// The J-th 16 bytes of pixels widened kFactor times. An even factor is
// widened by 2 twice, which SSE2 and NEON do in one instruction each; 2-byte
// pixels at an odd factor first move 4-byte lanes, then 2-byte ones within
// each 8-byte half, the shuffles SSE2 has (pshufd, pshuflw, pshufhw).
template <int kFactor, int kJ, typename Vector, size_t... kI>
static inline Vector _PLATSpread(Vector in, std::index_sequence<kI...> lanes) {
  constexpr int kLanes = sizeof...(kI);
  if constexpr (kFactor % 2 == 0 && kFactor > 2) {
    return _PLATSpread<2, kJ % 2>(_PLATSpread<kFactor / 2, kJ / 2>(in, lanes), lanes);
  } else if constexpr (kLanes == 8 && kFactor > 2) {
    typedef Uint32 Pairs __attribute__((vector_size(16)));
    constexpr int kLow = kJ * kLanes / kFactor / 2, kHigh = (kJ * kLanes + kLanes / 2) / kFactor / 2;
    const Pairs pairs = reinterpret_cast<Pairs>(in);
    const Vector moved = reinterpret_cast<Vector>(__builtin_shufflevector(pairs, pairs, kLow, kLow + 1, kHigh, kHigh + 1));
    return __builtin_shufflevector(moved, moved, _PLATSource<kFactor, kJ, kLanes, true>(kI)...);
  } else {
    return __builtin_shufflevector(in, in, _PLATSource<kFactor, kJ, kLanes, false>(kI)...);
  }
}

template <typename Pixel, int kFactor, size_t... kJ>
static inline int _PLATWidenBlocks(const Pixel *from, Pixel *to, int width, std::index_sequence<kJ...>) {
  typedef Pixel Vector __attribute__((vector_size(16)));
  constexpr int kLanes = 16 / sizeof(Pixel);
  int x = 0;
  for (; x + kLanes <= width; x += kLanes, to += kLanes * kFactor) {
    Vector in;
    memcpy(&in, from + x, sizeof in);
    const Vector out[] = {_PLATSpread<kFactor, kJ>(in, std::make_index_sequence<kLanes>())...};
    memcpy(to, out, sizeof out);
  }
  return x;
}
#endif

template <typename Pixel, int kFactor>
static void _PLATWidenRow(const Pixel *from, Pixel *to, int width, int factor) {
  const int f = kFactor ? kFactor : factor;
  int x = 0;
#ifdef PLAT_SHUFFLES
  if constexpr (kFactor != 0) {
    x = _PLATWidenBlocks<Pixel, kFactor>(from, to, width, std::make_index_sequence<kFactor>());
    to += x * kFactor;
  }
#endif
  for (; x < width; x++) {
    const Pixel pixel = from[x];
    for (int k = 0; k < f; k++) to[k] = pixel;
    to += f;
  }
}

// 24 bits: three bytes a pixel, copied as bytes.
static void _PLATWidenRow24(const Uint8 *from, Uint8 *to, int width, int factor) {
  for (int x = 0; x < width; x++, from += 3) {
    for (int k = 0; k < factor; k++, to += 3) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }
}

template <typename Pixel>
static void _PLATWiden(const Uint8 *from, Uint8 *to, int width, int factor) {
  const Pixel *f = reinterpret_cast<const Pixel *>(from);
  Pixel *t = reinterpret_cast<Pixel *>(to);
  switch (factor) {
    case 2: _PLATWidenRow<Pixel, 2>(f, t, width, 2); break;
    case 3: _PLATWidenRow<Pixel, 3>(f, t, width, 3); break;
    case 4: _PLATWidenRow<Pixel, 4>(f, t, width, 4); break;
    default: _PLATWidenRow<Pixel, 0>(f, t, width, factor); break;
  }
}

// Kept out of line, so bench/instructions.sh can count it by name.
__attribute__((noinline)) static void _PLATScale(SDL_Surface *game, SDL_Surface *window) {
  const int bytes = game->format->BytesPerPixel, factor = _PLATFactor;
  const size_t rowBytes = (size_t)game->w * bytes * factor;
  const Uint8 *from = static_cast<const Uint8 *>(game->pixels);
  Uint8 *to = static_cast<Uint8 *>(window->pixels) + (size_t)_PLATTop * window->pitch + (size_t)_PLATLeft * bytes;
  for (int y = 0; y < game->h; y++, from += game->pitch) {
    if (factor == 1) {  // a window larger than the game, or full screen, at 1x
      memcpy(to, from, rowBytes);
    } else {
      switch (bytes) {
        case 2: _PLATWiden<Uint16>(from, to, game->w, factor); break;
        case 3: _PLATWidenRow24(from, to, game->w, factor); break;
        default: _PLATWiden<Uint32>(from, to, game->w, factor); break;  // palettes are never scaled
      }
    }
    for (int k = 1; k < factor; k++) memcpy(to + (size_t)k * window->pitch, to, rowBytes);
    to += (size_t)factor * window->pitch;
  }
}

void PLATShowFrame(SDL_Surface *screen) {
  if (_PLATWindow == nullptr || screen != _PLATGame) {
    SDL_UpdateRect(screen, 0, 0, screen->w, screen->h);
    return;
  }
  if (SDL_MUSTLOCK(_PLATWindow) && SDL_LockSurface(_PLATWindow) < 0) return;
  _PLATScale(screen, _PLATWindow);
  if (SDL_MUSTLOCK(_PLATWindow)) SDL_UnlockSurface(_PLATWindow);
  SDL_UpdateRect(_PLATWindow, _PLATLeft, _PLATTop, screen->w * _PLATFactor, screen->h * _PLATFactor);
}

// Whether a window of that size is one SDL 1.2 can hold (it sizes pixels in
// int) and, where the desktop's size is known, fits on it.
static bool _PLATWindowFits(long long w, long long h) {
  if (w * h > INT_MAX / 4) return false;
  return _PLATDesktopW <= 0 || (w <= _PLATDesktopW && h <= _PLATDesktopH);
}

// A new video mode of that size showing the game at factor, centred. Where
// SDL refuses it, the window as it was (SDL 1.2 may have closed the old one
// meanwhile); false then.
static bool _PLATSetMode(int w, int h, int factor, bool full) {
  SDL_Surface *window = SDL_SetVideoMode(w, h, _PLATDepth, SDL_SWSURFACE | (full ? SDL_FULLSCREEN : SDL_RESIZABLE));
  const bool asked = window != nullptr;
  if (!asked) {
    w = _PLATWindowW;
    h = _PLATWindowH;
    factor = _PLATWindowFactor;
    full = false;
    window = SDL_SetVideoMode(w, h, _PLATDepth, SDL_SWSURFACE | SDL_RESIZABLE);
    if (window == nullptr) {
      fprintf(stderr, "Thornwhirl 3D: the window could not be opened again: %s\n", SDL_GetError());
      exit(1);
    }
  }
  _PLATWindow = window;
  _PLATFull = full;
  _PLATFactor = factor;
  _PLATLeft = (w - _PLATGame->w * factor) / 2;
  _PLATTop = (h - _PLATGame->h * factor) / 2;
  SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 0, 0));
  SDL_UpdateRect(window, 0, 0, 0, 0);
  PLATShowFrame(_PLATGame);  // the title waits without drawing again
  return asked;
}

// A window of that size, kept for the way back from full screen.
static void _PLATSetWindow(int w, int h, int factor) {
  if (!_PLATSetMode(w, h, factor, false)) return;
  _PLATWindowW = w;
  _PLATWindowH = h;
  _PLATWindowFactor = factor;
}

// The factor asked for, or the largest whose window fits in about 85 % of the
// desktop; no larger than the desktop holds.
static int _PLATFirstFactor(int asked, int width, int height) {
  int factor = asked;
  if (factor <= 0)
    factor = _PLATDesktopW > 0 ? PLATFitFactor(_PLATDesktopW * 85 / 100, _PLATDesktopH * 85 / 100, width, height) : 1;
  while (factor > 1 && !_PLATWindowFits((long long)width * factor, (long long)height * factor)) factor--;
  return factor;
}

SDL_Surface *PLATOpenScreen(int width, int height, int depth) {
  static bool desktopRead = false;
  if (!desktopRead) {  // SDL tells the desktop's size only before the first mode
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    if (info != nullptr) {
      _PLATDesktopW = info->current_w;
      _PLATDesktopH = info->current_h;
      _PLATDesktopBits = info->vfmt ? info->vfmt->BitsPerPixel : 0;
    }
    desktopRead = true;
  }
  if (_PLATWindow != nullptr) SDL_FreeSurface(_PLATGame);  // opened again (the tests)
  _PLATWindow = _PLATGame = nullptr;
  _PLATFull = false;
  _PLATFactor = 1;
  _PLATLeft = _PLATTop = 0;

  // Asked for a window, SDL's KMS/DRM driver would set the display to the
  // smallest mode it lists that holds it; full screen it keeps the display's.
  char driver[32];
  _PLATNoWindows = PLATDriverHasNoWindows(SDL_VideoDriverName(driver, sizeof driver));
  if (_PLATNoWindows) return SDL_SetVideoMode(width, height, depth, SDL_SWSURFACE | SDL_FULLSCREEN);

  const char *text = getenv("THORNWHIRL_SCALE");
  const int asked = PLATScaleAsked(text);
  if (asked < 0)
    fprintf(stderr, "Thornwhirl 3D: THORNWHIRL_SCALE=%s is no factor from 1 to %d; the default is used\n", text,
            PLAT_MOST_FACTOR);
  // A palette would have to be kept in step on two surfaces: 8 bits a pixel or
  // fewer (depth 0 is the desktop's) stay as they were.
  const int bits = depth != 0 ? depth : _PLATDesktopBits;
  if (bits <= 8 || !_PLATWindowScales(asked > 0)) return SDL_SetVideoMode(width, height, depth, SDL_SWSURFACE);

  _PLATDepth = depth;
  const int factor = _PLATFirstFactor(asked, width, height);
  SDL_Surface *window = SDL_SetVideoMode(width * factor, height * factor, depth, SDL_SWSURFACE | SDL_RESIZABLE);
  if (window == nullptr) return nullptr;
  const SDL_PixelFormat *format = window->format;
  _PLATGame = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, format->BitsPerPixel, format->Rmask, format->Gmask,
                                   format->Bmask, format->Amask);
  if (_PLATGame == nullptr) return nullptr;
  _PLATWindowW = window->w;
  _PLATWindowH = window->h;
  _PLATWindowFactor = factor;
  _PLATWindow = window;
  _PLATFactor = factor;
  return _PLATGame;
}

void PLATDesktopSize(int *w, int *h) {
  *w = _PLATDesktopW;
  *h = _PLATDesktopH;
}

void _PLATToggleFullScreen(void) {
  if (_PLATNoWindows) return;  // a window would change the display's mode
  if (_PLATWindow == nullptr) {
    // Where the driver cannot switch, nothing happens.
    SDL_Surface *display = SDL_GetVideoSurface();
    if (display) SDL_WM_ToggleFullScreen(display);
    return;
  }
  if (_PLATFull) {
    _PLATSetWindow(_PLATWindowW, _PLATWindowH, _PLATWindowFactor);
    return;
  }
  // The display's own size, so that its mode stays; the window's where the
  // driver does not tell it.
  const int w = _PLATDesktopW > 0 ? _PLATDesktopW : _PLATWindowW;
  const int h = _PLATDesktopH > 0 ? _PLATDesktopH : _PLATWindowH;
  _PLATSetMode(w, h, PLATFitFactor(w, h, _PLATGame->w, _PLATGame->h), true);
}

void _PLATStepFactor(int step) {
  if (_PLATWindow == nullptr) return;
  const int factor = _PLATFactor + step;
  if (factor < 1) return;
  const long long w = (long long)_PLATGame->w * factor, h = (long long)_PLATGame->h * factor;
  if (_PLATFull) {
    if (w <= _PLATWindow->w && h <= _PLATWindow->h) _PLATSetMode(_PLATWindow->w, _PLATWindow->h, factor, true);
  } else if (factor <= PLAT_MOST_FACTOR && _PLATWindowFits(w, h)) {
    _PLATSetWindow(static_cast<int>(w), static_cast<int>(h), factor);
  }
}

void _PLATResized(int w, int h) {
  if (_PLATWindow == nullptr || _PLATFull) return;
  if (w < _PLATGame->w) w = _PLATGame->w;  // never smaller than the game
  if (h < _PLATGame->h) h = _PLATGame->h;
  if (w == _PLATWindow->w && h == _PLATWindow->h) return;
  _PLATSetWindow(w, h, PLATFitFactor(w, h, _PLATGame->w, _PLATGame->h));
}
