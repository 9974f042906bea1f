#pragma once
// The wait that paces the block transfers. It waits in a local event loop, so the window
// repaints, the logs update and the port's status poll goes on meanwhile; it sleeps between
// timer ticks rather than spinning.

#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>

// Waits at least `ms` milliseconds.
void Delay(std::uint32_t ms);

// Waits at most `ms` milliseconds, ending as soon as `done` returns true; `done` is asked at
// the start, every few milliseconds and once more at the end. An empty `done` waits the whole
// time. Returns whether `done` ended the wait.
bool Delay(std::uint32_t ms, const std::function<bool()>& done);
// The same; while a WakeOn that tells all is in scope, `done` is asked only when one of the
// sources wakes the wait, at the end, and every `tick` besides (for flags that no signal
// tells: a stop asked from outside the thread).
bool Delay(std::uint32_t ms, const std::function<bool()>& done, std::chrono::milliseconds tick);

// While one is in scope on a thread, a wait there with a condition looks at it again as soon
// as the given signal comes (bytes arrived, Stop was asked). One that tells of everything the
// condition looks at (`tellsAll`: the bytes of the line the wait listens to) lets the wait
// drop its clock tick to a slow one, kept for what no signal tells (a flag set from outside
// the thread).
class WakeOn {
public:
  template <class Sender, class Signal>
  WakeOn(const Sender* source, Signal signal, bool tellsAll)
      : Connect([source, signal](QObject* context, std::function<void()> wake) {
          return QObject::connect(source, signal, context, std::move(wake));
        }),
        TellsAll(tellsAll) {
    Install();
  }
  ~WakeOn();
  WakeOn(const WakeOn&) = delete;
  WakeOn& operator=(const WakeOn&) = delete;

  // Connects `wake` to every source in scope on this thread, for as long as `context` lives;
  // true when one of them tells all.
  static bool ConnectAll(QObject* context, const std::function<void()>& wake);

private:
  void Install();
  std::function<QMetaObject::Connection(QObject*, std::function<void()>)> Connect;
  bool TellsAll;
  WakeOn* Previous = nullptr;
};
