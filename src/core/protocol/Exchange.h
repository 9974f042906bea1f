#pragma once
// One request to a camera and what came back, the one way every reader asks (Read Data, the
// bus scan, Check Bus):
//   the receive queue emptied, so nothing earlier passes for the answer; the request sent;
//   the turnaround, or without one the drain, so RTS cannot drop while the request's last
//   bytes are still on the line (with a hold after sending asked for on the line, the drain
//   and then the hold, the turnaround still the least); RTS off (the camera may talk); the
//   bytes taken as they come, each piece logged, until they make a whole answer (an echo of
//   the request in front dropped) or the reply wait is over; then, without a whole answer,
//   the late grace, only to tell a late answer from none; RTS on; the bytes classified.
// The waits wake when bytes arrive or the deadline comes, not on a clock tick, where the
// line can tell (a device or a connection); they end at once when the step is stopped.
//
// The exchange reads the line's results: a line that fails ends it with that result, shown
// by nobody; the caller decides what to say.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/LineSession.h"
#include "comm/Line.h"
#include "protocol/ReplyClass.h"

class TComm;

struct ExchangeTimes {
  std::uint32_t TurnaroundMs = 0;  // after the request, before RTS goes off; 0: until it has left the line
  std::uint32_t ReplyMs = 800;     // the wait for a whole answer
  std::uint32_t LateGraceMs = 0;   // after a wait without one; what comes then is not taken
  std::size_t ReplyLength = 31;    // a whole answer: A1 first, the end mark at ReplyLength - 1
  bool RtsHeldOff = false;         // the request goes out with RTS already off
};

struct ExchangeResult {
  serial::Result Line;  // not ok: the line failed, and the exchange ended there
  bool Sent = false;    // the request went out
  bool Stopped = false; // Stop ended the wait before a whole answer came
  Heard Seen;
  Judgement Judged;
  int ReplyMs = -1;     // from the request sent to the answer whole; -1 without one
  int LateMs = -1;      // the same for an answer that came whole only after the wait
  // The request found the line already gone: it went away since the last look (while the
  // step listened or paused). In a step that began on an open line, a loss while reading.
  bool FoundGone() const { return !Sent && Line.What == serial::Result::Kind::Closed && Line.Gone; }
};

class Exchange {
public:
  // `session`: the step's line session, whose waits Stop ends; `hooks`: logging and the wait
  // (tests give a fake clock).
  Exchange(TComm& comm, LineSession& session, const LineHooks& hooks);

  // `listening`: called once RTS is off and the answer is waited for.
  ExchangeResult Ask(const ByteArray& request, const ExchangeTimes& times, const std::function<void()>& listening = {});

  // What one gather keeps at most: enough for any answer and what may come in front of it.
  // What comes beyond is read as it comes, counted and thrown away (a flood, said as one),
  // so the queue stays bounded however much a line sends.
  static constexpr std::size_t kMaxGathered = 4096;

private:
  // Takes what waits into `into` and logs it, what is past the limit into `dropped`; false
  // when the line failed (`failed` says how).
  bool Gather(std::vector<std::uint8_t>& into, std::size_t& dropped, serial::Result& failed);
  void Wait(std::uint32_t ms, const std::function<bool()>& done = {});

  TComm& Comm;
  LineSession& Session;
  const LineHooks& Hooks;
};
