#pragma once
#include <QObject>

class QEvent;
class QWidget;

// While in scope, user input reaches no window but `open` (and what lies inside it): no
// click, key, shortcut or wheel, and a window's close button does nothing. Windows go on
// painting and their logs on filling. This is what a modal window would do, for a window
// that stays modeless between its actions.
class InputGate final : public QObject {
public:
  explicit InputGate(QWidget* open);
  ~InputGate() override;
  InputGate(const InputGate&) = delete;
  InputGate& operator=(const InputGate&) = delete;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool Allowed(const QObject* o) const;

  QWidget* Open;
};
