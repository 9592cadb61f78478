// The shading rule, direct pixel writing for the painters, and the tree painter.
#pragma once

#include <cmath>

#include <SDL.h>

#include <cstring>

// A base colour darkened by its distance from a highlight, mapped for target.
Uint32 TREEGetColour(SDL_Surface *target, int offset, int range, int red, int green, int blue);

// Paints one tree filling the cell.
void TREEDrawCell(SDL_Surface *target, SDL_Rect *cell);

// The shades of one base colour for one target, each mapped once on first
// use: the same values as TREEGetColour without a mapping per pixel.
struct TREESHADES {
  SDL_Surface *target;
  int red, green, blue;
  Uint32 colour[71];  // by brightness level, 0 (black) to 70 (the highlight)
  bool known[71];
  bool all;  // every level known: a ball's painter asks for them all, again and again
};
void TREEShadesOf(TREESHADES *shades, SDL_Surface *target, int red, int green, int blue);
Uint32 TREEMapShade(TREESHADES *shades, int level);  // maps and keeps one level
void TREEMapShades(TREESHADES *shades);  // maps every level not yet kept

// Brightness in percent: 70 at the highlight, 0 one range away and beyond.
inline int TREELevel(int offset, int range) {
  // A shape one unit across has no room to fade: keep it at its highlight
  // brightness instead of dividing by zero.
  if (range < 1) range = 1;
  // 64 bits so that no distance, however far, wraps back into a bright shade.
  long long distance = offset < 0 ? -static_cast<long long>(offset) : offset;
  // Within 32 bits the narrower division gives the same quotient, and it is
  // far cheaper where 64-bit division is a library routine (32-bit ARM).
  if (distance < (1 << 24)) {
    unsigned shade = static_cast<unsigned>(distance * 70) / static_cast<unsigned>(range) + 30;
    return shade > 100 ? 0 : static_cast<int>(100 - shade);
  }
  long long shade = (distance * 70) / range + 30;
  if (shade > 100) shade = 100;
  return static_cast<int>(100 - shade);
}

// The whole part of the square root of n (0 <= n < 2^31), the very value
// static_cast<int>(std::sqrt(static_cast<double>(n))) gives, in integers:
// without a floating-point unit a double square root is thousands of
// instructions, and the painters take one per sample.
inline int TREEIntSqrt(int n) {
  unsigned rest = static_cast<unsigned>(n), root = 0;
  if (rest == 0) return 0;
  // Digit by digit, from the highest power of 4 not above n.
  unsigned bit = 1u << ((31 - __builtin_clz(rest)) & ~1);
  for (; bit != 0; bit >>= 2) {
    if (rest >= root + bit) {
      rest -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  return static_cast<int>(root);
}

// True where doubles are library calls (soft-float ARM): there the painters
// take their integer forms, elsewhere hardware doubles cost fewer instructions.
#ifdef __SOFTFP__
inline constexpr bool kTreeSoftFloat = true;
#else
inline constexpr bool kTreeSoftFloat = false;
#endif

// The painters' square root: the same value either way.
inline int TREESqrt(int n) {
  if constexpr (kTreeSoftFloat) return TREEIntSqrt(n);
  return static_cast<int>(std::sqrt(static_cast<double>(n)));
}

// Looked up once per sample: inline, with the mapping only on a level's first use.
inline Uint32 TREEShade(TREESHADES *shades, int offset, int range) {
  int level = TREELevel(offset, range);
  return shades->known[level] ? shades->colour[level] : TREEMapShade(shades, level);
}

// Stores a pixel value at its address as SDL_FillRect stores one of the
// target's width: the one place the painters write pixels.
inline void TREEStorePixel(Uint8 *pixel, int bytes, Uint32 colour) {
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
struct TREEPIXELS {
  Uint8 *pixels;
  int pitch;
  int bytes;
  int left, top, width, height;  // where pixels may be written
};

inline TREEPIXELS TREEPixelsOf(SDL_Surface *target) {
  TREEPIXELS to;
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
inline void TREEPlot(const TREEPIXELS &to, int x, int y, Uint32 colour) {
  if (static_cast<unsigned>(x - to.left) >= static_cast<unsigned>(to.width)) return;
  if (static_cast<unsigned>(y - to.top) >= static_cast<unsigned>(to.height)) return;
  TREEStorePixel(to.pixels + y * to.pitch + x * kBytes, kBytes, colour);
}

// Fills a one-pixel-wide column straight into the target's pixels, clipped
// to the surface as SDL_FillRect clips (locked as for TREEPIXELS).
void TREEFillColumn(SDL_Surface *target, int x, int y, int height, Uint32 colour);

// Paints a tree into each of Glo.treeRect[0 .. Glo.treeCount - 1].
void TREEDraw(SDL_Surface *target);
