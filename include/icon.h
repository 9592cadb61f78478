// The game's icon, for the window and the page's home screen.
#pragma once

#include <SDL.h>

// Paints the game's icon (a tree) into a new surface of size x size pixels,
// transparent around it through its colour key; nullptr when SDL cannot
// make the surface.
SDL_Surface *ICONPaint(int size);
