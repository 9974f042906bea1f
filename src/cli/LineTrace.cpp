/*
 * Writes a timed text record of what passes through a serial port. TracingServices opens the real
 * port and, when the trace has sinks, wraps it in a TracingPort that forwards the calls and
 * reports bytes and line changes to a LineTrace. Sent bytes are collected in Pending and written
 * as one line; other entries are written at once, after Flush has put the collected bytes out,
 * which keeps the lines in order. Sinks have to be added before a port is opened, or that port
 * goes unwrapped, and the LineTrace has to outlive the ports.
 */
#include "cli/LineTrace.h"

#include <cstdio>
#include <thread>

#include "protocol/BusDecoder.h"

namespace cli {

namespace {

// Writes further apart than this start a new line: a packet's bytes go out one call after
// another, the next packet only after a wait or another call.
constexpr double kSameLineMs = 5.0;

class TracingPort final : public serial::Port {
public:
  TracingPort(std::unique_ptr<serial::Port> inner, LineTrace& trace) : Inner(std::move(inner)), Trace(trace) {}
  // Bytes still being collected when the port goes away without a Close would otherwise stay
  // unwritten.
  ~TracingPort() override { Trace.Flush(); }

  bool SetupQueues(std::uint32_t rx, std::uint32_t tx) override { return Inner->SetupQueues(rx, tx); }
  bool Purge(std::uint32_t flags) override {
    Trace.Flush();
    return Inner->Purge(flags);
  }
  bool GetLineState(serial::LineState& state) override { return Inner->GetLineState(state); }
  bool SetLineState(const serial::LineState& state) override {
    // Written before the call rather than left to Event below, so the sent bytes are already in
    // the record while the inner port works.
    Trace.Flush();
    const bool ok = Inner->SetLineState(state);
    Trace.Event(std::to_string(state.BaudRate) + " bps" + (ok ? "" : " refused: " + Inner->ErrorText()));
    return ok;
  }
  bool EscapeFunction(serial::Escape function) override {
    Trace.Flush();
    const bool ok = Inner->EscapeFunction(function);
    const char* text = function == serial::Escape::SetRts     ? "RTS on"
                       : function == serial::Escape::ClearRts ? "RTS off"
                       : function == serial::Escape::SetDtr   ? "DTR on"
                                                              : "DTR off";
    Trace.Event(text);
    return ok;
  }
  bool ClearError(std::uint32_t& errors, std::uint32_t& waiting) override {
    const bool ok = Inner->ClearError(errors, waiting);
    // A call that reports no flags stays silent, or each status query would add a line.
    if (ok && errors != 0) Trace.Event("line error flags " + std::to_string(errors));
    return ok;
  }
  bool ModemStatus(std::uint32_t& status) override { return Inner->ModemStatus(status); }
  bool Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
    const bool ok = Inner->Read(buffer, count, got);
    if (ok && got > 0) {
      Trace.Flush();
      Trace.Received(buffer, got);
    }
    if (!ok) Trace.Event("read failed: " + Inner->ErrorText());
    return ok;
  }
  bool Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override {
    const bool ok = Inner->Write(data, count, written);
    // Judged by written, not by ok: a call that fails after 3 of 9 bytes still records those 3,
    // and the failure's Event then flushes them ahead of its own line.
    if (written > 0) Trace.Sent(data, written);
    if (!ok) Trace.Event("write failed: " + Inner->ErrorText());
    return ok;
  }
  bool Drain() override {
    Trace.Flush();
    return Inner->Drain();
  }
  bool GetRs485(serial::Rs485Mode& mode) override { return Inner->GetRs485(mode); }
  bool SetRs485(const serial::Rs485Mode& mode) override {
    Trace.Flush();
    const bool ok = Inner->SetRs485(mode);
    std::string text = mode.Enabled ? std::string("RS-485 mode on: RTS ") + (mode.RtsOnSend ? "high" : "low") +
                                          " while sending, delays " + std::to_string(mode.DelayBeforeMs) + "/" +
                                          std::to_string(mode.DelayAfterMs) + " ms"
                                    : std::string("RS-485 mode off");
    Trace.Event(text + (ok ? "" : " refused: " + Inner->ErrorText()));
    return ok;
  }
  void Close() override {
    Trace.Flush();
    Inner->Close();
    Trace.Event("close");
  }
  std::string Device() const override { return Inner->Device(); }
  std::string ErrorText() const override { return Inner->ErrorText(); }
  bool Lost() const override { return Inner->Lost(); }

private:
  std::unique_ptr<serial::Port> Inner;
  LineTrace& Trace;
};

}  // namespace

// The steady clock keeps the stamps rising even when the system time is set during a run.
double LineTrace::Now() const {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

void LineTrace::Put(double at, const std::string& text) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%10.1f ", at);
  for (std::ostream* sink : Sinks) {
    *sink << stamp << text << '\n';
    // Flushed line by line, so the record is complete up to the last entry if the process dies.
    sink->flush();
  }
}

void LineTrace::Event(const std::string& text) {
  if (!Active()) return;
  Flush();
  Put(Now(), text);
}

void LineTrace::Sent(const std::uint8_t* data, std::size_t count) {
  if (!Active()) return;
  const double now = Now();
  // The gap is measured from the latest write, not the first, so a long packet may span more than
  // 5 ms. Writes at 1.2, 1.3 and 1.4 make one line stamped 1.2; one at 7.0 comes 5.6 ms later and
  // starts a new line. Time alone ends nothing: the line waits for the next call that flushes.
  if (!Pending.empty() && now - LastSent > kSameLineMs) Flush();
  if (Pending.empty()) PendingAt = now;
  Pending.insert(Pending.end(), data, data + count);
  LastSent = now;
}

void LineTrace::Received(const std::uint8_t* data, std::size_t count) {
  if (!Active()) return;
  Flush();
  Put(Now(), "RX " + bus::HexText(std::vector<std::uint8_t>(data, data + count)));
}

void LineTrace::Flush() {
  if (Pending.empty()) return;
  Put(PendingAt, "TX " + bus::HexText(Pending));
  Pending.clear();
}

// Goes by the wording of the reason, so the text a busy port is reported with has to keep ": busy"
// or Open stops waiting for it.
bool BusyReason(const std::string& reason) { return reason.find(": busy") != std::string::npos; }

TracingServices::TracingServices(serial::Services& inner, LineTrace& trace, std::chrono::milliseconds lockWait,
                                 std::function<bool()> stopped)
    : Inner(inner), Trace(trace), LockWait(lockWait), Stopped(std::move(stopped)) {}

std::unique_ptr<serial::Port> TracingServices::Open(const std::string& name, std::string& reason) {
  using Clock = std::chrono::steady_clock;
  // The limit is tested after an attempt, so a lockWait of 0 still tries once. With 200 ms the
  // attempts come about 50 ms apart until the limit has passed.
  const Clock::time_point until = Clock::now() + LockWait;
  bool said = false;
  for (;;) {
    std::unique_ptr<serial::Port> port = Inner.Open(name, reason);
    if (port) {
      Trace.Event("open " + port->Device());
      return Trace.Active() ? std::make_unique<TracingPort>(std::move(port), Trace) : std::move(port);
    }
    // Only a port held by another program is worth waiting for; a missing device or a
    // refused permission does not change by waiting.
    if (!BusyReason(reason) || Clock::now() >= until || (Stopped && Stopped())) break;
    if (!said) Trace.Event("busy, waiting: " + reason);
    said = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Trace.Event("open failed: " + reason);
  return nullptr;
}

}  // namespace cli
