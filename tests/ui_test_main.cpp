// Runs the window tests offscreen unless a display is asked for.
#include <gtest/gtest.h>

#include "tests/offscreen_qt.h"

int main(int argc, char** argv) {
  const OffscreenQt qt;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
