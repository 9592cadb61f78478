// The painters' whole square roots.
#pragma once

#include <cmath>

#include "platform.h"

// The whole part of the square root of n (0 <= n < 2^31), the very value
// static_cast<int>(std::sqrt(static_cast<double>(n))) gives, in integers:
// without a floating-point unit a double square root is thousands of
// instructions, and the painters take one per sample.
inline int ISQRTInt(int n) {
  unsigned rest = static_cast<unsigned>(n), root = 0;
  if (rest == 0) return 0;
  // Digit by digit, from the highest power of 4 not above n.
  unsigned bit = 1u << ((31 - __builtin_clz(rest)) & ~1);
  for (; bit != 0; bit >>= 2) {
    if (rest >= root + bit) {
      rest -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  return static_cast<int>(root);
}

// The painters' square root: the same value either way.
inline int ISQRTWhole(int n) {
  if constexpr (kPLATSoftFloat) return ISQRTInt(n);
  return static_cast<int>(std::sqrt(static_cast<double>(n)));
}
