// Pixels written straight into a surface, as SDL_FillRect writes them: the
// painters' one way to write a pixel.
#pragma once

#include <SDL.h>

#include <cstring>

// Stores a pixel value at its address as SDL_FillRect stores one of the
// target's width.
inline void PIXStore(Uint8 *pixel, int bytes, Uint32 colour) {
  switch (bytes) {
    case 1:
      *pixel = static_cast<Uint8>(colour);
      break;
    case 2:
      *reinterpret_cast<Uint16 *>(pixel) = static_cast<Uint16>(colour);
      break;
    case 3: {
      // The value's three low bytes in the machine's byte order.
      Uint32 value = colour;
      if (SDL_BYTEORDER == SDL_BIG_ENDIAN) value <<= 8;
      std::memcpy(pixel, &value, 3);
      break;
    }
    default:
      *reinterpret_cast<Uint32 *>(pixel) = colour;
      break;
  }
}

// A surface's pixels and bounds, read once for many writes. A surface that
// must be locked has to be locked while they are written. The bounds are the
// whole surface: our surfaces have no clip rectangle of their own (SDL_FillRect
// clips to that), and the browser's SDL fills clip_rect with the screen's size.
struct PIXELS {
  Uint8 *pixels;
  int pitch;
  int bytes;
  int left, top, width, height;  // where pixels may be written
};

inline PIXELS PIXOf(SDL_Surface *target) {
  PIXELS to;
  to.pixels = static_cast<Uint8 *>(target->pixels);
  to.pitch = target->pitch;
  to.bytes = target->format->BytesPerPixel;
  to.left = 0;
  to.top = 0;
  to.width = target->w;
  to.height = target->h;
  return to;
}

// Fills one pixel, or nothing outside the bounds: the sprite
// painter's sample, so inline, and compiled for one pixel width (kBytes,
// which must be to.bytes).
template <int kBytes>
inline void PIXPlot(const PIXELS &to, int x, int y, Uint32 colour) {
  if (static_cast<unsigned>(x - to.left) >= static_cast<unsigned>(to.width)) return;
  if (static_cast<unsigned>(y - to.top) >= static_cast<unsigned>(to.height)) return;
  PIXStore(to.pixels + y * to.pitch + x * kBytes, kBytes, colour);
}

// Fills a one-pixel-wide column straight into the target's pixels, clipped
// to the surface as SDL_FillRect clips (locked as for PIXELS).
void PIXFillColumn(SDL_Surface *target, int x, int y, int height, Uint32 colour);
