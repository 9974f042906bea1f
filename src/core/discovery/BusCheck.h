#pragma once
// Check Bus: one guided look at the line that ends with a verdict. Whether the port opens and
// holds; what the adapter does (echo or not; direction switched by RTS or by itself: a request
// sent with RTS held off, to a camera that answers, answers only when the adapter switches by
// itself); each camera asked several times at its speed (answers, classes of failure, reply
// times); the other speeds for a camera that does not answer; a shared ID from overlapping
// answers; then, on a camera that answers (or, when none does, on one that is silent), the
// direction tuned: RTS active high and low, and holds after sending, each tried a few times,
// with which of them bring whole answers and the one to choose. The likely causes come last,
// the likeliest first, each with what to try.
//
// It asks with its own request packets and restores RTS and the speed it found; the tool's
// blocks and camera ID stay as they were. Widget-free, for the window and the command line.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/LineSession.h"
#include "comm/Comm.h"
#include "comm/Direction.h"
#include "protocol/ReplyClass.h"

namespace check {

struct Options {
  std::vector<int> Ids{0};      // the cameras to ask, at the port's speed
  int Asks = 5;                 // requests per camera
  std::vector<TBaudRate> Speeds{4800, 9600};  // tried for a camera that does not answer
  std::uint32_t WaitMs = 800;   // for each answer, as Read Data waits
};

enum class Direction : std::uint8_t {
  Unknown,    // no camera answered, so nothing could show it
  NoRtsLine,  // RTS cannot be switched on this line: the adapter must switch by itself
  ByRts,      // with RTS held off the camera's request never reached it
  ByItself,   // the camera answered a request sent with RTS held off
  ByDriver,   // the driver's RS-485 mode switches it, as the port is set
  ByAdapter,  // the port is set for an adapter that switches by itself: RTS is left alone
};
const char* DirectionText(Direction d);  // "switched by RTS", ...

struct CameraCheck {
  int Id = 0;
  TBaudRate Speed = 9600;
  int Asked = 0;
  int Answered = 0;                         // whole answers (an echo in front dropped)
  std::map<ReplyClass, int> Failures;       // the other asks, by class
  std::vector<int> ReplyMs;                 // request sent to answer whole, of those answered
  std::vector<int> LateMs;                  // the same for the answers that came after the wait
  std::optional<TBaudRate> AnswersAt;       // another speed it answered at, when it did not at its own
  bool StartLost = false;                   // its garbled answers end as an answer ends: their start is missing
  int MinMs() const;
  int MedianMs() const;
  int MaxMs() const;
};

// One setting of the direction tried on one camera, and what came back.
struct Trial {
  serial::Direction With;
  int Asked = 0;
  int Whole = 0;  // whole answers
  int Cut = 0;    // cut short, or their start lost
  int None = 0;   // not a byte, or only our own echo
  bool AllWhole() const { return Asked > 0 && Whole == Asked; }
};

struct Tuning {
  bool Ran = false;
  std::string NotRun;          // why not, when it did not run: "the adapter turns the line round by itself"
  int CameraId = -1;
  serial::Direction Current;   // the port's, as it was before and is again after
  std::vector<Trial> Trials;   // the current setting first
  // A setting that brought whole answers where the current one did not; nullopt when the
  // current one does, or none tried does.
  std::optional<serial::Direction> Choice;
  bool CurrentWorks() const { return !Trials.empty() && Trials.front().AllWhole(); }
};
// "with RTS active high every answer is cut; with active low all are whole: choose active low"
std::string TuningText(const Tuning& t);
// The same in words: "active low", "a hold of 5 ms after sending", "active low and ...".
std::string ChoiceWords(const serial::Direction& current, const serial::Direction& choice);
// The command-line options that take the port from `current` to `choice` ("--rts-active low").
std::string ChoiceOptions(const serial::Direction& current, const serial::Direction& choice);

struct Cause {
  std::string What;  // "Camera 5 runs at 4800 bps, not at 9600 bps."
  std::string Try;   // "Choose 4800 under Baud Rate."
};

enum class End : std::uint8_t { Finished, Stopped, PortFailed, Busy };

struct Report {
  End Ended = End::Finished;
  std::string Port;        // "COM1, /dev/ttyUSB0, 9600 bps"
  bool Opens = false;
  bool Holds = false;      // still open and answering status queries at the end
  std::optional<bool> Echoes;
  Direction Dir = Direction::Unknown;
  std::vector<CameraCheck> Cameras;
  Tuning Tune;
  LineErrorCounts Errors;  // over the whole check
  std::vector<Cause> Causes;  // likeliest first; one "nothing wrong" entry when all is well
  bool Healthy() const;
};

struct Hooks {
  std::function<void(const std::string& step)> Progress;
  // Waits up to ms, ending early when done() holds; empty: the event-loop Delay.
  std::function<void(std::uint32_t ms, const std::function<bool()>& done)> Wait;
  // The traffic, as every other step on the line reports it (empty: not shown).
  std::function<void(const ByteArray&)> LogRequest;
  std::function<void(const ByteArray&)> LogReceived;
};

class BusCheck {
public:
  // `line`: the session the check takes the line from (shared with the other long steps on
  // this port); null: a session of its own.
  BusCheck(TComm& comm, Hooks hooks, LineSession* line = nullptr);

  // On an open port; a closed one gives a report that says so.
  Report Run(const Options& options);
  void Stop() { Line->Stop(); }
  bool Running() const { return Line->Busy(); }
  std::string WhereToStop;  // for the line's busy text: "Stop is in Check Bus"

  // Milliseconds listened for a late answer after the wait.
  static constexpr std::uint32_t kLateMs = 300;
  // Requests per setting tried while tuning the direction, and the holds after sending tried.
  static constexpr int kTrialAsks = 3;
  static constexpr std::uint32_t kHoldsMs[] = {0, 2, 5, 10, 20};

private:
  struct Asked {
    bool Lost = false;  // the port went away
    Judgement Judged;
    int Ms = -1;        // to the whole answer
    int LateMs = -1;    // to the whole answer that came after the wait
  };
  Asked Ask(int id, std::uint32_t waitMs, bool rtsHeldOff, bool late = true);
  // Tries the direction's settings on one camera; false when the port failed or Stop came.
  void Tune(Report& r, const Options& options);
  bool Try(Report& r, int id, const serial::Direction& with, std::uint32_t waitMs);
  void Step(const std::string& text);

  TComm& Comm;
  Hooks Hook;
  LineSession OwnLine;
  LineSession* Line;
};

// The likely causes for what the check saw, likeliest first.
std::vector<Cause> LikelyCauses(const Report& report);

// The report as the window and the command line show it: a verdict line, the findings, then
// "Likely causes, likeliest first:" and the numbered causes with what to try.
std::string ReportText(const Report& report);

}  // namespace check
