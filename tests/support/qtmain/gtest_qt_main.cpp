// main of the desktop tools' tests: the tool's own application object (with
// its error display) around the test run; offscreen unless a platform is set.
#include <gtest/gtest.h>

#include "desktop/errordisplay.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vek::desktop::Application app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
