#pragma once
// The bus scan: asks every camera ID in a range, at each chosen speed, for its standard block
// and notes who answers. It uses its own request packet and restores the speed it found, so
// nothing the rest of the tool sees changes.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/LineSession.h"
#include "comm/ByteArray.h"
#include "comm/Comm.h"

namespace scan {

enum class Answer {
  None,           // nothing came back
  Complete,       // A1, a status byte and the whole standard block up to its end mark
  Incomplete,     // an A1 header, but the block is short or its end mark is missing
  NotUnderstood,  // bytes that are no reply, as when two cameras share an ID
};
const char* AnswerText(Answer answer);  // "complete", "incomplete", "not understood"

// Reply length and end-mark position of the standard block.
inline constexpr std::size_t kReplyLength = 31;
inline constexpr std::size_t kEndIndex = 30;

Answer ClassifyAnswer(const ByteArray& bytes);

// The standard block's request addressed to one ID: the same bytes Read Data sends.
ByteArray Request(int id);

struct Options {
  int FromId = 0;
  int ToId = 999;
  std::vector<TBaudRate> Speeds;
  std::uint32_t WaitMs = 150;
};

struct Hit {
  int Id;
  TBaudRate Speed;
  Answer Reply;
};

struct Progress {
  int Id;
  TBaudRate Speed;
  std::size_t Done;   // IDs asked so far, over all speeds
  std::size_t Total;
  std::size_t Found;
  std::int64_t MsLeft;  // estimate
};
std::string ProgressText(const Progress& p);

enum class Outcome { Finished, Stopped, PortClosed, WriteFailed, Busy };

struct Result {
  Outcome End = Outcome::Finished;
  std::vector<Hit> Hits;
};

// The line's hooks (LogRequest, LogReceived, Wait) and the scan's own.
struct Hooks : LineHooks {
  std::function<void(const Progress&)> Report;     // also a chance to show new hits
  std::function<void(const Hit&)> Found;
};

class BusScan {
public:
  // `line`: the session the scan takes the line from; null: one of its own.
  BusScan(TComm& comm, Hooks hooks, LineSession* line = nullptr);

  // How the line session names the scan while it runs, and where to stop it.
  std::string Name = "Bus scan";
  std::string WhereToStop;

  Result Run(const Options& options);
  // Ends a running scan at its next look at the clock (within a few milliseconds).
  void Stop() { Line->Stop(); }
  // Whether the line is held, by this scan or another step on its session.
  bool Running() const { return Line->Busy(); }

private:
  bool AskOne(int id, TBaudRate speed, Result& result);

  TComm& Comm;
  Hooks Hook;
  LineSession OwnLine;
  LineSession* Line;
  std::uint32_t WaitMs = 150;
};

}  // namespace scan
