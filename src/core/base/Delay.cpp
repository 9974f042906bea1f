/*
 * Waits in a nested Qt event loop until a deadline passes or a condition holds; a single-shot
 * timer, armed afresh after each tick, asks the condition and checks the clock.
 */
#include "base/Delay.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <exception>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a condition is asked while the wait runs.
constexpr milliseconds kPollStep{5};

}  // namespace

void Delay(std::uint32_t ms) { Delay(ms, {}); }

bool Delay(std::uint32_t ms, const std::function<bool()>& done) {
  const Clock::time_point end = Clock::now() + milliseconds(ms);
  if (done && done()) return true;
  if (Clock::now() >= end) return false;

  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  bool ended = false;
  std::exception_ptr failure;

  const auto arm = [&] {
    // Rounded up, so 0.4 ms left arms 1 ms; rounding down would give 0 and tick over and over
    // until the end.
    const milliseconds left = std::chrono::ceil<milliseconds>(end - Clock::now());
    // With a condition, 12 ms left gives ticks of about 5, 5 and 2 ms.
    timer.start(std::max(milliseconds{0}, done ? std::min(left, kPollStep) : left));
  };
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    // Nothing may be thrown through the event loop: carry it out and throw it here.
    try {
      if (done && done()) {
        ended = true;
        loop.quit();
        return;
      }
    } catch (...) {
      failure = std::current_exception();
      loop.quit();
      return;
    }
    if (Clock::now() >= end) {
      loop.quit();
      return;
    }
    arm();
  });
  arm();
  loop.exec();
  if (failure) std::rethrow_exception(failure);
  return ended;
}
