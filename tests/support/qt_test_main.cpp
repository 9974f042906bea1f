// main() of every test executable: Qt on the offscreen platform, then GoogleTest.
#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

#include "ui/WindowPlacement.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Orvane");
  UseDesignFont();
  return RUN_ALL_TESTS();
}
