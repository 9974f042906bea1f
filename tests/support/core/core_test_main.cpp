// main() of the tests of the windowless floor: Qt Core's event loop, then GoogleTest. No
// window system is brought up, so a test here that reached for a widget would not even link.
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  // Settings the tests store stay out of the user's own.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  QCoreApplication::setApplicationName("Orvane");
  return RUN_ALL_TESTS();
}
