// The picture hash (ridepicture.h): the game's side of a ride, as it reads an
// SDL surface.
#include "ridepicture.h"

Uint64 RIDEPictureHash(SDL_Surface *surface) {
  Uint64 hash = 14695981039346656037ull;
  SDL_LockSurface(surface);
  const int bytesPerPixel = surface->format->BytesPerPixel;
  for (int y = 0; y < surface->h; y++) {
    const Uint8 *row = static_cast<const Uint8 *>(surface->pixels) + y * surface->pitch;
    for (int x = 0; x < surface->w; x++) {
      Uint32 value;
      switch (bytesPerPixel) {
        case 1: value = row[x]; break;
        case 2: value = reinterpret_cast<const Uint16 *>(row)[x]; break;
        case 3: value = row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16; break;
        default: value = reinterpret_cast<const Uint32 *>(row)[x]; break;
      }
      Uint8 r, g, b;
      SDL_GetRGB(value, surface->format, &r, &g, &b);
      // Only the bits a 16-bit pixel keeps: the game never blends, so the
      // same picture hashes alike at 16, 24 and 32 bits a pixel.
      const Uint8 kept[3] = {static_cast<Uint8>(r >> 3), static_cast<Uint8>(g >> 2), static_cast<Uint8>(b >> 3)};
      for (Uint8 byte : kept) hash = (hash ^ byte) * 1099511628211ull;
    }
  }
  SDL_UnlockSurface(surface);
  return hash;
}
