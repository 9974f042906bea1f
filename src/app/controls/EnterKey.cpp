/*
 * Turns a plain Enter press on a button into a click, through one event filter shared by the
 * buttons found under a root.
 */
#include "controls/EnterKey.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace {

class EnterPresses : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keypad Enter carries KeypadModifier, so that flag is masked out; Ctrl+Enter passes through.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() & ~Qt::KeypadModifier) {
      return QObject::eventFilter(watched, event);
    }
    // Held down, the key presses once, like a click.
    if (!key->isAutoRepeat()) static_cast<QAbstractButton*>(watched)->click();
    // Repeats are consumed too, so they don't reach the button's parents.
    return true;
  }
};

}  // namespace

void PressButtonsOnEnter(QWidget* root) {
  // root owns the filter and deletes it.
  auto* filter = new EnterPresses(root);
  for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
    // Radio buttons and check boxes are QAbstractButtons too, but stay unfiltered.
    if (qobject_cast<QPushButton*>(button) != nullptr || qobject_cast<QToolButton*>(button) != nullptr) {
      button->installEventFilter(filter);
    }
  }
}
