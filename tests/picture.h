// Surfaces and whole-picture comparison for the drawing tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "globals.h"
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

// A 320 x 240 screen and a 1280 x 240 sheet, both 32-bit so that colours read
// back exactly, put in Glo as display, drawing surface and sprite sheet, with
// the default player cell that rider cells are laid out from. Glo is given
// back as it was afterwards.
class ScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = Glo;
    screen_ = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    sheet_ = SDL_CreateRGBSurface(SDL_SWSURFACE, 1280, 240, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    ASSERT_NE(screen_, nullptr);
    ASSERT_NE(sheet_, nullptr);
    SDL_FillRect(screen_, nullptr, 0);
    Glo.display = screen_;
    Glo.surface = screen_;
    Glo.sprites = sheet_;
    Glo.xScreen = 320;
    Glo.yScreen = 240;
    Glo.playerRect[0] = SDL_Rect{0, 160, 106, 80};
  }

  void TearDown() override {
    harness::Stop();
    SDL_FreeSurface(screen_);
    SDL_FreeSurface(sheet_);
    Glo = saved_;
  }

  GLOBALS saved_;
  SDL_Surface *screen_ = nullptr;
  SDL_Surface *sheet_ = nullptr;
};
