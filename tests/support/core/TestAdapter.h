#pragma once
// A small model of the converter and the camera behind the recording fake, for Check Bus and the
// windows that run it: what gets through depends on the RTS the tool set.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FakeSerial.h"
#include "ScanReplies.h"
#include "discovery/BusCheck.h"

// A converter and a camera, as far as the RTS the tool sets decides what gets through: the
// converter sends while RTS is at its level (high, or low for those keyed the other way); a
// request whose end RTS does not hold long enough after the drain is cut off (an adapter
// whose drain returns before the last byte is out), and the camera, answering a little after
// the request's end, loses the start of its answer while the tool still holds the line (one
// byte a millisecond, as at 9600 bps). Waits pass on a clock of the model's own: a hold
// after sending is the short wait between the drain and RTS going to listen; the waits for
// an answer (800 ms, and the late grace) are where the answer comes.
class TestAdapter {
public:
  bool SendsOnHigh = true;
  std::uint32_t NeedsHoldMs = 0;
  std::uint32_t AnswersAfterMs = 8;

  void operator()(FakeSerial& fake, std::uint32_t ms, const std::function<bool()>& done) {
    for (const std::string& c : fake.Calls) {
      if (c == "Escape 3") High = true;
      if (c == "Escape 4") High = false;
      if (c.rfind("Write 1 ", 0) == 0) {
        if (c == "Write 1 A1") {
          Request = true;
          Reached = true;
          Drained = false;
          HeldMs = 0;
        }
        Reached = Reached && High == SendsOnHigh;
      }
      if (c == "Drain") Drained = true;
    }
    fake.Calls.clear();
    if (ms < check::BusCheck::kLateMs) {
      if (Request && Drained && High == SendsOnHigh) HeldMs += ms;
      return;
    }
    if (Request && High != SendsOnHigh) {
      Request = false;
      if (Reached && HeldMs >= NeedsHoldMs && fake.Line.BaudRate == 9600) {
        std::vector<std::uint8_t> reply = CompleteReply();
        const std::size_t lost = HeldMs > AnswersAfterMs ? std::min<std::size_t>(HeldMs - AnswersAfterMs, reply.size()) : 0;
        fake.Received.insert(fake.Received.end(), reply.begin() + static_cast<std::ptrdiff_t>(lost), reply.end());
      }
    }
    if (done) done();
  }

private:
  bool High = false;
  bool Request = false;
  bool Reached = false;
  bool Drained = false;
  std::uint32_t HeldMs = 0;
};

