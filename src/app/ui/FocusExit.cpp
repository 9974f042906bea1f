#include "ui/FocusExit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMenuBar>
#include <QWidget>

#include <utility>

FocusExit::FocusExit(QWidget* box, std::function<void()> onExit)
    : QObject(box), Box(box), OnExit(std::move(onExit)) {
  if (box->hasFocus()) Enter();
  box->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
}

bool FocusExit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Box) {
    if (event->type() == QEvent::FocusIn) {
      Enter();
    } else if (event->type() == QEvent::FocusOut) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason &&
          reason != Qt::ActiveWindowFocusReason) {
        Leave(reason);
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

// While a menu or another window has the focus, the box gets no focus-out when the focus
// then moves on to another of its window's controls (code can move it there meanwhile).
void FocusExit::FocusChanged(QWidget* now) {
  if (Entered && now != nullptr && now != Box && now->window() == Box->window() &&
      qobject_cast<QMenuBar*>(now) == nullptr) {
    Leave(Qt::OtherFocusReason);
  }
}

void FocusExit::Enter() {
  Entered = true;
  BoxClass = Box->metaObject();
}

void FocusExit::Leave(Qt::FocusReason reason) {
  if (!Entered) return;
  Entered = false;
  ExitReason = reason;
  // A focused box being deleted loses the focus in QWidget's destructor, when the rest of it
  // is already gone (its class reads as plain QWidget then): no handler may touch it.
  if (Box->metaObject() != BoxClass) return;
  OnExit();
}
