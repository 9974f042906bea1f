/*
 * Run queues jobs under Mutex, Loop takes them out oldest first, and the destructor sets Stopping
 * to end it.
 */
#include "comm/LineWorker.h"

#include <utility>

LineWorker::~LineWorker() {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    Stopping = true;
    Jobs.clear();
  }
  Wake.notify_all();
  // Not joinable if Run was never called.
  if (Thread.joinable()) Thread.join();
}

void LineWorker::Run(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    Jobs.push_back(std::move(job));
    if (!Thread.joinable()) Thread = std::thread([this] { Loop(); });
  }
  Wake.notify_one();
}

void LineWorker::Loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(Mutex);
      Wake.wait(lock, [this] { return Stopping || !Jobs.empty(); });
      if (Stopping) return;
      job = std::move(Jobs.front());
      Jobs.pop_front();
    }
    // Called with Mutex released, so Run can queue more meanwhile, even from inside the job.
    job();
  }
}
