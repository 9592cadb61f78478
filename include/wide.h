// Exact signed products of two 64-bit integers, for the few places where
// three factors can pass 64 bits with extreme options. Plain C++: 32-bit ARM
// has no wider integer type, and every target must give the same ints.
#pragma once

#include <cstdint>

struct WIDE {
  int negative;       // 1 when the value is below zero (never for zero)
  uint32_t limb[4];   // the magnitude, least significant limb first
};

// The exact product a * b.
WIDE WIDEProduct(long long a, long long b);

// The value's low 32 bits in two's complement, as a 32-bit register holds it.
uint32_t WIDELow(WIDE value);

// value / divisor truncated towards zero, modulo 2^32; divisor > 0.
uint32_t WIDEQuotientLow(WIDE value, uint32_t divisor);
