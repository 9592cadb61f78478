#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "draw.h"
#include "font.h"
#include "globals.h"
#include "harness.h"

// A private copy of the font, so the death tests can reach the diagonal run;
// nothing public can hand it a null target or rectangle. The copy's public
// functions are renamed so that calls inside it are not ambiguous with the
// real ones.
namespace fontcopy {
#define FONTChar FONTCharCopy
#define FONTString FONTStringCopy
#include "../src/graphics/font.cpp"
#undef FONTChar
#undef FONTString
}

namespace {

using Glyph = std::array<int, 8>;  // rows 0..7, bit 0x80 = column 0

const Glyph kBox = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
const char kFace[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

SDL_Surface *NewSurface(int w, int h) {
  SDL_Surface *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
  SDL_FillRect(surface, nullptr, 0);
  return surface;
}

Uint32 White(SDL_Surface *surface) { return SDL_MapRGB(surface->format, 255, 255, 255); }

bool Lit(SDL_Surface *surface, int x, int y) { return !(harness::Pixel(surface, x, y) == harness::Rgb{0, 0, 0}); }

int CountLit(SDL_Surface *surface) {
  int lit = 0;
  for (int y = 0; y < surface->h; y++) {
    for (int x = 0; x < surface->w; x++) lit += Lit(surface, x, y);
  }
  return lit;
}

// The first pixel where two surfaces differ, or "" when they are the same.
std::string Difference(SDL_Surface *a, SDL_Surface *b) {
  for (int y = 0; y < a->h; y++) {
    for (int x = 0; x < a->w; x++) {
      if (!(harness::Pixel(a, x, y) == harness::Pixel(b, x, y))) {
        return "first difference at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
  }
  return "";
}

// With 1 x 1 font pixels a run only repaints its start pixel, so the drawn
// 8 x 8 picture is the glyph's bitmap.
Glyph Bitmap(int character) {
  SDL_Surface *surface = NewSurface(8, 8);
  SDL_Rect cell = {0, 0, 8, 8};
  FONTChar(surface, &cell, White(surface), character);
  Glyph glyph{};
  for (int row = 0; row < 8; row++) {
    for (int column = 0; column < 8; column++) {
      if (Lit(surface, column, row)) glyph[row] |= 0x80 >> column;
    }
  }
  SDL_FreeSurface(surface);
  return glyph;
}

bool Inked(const Glyph &glyph, int column, int row) { return (glyph[row] & (0x80 >> column)) != 0; }

int InkedCount(const Glyph &glyph) {
  int count = 0;
  for (int row = 0; row < 8; row++) count += __builtin_popcount(glyph[row]);
  return count;
}

// With 2 x 2 font pixels each run paints two screen pixels that lie in blank
// font pixels (one in the side neighbour, one in the pixel below) and no run
// shares them, so the runs show as the lit pixels beyond the inked squares.
int RunsStarted(int character) {
  SDL_Surface *surface = NewSurface(20, 20);
  SDL_Rect cell = {2, 2, 16, 16};
  FONTChar(surface, &cell, White(surface), character);
  int extra = CountLit(surface) - 4 * InkedCount(Bitmap(character));
  SDL_FreeSurface(surface);
  EXPECT_EQ(extra % 2, 0);
  return extra / 2;
}

TEST(FontGlyphs, GivenGlyphsAndTheBox) {
  struct Case {
    int character;
    Glyph bytes;
  };
  const Case cases[] = {
      {'0', {0x00, 0x3C, 0x46, 0x4A, 0x52, 0x62, 0x3C, 0x00}},
      {'A', {0x00, 0x3C, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x00}},
      {'T', {0x00, 0xFE, 0x10, 0x10, 0x10, 0x10, 0x10, 0x00}},
      {'!', kBox},
      {':', kBox},
      {'-', kBox},
      {'@', kBox},  // just below 'A'
      {'[', kBox},  // just above 'Z'
      {'`', kBox},  // just below 'a'
      {'{', kBox},  // just above 'z'
      {'/', kBox},  // just below '0'
      {0, kBox},
      {127, kBox},
      {128, kBox},
      {0xC1, kBox},  // 'A' with the top bit set
      {255, kBox},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("character " + std::to_string(c.character));
    EXPECT_EQ(Bitmap(c.character), c.bytes);
  }
}

TEST(FontGlyphs, LowerCaseDrawsAsUpperCase) {
  SDL_Surface *lower = NewSurface(64, 48);
  SDL_Surface *upper = NewSurface(64, 48);
  for (int letter = 'A'; letter <= 'Z'; letter++) {
    SCOPED_TRACE(std::string(1, static_cast<char>(letter)));
    SDL_FillRect(lower, nullptr, 0);
    SDL_FillRect(upper, nullptr, 0);
    SDL_Rect cell = {0, 0, 64, 48};
    FONTChar(lower, &cell, White(lower), letter - 'A' + 'a');
    FONTChar(upper, &cell, White(upper), letter);
    EXPECT_GT(CountLit(upper), 0);
    EXPECT_EQ(Difference(lower, upper), "");
  }
  SDL_FreeSurface(lower);
  SDL_FreeSurface(upper);
}

// One-pixel strokes in the 6 x 6 block, "T" and "Y" reaching into column 0,
// and no two characters (or a character and the box) alike.
TEST(FontGlyphs, FaceRulesHoldForEveryCharacter) {
  std::set<Glyph> seen = {kBox};
  for (const char *p = kFace; *p != '\0'; p++) {
    SCOPED_TRACE(std::string(1, *p));
    Glyph glyph = Bitmap(*p);
    EXPECT_TRUE(seen.insert(glyph).second) << "drawn like another glyph";
    EXPECT_EQ(glyph[0], 0) << "row 0";
    EXPECT_EQ(glyph[7], 0) << "row 7";
    bool reachesLeft = *p == 'T' || *p == 'Y';
    for (int row = 0; row < 8; row++) {
      EXPECT_FALSE(Inked(glyph, 7, row)) << "column 7, row " << row;
      EXPECT_EQ(Inked(glyph, 0, row), reachesLeft && row == 1) << "column 0, row " << row;
    }
    for (int row = 0; row < 7; row++) {
      for (int column = 0; column < 7; column++) {
        bool block = Inked(glyph, column, row) && Inked(glyph, column + 1, row) &&
                     Inked(glyph, column, row + 1) && Inked(glyph, column + 1, row + 1);
        // The two diagonals of "X" cross in a 2 x 2 square of one-pixel strokes.
        bool crossing = *p == 'X' && column == 3 && row == 3;
        EXPECT_FALSE(block && !crossing) << "stroke two pixels thick at column " << column << ", row " << row;
      }
    }
  }
}

TEST(FontRuns, RunsStartedByStraightAndCrossedLetters) {
  const std::pair<char, int> cases[] = {{'E', 0}, {'F', 0}, {'H', 0}, {'I', 0}, {'L', 0}, {'T', 0}, {'X', 8}};
  for (const auto &[character, runs] : cases) {
    SCOPED_TRACE(std::string(1, character));
    EXPECT_EQ(RunsStarted(character), runs);
  }
}

// The digit "1" starts one run, down to the left from column 3, row 1; the
// diagonal of "N" starts three, down to the right from (2, 2), (3, 3) and
// (4, 4). The whole picture must be the inked squares plus each run's copies
// of its start square at the given offsets.
TEST(FontRuns, RunStepsWithSquareAndOblongFontPixels) {
  struct Case {
    int character;
    std::vector<std::pair<int, int>> starts;
    int pw, ph;
    std::vector<std::pair<int, int>> offsets;
  };
  const std::vector<std::pair<int, int>> one = {{3, 1}};
  const std::vector<std::pair<int, int>> n = {{2, 2}, {3, 3}, {4, 4}};
  const Case cases[] = {
      {'1', one, 2, 2, {{0, 0}, {-1, 1}}},  // 16 x 16 cell: the square at (5, 3)
      {'1', one, 3, 2, {{0, 0}, {-1, 0}, {-2, 1}}},
      {'1', one, 2, 3, {{0, 0}, {0, 1}, {-1, 2}}},  // -2/3 truncates to 0
      {'N', n, 2, 2, {{0, 0}, {1, 1}}},
      {'N', n, 3, 2, {{0, 0}, {1, 0}, {2, 1}}},
      {'N', n, 2, 3, {{0, 0}, {0, 1}, {1, 2}}},
  };
  Glyph digitOne = Bitmap('1');
  ASSERT_TRUE(Inked(digitOne, 3, 1) && !Inked(digitOne, 3, 2) && !Inked(digitOne, 2, 1) && Inked(digitOne, 2, 2));
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.character)) + ", font pixel " + std::to_string(c.pw) + " x " +
                 std::to_string(c.ph));
    Glyph glyph = Bitmap(c.character);
    SDL_Surface *drawn = NewSurface(8 * c.pw, 8 * c.ph);
    SDL_Surface *expected = NewSurface(8 * c.pw, 8 * c.ph);
    SDL_Rect cell = {0, 0, static_cast<Uint16>(8 * c.pw), static_cast<Uint16>(8 * c.ph)};
    FONTChar(drawn, &cell, White(drawn), c.character);
    for (int row = 0; row < 8; row++) {
      for (int column = 0; column < 8; column++) {
        if (!Inked(glyph, column, row)) continue;
        SDL_Rect square = {static_cast<Sint16>(column * c.pw), static_cast<Sint16>(row * c.ph),
                           static_cast<Uint16>(c.pw), static_cast<Uint16>(c.ph)};
        SDL_FillRect(expected, &square, White(expected));
      }
    }
    for (const auto &[column, row] : c.starts) {
      for (const auto &[dx, dy] : c.offsets) {
        SDL_Rect copy = {static_cast<Sint16>(column * c.pw + dx), static_cast<Sint16>(row * c.ph + dy),
                         static_cast<Uint16>(c.pw), static_cast<Uint16>(c.ph)};
        SDL_FillRect(expected, &copy, White(expected));
      }
    }
    EXPECT_EQ(Difference(drawn, expected), "");
    SDL_FreeSurface(drawn);
    SDL_FreeSurface(expected);
  }
}

// A font pixel that hangs over the left edge is clipped before its run
// starts, so the run's copies are as narrow as the visible part.
TEST(FontRuns, RunStartsFromTheClippedSquare) {
  SDL_Surface *surface = NewSurface(20, 20);
  SDL_Rect cell = {-3, 0, 16, 16};  // column 1 of "X" covers x -1..0
  FONTChar(surface, &cell, White(surface), 'X');
  EXPECT_TRUE(Lit(surface, 0, 2));   // the clipped square of column 1, row 1
  EXPECT_TRUE(Lit(surface, 1, 3));   // its run's copy, one pixel wide
  EXPECT_FALSE(Lit(surface, 0, 4));  // reached only by a full-width copy
  SDL_FreeSurface(surface);
}

TEST(FontChar, DrawsNothing) {
  struct Case {
    Uint16 w, h;
    int character;
  };
  const Case cases[] = {
      {64, 48, ' '}, {7, 64, 'X'}, {64, 7, 'X'}, {7, 7, '0'}, {0, 0, 'A'}, {7, 64, '!'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("cell " + std::to_string(c.w) + " x " + std::to_string(c.h) + ", character " +
                 std::to_string(c.character));
    SDL_Surface *surface = NewSurface(64, 64);
    SDL_Rect cell = {0, 0, c.w, c.h};
    FONTChar(surface, &cell, White(surface), c.character);
    EXPECT_EQ(CountLit(surface), 0);
    SDL_FreeSurface(surface);
  }
}

// 2 x 2 font pixels: the glyph keeps to the top-left 16 x 16 of a 20 x 20
// cell, and the caller's cell comes back as it went in.
TEST(FontChar, StaysInsideTheGlyphAreaAndKeepsTheCell) {
  SDL_Surface *surface = NewSurface(40, 40);
  for (int character = 0; character < 256; character++) {
    SCOPED_TRACE("character " + std::to_string(character));
    SDL_FillRect(surface, nullptr, 0);
    SDL_Rect cell = {10, 10, 20, 20};
    FONTChar(surface, &cell, White(surface), character);
    EXPECT_TRUE(cell.x == 10 && cell.y == 10 && cell.w == 20 && cell.h == 20);
    int outside = 0;
    for (int y = 0; y < 40; y++) {
      for (int x = 0; x < 40; x++) {
        bool inside = x >= 10 && x < 26 && y >= 10 && y < 26;
        if (!inside) outside += Lit(surface, x, y);
      }
    }
    EXPECT_EQ(outside, 0);
    if (character == '!') {
      // The box's frame fills the glyph area's last columns and rows.
      EXPECT_TRUE(Lit(surface, 25, 10) && Lit(surface, 24, 25) && Lit(surface, 10, 25) && Lit(surface, 25, 25));
    }
  }
  SDL_Rect offEdge = {-5, -5, 20, 20};
  FONTChar(surface, &offEdge, White(surface), '0');
  EXPECT_TRUE(offEdge.x == -5 && offEdge.y == -5 && offEdge.w == 20 && offEdge.h == 20);
  SDL_FreeSurface(surface);
}

TEST(FontString, PlacesSizesAndColoursEveryByte) {
  struct Case {
    FONTSTYLE style;
    int x, y;
    const char *text;
    int left, top, cw, ch;
  };
  const Case cases[] = {
      {{30, 60, 255, 255, 255}, -1, 80, "Fire to Start    Sel to Exit", 34, 192, 9, 14},
      {{30, 60, 0, 255, 0}, -1, 52, "Original by Tamsker", 75, 124, 9, 14},  // 171 / 2 truncates
      {{90, 300, 255, 255, 0}, -1, 5, "ThornWhirl", 20, 12, 28, 72},
      {{200, 200, 0, 0, 255}, 58, 18, "3D", 185, 43, 64, 48},
      {{200, 200, 0, 255, 255}, 60, 20, "3D", 192, 48, 64, 48},
      {{30, 60, 0, 255, 0}, -40, 0, "A", 156, 0, 9, 14},  // any x below 0 centres
      // Only the low 8 bits of each channel count.
      {{30, 60, 0x100 | 255, 0x200, 0x300 | 128}, 10, 10, "Q", 32, 24, 9, 14},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    SDL_Surface *drawn = NewSurface(320, 240);
    SDL_Surface *expected = NewSurface(320, 240);
    FONTString(drawn, &c.style, c.x, c.y, c.text);
    Uint32 colour = SDL_MapRGB(expected->format, c.style.red & 0xFF, c.style.green & 0xFF, c.style.blue & 0xFF);
    for (int i = 0; c.text[i] != '\0'; i++) {
      SDL_Rect cell = {static_cast<Sint16>(c.left + i * c.cw), static_cast<Sint16>(c.top),
                       static_cast<Uint16>(c.cw), static_cast<Uint16>(c.ch)};
      FONTChar(expected, &cell, colour, static_cast<unsigned char>(c.text[i]));
    }
    EXPECT_GT(CountLit(expected), 0);
    EXPECT_EQ(Difference(drawn, expected), "");
    SDL_FreeSurface(drawn);
    SDL_FreeSurface(expected);
  }
}

TEST(FontString, EmptyTextDrawsNothing) {
  SDL_Surface *surface = NewSurface(320, 240);
  FONTSTYLE style = {30, 60, 255, 255, 255};
  FONTString(surface, &style, -1, 50, "");
  FONTString(surface, &style, 10, 50, "");
  EXPECT_EQ(CountLit(surface), 0);
  SDL_FreeSurface(surface);
}

TEST(FontDeathTest, ChecksStopWithTheirNumbers) {
  SDL_Surface *surface = NewSurface(16, 16);
  SDL_Rect cell = {0, 0, 16, 16};
  EXPECT_EXIT(FONTChar(nullptr, &cell, 0, 'A'), testing::ExitedWithCode(1),
              "^\n\nThornwhirl 3D Error : font \\[59\\]\n\n$");
  EXPECT_EXIT(FONTChar(nullptr, nullptr, 0, 'A'), testing::ExitedWithCode(1),
              "^\n\nThornwhirl 3D Error : font \\[59\\]\n\n$");
  EXPECT_EXIT(FONTChar(surface, nullptr, 0, ' '), testing::ExitedWithCode(1),
              "^\n\nThornwhirl 3D Error : font \\[60\\]\n\n$");
  EXPECT_EXIT(fontcopy::_FONTAngleDraw(nullptr, &cell, 2, 2, 0), testing::ExitedWithCode(1),
              "^\n\nThornwhirl 3D Error : font \\[107\\]\n\n$");
  EXPECT_EXIT(fontcopy::_FONTAngleDraw(nullptr, nullptr, 2, 2, 0), testing::ExitedWithCode(1),
              "^\n\nThornwhirl 3D Error : font \\[107\\]\n\n$");
  EXPECT_EXIT(fontcopy::_FONTAngleDraw(surface, nullptr, 2, 2, 0), testing::ExitedWithCode(1),
              "^\n\nThornwhirl 3D Error : font \\[108\\]\n\n$");
  SDL_FreeSurface(surface);
}

}  // namespace
