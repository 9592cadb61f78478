// Exact wide products: the low 32 bits and the truncated quotient's low 32
// bits, for ordinary frames, tick counts near 2^32, negative products and the
// extreme option values. The expected columns were worked out apart from this
// code: the short rows by hand as noted, the long ones with arbitrary-precision
// integers (Python), from the full product given in the comment.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "wide.h"

namespace {

struct WideCase {
  const char *what;
  long long a, b;
  uint32_t divisor;
  int negative;
  uint32_t low;       // a * b modulo 2^32
  uint32_t quotient;  // a * b / divisor, towards zero, modulo 2^32
};

TEST(WideTest, ProductLowBitsAndQuotient) {
  const WideCase cases[] = {
      // 1000 / 1000 = 1.
      {"ordinary frame", 100, 10, 1000, 0, 1000, 1},
      // 100 (2^32 - 1) = 429496729500 = 100 * 2^32 - 100, so the low bits
      // are 2^32 - 100; / 1000 = 429496729 (rest 500), below 2^32.
      {"tick count 2^32 - 1", 100, 4294967295LL, 1000, 0, 4294967196u, 429496729u},
      // -1000: low bits 2^32 - 1000; quotient -1, i.e. 2^32 - 1.
      {"negative product", -100, 10, 1000, 1, 4294966296u, 4294967295u},
      // -1999 / 1000 is -1 towards zero, not -2.
      {"truncates towards zero", -1999, 1, 1000, 1, 4294965297u, 4294967295u},
      {"zero times negative", 0, -5, 1000, 0, 0, 0},
      {"negative times zero", -5, 0, 1000, 0, 0, 0},
      // (2^31 - 1)(2^32 - 1) = 9223372030412324865 ≡ -(2^31 - 1) = 2^31 + 1;
      // / 1000 = 9223372030412324 = 2147483 * 2^32 + 2776696356.
      {"largest int times largest tick", INT_MAX, 4294967295LL, 1000, 0, 2147483649u, 2776696356u},
      // -2^31 (2^32 - 1) = -9223372034707292160 = -2^63 + 2^31 ≡ 2^31;
      // / 1000 = -9223372034707292, ≡ 1513975972.
      {"smallest int times largest tick", INT_MIN, 4294967295LL, 1000, 1, 2147483648u, 1513975972u},
      // Missile travel: 715827882 (2^32 - 1) (2^31 - 1) =
      // 6602346865428094094808885930, past 64 bits;
      // / 10000 = 660234686542809409480888.
      {"missile travel, extreme options", 715827882LL * 4294967295LL, INT_MAX, 10000, 0, 715827882u,
       735799480u},
      {"missile travel, negative speed", -715827882LL * 4294967295LL, INT_MAX, 10000, 1, 3579139414u,
       3559167816u},
      // Rider shift: (-2^31)(-1)(-2^31) = -2^62, times a step of -2^31 is
      // 2^93 = 9903520314283042199192993792; / 10000 = 990352031428304219919299.
      {"rider shift 2^93", -(1LL << 62), INT_MIN, 10000, 0, 0, 1697371075u},
      // (2^31 - 1)^3 = 9903520300447984150353281023; (2^31 - 1)^2 =
      // 2^62 - 2^32 + 1 ≡ 1, so the low bits are 2^31 - 1;
      // / 10000 = 990352030044798415035328.
      {"largest int cubed", (2147483647LL * 2147483647LL), INT_MAX, 10000, 0, 2147483647u, 3642776512u},
      // (-2^63)^2 = 2^126 = 85070591730234615865843651857942052864;
      // / 10000 = 8507059173023461586584365185794205.
      {"most negative squared", LLONG_MIN, LLONG_MIN, 10000, 0, 0, 3257303197u},
      // -2^63 (2^63 - 1) = -2^126 + 2^63, low 32 bits 0; / (2^32 - 1) =
      // -19807040633177770415739633663.
      {"full width, negative", LLONG_MIN, LLONG_MAX, 4294967295u, 1, 0, 1073741825u},
      // (2^63 - 1)^2 = 2^126 - 2^64 + 1, low bits 1, carries through every
      // limb; / (2^32 - 1) = 19807040633177770413592150015.
      {"full width, every carry", LLONG_MAX, LLONG_MAX, 4294967295u, 0, 1, 1073741823u},
  };
  for (const WideCase &c : cases) {
    SCOPED_TRACE(c.what);
    const WIDE product = WIDEProduct(c.a, c.b);
    EXPECT_EQ(product.negative, c.negative);
    EXPECT_EQ(WIDELow(product), c.low);
    EXPECT_EQ(WIDEQuotientLow(product, c.divisor), c.quotient);
  }
}

}  // namespace
