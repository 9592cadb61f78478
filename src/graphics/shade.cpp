/*
 * Scales a base colour by a percentage level and keeps the resulting pixel values in a set, which
 * SHADEInitialise must reset before the first mapping.
 */
#include "shade.h"

#include <cstring>

#include "globals.h"

// The shading rule is the tree painter's (TREEGetColour): its errors carry that name.
Uint32 SHADEMapLevel(SDL_Surface *target, int level, int red, int green, int blue) {
  if (target == nullptr) GLOError(74, "treedraw");
  // The division drops the fraction: 255 at level 70 gives 17850 / 100 = 178.
  Uint8 r = static_cast<Uint8>((red * level) / 100);
  Uint8 g = static_cast<Uint8>((green * level) / 100);
  Uint8 b = static_cast<Uint8>((blue * level) / 100);
  return SDL_MapRGB(target->format, r, g, b);
}

void SHADEInitialise(SHADESET *shades, SDL_Surface *target, int red, int green, int blue) {
  shades->target = target;
  shades->red = red;
  shades->green = green;
  shades->blue = blue;
  // Values left in colour belong to the former target or base colour, so none may count as known.
  std::memset(shades->known, 0, sizeof shades->known);
  shades->all = false;
}

Uint32 SHADEMap(SHADESET *shades, int level) {
  shades->colour[level] = SHADEMapLevel(shades->target, level, shades->red, shades->green, shades->blue);
  shades->known[level] = true;
  return shades->colour[level];
}

void SHADEMapAll(SHADESET *shades) {
  if (shades->all) return;
  for (int level = 0; level <= 70; level++) {
    // Levels already mapped singly keep their values.
    if (!shades->known[level]) SHADEMap(shades, level);
  }
  shades->all = true;
}
