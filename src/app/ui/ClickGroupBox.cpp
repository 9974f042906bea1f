#include "ui/ClickGroupBox.h"

#include <QMouseEvent>

// A press that a control inside does not take (a label, a disabled bar) comes on to the group;
// only a press and release on the group's own area, where no control is, make a click.
void ClickGroupBox::mousePressEvent(QMouseEvent* event) {
  Pressed = event->button() == Qt::LeftButton && OnGroupItself(event->position().toPoint());
  QGroupBox::mousePressEvent(event);
}

void ClickGroupBox::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = Pressed && event->button() == Qt::LeftButton && OnGroupItself(event->position().toPoint());
  Pressed = false;
  QGroupBox::mouseReleaseEvent(event);
  if (click) emit Click();
}

bool ClickGroupBox::OnGroupItself(const QPoint& at) const { return rect().contains(at) && childAt(at) == nullptr; }
