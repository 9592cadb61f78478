// The shading rule and the tree painter.
#pragma once

#include <SDL.h>

// A base colour darkened by its distance from a highlight, mapped for target.
Uint32 TREEGetColour(SDL_Surface *target, int offset, int range, int red, int green, int blue);

// Paints one tree filling the cell.
void TREEDrawCell(SDL_Surface *target, SDL_Rect *cell);

// Paints a tree into each of Glo.treeRect[0 .. Glo.treeCount - 1].
void TREEDraw(SDL_Surface *target);
