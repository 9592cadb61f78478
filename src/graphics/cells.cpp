#include "cells.h"

#include <cstdlib>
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

static CELLRUNS *_CELLRuns(SDL_Surface *copy, bool keyed, Uint32 key);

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
  const bool keyed = sheet->flags & SDL_SRCCOLORKEY;
  cell->runs = _CELLRuns(copy, keyed, Glo.transparent);
  SDL_UnlockSurface(copy);
  if (keyed) SDL_SetColorKey(copy, SDL_SRCCOLORKEY | SDL_RLEACCEL, Glo.transparent);
  cell->copy = copy;
}

// A copy's opaque pixels as our blit reads them: for each row, its runs from
// row[y] to row[y + 1] in data, each a CELLRUN followed by its pixels, padded
// to 4 bytes. The pixels are the copy's, in its format, which the blit
// requires of the target.
struct CELLRUN {
  Uint16 x, n;  // first column, pixels
};
struct CELLRUNS {
  int w, h, bytes;
  Uint32 rmask, gmask, bmask;
  Uint32 *row;  // h + 1 offsets into data
  Uint8 *data;
};

static size_t _CELLPadded(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

// A run is what SDL's colour-key encoding keeps: pixels other than the key
// (compared as SDL compares them, alpha bits masked off); every pixel when
// the copy has no key. A copy with alpha, or of one byte a pixel (palettes),
// is left to SDL. The copy is locked.
static CELLRUNS *_CELLRuns(SDL_Surface *copy, bool keyed, Uint32 key) {
  const SDL_PixelFormat *format = copy->format;
  const int bytes = format->BytesPerPixel;
  if (bytes < 2 || format->Amask != 0 || (copy->flags & SDL_SRCALPHA)) return nullptr;
  const Uint32 rgb = ~format->Amask;
  auto pixel = [&](int x, int y) -> Uint32 {
    const Uint8 *at = static_cast<const Uint8 *>(copy->pixels) + y * copy->pitch + x * bytes;
    switch (bytes) {
      case 2:
        return static_cast<Uint32>(*reinterpret_cast<const Uint16 *>(at));
      case 3:
        return SDL_BYTEORDER == SDL_LIL_ENDIAN ? at[0] | at[1] << 8 | at[2] << 16 : at[2] | at[1] << 8 | at[0] << 16;
      default:
        return *reinterpret_cast<const Uint32 *>(at);
    }
  };
  auto opaque = [&](int x, int y) { return !keyed || (pixel(x, y) & rgb) != key; };
  // Two passes: the size, then the runs.
  size_t size = 0;
  for (int y = 0; y < copy->h; y++) {
    for (int x = 0; x < copy->w;) {
      if (!opaque(x, y)) {
        x++;
        continue;
      }
      int end = x;
      while (end < copy->w && opaque(end, y)) end++;
      size += sizeof(CELLRUN) + _CELLPadded(static_cast<size_t>(end - x) * bytes);
      x = end;
    }
  }
  CELLRUNS *runs = static_cast<CELLRUNS *>(std::malloc(sizeof(CELLRUNS)));
  Uint32 *row = static_cast<Uint32 *>(std::malloc(sizeof(Uint32) * (copy->h + 1)));
  Uint8 *data = static_cast<Uint8 *>(std::malloc(size ? size : 1));
  if (runs == nullptr || row == nullptr || data == nullptr) {
    std::free(runs);
    std::free(row);
    std::free(data);
    return nullptr;
  }
  *runs = CELLRUNS{copy->w, copy->h, bytes, format->Rmask, format->Gmask, format->Bmask, row, data};
  size_t at = 0;
  for (int y = 0; y < copy->h; y++) {
    row[y] = static_cast<Uint32>(at);
    for (int x = 0; x < copy->w;) {
      if (!opaque(x, y)) {
        x++;
        continue;
      }
      int end = x;
      while (end < copy->w && opaque(end, y)) end++;
      const CELLRUN run{static_cast<Uint16>(x), static_cast<Uint16>(end - x)};
      std::memcpy(data + at, &run, sizeof run);
      at += sizeof run;
      std::memcpy(data + at, static_cast<const Uint8 *>(copy->pixels) + y * copy->pitch + x * bytes,
                  static_cast<size_t>(end - x) * bytes);
      at += _CELLPadded(static_cast<size_t>(end - x) * bytes);
      x = end;
    }
  }
  row[copy->h] = static_cast<Uint32>(at);
  return runs;
}

static void _CELLFreeRuns(CELLRUNS *runs) {
  if (runs == nullptr) return;
  std::free(runs->row);
  std::free(runs->data);
  std::free(runs);
}

// Copies n pixels: a short run pixel by pixel, in place, where a call to
// memcpy would cost more than the copy; a long one at once.
template <typename PIXEL>
static inline void _CELLCopyRun(Uint8 *to, const Uint8 *from, int n) {
  if (n > 16) {
    std::memcpy(to, from, static_cast<size_t>(n) * sizeof(PIXEL));
    return;
  }
  PIXEL *out = reinterpret_cast<PIXEL *>(to);
  const PIXEL *in = reinterpret_cast<const PIXEL *>(from);
  for (int i = 0; i < n; i++) out[i] = in[i];
}

template <typename PIXEL, int kBytes>
static void _CELLCopyRuns(const CELLRUNS *runs, SDL_Surface *target, int left, int top, int w, int h, int atX,
                          int atY) {
  Uint8 *line = static_cast<Uint8 *>(target->pixels) + atY * target->pitch + (atX - left) * kBytes;
  const int right = left + w;
  for (int y = top; y < top + h; y++, line += target->pitch) {
    const Uint8 *at = runs->data + runs->row[y];
    const Uint8 *end = runs->data + runs->row[y + 1];
    while (at < end) {
      CELLRUN run;
      std::memcpy(&run, at, sizeof run);
      at += sizeof run;
      const Uint8 *pixels = at;
      at += _CELLPadded(static_cast<size_t>(run.n) * kBytes);
      int from = run.x, to = run.x + run.n;
      if (to <= left) continue;
      if (from >= right) break;
      if (from < left) from = left;
      if (to > right) to = right;
      const Uint8 *source = pixels + (from - run.x) * kBytes;
      if (kBytes == 3) {
        std::memcpy(line + from * kBytes, source, static_cast<size_t>(to - from) * 3);
      } else {
        _CELLCopyRun<PIXEL>(line + from * kBytes, source, to - from);
      }
    }
  }
}

// SDL_UpperBlit of the whole copy, clipped and *where changed as it does,
// copying the runs onto the target; false, having done nothing, where SDL
// must do it (another format, a surface to lock, one locked already).
static bool _CELLBlitRuns(const CELLRUNS *runs, SDL_Surface *target, SDL_Rect *where) {
  const SDL_PixelFormat *format = target->format;
  if (SDL_MUSTLOCK(target) || target->locked || format->BytesPerPixel != runs->bytes || format->Rmask != runs->rmask ||
      format->Gmask != runs->gmask || format->Bmask != runs->bmask || format->Amask != 0)
    return false;
  int left = 0, top = 0, w = runs->w, h = runs->h;
  const SDL_Rect &clip = target->clip_rect;
  int d = clip.x - where->x;
  if (d > 0) {
    w -= d;
    where->x = static_cast<Sint16>(where->x + d);
    left += d;
  }
  d = where->x + w - clip.x - clip.w;
  if (d > 0) w -= d;
  d = clip.y - where->y;
  if (d > 0) {
    h -= d;
    where->y = static_cast<Sint16>(where->y + d);
    top += d;
  }
  d = where->y + h - clip.y - clip.h;
  if (d > 0) h -= d;
  if (w <= 0 || h <= 0) {
    where->w = where->h = 0;
    return true;
  }
  where->w = static_cast<Uint16>(w);
  where->h = static_cast<Uint16>(h);
  switch (runs->bytes) {
    case 2:
      _CELLCopyRuns<Uint16, 2>(runs, target, left, top, w, h, where->x, where->y);
      break;
    case 3:
      _CELLCopyRuns<Uint8, 3>(runs, target, left, top, w, h, where->x, where->y);
      break;
    default:
      _CELLCopyRuns<Uint32, 4>(runs, target, left, top, w, h, where->x, where->y);
      break;
  }
  return true;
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
    _CELLFreeRuns(cell.runs);
    cell.runs = nullptr;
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
  } else if (cell->runs == nullptr || !_CELLBlitRuns(cell->runs, target, where)) {
    SDL_UpperBlit(cell->copy, nullptr, target, where);
  }
}

void CELLDrawFromSheet(int fromSheet) { _FromSheet = fromSheet; }
