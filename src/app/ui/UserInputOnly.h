#pragma once
#include <QObject>

#include <set>

class QEvent;
class QWidget;

// Only what a user did in `window` reaches its controls: a key or a click there may send a
// command to a camera, so nothing that only looks like one may get through.
// - Keys before the window has been shown and made active are dropped: a window system may
//   hand a new window key events it did not get from the user (a key held or auto-repeated
//   while the window came up, a state it brings up to date at activation).
// - Mouse presses before the window is shown are dropped.
// - Half a key stroke or click is dropped: a key release whose press this window never got, an
//   auto-repeated press without the first one, a mouse release without its press. A button
//   clicks on the release of Space or Enter, so a release alone must not click it.
// Key states are forgotten when the window loses the activation: the release of a key pressed
// elsewhere does not count here.
class UserInputOnly final : public QObject {
public:
  explicit UserInputOnly(QWidget* window);
  ~UserInputOnly() override;
  UserInputOnly(const UserInputOnly&) = delete;
  UserInputOnly& operator=(const UserInputOnly&) = delete;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool Mine(const QObject* o) const;

  QWidget* Window;
  bool Active = false;
  std::set<int> KeysDown;
  int ButtonsDown = 0;  // Qt::MouseButtons
};
