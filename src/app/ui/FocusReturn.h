#pragma once
// Gives the keyboard focus back, when it goes out of scope, to the control that had it when it
// was made: after a message box, or after a long action whose Stop button had taken it.
// Nothing happens if that control is gone, hidden or disabled by then.

#include <QApplication>
#include <QPointer>
#include <QWidget>

class FocusReturn {
public:
  FocusReturn() : Had(QApplication::focusWidget()) {}
  explicit FocusReturn(QWidget* had) : Had(had) {}
  ~FocusReturn() {
    if (Had && Had->isVisible() && Had->isEnabled() && QApplication::focusWidget() != Had) {
      Had->setFocus(Qt::OtherFocusReason);
    }
  }
  FocusReturn(const FocusReturn&) = delete;
  FocusReturn& operator=(const FocusReturn&) = delete;

private:
  QPointer<QWidget> Had;
};
