// 8 x 8 block font scaled to any cell size.
#pragma once

#include <SDL.h>

struct FONTSTYLE {
  int xSize;  // character width, thousandths of the target's width
  int ySize;  // character height, thousandths of the target's height
  int red;
  int green;
  int blue;
};

// Draws one character into the cell; the cell is not changed.
void FONTChar(SDL_Surface *target, SDL_Rect *cell, Uint32 colour, int character);

// Draws a text at x, y percent of the target (x < 0 centres it).
void FONTString(SDL_Surface *target, const FONTSTYLE *style, int x, int y, const char *text);

// Draws a text in a row of cw x ch cells, the first at x, y: one lock for all
// the letters' fills.
void FONTRow(SDL_Surface *target, int x, int y, int cw, int ch, Uint32 colour, const char *text);
