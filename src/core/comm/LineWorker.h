#pragma once
// Runs the port's waiting calls (a device server's connection and negotiation, a reopen
// after a loss, a drain) one after another on a thread of its own, so that the window's
// thread never waits for the line or the network. A job hands its result back itself (a
// queued call to an object on the window's thread). The thread starts with the first job
// and sleeps while there is none.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class LineWorker {
public:
  LineWorker() = default;
  // Waits for the job under way (each is bounded by its own time limits); jobs not yet
  // started are dropped.
  ~LineWorker();
  LineWorker(const LineWorker&) = delete;
  LineWorker& operator=(const LineWorker&) = delete;

  void Run(std::function<void()> job);

private:
  void Loop();

  std::mutex Mutex;
  std::condition_variable Wake;
  std::deque<std::function<void()>> Jobs;
  bool Stopping = false;
  std::thread Thread;
};
