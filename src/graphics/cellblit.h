// The cells' blit by our runs (runs.h), kept with CELLBlit in its one
// translation unit: it copies each run inline, and play calls it for every
// tree and object of a frame.
#pragma once

#include <SDL.h>

#include <cstring>
#include <utility>

#include "cells.h"
#include "platform.h"
#include "runs.h"

// Pixels as the copies read and write them, whatever the memory was made as.
typedef Uint8 __attribute__((may_alias)) _CELLByte;
typedef Uint16 __attribute__((may_alias)) _CELLHalf;
typedef Uint32 __attribute__((may_alias)) _CELLWord;

// Bytes bytes in a few wide moves, which may overlap (each writes the
// source's own bytes).
template <size_t Bytes>
static inline void _CELLMoveBytes(Uint8 *to, const Uint8 *from) {
  if constexpr (Bytes > 32) {
    std::memcpy(to, from, 16);
    _CELLMoveBytes<Bytes - 16>(to + 16, from + 16);
  } else if constexpr (Bytes == 1 || Bytes == 2 || Bytes == 4 || Bytes == 8 || Bytes == 16) {
    std::memcpy(to, from, Bytes);
  } else {
    constexpr size_t move = Bytes > 16 ? 16 : Bytes > 8 ? 8 : Bytes > 4 ? 4 : 2;
    std::memcpy(to, from, move);
    std::memcpy(to + Bytes - move, from + Bytes - move, move);
  }
}

template <typename P, size_t Length>
static inline void _CELLCopyFixed(P *to, const P *from) {
  if constexpr (kPLATUnalignedMoves) {
    _CELLMoveBytes<Length * sizeof(P)>(reinterpret_cast<Uint8 *>(to), reinterpret_cast<const Uint8 *>(from));
  } else {
    [&]<size_t... i>(std::index_sequence<i...>) { ((to[i] = from[i]), ...); }(std::make_index_sequence<Length>{});
  }
}

// Runs up to this many pixels are copied inline: for them a memcpy call
// costs more than the copy.
constexpr int kCELLShortRun = 32;

// One switch with a case for every short length, empty runs included: a
// single bounds check per run, which sends the long runs to memcpy (a second
// check costs as much as a short copy).
template <typename P>
__attribute__((always_inline)) static inline void _CELLCopyPixels(P *to, const P *from, int length) {
  static_assert(kCELLShortRun == 32, "one case for each short length");
  switch (length) {
    case 0: break;
    case 1: _CELLCopyFixed<P, 1>(to, from); break;
    case 2: _CELLCopyFixed<P, 2>(to, from); break;
    case 3: _CELLCopyFixed<P, 3>(to, from); break;
    case 4: _CELLCopyFixed<P, 4>(to, from); break;
    case 5: _CELLCopyFixed<P, 5>(to, from); break;
    case 6: _CELLCopyFixed<P, 6>(to, from); break;
    case 7: _CELLCopyFixed<P, 7>(to, from); break;
    case 8: _CELLCopyFixed<P, 8>(to, from); break;
    case 9: _CELLCopyFixed<P, 9>(to, from); break;
    case 10: _CELLCopyFixed<P, 10>(to, from); break;
    case 11: _CELLCopyFixed<P, 11>(to, from); break;
    case 12: _CELLCopyFixed<P, 12>(to, from); break;
    case 13: _CELLCopyFixed<P, 13>(to, from); break;
    case 14: _CELLCopyFixed<P, 14>(to, from); break;
    case 15: _CELLCopyFixed<P, 15>(to, from); break;
    case 16: _CELLCopyFixed<P, 16>(to, from); break;
    case 17: _CELLCopyFixed<P, 17>(to, from); break;
    case 18: _CELLCopyFixed<P, 18>(to, from); break;
    case 19: _CELLCopyFixed<P, 19>(to, from); break;
    case 20: _CELLCopyFixed<P, 20>(to, from); break;
    case 21: _CELLCopyFixed<P, 21>(to, from); break;
    case 22: _CELLCopyFixed<P, 22>(to, from); break;
    case 23: _CELLCopyFixed<P, 23>(to, from); break;
    case 24: _CELLCopyFixed<P, 24>(to, from); break;
    case 25: _CELLCopyFixed<P, 25>(to, from); break;
    case 26: _CELLCopyFixed<P, 26>(to, from); break;
    case 27: _CELLCopyFixed<P, 27>(to, from); break;
    case 28: _CELLCopyFixed<P, 28>(to, from); break;
    case 29: _CELLCopyFixed<P, 29>(to, from); break;
    case 30: _CELLCopyFixed<P, 30>(to, from); break;
    case 31: _CELLCopyFixed<P, 31>(to, from); break;
    case 32: _CELLCopyFixed<P, 32>(to, from); break;
    default: std::memcpy(to, from, length * sizeof(P)); break;
  }
}

// Draws rows srcy.. and columns srcx.. of the cell, w x h of them, at *where
// (already clipped).
template <typename P, typename T>
static void _CELLDrawRuns(const Uint32 *block, int cellWidth, int cellHeight, SDL_Surface *target,
                          const SDL_Rect &where, int srcx, int srcy, int w, int h) {
  const int pitch = target->pitch;
  // Where the cell's column 0 is in the target's first row: few values stay
  // live in the loops, so that none of them is kept on the stack.
  Uint8 *row = static_cast<Uint8 *>(target->pixels) + where.y * pitch + (where.x - srcx) * static_cast<int>(sizeof(T));
  const Uint32 *run = block + block[1 + srcy];
  const T *from = reinterpret_cast<const T *>(block + block[0]) + block[1 + cellHeight + srcy];
  if (srcx == 0 && w == cellWidth) {
    for (int y = h; y > 0; y--, row += pitch) {
      T *to = reinterpret_cast<T *>(row);
      Uint32 op;
      do {
        op = *run++;
        const int length = static_cast<int>(op & RUNS_LONGEST);
        _CELLCopyPixels(to + (op >> 16), from, length);
        from += length;
      } while (!(op & RUNS_LAST));
    }
    return;
  }
  // Cut at the clip rectangle's sides: only the part of each run inside
  // columns srcx to srcx + w.
  const int right = srcx + w;
  for (int y = h; y > 0; y--, row += pitch) {
    T *to = reinterpret_cast<T *>(row);
    Uint32 op;
    do {
      op = *run++;
      const int x = static_cast<int>(op >> 16), length = static_cast<int>(op & RUNS_LONGEST);
      const int start = x > srcx ? x : srcx;
      const int stop = x + length < right ? x + length : right;
      if (start < stop) _CELLCopyPixels(to + start, from + (start - x), stop - start);
      from += length;
    } while (!(op & RUNS_LAST));
  }
}

// SDL_UpperBlit of the whole copy, by our runs: clipped and *where changed
// as SDL does both.
static void _CELLBlitRuns(const CELL *cell, SDL_Surface *target, SDL_Rect *where) {
  const int cellWidth = cell->copy->w, cellHeight = cell->copy->h;
  int w = cellWidth, h = cellHeight, srcx = 0, srcy = 0;
  const SDL_Rect &clip = target->clip_rect;
  int d = clip.x - where->x;
  if (d > 0) {
    w -= d;
    where->x = static_cast<Sint16>(where->x + d);
    srcx += d;
  }
  d = where->x + w - clip.x - clip.w;
  if (d > 0) w -= d;
  d = clip.y - where->y;
  if (d > 0) {
    h -= d;
    where->y = static_cast<Sint16>(where->y + d);
    srcy += d;
  }
  d = where->y + h - clip.y - clip.h;
  if (d > 0) h -= d;
  if (w <= 0 || h <= 0) {
    where->w = where->h = 0;
    return;
  }
  where->w = static_cast<Uint16>(w);
  where->h = static_cast<Uint16>(h);
  switch (target->format->BytesPerPixel) {
    case 1:
      _CELLDrawRuns<Uint8, _CELLByte>(cell->runs, cellWidth, cellHeight, target, *where, srcx, srcy, w, h);
      break;
    case 2:
      _CELLDrawRuns<Uint16, _CELLHalf>(cell->runs, cellWidth, cellHeight, target, *where, srcx, srcy, w, h);
      break;
    case 3:
      _CELLDrawRuns<RUNSPIXEL3, RUNSPIXEL3>(cell->runs, cellWidth, cellHeight, target, *where, srcx, srcy,
                                              w, h);
      break;
    default:
      _CELLDrawRuns<Uint32, _CELLWord>(cell->runs, cellWidth, cellHeight, target, *where, srcx, srcy, w, h);
      break;
  }
}
