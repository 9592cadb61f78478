// Our run-length copies of keyed pixels: the transparent pixels left out,
// the others kept in runs that a blit copies whole.
//
// A block holds one picture's runs. A run is a word x << 16 | last << 15 |
// length; last marks a row's last run, and a row without pixels has one run
// of length 0. The runs' pixels follow all the runs, one after another. The
// block starts with the pixels' offset in words, then each row's first run
// (in words) and first pixel (in pixels from the pixels' start).
#pragma once

#include <SDL.h>

enum { RUNS_LAST = 0x8000, RUNS_LONGEST = 0x7FFF };

// A pixel three bytes wide, as the runs read and write it, whatever the
// memory was made as.
struct __attribute__((may_alias)) RUNSPIXEL3 {
  Uint8 bytes[3];
};

// Encodes w x h pixels of format (rows pitch bytes apart) into a new block
// (delete[] frees it): when keyed, a pixel is transparent when it is the
// key, as SDL decides it for its runs.
Uint32 *RUNSEncode(const Uint8 *pixels, int pitch, int w, int h, const SDL_PixelFormat *format, int keyed,
                   Uint32 colorkey);
// Frees the room the encoder keeps from block to block.
void RUNSFreeScratch(void);
