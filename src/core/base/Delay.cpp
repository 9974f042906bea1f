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

// How often a condition is asked while the wait runs; with a wake-up in scope that tells all,
// only for what no signal tells (a flag of the command line's stop, say).
constexpr milliseconds kPollStep{5};
constexpr milliseconds kWokenPollStep{50};

thread_local WakeOn* wakeUps = nullptr;

}  // namespace

void WakeOn::Install() {
  Previous = wakeUps;
  wakeUps = this;
}

WakeOn::~WakeOn() { wakeUps = Previous; }

bool WakeOn::ConnectAll(QObject* context, const std::function<void()>& wake) {
  bool all = false;
  for (WakeOn* w = wakeUps; w; w = w->Previous) {
    w->Connect(context, wake);
    all = all || w->TellsAll;
  }
  return all;
}

void Delay(std::uint32_t ms) { Delay(ms, {}); }

bool Delay(std::uint32_t ms, const std::function<bool()>& done) { return Delay(ms, done, kWokenPollStep); }

bool Delay(std::uint32_t ms, const std::function<bool()>& done, milliseconds tick) {
  const Clock::time_point end = Clock::now() + milliseconds(ms);
  if (done && done()) return true;
  if (Clock::now() >= end) return false;

  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  bool ended = false;
  std::exception_ptr failure;

  // Woken by a signal: the condition is asked at once (after the event that woke it).
  const bool woken = done && WakeOn::ConnectAll(&loop, [&] {
    try {
      if (!ended && !failure && done()) {
        ended = true;
        loop.quit();
      }
    } catch (...) {
      failure = std::current_exception();
      loop.quit();
    }
  });
  const milliseconds step = woken ? tick : kPollStep;
  const auto arm = [&] {
    const milliseconds left = std::chrono::ceil<milliseconds>(end - Clock::now());
    timer.start(std::max(milliseconds{0}, done ? std::min(left, step) : left));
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
