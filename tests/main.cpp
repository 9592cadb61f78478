#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv) {
  // ctest sets these; a direct run of this binary must stay headless too.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  testing::InitGoogleTest(&argc, argv);
  // SDL's audio thread runs in many tests: fork-and-exec death tests are safe with it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
