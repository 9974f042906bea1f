#pragma once
// Calls a handler when the keyboard focus really leaves a box: not when a menu, a popup or
// another window takes the focus for a while (the box is still being edited then), but when
// the focus goes to another control of the box's window. A click on a button that takes the
// focus leaves the box on the press, so the handler runs before the button's click.

#include <QObject>

#include <functional>

class QWidget;

class FocusExit : public QObject {
  Q_OBJECT

public:
  // Owned by the box.
  FocusExit(QWidget* box, std::function<void()> onExit);

  // Why the focus left, while the handler runs (a mouse press on another control gives
  // Qt::MouseFocusReason).
  Qt::FocusReason Reason() const { return ExitReason; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FocusChanged(QWidget* now);
  void Enter();
  void Leave(Qt::FocusReason reason);

  QWidget* Box;
  std::function<void()> OnExit;
  bool Entered = false;  // focused, or lent to a menu or window and not yet given elsewhere
  Qt::FocusReason ExitReason = Qt::OtherFocusReason;
  const QMetaObject* BoxClass = nullptr;
};
