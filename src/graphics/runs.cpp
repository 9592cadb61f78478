#include "runs.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform.h"

// A pixel's value as SDL compares it with the key.
template <typename P>
static inline Uint32 _RUNSValue(const P *at) {
  if constexpr (sizeof(P) == 3) {
    Uint32 value = 0;
    std::memcpy(&value, at, 3);
    return value;
  } else {
    return *at;
  }
}

typedef std::uintptr_t __attribute__((may_alias)) _RUNSLanes;

// Rows are read a word of pixels at a time, lane by lane, where pixels are
// narrower than a word and a word's first pixel is in its low bits.
template <typename P>
constexpr bool kRUNSLanes =
    sizeof(P) < sizeof(_RUNSLanes) && sizeof(P) != 3 && std::endian::native == std::endian::little;
template <typename P>
constexpr int kRUNSLaneCount = sizeof(_RUNSLanes) / sizeof(P);
constexpr std::uintptr_t kRUNSLaneOnes(int bytes) {
  return ~std::uintptr_t{0} / ((std::uintptr_t{1} << (8 * bytes)) - 1);
}

// The words are read at any pixel where the processor allows it, else only
// where aligned.
template <typename P>
static inline std::uintptr_t _RUNSLoad(const P *at) {
  std::uintptr_t word;
  if constexpr (kPLATUnalignedMoves) {
    std::memcpy(&word, at, sizeof(word));
  } else {
    word = *reinterpret_cast<const _RUNSLanes *>(at);
  }
  return word;
}

template <typename P>
static inline void _RUNSStore(P *to, std::uintptr_t word) {
  if constexpr (kPLATUnalignedMoves) {
    std::memcpy(to, &word, sizeof(word));
  } else {
    for (int i = 0; i < kRUNSLaneCount<P>; i++) to[i] = static_cast<P>(word >> (8 * sizeof(P) * i));
  }
}

// Which pixels are transparent: those whose value masked by opaque is key
// (Masked false: opaque keeps every bit of a pixel).
template <typename P, bool Masked>
struct _RUNSKey {
  Uint32 opaque, key;
  std::uintptr_t masks, keys;  // opaque and key in every lane

  bool Transparent(const P *at) const { return (Masked ? _RUNSValue(at) & opaque : _RUNSValue(at)) == key; }
  // Each lane 0 exactly where its pixel is transparent.
  std::uintptr_t Differ(std::uintptr_t word) const { return (Masked ? word & masks : word) ^ keys; }
};

// The first column from x on (before end) whose pixel is not transparent;
// end when there is none.
template <typename P, bool Masked>
static inline int _RUNSSkip(const _RUNSKey<P, Masked> &k, const P *row, int x, int end) {
  if constexpr (kRUNSLanes<P>) {
    constexpr int lanes = kRUNSLaneCount<P>, laneBits = 8 * sizeof(P);
    if constexpr (!kPLATUnalignedMoves) {
      for (; x < end && reinterpret_cast<std::uintptr_t>(row + x) % sizeof(_RUNSLanes) != 0; x++)
        if (!k.Transparent(row + x)) return x;
    }
    if (end - x >= lanes) {
      const P *at = row + x;
      for (const P *const last = row + (end - lanes); at <= last; at += lanes) {
        const std::uintptr_t differ = k.Differ(_RUNSLoad(at));
        if (differ != 0) return static_cast<int>(at - row) + std::countr_zero(differ) / laneBits;
      }
      x = static_cast<int>(at - row);
    }
    if constexpr (kPLATUnalignedMoves) {
      // The rest in the row's word that ends at end, its lanes before x shifted out.
      if (x < end && end >= lanes) {
        const int shift = (x - (end - lanes)) * laneBits;
        const std::uintptr_t differ = k.Differ(_RUNSLoad(row + (end - lanes))) >> shift;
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
static inline int _RUNSTake(const _RUNSKey<P, Masked> &k, const P *row, int x, int end, P **out) {
  P *to = *out;
  if constexpr (kRUNSLanes<P>) {
    constexpr int lanes = kRUNSLaneCount<P>, laneBits = 8 * sizeof(P);
    constexpr std::uintptr_t ones = kRUNSLaneOnes(sizeof(P)), tops = ones << (laneBits - 1);
    // The lowest lane of 0 is the lowest with its top bit set here (a
    // borrow only starts at a lane of 0).
    auto zeroLanes = [](std::uintptr_t differ) { return (differ - ones) & ~differ & tops; };
    if constexpr (!kPLATUnalignedMoves) {
      for (; x < end && reinterpret_cast<std::uintptr_t>(row + x) % sizeof(_RUNSLanes) != 0; x++) {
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
        const std::uintptr_t word = _RUNSLoad(at);
        _RUNSStore(to, word);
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
      // As in _RUNSSkip; the lanes shifted in past end count as transparent.
      if (x < end && end >= lanes) {
        const int shift = (x - (end - lanes)) * laneBits;
        const std::uintptr_t word = _RUNSLoad(row + (end - lanes));
        _RUNSStore(to, word >> shift);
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

// Scratch kept from block to block, grown to the largest one's need: each
// row's first run and first pixel, the runs, and the pixels shown.
static std::unique_ptr<Uint32[]> _Scratch;
static size_t _ScratchWords = 0;

// Copies shorter than a string move of x86's memcpy, which callgrind counts
// byte by byte.
constexpr size_t kRUNSLongestCopy = 2048;

template <typename P, bool Masked>
static Uint32 *_RUNSEncodeKeyed(const _RUNSKey<P, Masked> &k, const Uint8 *pixels, int pitch, int w, int h) {
  // A row has at most a run for every second pixel, one more for each cut
  // at the longest run, or its one empty run.
  const size_t rowRuns = static_cast<size_t>(w) / 2 + static_cast<size_t>(w) / RUNS_LONGEST + 2;
  const size_t pixelWords = (static_cast<size_t>(w) * h * sizeof(P) + sizeof(_RUNSLanes) + 3) / 4;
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
      x = _RUNSSkip(k, row, x, w);
      if (x == w) break;
      const int start = x;
      const int limit = w - start > RUNS_LONGEST ? start + RUNS_LONGEST : w;
      x = _RUNSTake(k, row, x, limit, &out);
      *run++ = static_cast<Uint32>(start) << 16 | static_cast<Uint32>(x - start);
    }
    if (run == first) *run++ = 0;
    run[-1] |= RUNS_LAST;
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
  for (size_t done = 0; done < bytes; done += kRUNSLongestCopy)
    std::memcpy(to + done, from + done, bytes - done < kRUNSLongestCopy ? bytes - done : kRUNSLongestCopy);
  return block;
}

// RUNSEncode for one pixel width.
template <typename P>
static Uint32 *_RUNSEncodeAs(const Uint8 *pixels, int pitch, int w, int h, const SDL_PixelFormat *format,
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
  if constexpr (kRUNSLanes<P>) ones = kRUNSLaneOnes(sizeof(P));
  if ((opaque & bits) == bits)
    return _RUNSEncodeKeyed(_RUNSKey<P, false>{opaque, key, 0, key * ones}, pixels, pitch, w, h);
  const _RUNSKey<P, true> masked{opaque, key, (opaque & bits) * ones, key * ones};
  return _RUNSEncodeKeyed(masked, pixels, pitch, w, h);
}

Uint32 *RUNSEncode(const Uint8 *pixels, int pitch, int w, int h, const SDL_PixelFormat *format, int keyed,
                   Uint32 colorkey) {
  switch (format->BytesPerPixel) {
    case 1:
      return _RUNSEncodeAs<Uint8>(pixels, pitch, w, h, format, keyed, colorkey);
    case 2:
      return _RUNSEncodeAs<Uint16>(pixels, pitch, w, h, format, keyed, colorkey);
    case 3:
      return _RUNSEncodeAs<RUNSPIXEL3>(pixels, pitch, w, h, format, keyed, colorkey);
    default:
      return _RUNSEncodeAs<Uint32>(pixels, pitch, w, h, format, keyed, colorkey);
  }
}

void RUNSFreeScratch(void) {
  _Scratch.reset();
  _ScratchWords = 0;
}
