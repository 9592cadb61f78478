// Whole-surface comparison for the painter tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "harness.h"

// Compares every pixel of the surface with want(x, y), so stray paint
// anywhere is caught too; reports the first ten that differ.
inline void ExpectPicture(SDL_Surface *surface, const std::function<harness::Rgb(int x, int y)> &want) {
  int wrong = 0;
  for (int y = 0; y < surface->h; y++) {
    for (int x = 0; x < surface->w; x++) {
      harness::Rgb expected = want(x, y);
      harness::Rgb got = harness::Pixel(surface, x, y);
      if (got == expected) continue;
      if (++wrong <= 10) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is (" << got.r << ", " << got.g << ", " << got.b
                      << "), expected (" << expected.r << ", " << expected.g << ", " << expected.b << ")";
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}
