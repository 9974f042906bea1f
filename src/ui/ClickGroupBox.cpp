#include "ui/ClickGroupBox.h"

#include <QMouseEvent>

// Presses on the controls inside never reach here; a press on the group's own area does.
void ClickGroupBox::mousePressEvent(QMouseEvent* event) {
  Pressed = event->button() == Qt::LeftButton;
  QGroupBox::mousePressEvent(event);
}

void ClickGroupBox::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = Pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  Pressed = false;
  QGroupBox::mouseReleaseEvent(event);
  if (click) emit Click();
}
