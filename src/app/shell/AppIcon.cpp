#include "shell/AppIcon.h"

#include <QDir>
#include <QGuiApplication>

QIcon AppIcon() {
  // The sizes live in the resource "appicon" (cmake/Icons.cmake); QIcon picks the one that
  // fits each use instead of scaling one picture.
  QIcon icon;
  const QDir sizes(QStringLiteral(":/appicon"));
  for (const QString& name : sizes.entryList({QStringLiteral("*.png")}, QDir::Files)) {
    icon.addFile(sizes.filePath(name));
  }
  return icon;
}

void UseAppIcon() {
  QGuiApplication::setWindowIcon(AppIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral(ORVANE_APP_ID));
}
