#include "cells.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "globals.h"
#include "platform.h"
#include "sheet.h"

// Every size an object on screen can have: 0 <= z <= 1024 projects to 0 to 100.
enum { CELL_SIZES = 101 };

static CELL _Trees[80];
static CELL _Players[3];
static CELL _Sprites[4][8];
static CELL _Digits[10];
static signed char _TreeForSize[CELL_SIZES];
static int _FromSheet = CELL_FROM_COPIES;

// Every cell's runs, one block each. A run is a word x << 16 | last << 15 |
// length; last marks a row's last run, and a row without pixels has one run
// of length 0. The runs' pixels follow all the runs, one after another. The
// block starts with the pixels' offset in words, then each row's first run
// (in words) and first pixel (in pixels from the pixels' start).
static std::unique_ptr<Uint32[]> _Blocks[80 + 3 + 4 * 8 + 10];
static int _BlockCount = 0;
// The surface (and its format) the runs may be drawn onto: the drawing
// surface when its pixels are laid out as the sheet's; nullptr: none.
static SDL_Surface *_RunsTarget = nullptr;
static SDL_PixelFormat *_RunsFormat = nullptr;

enum { CELL_LAST = 0x8000, CELL_LONGEST = 0x7FFF };

// Pixels as the copies read and write them, whatever the memory was made as.
typedef Uint8 __attribute__((may_alias)) _CELLByte;
typedef Uint16 __attribute__((may_alias)) _CELLHalf;
typedef Uint32 __attribute__((may_alias)) _CELLWord;
struct __attribute__((may_alias)) _CELLPixel3 {
  Uint8 bytes[3];
};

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

// A pixel's value as SDL compares it with the key.
template <typename P>
static inline Uint32 _CELLValue(const P *at) {
  if constexpr (sizeof(P) == 3) {
    Uint32 value = 0;
    std::memcpy(&value, at, 3);
    return value;
  } else {
    return *at;
  }
}

typedef std::uintptr_t __attribute__((may_alias)) _CELLLanes;

// Rows are read a word of pixels at a time, lane by lane, where pixels are
// narrower than a word and a word's first pixel is in its low bits.
template <typename P>
constexpr bool kCELLLanes =
    sizeof(P) < sizeof(_CELLLanes) && sizeof(P) != 3 && std::endian::native == std::endian::little;
template <typename P>
constexpr int kCELLLaneCount = sizeof(_CELLLanes) / sizeof(P);
constexpr std::uintptr_t kCELLLaneOnes(int bytes) {
  return ~std::uintptr_t{0} / ((std::uintptr_t{1} << (8 * bytes)) - 1);
}

// The words are read at any pixel where the processor allows it, else only
// where aligned.
template <typename P>
static inline std::uintptr_t _CELLLoad(const P *at) {
  std::uintptr_t word;
  if constexpr (kPLATUnalignedMoves) {
    std::memcpy(&word, at, sizeof(word));
  } else {
    word = *reinterpret_cast<const _CELLLanes *>(at);
  }
  return word;
}

template <typename P>
static inline void _CELLStore(P *to, std::uintptr_t word) {
  if constexpr (kPLATUnalignedMoves) {
    std::memcpy(to, &word, sizeof(word));
  } else {
    for (int i = 0; i < kCELLLaneCount<P>; i++) to[i] = static_cast<P>(word >> (8 * sizeof(P) * i));
  }
}

// Which pixels are transparent: those whose value masked by opaque is key
// (Masked false: opaque keeps every bit of a pixel).
template <typename P, bool Masked>
struct _CELLKey {
  Uint32 opaque, key;
  std::uintptr_t masks, keys;  // opaque and key in every lane

  bool Transparent(const P *at) const { return (Masked ? _CELLValue(at) & opaque : _CELLValue(at)) == key; }
  // Each lane 0 exactly where its pixel is transparent.
  std::uintptr_t Differ(std::uintptr_t word) const { return (Masked ? word & masks : word) ^ keys; }
};

// The first column from x on (before end) whose pixel is not transparent;
// end when there is none.
template <typename P, bool Masked>
static inline int _CELLSkip(const _CELLKey<P, Masked> &k, const P *row, int x, int end) {
  if constexpr (kCELLLanes<P>) {
    constexpr int lanes = kCELLLaneCount<P>, laneBits = 8 * sizeof(P);
    if constexpr (!kPLATUnalignedMoves) {
      for (; x < end && reinterpret_cast<std::uintptr_t>(row + x) % sizeof(_CELLLanes) != 0; x++)
        if (!k.Transparent(row + x)) return x;
    }
    if (end - x >= lanes) {
      const P *at = row + x;
      for (const P *const last = row + (end - lanes); at <= last; at += lanes) {
        const std::uintptr_t differ = k.Differ(_CELLLoad(at));
        if (differ != 0) return static_cast<int>(at - row) + std::countr_zero(differ) / laneBits;
      }
      x = static_cast<int>(at - row);
    }
    if constexpr (kPLATUnalignedMoves) {
      // The rest in the row's word that ends at end, its lanes before x shifted out.
      if (x < end && end >= lanes) {
        const int shift = (x - (end - lanes)) * laneBits;
        const std::uintptr_t differ = k.Differ(_CELLLoad(row + (end - lanes))) >> shift;
        return differ != 0 ? x + std::countr_zero(differ) / laneBits : end;
      }
    }
  }
  for (; x < end; x++)
    if (!k.Transparent(row + x)) return x;
  return x;
}

// The first column from x on (before end) whose pixel is transparent, end
// when there is none; the pixels before it are copied to *out, which moves
// past them (and may be written up to a word beyond).
template <typename P, bool Masked>
static inline int _CELLTake(const _CELLKey<P, Masked> &k, const P *row, int x, int end, P **out) {
  P *to = *out;
  if constexpr (kCELLLanes<P>) {
    constexpr int lanes = kCELLLaneCount<P>, laneBits = 8 * sizeof(P);
    constexpr std::uintptr_t ones = kCELLLaneOnes(sizeof(P)), tops = ones << (laneBits - 1);
    // The lowest lane of 0 is the lowest with its top bit set here (a
    // borrow only starts at a lane of 0).
    auto zeroLanes = [](std::uintptr_t differ) { return (differ - ones) & ~differ & tops; };
    if constexpr (!kPLATUnalignedMoves) {
      for (; x < end && reinterpret_cast<std::uintptr_t>(row + x) % sizeof(_CELLLanes) != 0; x++) {
        if (k.Transparent(row + x)) {
          *out = to;
          return x;
        }
        *to++ = row[x];
      }
    }
    if (end - x >= lanes) {
      const P *at = row + x;
      for (const P *const last = row + (end - lanes); at <= last; at += lanes) {
        const std::uintptr_t word = _CELLLoad(at);
        _CELLStore(to, word);
        const std::uintptr_t found = zeroLanes(k.Differ(word));
        if (found != 0) {
          const int taken = std::countr_zero(found) / laneBits;
          *out = to + taken;
          return static_cast<int>(at - row) + taken;
        }
        to += lanes;
      }
      x = static_cast<int>(at - row);
    }
    if constexpr (kPLATUnalignedMoves) {
      // As in _CELLSkip; the lanes shifted in past end count as transparent.
      if (x < end && end >= lanes) {
        const int shift = (x - (end - lanes)) * laneBits;
        const std::uintptr_t word = _CELLLoad(row + (end - lanes));
        _CELLStore(to, word >> shift);
        const int taken = std::countr_zero(zeroLanes(k.Differ(word) >> shift)) / laneBits;
        *out = to + taken;
        return x + taken;
      }
    }
  }
  for (; x < end && !k.Transparent(row + x); x++) *to++ = row[x];
  *out = to;
  return x;
}

// Scratch of one CELLMake, grown to the largest cell's need: each row's
// first run and first pixel, the runs, and the pixels shown.
static std::unique_ptr<Uint32[]> _Scratch;
static size_t _ScratchWords = 0;

// Copies shorter than a string move of x86's memcpy, which callgrind counts
// byte by byte.
constexpr size_t kCELLLongestCopy = 2048;

template <typename P, bool Masked>
static Uint32 *_CELLEncodeKeyed(const _CELLKey<P, Masked> &k, const Uint8 *pixels, int pitch, int w, int h) {
  // A row has at most a run for every second pixel, one more for each cut
  // at the longest run, or its one empty run.
  const size_t rowRuns = static_cast<size_t>(w) / 2 + static_cast<size_t>(w) / CELL_LONGEST + 2;
  const size_t pixelWords = (static_cast<size_t>(w) * h * sizeof(P) + sizeof(_CELLLanes) + 3) / 4;
  const size_t need = 2 * static_cast<size_t>(h) + rowRuns * h + pixelWords;
  if (need > _ScratchWords) {
    _Scratch.reset(new Uint32[need]);
    _ScratchWords = need;
  }
  Uint32 *const rows = _Scratch.get();
  Uint32 *const runs = rows + 2 * h;
  P *const shown = reinterpret_cast<P *>(runs + rowRuns * h);
  Uint32 *run = runs;
  P *out = shown;
  for (int y = 0; y < h; y++) {
    const P *row = reinterpret_cast<const P *>(pixels + y * pitch);
    rows[y] = static_cast<Uint32>(run - runs);
    rows[h + y] = static_cast<Uint32>(out - shown);
    Uint32 *const first = run;
    int x = 0;
    for (;;) {
      x = _CELLSkip(k, row, x, w);
      if (x == w) break;
      const int start = x;
      const int limit = w - start > CELL_LONGEST ? start + CELL_LONGEST : w;
      x = _CELLTake(k, row, x, limit, &out);
      *run++ = static_cast<Uint32>(start) << 16 | static_cast<Uint32>(x - start);
    }
    if (run == first) *run++ = 0;
    run[-1] |= CELL_LAST;
  }
  const size_t count = static_cast<size_t>(run - runs);
  const size_t bytes = static_cast<size_t>(out - shown) * sizeof(P);
  const size_t head = 1 + 2 * static_cast<size_t>(h);
  const size_t start = head + count;
  const size_t words = start + (bytes + 3) / 4;
  Uint32 *block = new Uint32[words];
  block[0] = static_cast<Uint32>(start);
  for (int y = 0; y < h; y++) {
    block[1 + y] = static_cast<Uint32>(head + rows[y]);
    block[1 + h + y] = rows[h + y];
  }
  std::memcpy(block + head, runs, count * sizeof(Uint32));
  // The last word's bytes past the pixels are 0 whatever their number.
  if (words > start) block[words - 1] = 0;
  Uint8 *to = reinterpret_cast<Uint8 *>(block + start);
  const Uint8 *from = reinterpret_cast<const Uint8 *>(shown);
  for (size_t done = 0; done < bytes; done += kCELLLongestCopy)
    std::memcpy(to + done, from + done, bytes - done < kCELLLongestCopy ? bytes - done : kCELLLongestCopy);
  return block;
}

// Encodes w x h pixels (rows pitch bytes apart) into a new block: when keyed,
// a pixel is transparent when it is the key, as SDL decides it for its runs.
template <typename P>
static Uint32 *_CELLEncodeRuns(const Uint8 *pixels, int pitch, int w, int h, const SDL_PixelFormat *format,
                               int keyed, Uint32 colorkey) {
  Uint32 opaque = keyed ? ~format->Amask : 0;
  Uint32 key = keyed ? colorkey & opaque : 1;
  const Uint32 bits = sizeof(P) == 4 ? ~Uint32{0} : (Uint32{1} << (8 * sizeof(P))) - 1;
  // No pixel value is a key wider than the pixels; unkeyed, none masked to
  // 0 is 1.
  if ((key & ~bits) != 0) {
    opaque = 0;
    key = 1;
  }
  std::uintptr_t ones = 0;
  if constexpr (kCELLLanes<P>) ones = kCELLLaneOnes(sizeof(P));
  if ((opaque & bits) == bits)
    return _CELLEncodeKeyed(_CELLKey<P, false>{opaque, key, 0, key * ones}, pixels, pitch, w, h);
  const _CELLKey<P, true> masked{opaque, key, (opaque & bits) * ones, key * ones};
  return _CELLEncodeKeyed(masked, pixels, pitch, w, h);
}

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
    Uint32 *block = nullptr;
    switch (bytes) {
      case 1:
        block = _CELLEncodeRuns<Uint8>(from, sheet->pitch, w, h, format, keyed, Glo.transparent);
        break;
      case 2:
        block = _CELLEncodeRuns<Uint16>(from, sheet->pitch, w, h, format, keyed, Glo.transparent);
        break;
      case 3:
        block = _CELLEncodeRuns<_CELLPixel3>(from, sheet->pitch, w, h, format, keyed, Glo.transparent);
        break;
      default:
        block = _CELLEncodeRuns<Uint32>(from, sheet->pitch, w, h, format, keyed, Glo.transparent);
        break;
    }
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
  _Scratch.reset();
  _ScratchWords = 0;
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
        const int length = static_cast<int>(op & CELL_LONGEST);
        _CELLCopyPixels(to + (op >> 16), from, length);
        from += length;
      } while (!(op & CELL_LAST));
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
      const int x = static_cast<int>(op >> 16), length = static_cast<int>(op & CELL_LONGEST);
      const int start = x > srcx ? x : srcx;
      const int stop = x + length < right ? x + length : right;
      if (start < stop) _CELLCopyPixels(to + start, from + (start - x), stop - start);
      from += length;
    } while (!(op & CELL_LAST));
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
      _CELLDrawRuns<_CELLPixel3, _CELLPixel3>(cell->runs, cellWidth, cellHeight, target, *where, srcx, srcy,
                                              w, h);
      break;
    default:
      _CELLDrawRuns<Uint32, _CELLWord>(cell->runs, cellWidth, cellHeight, target, *where, srcx, srcy, w, h);
      break;
  }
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
