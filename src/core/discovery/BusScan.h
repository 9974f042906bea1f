#pragma once
// The bus scan: asks every camera ID in a range, at each chosen speed, for its standard block
// and notes who answers. It uses its own request packet and restores the speed it found, so
// nothing the rest of the tool sees changes.
//
// A reply does not name the camera, and a wait shorter than a camera takes lets its answer
// arrive while the next ID is asked. So an ID that answers is asked once more and kept only if
// that request is answered within the wait too. An answer that is not confirmed came late from
// an earlier ID: the nearest earlier IDs that got no answer are asked again with the full wait
// until one answers, so that camera is found at its own ID. One extra request per camera
// found, none per absent ID.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/LineSession.h"
#include "base/ByteArray.h"
#include "comm/Comm.h"
#include "protocol/ReplyClass.h"

namespace scan {

enum class Answer {
  None,           // nothing came back
  Complete,       // A1, a status byte and the whole standard block up to its end mark
  Incomplete,     // an A1 header, but the block is short or its end mark is missing
  NotUnderstood,  // bytes that are no reply, as when two cameras share an ID
};
const char* AnswerText(Answer answer);  // "complete", "incomplete", "not understood"

// The longest a camera takes to answer: Read Data's wait.
inline constexpr std::uint32_t kFullWaitMs = 800;

// Reply length and end-mark position of the standard block.
inline constexpr std::size_t kReplyLength = 31;
inline constexpr std::size_t kEndIndex = 30;

Answer ClassifyAnswer(const ByteArray& bytes);
// The same for a judged exchange (an echo of the request already dropped).
Answer AnswerOf(ReplyClass c);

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
  ReplyClass Class = ReplyClass::Complete;  // what the answer was, in the words every reader uses
};

// What a hit's answer was, in the words every reader uses: "complete", "complete (echo then
// reply)", "garbled", "cut short", "two answers overlapping", "late".
std::string ClassText(const Hit& hit);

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
  struct Asked {
    int Id;
    std::chrono::steady_clock::time_point Sent;
  };
  bool Confirmed(int id, TBaudRate speed, Result& result);
  bool AskOne(int id, std::uint32_t waitMs, Result& result, Answer& answer);
  void Keep(const Hit& hit, Result& result);

  TComm& Comm;
  Hooks Hook;
  LineSession OwnLine;
  LineSession* Line;
  std::uint32_t WaitMs = 150;
  std::vector<Asked> Unanswered;  // at this speed since the last answer, in order
  ReplyClass LastClass = ReplyClass::NoReply;  // what the last request got back
};

}  // namespace scan
