#include "shell/AppIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include "ui/Icons.h"

QIcon AppIcon() {
  // The sizes live in the resource "appicon" (cmake/Icons.cmake) as plain pixels; QIcon picks the one that
  // fits each use instead of scaling one picture.
  QIcon icon;
  const QDir sizes(QStringLiteral(":/appicon"));
  // Listed without a name pattern: a pattern would pull in the regular expression engine at
  // start-up for nothing but this.
  for (const QString& name : sizes.entryList(QDir::Files)) {
    if (!name.endsWith(QLatin1String(".pixels"))) continue;
    const QImage image = icons::Pixels(sizes.filePath(name));
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

void UseAppIcon() {
  QGuiApplication::setWindowIcon(AppIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral(ORVANE_APP_ID));
}
