// The application icon the program carries for its own windows (title bars, task lists and
// switchers ask for different sizes).
#include <QDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

#include "shell/AppIcon.h"

TEST(AppIcon, EveryWindowGetsTheDrawnIconInEachSize) {
  UseAppIcon();
  QDialog dialog;  // any window made after start-up
  const QIcon icon = dialog.windowIcon();
  ASSERT_FALSE(icon.isNull());
  for (const int size : {16, 24, 32, 48, 64, 128}) {
    SCOPED_TRACE(size);
    // A size of its own, not another one scaled: small sizes scaled down from a large picture
    // come out blurred.
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
    const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
    ASSERT_EQ(image.size(), QSize(size, size));
    // The drawing itself: an opaque middle inside transparent rounded corners.
    EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  }
}
