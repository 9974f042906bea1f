#pragma once
// A group box that reports a click on the group itself (its frame and caption, outside the
// controls inside it, labels included), the way a classic group box raises its click event.
#include <QGroupBox>

class ClickGroupBox : public QGroupBox {
  Q_OBJECT

public:
  using QGroupBox::QGroupBox;

signals:
  void Click();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  bool OnGroupItself(const QPoint& at) const;

  bool Pressed = false;
};
