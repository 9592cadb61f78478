#include "cells.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "cellblit.h"
#include "globals.h"
#include "runs.h"

// Every size an object on screen can have: 0 <= z <= 1024 projects to 0 to 100.
enum { CELL_SIZES = 101 };

static CELL _Trees[80];
static CELL _Players[3];
static CELL _Sprites[4][8];
static CELL _Digits[10];
static signed char _TreeForSize[CELL_SIZES];
static int _FromSheet = CELL_FROM_COPIES;

// Every cell's runs (runs.h), one block each.
static std::unique_ptr<Uint32[]> _Blocks[80 + 3 + 4 * 8 + 10];
static int _BlockCount = 0;
// The surface (and its format) the runs may be drawn onto: the drawing
// surface when its pixels are laid out as the sheet's; nullptr: none.
static SDL_Surface *_RunsTarget = nullptr;
static SDL_PixelFormat *_RunsFormat = nullptr;

// The nearest tree height; the first one wins a tie.
static int _CELLSearchTree(int size) {
  long long best = 1000;
  int found = -1;
  for (int i = 0; i < Glo.treeCount; i++) {
    long long difference = static_cast<long long>(size) - Glo.treeHeight[i];
    if (difference < 0) difference = -difference;
    if (difference < best) {
      best = difference;
      found = i;
    }
  }
  return found;
}

// Makes the copy of the part of the sheet a blit from it would draw: the
// rectangle clipped to the sheet's right and bottom, in the sheet's format
// and, when the sheet is keyed, keyed with its key (Glo.transparent). A cell
// that starts outside the sheet, or has nothing inside it, keeps no copy and
// is drawn from the sheet; so is one whose copy cannot be made.
//
// The copy's pixels are the sheet's own (which outlives the cells): SDL reads
// them only to run-length encode the copy, at its first blit or at start-up
// where our runs do not draw, and keeps them, since it did not allocate them.
static void _CELLCopy(CELL *cell) {
  const SDL_Rect &rect = cell->rect;
  SDL_Surface *sheet = Glo.sprites;
  if (rect.x < 0 || rect.y < 0) return;
  int w = rect.w < sheet->w - rect.x ? rect.w : sheet->w - rect.x;
  int h = rect.h < sheet->h - rect.y ? rect.h : sheet->h - rect.y;
  if (w <= 0 || h <= 0) return;

  SDL_PixelFormat *format = sheet->format;
  const int bytes = format->BytesPerPixel;
  Uint8 *from = static_cast<Uint8 *>(sheet->pixels) + rect.y * sheet->pitch + rect.x * bytes;
  SDL_Surface *copy = SDL_CreateRGBSurfaceFrom(from, w, h, format->BitsPerPixel, sheet->pitch, format->Rmask,
                                               format->Gmask, format->Bmask, format->Amask);
  if (copy == nullptr) return;
  if (format->palette != nullptr) SDL_SetColors(copy, format->palette->colors, 0, format->palette->ncolors);
  const int keyed = (sheet->flags & SDL_SRCCOLORKEY) != 0;
  if (_RunsTarget != nullptr) {
    Uint32 *block = RUNSEncode(from, sheet->pitch, w, h, format, keyed, Glo.transparent);
    _Blocks[_BlockCount++].reset(block);
    cell->runs = block;
  }
  if (keyed) SDL_SetColorKey(copy, SDL_SRCCOLORKEY | SDL_RLEACCEL, Glo.transparent);
  cell->copy = copy;
}

// SDL draws a keyed surface by its runs only onto a surface whose pixels
// mean what its own do; ours must draw exactly where SDL does.
static int _CELLSameLayout(const SDL_PixelFormat *a, const SDL_PixelFormat *b) {
  if (a->BitsPerPixel != b->BitsPerPixel || a->BytesPerPixel != b->BytesPerPixel) return 0;
  if (a->Rmask != b->Rmask || a->Gmask != b->Gmask || a->Bmask != b->Bmask || a->Amask != b->Amask) return 0;
  if ((a->palette == nullptr) != (b->palette == nullptr)) return 0;
  if (a->palette == nullptr) return 1;
  return a->palette->ncolors <= b->palette->ncolors &&
         std::memcmp(a->palette->colors, b->palette->colors, a->palette->ncolors * sizeof(SDL_Color)) == 0;
}

// SDL run-length encodes a surface at its first blit onto a new target: blit
// one pixel of every copy onto the drawing surface now, so that play never
// does it, and put that pixel back.
static void _CELLEncode(void) {
  SDL_Surface *target = Glo.surface;
  if (target == nullptr || target->clip_rect.w == 0 || target->clip_rect.h == 0) return;
  const SDL_Rect &clip = target->clip_rect;
  const int bytes = target->format->BytesPerPixel;
  Uint8 saved[4];
  SDL_LockSurface(target);
  Uint8 *corner = static_cast<Uint8 *>(target->pixels) + clip.y * target->pitch + clip.x * bytes;
  std::memcpy(saved, corner, bytes);
  SDL_UnlockSurface(target);

  auto encode = [&](const CELL &cell) {
    if (cell.copy == nullptr) return;
    SDL_Rect one = {0, 0, 1, 1};
    SDL_Rect at = {clip.x, clip.y, 0, 0};
    SDL_UpperBlit(cell.copy, &one, target, &at);
  };
  for (const CELL &cell : _Trees) encode(cell);
  for (const CELL &cell : _Players) encode(cell);
  for (const auto &kind : _Sprites)
    for (const CELL &cell : kind) encode(cell);
  for (const CELL &cell : _Digits) encode(cell);

  SDL_LockSurface(target);
  corner = static_cast<Uint8 *>(target->pixels) + clip.y * target->pitch + clip.x * bytes;
  std::memcpy(corner, saved, bytes);
  SDL_UnlockSurface(target);
}

void CELLFree(void) {
  auto release = [](CELL &cell) {
    if (cell.copy != nullptr) SDL_FreeSurface(cell.copy);
    cell.copy = nullptr;
    cell.runs = nullptr;
  };
  for (std::unique_ptr<Uint32[]> &block : _Blocks) block.reset();
  _BlockCount = 0;
  _RunsTarget = nullptr;
  _RunsFormat = nullptr;
  for (CELL &cell : _Trees) release(cell);
  for (CELL &cell : _Players) release(cell);
  for (auto &kind : _Sprites)
    for (CELL &cell : kind) release(cell);
  for (CELL &cell : _Digits) release(cell);
}

// The table of _CELLSearchTree over sizes 0 .. CELL_SIZES - 1. Start-up's
// heights never fall, so the nearest only moves right as the size grows: one
// sweep finds them all. Heights that fall somewhere (or none at all) are
// searched size by size.
static void _CELLFillTreeTable(void) {
  const int *height = Glo.treeHeight;
  const int count = Glo.treeCount;
  bool rising = count > 0;
  for (int i = 1; i < count && rising; i++) rising = height[i] >= height[i - 1];
  if (!rising) {
    for (int size = 0; size < CELL_SIZES; size++)
      _TreeForSize[size] = static_cast<signed char>(_CELLSearchTree(size));
    return;
  }
  int at = 0;
  for (int size = 0; size < CELL_SIZES; size++) {
    auto distance = [size](int h) { return std::llabs(static_cast<long long>(size) - h); };
    // Equal heights are equally far: step past all of them, and only onto a
    // nearer one, so that a tie keeps the first.
    for (;;) {
      int next = at + 1;
      while (next < count && height[next] == height[at]) next++;
      if (next == count || distance(height[next]) >= distance(height[at])) break;
      at = next;
    }
    _TreeForSize[size] = static_cast<signed char>(distance(height[at]) < 1000 ? at : -1);
  }
}

void CELLMake(void) {
  CELLFree();
  _CELLFillTreeTable();
  for (int i = 0; i < Glo.treeCount; i++) {
    // The tallest trees start above the sheet: only the part inside it is drawn.
    SDL_Rect rect = Glo.treeRect[i];
    if (rect.y < 0) {
      rect.h = static_cast<Uint16>(rect.h + rect.y);
      rect.y = 0;
    }
    _Trees[i] = CELL{rect, nullptr, nullptr};
  }
  for (int pose = 0; pose < 3; pose++) _Players[pose] = CELL{Glo.playerRect[pose], nullptr, nullptr};
  for (int kind = 0; kind < 4; kind++) {
    for (int size = 0; size < 8; size++) {
      _Sprites[kind][size].copy = nullptr;
      _Sprites[kind][size].runs = nullptr;
      GLOGetSpriteRect(kind, size, &_Sprites[kind][size].rect);
    }
  }
  for (int digit = 0; digit < 10; digit++) _Digits[digit] = CELL{Glo.digitRect[digit], nullptr, nullptr};

  // A sheet that must be locked to be read (a hardware surface, the
  // browser's canvas) keeps no copies: its blits do not compare pixel by
  // pixel, and each lock would read a whole surface back.
  if (SDL_MUSTLOCK(Glo.sprites)) return;
  SDL_Surface *target = Glo.surface;
  if (target != nullptr && !SDL_MUSTLOCK(target) && _CELLSameLayout(Glo.sprites->format, target->format)) {
    _RunsTarget = target;
    _RunsFormat = target->format;
  }
  SDL_LockSurface(Glo.sprites);
  for (int i = 0; i < Glo.treeCount; i++) _CELLCopy(&_Trees[i]);
  for (CELL &cell : _Players) _CELLCopy(&cell);
  for (auto &kind : _Sprites)
    for (CELL &cell : kind) _CELLCopy(&cell);
  for (CELL &cell : _Digits) _CELLCopy(&cell);
  SDL_UnlockSurface(Glo.sprites);
  RUNSFreeScratch();
  // Our runs draw the copies onto the drawing surface; onto any other,
  // SDL draws them by its own.
  if (_RunsTarget == nullptr) _CELLEncode();
}

const CELL *CELLTree(int index) { return &_Trees[index]; }
const CELL *CELLPlayer(int pose) { return &_Players[pose]; }
const CELL *CELLSprite(int kind, int size) { return &_Sprites[kind][size]; }
const CELL *CELLDigit(int digit) { return &_Digits[digit]; }

int CELLTreeForSize(int size) {
  if (size >= 0 && size < CELL_SIZES) return _TreeForSize[size];
  return _CELLSearchTree(size);
}


void CELLBlit(const CELL *cell, SDL_Surface *target, SDL_Rect *where) {
  if (_FromSheet == CELL_FROM_SHEET || cell->copy == nullptr) {
    SDL_Rect source = cell->rect;
    SDL_UpperBlit(Glo.sprites, &source, target, where);
  } else if (_FromSheet == CELL_FROM_COPIES && cell->runs != nullptr && target == _RunsTarget &&
             target->format == _RunsFormat && !target->locked) {
    _CELLBlitRuns(cell, target, where);
  } else {
    SDL_UpperBlit(cell->copy, nullptr, target, where);
  }
}

void CELLDrawFromSheet(int fromSheet) { _FromSheet = fromSheet; }
