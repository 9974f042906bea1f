#include "ui/InputGate.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

bool Inside(const QObject* o, const QObject* window) {
  for (; o != nullptr; o = o->parent()) {
    if (o == window) return true;
  }
  return false;
}

}  // namespace

InputGate::InputGate(QWidget* open) : Open(open) { qApp->installEventFilter(this); }

InputGate::~InputGate() { qApp->removeEventFilter(this); }

bool InputGate::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
      // Window-system events reach a window's QWindow first and then its widgets; they
      // are judged at the widget (or, for a shortcut, at its action).
      if (watched->isWindowType()) return false;
      return !Allowed(watched);
    case QEvent::Close:
      if (!watched->isWidgetType() || Allowed(watched) || !event->spontaneous()) return false;
      event->ignore();
      return true;
    default: return false;
  }
}

// A modal window that comes up meanwhile (a message about the port, whichever window it
// belongs to) holds everything else itself and must be answerable.
bool InputGate::Allowed(const QObject* o) const {
  const QWidget* modal = QApplication::activeModalWidget();
  return Inside(o, Open) || (modal != nullptr && Inside(o, modal));
}
