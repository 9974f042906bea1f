#include "discovery/BusScan.h"

#include <chrono>

#include "base/Delay.h"

namespace scan {

namespace {

constexpr std::uint8_t kStartMark = 0xA1;
constexpr std::uint8_t kEndMark = 0x55;
constexpr std::uint8_t kStandardRequest = 0x10;

// RTS back on (the PC drives the line again) however a step ends.
struct RtsOnAtEnd {
  TComm& Comm;
  ~RtsOnAtEnd() { Comm.SetRTSStatus(true); }
};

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

ByteArray Request(int id) {
  return ByteArray{kStartMark, static_cast<std::uint8_t>(id % 256), static_cast<std::uint8_t>(id / 256),
                   kStandardRequest, 0, 0, 0, 0, kEndMark};
}

std::string ProgressText(const Progress& p) {
  std::string text = "ID " + std::to_string(p.Id) + " at " + std::to_string(p.Speed) + " bps; found " +
                     std::to_string(p.Found);
  if (p.MsLeft >= 0) {
    const std::int64_t seconds = (p.MsLeft + 999) / 1000;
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
    // The component's own message says so.
    Comm.OutputByte(Request(options.FromId));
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
      if (!AskOne(id, speed, result)) break;
      ++done;
    }
    if (result.End != Outcome::Finished) break;
  }
  if (result.End == Outcome::Finished && Line->Stopping()) result.End = Outcome::Stopped;
  if (Comm.PortOpen() && Comm.BaudRate() != speedBefore) Comm.SetBaudRate(speedBefore);
  return result;
}

// One ID at one speed: request, wait until it has left the line, listen, and classify.
bool BusScan::AskOne(int id, TBaudRate speed, Result& result) {
  Comm.SetInDataCount(0);  // nothing earlier may pass for this ID's answer
  const ByteArray request = Request(id);
  if (!Comm.OutputByte(request)) {
    result.End = Comm.PortOpen() ? Outcome::WriteFailed : Outcome::PortClosed;
    return false;
  }
  if (Hook.LogRequest) Hook.LogRequest(request);
  {
    RtsOnAtEnd rts{Comm};
    Comm.Drain();
    Comm.SetRTSStatus(false);
    Line->Wait(Hook.Wait, WaitMs, [this] { return Comm.ReadInDataCount() >= kReplyLength; });
    if (Line->Stopping() && Comm.ReadInDataCount() < kReplyLength) {
      result.End = Outcome::Stopped;
      return false;
    }
  }
  const ByteArray reply = Comm.ReadInDataCount() > 0 ? Comm.ReadInputByte() : ByteArray();
  if (!reply.Empty() && Hook.LogReceived) Hook.LogReceived(reply);
  const Answer answer = ClassifyAnswer(reply);
  if (answer != Answer::None) {
    result.Hits.push_back({id, speed, answer});
    if (Hook.Found) Hook.Found(result.Hits.back());
  }
  return true;
}

}  // namespace scan
