// The main of every test that uses widgets, painters or printers: one application for the
// whole binary (on the offscreen platform unless the caller chose another), the program's
// own, so tests draw with the same font substitutions and the same last-resort error
// handling as the program; then GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>

#include "toolkit/forms/error_boundary.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  toolkit::forms::Application app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
