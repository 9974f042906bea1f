#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QFont>

#include <QWidget>

namespace {
// Frame of a classic desktop window: 8-pixel borders and a 23-pixel title bar.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 39;
}  // namespace

void PlaceWindow(QWidget* window, int left, int top, int outerWidth, int outerHeight) {
  window->move(left, top);
  window->resize(outerWidth - kFrameWidth, outerHeight - kFrameHeight);
}

void UseDesignFont() {
  QFont font = QApplication::font();
  font.setPixelSize(11);
  QApplication::setFont(font);
}
