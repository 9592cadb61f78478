// The sheet's cells as play draws them: a run-length encoded copy of each
// cell in use, made once after the sheet is painted, and the tree cell for
// each projected size.
//
// A colour-keyed blit from the sheet compares every pixel of the cell; a
// run-length copy skips the transparent runs and copies the others whole.
// One surface per cell, because SDL walks a run-length surface from its top
// for every blit of a part of it. Each copy is also kept as our own runs,
// drawn without SDL when the drawing surface has the sheet's format: SDL
// calls memcpy for every run, however short, and walks every row above a
// clipped part.
#pragma once

#include <SDL.h>

struct CELL {
  SDL_Rect rect;       // the part of Glo.sprites it shows
  SDL_Surface *copy;   // its pixels, keyed: a surface on the sheet's own pixels, which
                       // SDL encodes when it blits it; nullptr: drawn from the sheet
                       // (always for a sheet that must be locked, as the browser's)
  const Uint32 *runs;  // the same pixels as our runs; nullptr: SDL blits the copy,
                       // run-length encoded by SDL at start-up
};

// Copies the cells of Glo.sprites' atlas (freeing the copies made before)
// and builds the tree-size table. Call again whenever the sheet, its atlas or
// the drawing surface changes.
void CELLMake(void);
void CELLFree(void);

// Tree size index (the cell is cut to the part inside the sheet), handlebar
// pose 0 to 2, rider pose 1 to 3 or the missile (0) at size index 0 to 7,
// and score digit.
const CELL *CELLTree(int index);
const CELL *CELLPlayer(int pose);
const CELL *CELLSprite(int kind, int size);
const CELL *CELLDigit(int digit);

// The tree size drawn for a projected size: the one whose height is nearest,
// the first of equally near ones; -1 when none is nearer than 1000.
int CELLTreeForSize(int size);

// Blits the cell with its top left corner at *where, clipped as SDL_UpperBlit
// clips (and *where changed as it changes it).
void CELLBlit(const CELL *cell, SDL_Surface *target, SDL_Rect *where);

// How CELLBlit draws: CELL_FROM_SHEET every cell from the sheet itself, as
// the copies must draw it; CELL_FROM_COPIES (the start) from the copies, by
// our runs wherever they apply; CELL_BY_SDL from the copies, always by SDL.
enum { CELL_FROM_COPIES = 0, CELL_FROM_SHEET = 1, CELL_BY_SDL = 2 };
void CELLDrawFromSheet(int fromSheet);
