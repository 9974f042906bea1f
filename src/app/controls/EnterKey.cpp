#include "controls/EnterKey.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace {

bool IsEnter(const QKeyEvent* key) {
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & ~Qt::KeypadModifier);
}

// The button clicks when the key is let go, as for Space: a press alone, or a release whose
// press the button never had, clicks nothing.
class EnterPresses : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter sees every event of its buttons, their last ones while they are destroyed
    // too: a button is taken for one only for the events below.
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: break;
      case QEvent::FocusOut:
      case QEvent::Hide:
        if (watched == Pressed) {
          // A button being destroyed is hidden after it has stopped being a button.
          if (qobject_cast<QAbstractButton*>(watched) != nullptr) {
            Release(false);
          } else {
            Pressed = nullptr;
          }
        }
        return QObject::eventFilter(watched, event);
      default: return QObject::eventFilter(watched, event);
    }
    auto* button = static_cast<QAbstractButton*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!IsEnter(key)) return QObject::eventFilter(watched, event);
    // Held down, the key presses once, like a click.
    if (key->isAutoRepeat()) return true;
    if (event->type() == QEvent::KeyPress) {
      Pressed = button;
      button->setDown(true);
    } else if (button == Pressed) {
      Release(true);
    }
    return true;
  }

private:
  void Release(bool click) {
    QAbstractButton* button = Pressed;
    Pressed = nullptr;
    button->setDown(false);
    if (click) button->click();
  }

  QAbstractButton* Pressed = nullptr;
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
