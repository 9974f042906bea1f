// Works a modal window from a timer, the way a user would, for tests that call code which
// opens one and blocks in its event loop. The driver keeps acting until the window is gone,
// because a dialog may ignore the first accept (a file dialog whose model is still loading on
// a busy machine); past the deadline it closes whatever modal window is up and fails the
// test, so no test ever waits for a user.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>

class ModalDriver {
 public:
  using Clock = std::chrono::steady_clock;
  // `act` is called on every tick while a modal window is up; it returns true once it has
  // done its part (accepted, clicked), after which the driver waits for the window to go.
  explicit ModalDriver(std::function<bool(QWidget*)> act,
                       std::chrono::milliseconds limit = std::chrono::seconds(5));
  ~ModalDriver();

  // Arms the driver for the next modal window; call right before the blocking call.
  void Start();
  // Call once the blocking call has returned: stops the driver; true when a modal window
  // came and was worked before the deadline (it is gone, or the call would not have returned).
  bool Succeeded();
  std::string Failure() const;

 private:
  void Tick();

  std::function<bool(QWidget*)> Act;
  std::chrono::milliseconds Limit;
  QTimer Timer;
  Clock::time_point Deadline;
  bool Seen = false;
  bool Acted = false;
  bool TimedOut = false;
};
