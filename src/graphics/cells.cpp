#include "cells.h"

#include <cstring>

#include "globals.h"

// Every size an object on screen can have: 0 <= z <= 1024 projects to 0 to 100.
enum { CELL_SIZES = 101 };

static CELL _Trees[80];
static CELL _Players[3];
static CELL _Sprites[4][8];
static CELL _Digits[10];
static signed char _TreeForSize[CELL_SIZES];
static int _FromSheet = 0;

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

// Copies the part of the sheet a blit from it would draw: the rectangle
// clipped to the sheet's right and bottom, in the sheet's format and, when
// the sheet is keyed, keyed with its key (Glo.transparent). A cell that
// starts outside the sheet, or has nothing inside it, keeps no copy and is
// drawn from the sheet; so is one whose copy cannot be made.
static void _CELLCopy(CELL *cell) {
  const SDL_Rect &rect = cell->rect;
  SDL_Surface *sheet = Glo.sprites;
  if (rect.x < 0 || rect.y < 0) return;
  int w = rect.w < sheet->w - rect.x ? rect.w : sheet->w - rect.x;
  int h = rect.h < sheet->h - rect.y ? rect.h : sheet->h - rect.y;
  if (w <= 0 || h <= 0) return;

  SDL_PixelFormat *format = sheet->format;
  SDL_Surface *copy = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, format->BitsPerPixel, format->Rmask,
                                           format->Gmask, format->Bmask, format->Amask);
  if (copy == nullptr) return;
  if (format->palette != nullptr) SDL_SetColors(copy, format->palette->colors, 0, format->palette->ncolors);
  // A software surface always locks; CELLMake holds the sheet's lock.
  SDL_LockSurface(copy);
  const int bytes = format->BytesPerPixel;
  const Uint8 *from = static_cast<const Uint8 *>(sheet->pixels) + rect.y * sheet->pitch + rect.x * bytes;
  Uint8 *to = static_cast<Uint8 *>(copy->pixels);
  for (int row = 0; row < h; row++) std::memcpy(to + row * copy->pitch, from + row * sheet->pitch, w * bytes);
  SDL_UnlockSurface(copy);
  if (sheet->flags & SDL_SRCCOLORKEY) SDL_SetColorKey(copy, SDL_SRCCOLORKEY | SDL_RLEACCEL, Glo.transparent);
  cell->copy = copy;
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
  };
  for (CELL &cell : _Trees) release(cell);
  for (CELL &cell : _Players) release(cell);
  for (auto &kind : _Sprites)
    for (CELL &cell : kind) release(cell);
  for (CELL &cell : _Digits) release(cell);
}

void CELLMake(void) {
  CELLFree();
  for (int size = 0; size < CELL_SIZES; size++)
    _TreeForSize[size] = static_cast<signed char>(_CELLSearchTree(size));
  for (int i = 0; i < Glo.treeCount; i++) {
    // The tallest trees start above the sheet: only the part inside it is drawn.
    SDL_Rect rect = Glo.treeRect[i];
    if (rect.y < 0) {
      rect.h = static_cast<Uint16>(rect.h + rect.y);
      rect.y = 0;
    }
    _Trees[i] = CELL{rect, nullptr};
  }
  for (int pose = 0; pose < 3; pose++) _Players[pose] = CELL{Glo.playerRect[pose], nullptr};
  for (int kind = 0; kind < 4; kind++) {
    for (int size = 0; size < 8; size++) {
      _Sprites[kind][size].copy = nullptr;
      GLOGetSpriteRect(kind, size, &_Sprites[kind][size].rect);
    }
  }
  for (int digit = 0; digit < 10; digit++) _Digits[digit] = CELL{Glo.digitRect[digit], nullptr};

  // A sheet that must be locked to be read (a hardware surface, the
  // browser's canvas) keeps no copies: its blits do not compare pixel by
  // pixel, and each lock would read a whole surface back.
  if (SDL_MUSTLOCK(Glo.sprites)) return;
  SDL_LockSurface(Glo.sprites);
  for (int i = 0; i < Glo.treeCount; i++) _CELLCopy(&_Trees[i]);
  for (CELL &cell : _Players) _CELLCopy(&cell);
  for (auto &kind : _Sprites)
    for (CELL &cell : kind) _CELLCopy(&cell);
  for (CELL &cell : _Digits) _CELLCopy(&cell);
  SDL_UnlockSurface(Glo.sprites);
  _CELLEncode();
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
  if (_FromSheet || cell->copy == nullptr) {
    SDL_Rect source = cell->rect;
    SDL_UpperBlit(Glo.sprites, &source, target, where);
  } else {
    SDL_UpperBlit(cell->copy, nullptr, target, where);
  }
}

void CELLDrawFromSheet(int fromSheet) { _FromSheet = fromSheet; }
