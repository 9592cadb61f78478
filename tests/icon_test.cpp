// The game's icon.
#include <gtest/gtest.h>

#include "harness.h"
#include "icon.h"

namespace {

class IconTest : public testing::Test {
 protected:
  void SetUp() override { harness::Start(100); }
  void TearDown() override { harness::Stop(); }
};

// The icon is a tree standing on a transparent ground, painted as the sheet's
// trees are.
TEST_F(IconTest, IsAPaintedTree) {
  harness::Initialise();
  SDL_Surface *icon = ICONPaint(32);
  ASSERT_NE(icon, nullptr);
  ASSERT_TRUE(icon->flags & SDL_SRCCOLORKEY);
  // Crown over the top half, trunk below and behind it, key colour around.
  int key = 0, crown = 0, trunk = 0, misplaced = 0;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      harness::Rgb got = harness::Pixel(icon, x, y);
      if (got == harness::Rgb{32, 64, 192}) {
        key++;
      } else if (got.g > got.r) {
        crown++;
        misplaced += y >= 16;
      } else {
        trunk++;
        misplaced += y < 8 || x < 8 || x >= 24;  // the trunk starts half a width down
      }
    }
  EXPECT_TRUE(harness::Pixel(icon, 0, 0) == (harness::Rgb{32, 64, 192})) << "corners are transparent";
  EXPECT_GT(crown, 100);
  EXPECT_GT(trunk, 20);
  EXPECT_GT(key, 300);
  EXPECT_EQ(misplaced, 0);
  SDL_FreeSurface(icon);
}

}  // namespace
