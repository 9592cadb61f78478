#include "wide.h"

// |v| fits an unsigned 64-bit value even for the most negative v.
static uint64_t _WIDEMagnitude(long long v) {
  return v < 0 ? 0u - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

WIDE WIDEProduct(long long a, long long b) {
  const uint64_t ma = _WIDEMagnitude(a);
  const uint64_t mb = _WIDEMagnitude(b);
  const uint32_t x[2] = {static_cast<uint32_t>(ma), static_cast<uint32_t>(ma >> 32)};
  const uint32_t y[2] = {static_cast<uint32_t>(mb), static_cast<uint32_t>(mb >> 32)};
  WIDE w = {0, {0, 0, 0, 0}};
  // Schoolbook on 32-bit limbs: a limb product plus a limb plus a carry is at
  // most 2^64 - 1, so nothing is lost.
  for (int i = 0; i < 2; i++) {
    uint64_t carry = 0;
    for (int j = 0; j < 2; j++) {
      const uint64_t t = static_cast<uint64_t>(x[i]) * y[j] + w.limb[i + j] + carry;
      w.limb[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    w.limb[i + 2] = static_cast<uint32_t>(carry);
  }
  const int zero = (w.limb[0] | w.limb[1] | w.limb[2] | w.limb[3]) == 0;
  w.negative = !zero && ((a < 0) != (b < 0));
  return w;
}

uint32_t WIDELow(WIDE value) {
  return value.negative ? 0u - value.limb[0] : value.limb[0];
}

uint32_t WIDEQuotientLow(WIDE value, uint32_t divisor) {
  // Long division from the top limb; the remainder stays below the divisor,
  // so remainder * 2^32 + limb fits 64 bits.
  uint64_t remainder = 0;
  uint32_t quotient = 0;
  for (int i = 3; i >= 0; i--) {
    const uint64_t part = (remainder << 32) | value.limb[i];
    quotient = static_cast<uint32_t>(part / divisor);
    remainder = part % divisor;
  }
  // Dividing the magnitude truncates towards zero; the sign goes on after.
  return value.negative ? 0u - quotient : quotient;
}
