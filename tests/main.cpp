#include <gtest/gtest.h>

#include <cstdlib>

#ifndef GTEST_FLAG_SET  // GoogleTest before 1.11 (Debian 11)
#define GTEST_FLAG_SET(name, value) (void)(::testing::GTEST_FLAG(name) = (value))
#endif

int main(int argc, char **argv) {
  // ctest sets these; a direct run of this binary must stay headless too.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  testing::InitGoogleTest(&argc, argv);
  // SDL's audio thread runs in many tests: fork-and-exec death tests are safe with it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
