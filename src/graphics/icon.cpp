// The window's icon: a tree, painted by the game's own tree painter.
#include "icon.h"

#include "treedraw.h"

SDL_Surface *ICONPaint(int size) {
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
