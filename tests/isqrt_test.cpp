#include "isqrt.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

// The double square root the painters took before, as the oracle: checked at
// every n up to 2^16 (more than any tree's radius squared at 1280 x 960) and
// on both sides of every square up to int's limit, where the whole part
// changes.
TEST(IsqrtTest, IsTheWholePartOfTheDoubleSquareRoot) {
  auto old = [](int n) { return static_cast<int>(std::sqrt(static_cast<double>(n))); };
  int differences = 0;
  auto check = [&](int n) {
    if (ISQRTInt(n) != old(n) && ++differences <= 10)
      ADD_FAILURE() << "n " << n << ": " << ISQRTInt(n) << ", double " << old(n);
  };
  for (int n = 0; n <= 1 << 16; n++) check(n);
  for (long long k = 256; k * k - 1 <= INT_MAX; k++) {
    for (long long n = k * k - 1; n <= k * k + 1; n++)
      if (n <= INT_MAX) check(static_cast<int>(n));
  }
  check(INT_MAX);
  EXPECT_EQ(differences, 0);
}

}  // namespace
