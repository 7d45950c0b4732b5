// The tests' main: GoogleTest's, after the hand-off of a program child
// started anew for its run (Windows), which goes straight to that run.
#include <gtest/gtest.h>

#include "support/program_child.h"

int main(int argc, char** argv) {
  program_child_take_hand_off(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
