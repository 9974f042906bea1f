#include "shell/AppIcon.h"

#include <QDir>
#include <QGuiApplication>

QIcon AppIcon() {
  // The sizes live in the resource "appicon" (cmake/Icons.cmake); QIcon picks the one that
  // fits each use instead of scaling one picture.
  QIcon icon;
  const QDir sizes(QStringLiteral(":/appicon"));
  // Listed without a name pattern: a pattern would pull in the regular expression engine at
  // start-up for nothing but this.
  for (const QString& name : sizes.entryList(QDir::Files)) {
    if (name.endsWith(QLatin1String(".png"))) icon.addFile(sizes.filePath(name));
  }
  return icon;
}

void UseAppIcon() {
  QGuiApplication::setWindowIcon(AppIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral(ORVANE_APP_ID));
}
