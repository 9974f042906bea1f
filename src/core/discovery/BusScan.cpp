#include "discovery/BusScan.h"

#include <chrono>

#include "base/Durations.h"
#include "protocol/Exchange.h"

namespace scan {

namespace {

constexpr std::uint8_t kStartMark = 0xA1;
constexpr std::uint8_t kEndMark = 0x55;
constexpr std::uint8_t kStandardRequest = 0x10;
// A request's nine bytes at 4800 bps and the drain after them.
constexpr std::uint32_t kRequestAllowanceMs = 50;

}  // namespace

const char* AnswerText(Answer answer) {
  switch (answer) {
    case Answer::Complete: return "complete";
    case Answer::Incomplete: return "incomplete";
    case Answer::NotUnderstood: return "not understood";
    case Answer::None: break;
  }
  return "";
}

Answer ClassifyAnswer(const ByteArray& bytes) {
  if (bytes.Empty()) return Answer::None;
  if (bytes[0] != kStartMark) return Answer::NotUnderstood;
  if (bytes.Length() > kEndIndex && bytes[kEndIndex] == kEndMark) return Answer::Complete;
  return Answer::Incomplete;
}

Answer AnswerOf(ReplyClass c) {
  switch (c) {
    case ReplyClass::Complete:
    case ReplyClass::EchoThenReply: return Answer::Complete;
    case ReplyClass::NoReply:
    case ReplyClass::EchoOnly: return Answer::None;
    case ReplyClass::CutShort:
    case ReplyClass::Late: return Answer::Incomplete;
    case ReplyClass::Garbled:
    case ReplyClass::Overlapping: break;
  }
  return Answer::NotUnderstood;
}

std::string ClassText(const Hit& hit) {
  if (hit.Class == ReplyClass::Complete) return AnswerText(Answer::Complete);
  if (hit.Class == ReplyClass::EchoThenReply) return std::string(AnswerText(Answer::Complete)) + " (" + ClassName(hit.Class) + ")";
  return ClassName(hit.Class);
}

ByteArray Request(int id) {
  return ByteArray{kStartMark, static_cast<std::uint8_t>(id % 256), static_cast<std::uint8_t>(id / 256),
                   kStandardRequest, 0, 0, 0, 0, kEndMark};
}

std::string ProgressText(const Progress& p) {
  std::string text = "ID " + std::to_string(p.Id) + " at " + std::to_string(p.Speed) + " bps; found " +
                     std::to_string(p.Found);
  if (p.MsLeft >= 0) {
    const std::int64_t seconds = WholeSecondsUp(std::chrono::milliseconds(p.MsLeft));
    text += "; about " + std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") +
            std::to_string(seconds % 60) + " left";
  }
  return text;
}

BusScan::BusScan(TComm& comm, Hooks hooks, LineSession* line)
    : Comm(comm), Hook(std::move(hooks)), Line(line ? line : &OwnLine) {}

Result BusScan::Run(const Options& options) {
  Result result;
  LineSession::Hold hold(*Line, Name, WhereToStop);
  if (!hold) {
    result.End = Outcome::Busy;
    return result;
  }
  if (!Comm.PortOpen()) {
    Comm.ShowFailure(TComm::Doing::Writing, Comm.Line().NotOpen());
    result.End = Outcome::PortClosed;
    return result;
  }
  WaitMs = options.WaitMs;
  const TBaudRate speedBefore = Comm.BaudRate();
  const std::size_t ids = options.ToId >= options.FromId ? static_cast<std::size_t>(options.ToId - options.FromId + 1) : 0;
  const std::size_t total = ids * options.Speeds.size();
  const auto start = std::chrono::steady_clock::now();
  std::size_t done = 0;

  for (const TBaudRate speed : options.Speeds) {
    if (Comm.BaudRate() != speed) Comm.SetBaudRate(speed);
    Unanswered.clear();
    for (int id = options.FromId; id <= options.ToId; ++id) {
      if (Line->Stopping()) result.End = Outcome::Stopped;
      if (result.End != Outcome::Finished) break;
      hold.Say("ID " + std::to_string(id) + " at " + std::to_string(speed) + " bps, " + std::to_string(done) + " of " +
               std::to_string(total) + " asked");
      if (Hook.Report) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        const std::int64_t left = done > 0 ? elapsed * static_cast<std::int64_t>(total - done) /
                                                 static_cast<std::int64_t>(done)
                                           : -1;
        Hook.Report({id, speed, done, total, result.Hits.size(), left});
      }
      if (!Confirmed(id, speed, result)) break;
      ++done;
    }
    if (result.End != Outcome::Finished) break;
  }
  if (result.End == Outcome::Finished && Line->Stopping()) result.End = Outcome::Stopped;
  if (Comm.PortOpen() && Comm.BaudRate() != speedBefore) Comm.SetBaudRate(speedBefore);
  return result;
}

// An ID whose answer is confirmed by a second request, or, when the second request finds
// nobody, the camera whose late answer it was, found by asking again with the full wait.
// False when the scan ends (Stop, the port).
bool BusScan::Confirmed(int id, TBaudRate speed, Result& result) {
  const auto sent = std::chrono::steady_clock::now();
  Answer first = Answer::None;
  if (!AskOne(id, WaitMs, result, first)) return false;
  if (first == Answer::None) {
    // A wait shorter than a camera may take can have cut an answer short.
    if (WaitMs < kFullWaitMs) Unanswered.push_back({id, sent});
    return true;
  }
  const auto seen = std::chrono::steady_clock::now();
  // A reply does not carry the camera's ID: only a second ask can tell whose it was.
  Answer again = Answer::None;
  if (!AskOne(id, WaitMs, result, again)) return false;
  if (again != Answer::None) {
    Keep({id, speed, again, LastClass}, result);
    return true;
  }
  // A late answer of an earlier ID. Whose: the nearest ID asked within a camera's longest
  // answer time before it (the request's own time on the line allowed for) that answers the
  // full wait now; the others stay absent.
  const auto longest = std::chrono::milliseconds(kFullWaitMs + WaitMs + kRequestAllowanceMs);
  while (!Unanswered.empty()) {
    const Asked earlier = Unanswered.back();
    Unanswered.pop_back();
    if (seen - earlier.Sent > longest) break;
    Answer late = Answer::None;
    if (!AskOne(earlier.Id, kFullWaitMs, result, late)) return false;
    if (late != Answer::None) {
      Keep({earlier.Id, speed, late, LastClass}, result);
      break;
    }
  }
  Unanswered.clear();
  return true;
}

void BusScan::Keep(const Hit& hit, Result& result) {
  result.Hits.push_back(hit);
  if (Hook.Found) Hook.Found(result.Hits.back());
}

// One request at one speed: send it, wait until it has left the line, listen, and classify.
bool BusScan::AskOne(int id, std::uint32_t waitMs, Result& result, Answer& answer) {
  ExchangeTimes times;
  times.ReplyMs = waitMs;
  times.ReplyLength = kReplyLength;
  Exchange exchange(Comm, *Line, Hook);
  const ExchangeResult asked = exchange.Ask(Request(id), times);
  if (!asked.Line) {
    // Not sent, or the line went away while listening: the port ends the scan, said once.
    Comm.ShowFailure(asked.Sent ? TComm::Doing::Reading : TComm::Doing::Writing, asked.Line);
    result.End = Comm.PortOpen() ? Outcome::WriteFailed : Outcome::PortClosed;
    return false;
  }
  if (asked.Stopped) {
    result.End = Outcome::Stopped;
    return false;
  }
  LastClass = asked.Judged.Class;
  answer = AnswerOf(asked.Judged.Class);
  return true;
}

}  // namespace scan
