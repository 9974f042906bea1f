#include "ModalDriver.h"

ModalDriver::ModalDriver(std::function<bool(QWidget*)> act, std::chrono::milliseconds limit)
    : Act(std::move(act)), Limit(limit) {
  Timer.setInterval(10);
  QObject::connect(&Timer, &QTimer::timeout, [this] { Tick(); });
}

ModalDriver::~ModalDriver() { Timer.stop(); }

void ModalDriver::Start() {
  Seen = Acted = TimedOut = false;
  Deadline = Clock::now() + Limit;
  Timer.start();
}

std::string ModalDriver::Failure() const {
  if (!Seen) return "no modal window came up";
  return Acted ? "the modal window did not close after it was worked"
               : "the modal window was not the expected one";
}

bool ModalDriver::Succeeded() {
  Timer.stop();
  return Seen && Acted && !TimedOut;
}

void ModalDriver::Tick() {
  QWidget* modal = QApplication::activeModalWidget();
  if (Clock::now() >= Deadline) {
    // Out of time: end the modal loop so the blocking call returns and the test fails.
    Timer.stop();
    TimedOut = true;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->done(QDialog::Rejected);
    } else if (modal) {
      modal->close();
    }
    return;
  }
  if (!modal) return;
  Seen = true;
  // Act again on every tick until the window goes: a first accept may be ignored.
  if (Act(modal)) Acted = true;
}
