#include "ui/UserInputOnly.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

UserInputOnly::UserInputOnly(QWidget* window) : QObject(window), Window(window) { qApp->installEventFilter(this); }

UserInputOnly::~UserInputOnly() { qApp->removeEventFilter(this); }

bool UserInputOnly::Mine(const QObject* o) const {
  return o->isWidgetType() && static_cast<const QWidget*>(o)->window() == Window;
}

namespace {

// An event that a widget ignored goes on to its parent: the same event, judged once.
struct Seen {
  const QEvent* Event = nullptr;
  quint64 Time = 0;
  int What = 0;
  bool Same(const QInputEvent* e, int what) const { return e == Event && e->timestamp() == Time && what == What; }
};

}  // namespace

bool UserInputOnly::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate:
      if (watched == Window) Active = true;
      return false;
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
      if (watched == Window) {
        Active = false;
        KeysDown.clear();
        ButtonsDown = 0;
      }
      return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      // Judged at the widget, where keys are delivered (a window-system event reaches the
      // window's QWindow first); a shortcut's key press is judged at its action.
      if (!Mine(watched)) return false;
      const auto* key = static_cast<QKeyEvent*>(event);
      static Seen passed;
      if (passed.Same(key, key->key())) return false;
      bool drop = !Active || !Window->isVisible();
      if (!drop && event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
        KeysDown.insert(key->key());
      } else if (!drop) {
        // An auto-repeat, or the release that ends the stroke: only after the stroke's press.
        const bool pressed = KeysDown.count(key->key()) != 0;
        drop = !pressed;
        if (pressed && event->type() == QEvent::KeyRelease && !key->isAutoRepeat()) KeysDown.erase(key->key());
      }
      if (!drop) passed = {key, key->timestamp(), key->key()};
      return drop;
    }
    case QEvent::Shortcut: {
      // Sent to the action (or shortcut) the key stands for: one of this window's when the
      // widget it belongs to is, a menu's (a popup of its own) when the menu's owner is.
      const QObject* o = watched;
      while (o != nullptr && !o->isWidgetType()) o = o->parent();
      const auto* w = static_cast<const QWidget*>(o);
      while (w != nullptr && w->isWindow() && w->windowType() == Qt::Popup) w = w->parentWidget();
      if (w == nullptr || w->window() != Window) return false;
      return !Active || !Window->isVisible();
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      if (!Mine(watched)) return false;
      if (!Window->isVisible()) return true;
      ButtonsDown |= static_cast<QMouseEvent*>(event)->button();
      return false;
    }
    case QEvent::MouseButtonRelease: {
      if (!Mine(watched)) return false;
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const int button = mouse->button();
      static Seen passed;
      if (passed.Same(mouse, button)) return false;
      if ((ButtonsDown & button) == 0) return true;
      ButtonsDown &= ~button;
      passed = {mouse, mouse->timestamp(), button};
      return false;
    }
    default: return false;
  }
}
