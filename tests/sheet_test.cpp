// The whole sprite sheet as start-up paints it, pinned byte for byte: any
// change to a painter, the layout or the colours shows up here; and the tree
// sizes it lays out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "globals.h"
#include "harness.h"
#include "sheet.h"

namespace {

// FNV-1a over the pixel bytes of every row, padding left out.
uint64_t PixelHash(SDL_Surface *surface) {
  uint64_t hash = 14695981039346656037ull;
  const int rowBytes = surface->w * surface->format->BytesPerPixel;
  const Uint8 *pixels = static_cast<const Uint8 *>(surface->pixels);
  for (int y = 0; y < surface->h; y++) {
    for (int x = 0; x < rowBytes; x++) {
      hash ^= pixels[y * surface->pitch + x];
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

struct SheetCase {
  const char *name;
  std::vector<std::string> args;
  int w, h, bytesPerPixel;
  uint64_t hash;
};

void PrintTo(const SheetCase &c, std::ostream *os) { *os << c.name; }

class SheetTest : public testing::TestWithParam<SheetCase> {
 protected:
  void TearDown() override {
    if (Glo.sprites) SDL_FreeSurface(Glo.sprites);
    Glo.sprites = nullptr;
  }
};

TEST_P(SheetTest, EveryPixelAsPainted) {
  const SheetCase &c = GetParam();
  harness::Initialise(c.args);

  SDL_Surface *sheet = Glo.sprites;
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->w, c.w);
  ASSERT_EQ(sheet->h, c.h);
  ASSERT_EQ(sheet->format->BytesPerPixel, c.bytesPerPixel);
  EXPECT_EQ(sheet->flags & (SDL_SRCCOLORKEY | SDL_RLEACCEL), static_cast<Uint32>(SDL_SRCCOLORKEY));
  EXPECT_EQ(sheet->format->colorkey, Glo.transparent);
  EXPECT_EQ(Glo.transparent, SDL_MapRGB(sheet->format, 32, 64, 192));
  ASSERT_EQ(SDL_LockSurface(sheet), 0);
  EXPECT_EQ(PixelHash(sheet), c.hash) << std::hex << "0x" << PixelHash(sheet);
  SDL_UnlockSurface(sheet);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, SheetTest,
    testing::Values(
        SheetCase{"w320x240", {}, 1280, 240, 2, 0xc7c1711bae4f17a2},
        SheetCase{"w1280x960", {"--xscreen", "1280", "--yscreen", "960"}, 5120, 960, 2, 0x27d249601af3ec7},
        // The other pixel widths the painters write.
        SheetCase{"w320x240_depth8", {"--depth", "8"}, 1280, 240, 1, 0x156ed4086987e325},
        SheetCase{"w320x240_depth24", {"--depth", "24"}, 1280, 240, 3, 0x3ab0c6de777d34a1},
        SheetCase{"w320x240_depth32", {"--depth", "32"}, 1280, 240, 4, 0xfe7282818a6ce23f}),
    [](const testing::TestParamInfo<SheetCase> &info) { return std::string(info.param.name); });

// The heights are worked out in integers: for every count of sizes the
// game can lay out, each must be what the doubles give.
TEST(GloTreeHeightTest, IsTheDoublesPowerOfOneAndAHalf) {
  for (int n = 1; n <= 79; n++) {
    for (int i = 0; i < n; i++) {
      double t = static_cast<double>(i) / static_cast<double>(n) * 0.9 + 0.1;
      ASSERT_EQ(GLOTreeHeight(i, n), static_cast<int>(std::pow(t, 1.5) * 100.0)) << i << " of " << n;
    }
  }
  // The first size is 100 * 0.1^1.5 = 3.16 whatever the count, the last one
  // of 79 is 100 * (1 - 0.9 / 79)^1.5 = 98.3.
  EXPECT_EQ(GLOTreeHeight(0, 79), 3);
  EXPECT_EQ(GLOTreeHeight(78, 79), 98);
}

}  // namespace
