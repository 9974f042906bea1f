#include "protocol/Exchange.h"

#include <algorithm>

#include "base/Delay.h"
#include "comm/Comm.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> Joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

int MsSince(Clock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace

Exchange::Exchange(TComm& comm, LineSession& session, const LineHooks& hooks)
    : Comm(comm), Session(session), Hooks(hooks) {}

void Exchange::Wait(std::uint32_t ms, const std::function<bool()>& done) { Session.Wait(Hooks.Wait, ms, done); }

bool Exchange::Gather(std::vector<std::uint8_t>& into, std::size_t& dropped, serial::Result& failed) {
  const std::size_t before = into.size();
  const serial::Result taken = Comm.Line().Take(into, kMaxGathered, &dropped);
  if (!taken) {
    failed = taken;
    return false;
  }
  if (into.size() > before && Hooks.LogReceived) {
    Hooks.LogReceived(ByteArray(std::vector<std::uint8_t>(into.begin() + static_cast<std::ptrdiff_t>(before), into.end())));
  }
  return true;
}

ExchangeResult Exchange::Ask(const ByteArray& request, const ExchangeTimes& times, const std::function<void()>& listening) {
  serial::Line& line = Comm.Line();
  ExchangeResult asked;
  Heard& seen = asked.Seen;
  seen.Request = request.ToVector();
  seen.ReplyLength = times.ReplyLength;

  // Whatever waits now is no answer to this request.
  (void)line.Purge(serial::kPurgeRxClear);
  if (times.RtsHeldOff) Comm.SetRTSStatus(false);
  asked.Line = line.Send(seen.Request.data(), seen.Request.size());
  if (!asked.Line) {
    if (times.RtsHeldOff && Comm.PortOpen()) Comm.SetRTSStatus(true);
    return asked;
  }
  asked.Sent = true;
  if (Hooks.LogRequest) Hooks.LogRequest(request);
  const Clock::time_point sent = Clock::now();
  const LineErrorCounts errorsBefore = line.ErrorCounts();

  // RTS must not drop while the request's last bytes are still on the line: without a
  // turnaround the exchange waits until they have left it; a turnaround (Read Data's 100 ms,
  // several times a request's time on the line at the slowest speed) covers them itself.
  // A hold asked for after sending counts from the bytes having left the line; the
  // turnaround, counted from there too, stays the least wait.
  const std::uint32_t hold = line.ToolSwitches() ? line.GetDirection().AfterMs : 0;
  if (hold == 0 && times.TurnaroundMs > 0) {
    Wait(times.TurnaroundMs);
  } else {
    asked.Line = line.Drain();
    if (asked.Line && hold > 0) Wait(std::max(hold, times.TurnaroundMs));
  }
  {
    // RTS back on (the PC drives the line again) however the wait ends; kept for the next
    // open when the line went away meanwhile.
    struct Talking {
      TComm& Comm;
      ~Talking() { Comm.SetRTSStatus(true); }
    } talking{Comm};
    if (asked.Line) {
      Comm.SetRTSStatus(false);
      if (listening) listening();
    }
    // The bytes are taken as they come, so that the wait ends on a whole answer and not on a
    // count that noise or an echo in front of it can make up.
    const serial::Line::Listening hearing(line);
    const WakeOn onBytes(&line, &serial::Line::Arrived, line.WakesOnBytes());
    const auto whole = [&] { return IsWholeAnswer(WithoutEcho(seen.Received, seen.Request, times.ReplyLength), times.ReplyLength); };
    const auto gather = [&] {
      if (!asked.Line || !Gather(seen.Received, seen.Dropped, asked.Line)) return true;
      if (asked.ReplyMs < 0 && whole()) asked.ReplyMs = MsSince(sent);
      return whole();
    };
    if (asked.Line) {
      Wait(times.ReplyMs, gather);
      // What came in since the wait last looked.
      gather();
    }
    if (asked.Line && !whole() && Session.Stopping()) asked.Stopped = true;
    // A flood is told from silence and from a late answer already.
    if (asked.Line && !whole() && !asked.Stopped && seen.Dropped == 0 && times.LateGraceMs > 0) {
      const auto after = [&] {
        if (!asked.Line || !Gather(seen.AfterWait, seen.Dropped, asked.Line)) return true;
        const bool joined = IsWholeAnswer(WithoutEcho(Joined(seen.Received, seen.AfterWait), seen.Request, times.ReplyLength),
                                          times.ReplyLength);
        // When the late answer was whole, for the wait that would have served.
        if (asked.LateMs < 0 && (joined || (seen.Received.empty() && IsWholeAnswer(WithoutEcho(seen.AfterWait, seen.Request,
                                                                                               times.ReplyLength),
                                                                                   times.ReplyLength)))) {
          asked.LateMs = MsSince(sent);
        }
        return joined;
      };
      Wait(times.LateGraceMs, after);
      after();
    }
  }
  seen.Errors = line.ErrorCounts().Since(errorsBefore);
  asked.Judged = Classify(seen);
  if (asked.Judged.Echoed) line.NoteEcho();
  return asked;
}
