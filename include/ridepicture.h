// The hash of a picture the game showed, kept in a ride's header (ride.h) so
// that a playback can tell it ended on the same picture.
#pragma once

#include <SDL.h>

// FNV-1a (64 bits) over each pixel's red, green and blue cut to 5, 6 and 5
// bits (r >> 3, g >> 2, b >> 3 of SDL_GetRGB's bytes), one byte each, row by
// row from the top left: the same on every machine, and the same for a
// picture drawn at 16, 24 or 32 bits a pixel.
Uint64 RIDEPictureHash(SDL_Surface *surface);
