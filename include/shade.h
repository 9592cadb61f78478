// The shades of a base colour: its brightness level at a distance from a
// highlight, and the mapped value of each level, kept for the painters.
#pragma once

#include <SDL.h>

// Brightness in percent: 70 at the highlight, 0 one range away and beyond.
inline int SHADELevel(int offset, int range) {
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

// A base colour at a brightness level, mapped for target.
Uint32 SHADEMapLevel(SDL_Surface *target, int level, int red, int green, int blue);

// The shades of one base colour for one target, each mapped once on first
// use: the same values as TREEGetColour without a mapping per pixel.
struct SHADESET {
  SDL_Surface *target;
  int red, green, blue;
  Uint32 colour[71];  // by brightness level, 0 (black) to 70 (the highlight)
  bool known[71];
  bool all;  // every level known: a ball's painter asks for them all, again and again
};
void SHADEInitialise(SHADESET *shades, SDL_Surface *target, int red, int green, int blue);
Uint32 SHADEMap(SHADESET *shades, int level);  // maps and keeps one level
void SHADEMapAll(SHADESET *shades);  // maps every level not yet kept

// Looked up once per sample: inline, with the mapping only on a level's first use.
inline Uint32 SHADEAt(SHADESET *shades, int offset, int range) {
  int level = SHADELevel(offset, range);
  return shades->known[level] ? shades->colour[level] : SHADEMap(shades, level);
}
