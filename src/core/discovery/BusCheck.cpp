#include "discovery/BusCheck.h"

#include <algorithm>

#include "discovery/BusScan.h"
#include "protocol/BlockTransfer.h"
#include "protocol/Exchange.h"
#include "protocol/TransferMessages.h"

namespace check {

namespace {

constexpr std::size_t kReplyLength = scan::kReplyLength;
// These two bytes serve the test in Run for an answer that lost its start but kept its end.
constexpr std::uint8_t kStart = 0xA1;
constexpr std::uint8_t kEnd = 0x55;
// A camera that does not answer at its speed is asked this often at each other speed.
constexpr int kOtherSpeedAsks = 2;

int Count(const CameraCheck& c, ReplyClass k) {
  // Uses find because the map is const; a class that never occurred counts as 0.
  const auto it = c.Failures.find(k);
  return it == c.Failures.end() ? 0 : it->second;
}

std::string Cam(const CameraCheck& c) { return "camera " + std::to_string(c.Id); }

std::string Capital(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// Causes of one kind, likeliest kinds first.
enum Rank : int { kPort, kDirection, kFlood, kDuplicate, kSpeed, kStartLost, kEchoOnly, kGarbled, kSilent, kLate, kCutShort, kWeak };

}  // namespace

const char* DirectionText(Direction d) {
  switch (d) {
    case Direction::Unknown: return "not known: no camera answered";
    case Direction::NoRtsLine: return "RTS cannot be switched on this line, so the adapter must switch direction by itself";
    case Direction::ByRts: return "switched by RTS";
    case Direction::ByItself: return "switched by the adapter itself (a camera answered with RTS held off)";
    case Direction::ByDriver: return "switched by the driver's RS-485 mode, as the port is set";
    case Direction::ByAdapter: return "switched by the adapter, as the port is set (RTS is left alone)";
  }
  return "";
}

// All three times give -1 when no answer was timed.
int CameraCheck::MinMs() const { return ReplyMs.empty() ? -1 : *std::min_element(ReplyMs.begin(), ReplyMs.end()); }
int CameraCheck::MaxMs() const { return ReplyMs.empty() ? -1 : *std::max_element(ReplyMs.begin(), ReplyMs.end()); }
int CameraCheck::MedianMs() const {
  if (ReplyMs.empty()) return -1;
  std::vector<int> sorted = ReplyMs;
  std::sort(sorted.begin(), sorted.end());
  // Sorts a copy, so ReplyMs stays in the order of asking. For an even count this is the upper
  // middle: of 10, 20, 30, 40 it takes index 2, which is 30.
  return sorted[sorted.size() / 2];
}

bool Report::Healthy() const {
  if (Ended != End::Finished || !Opens || !Holds) return false;
  // One missed answer is enough to make this false. With no cameras in the report it holds, and
  // the port alone decides.
  return std::all_of(Cameras.begin(), Cameras.end(), [](const CameraCheck& c) { return c.Answered == c.Asked; });
}

BusCheck::BusCheck(TComm& comm, Hooks hooks, LineSession* line)
    : Comm(comm), Hook(std::move(hooks)), Line(line ? line : &OwnLine) {}

void BusCheck::Step(const std::string& text) {
  if (Hook.Progress) Hook.Progress(text);
}

BusCheck::Asked BusCheck::Ask(int id, std::uint32_t waitMs, bool rtsHeldOff, bool late) {
  ExchangeTimes times;
  times.ReplyMs = waitMs;
  times.LateGraceMs = late ? kLateMs : 0;
  times.ReplyLength = kReplyLength;
  // Held off, the request reaches the bus only through an adapter that switches by itself.
  times.RtsHeldOff = rtsHeldOff;
  LineHooks hooks;
  hooks.Wait = Hook.Wait;
  hooks.LogRequest = Hook.LogRequest;
  hooks.LogReceived = Hook.LogReceived;
  Exchange exchange(Comm, *Line, hooks);
  const ExchangeResult got = exchange.Ask(scan::Request(id), times);
  // A request that did not go out is said as every write is; a line lost while listening
  // shows in the report.
  if (!got.Sent) Comm.ShowFailure(got.FoundGone() ? TComm::Doing::Reading : TComm::Doing::Writing, got.Line);
  Asked asked;
  asked.Lost = !got.Line;
  asked.Judged = got.Judged;
  asked.Ms = got.ReplyMs;
  asked.LateMs = got.LateMs;
  return asked;
}

Report BusCheck::Run(const Options& options) {
  Report r;
  LineSession::Hold hold(*Line, "Check Bus", WhereToStop);
  if (!hold) {
    r.Ended = End::Busy;
    return r;
  }
  r.Port = LineText({0, Comm.DeviceName(), Comm.Line().Device(Comm.DeviceName()), Comm.BaudRate()});
  r.Opens = Comm.PortOpen();
  if (!r.Opens) {
    r.Ended = End::PortFailed;
    r.Causes = LikelyCauses(r);
    return r;
  }
  const LineErrorCounts errorsBefore = Comm.Line().ErrorCounts();
  const TBaudRate speed = Comm.BaudRate();
  bool echo = false;
  bool noEcho = false;
  const auto note = [&](const Asked& a) {
    if (a.Judged.Echoed) {
      echo = true;
    } else {
      noEcho = true;
    }
  };

  for (const int id : options.Ids) {
    CameraCheck c;
    c.Id = id;
    c.Speed = speed;
    int startLost = 0;
    for (int k = 0; k < options.Asks && r.Ended == End::Finished; ++k) {
      Step("Asking camera " + std::to_string(id) + " at " + std::to_string(speed) + " bps (" + std::to_string(k + 1) +
           " of " + std::to_string(options.Asks) + ")");
      const Asked a = Ask(id, options.WaitMs, false);
      if (a.Lost) r.Ended = End::PortFailed;
      if (Line->Stopping()) r.Ended = End::Stopped;
      if (r.Ended != End::Finished) break;
      note(a);
      ++c.Asked;
      if (a.Judged.Taken()) {
        ++c.Answered;
        c.ReplyMs.push_back(a.Ms);
        continue;
      }
      ++c.Failures[a.Judged.Class];
      if (a.LateMs >= 0) c.LateMs.push_back(a.LateMs);
      if (StartLost(a.Judged, kReplyLength)) ++startLost;
    }
    c.StartLost = startLost > 0 && startLost == Count(c, ReplyClass::Garbled);
    // Silent or garbled at its own speed: perhaps it runs at another.
    if (r.Ended == End::Finished && c.Asked > 0 && c.Answered == 0 && !c.StartLost &&
        Count(c, ReplyClass::Overlapping) == 0 && Count(c, ReplyClass::Late) == 0 && Count(c, ReplyClass::Flood) == 0) {
      for (const TBaudRate other : options.Speeds) {
        if (other == speed || c.AnswersAt) continue;
        Comm.SetBaudRate(other);
        for (int k = 0; k < kOtherSpeedAsks && !c.AnswersAt && r.Ended == End::Finished; ++k) {
          Step("Asking camera " + std::to_string(id) + " at " + std::to_string(other) + " bps");
          const Asked a = Ask(id, options.WaitMs, false);
          if (a.Lost) r.Ended = End::PortFailed;
          if (Line->Stopping()) r.Ended = End::Stopped;
          if (r.Ended == End::Finished && a.Judged.Taken()) c.AnswersAt = other;
        }
        if (Comm.PortOpen()) Comm.SetBaudRate(speed);
      }
    }
    r.Cameras.push_back(c);
    if (r.Ended != End::Finished) break;
  }

  // Which way the adapter turns: only a camera that answers can show it.
  if (r.Ended == End::Finished) {
    if (Comm.Line().Switching() == serial::DirectionBy::Driver) {
      r.Dir = Direction::ByDriver;
    } else if (Comm.Line().Switching() == serial::DirectionBy::Adapter) {
      r.Dir = Direction::ByAdapter;
    } else if (!Comm.Line().RtsSwitches()) {
      r.Dir = Direction::NoRtsLine;
    } else {
      const auto answering = std::find_if(r.Cameras.begin(), r.Cameras.end(),
                                          [](const CameraCheck& c) { return c.Answered > 0; });
      if (answering != r.Cameras.end()) {
        Step("Asking camera " + std::to_string(answering->Id) + " with RTS held off");
        const Asked a = Ask(answering->Id, options.WaitMs, true);
        if (a.Lost) r.Ended = End::PortFailed;
        if (Line->Stopping()) r.Ended = End::Stopped;
        if (r.Ended == End::Finished) {
          if (!a.Judged.Reply.empty() || a.Judged.Echoed) note(a);
          r.Dir = a.Judged.Taken() ? Direction::ByItself : Direction::ByRts;
        }
      }
    }
  }
  if (r.Ended == End::Finished) Tune(r, options);
  if (echo) {
    r.Echoes = true;
  } else if (noEcho) {
    r.Echoes = false;
  }
  std::uint32_t errors = 0;
  std::uint32_t waiting = 0;
  r.Holds = r.Ended != End::PortFailed && Comm.PortOpen() && Comm.Line().Status(errors, waiting);
  if (!r.Holds && r.Ended == End::Finished) r.Ended = End::PortFailed;
  r.Errors = Comm.Line().ErrorCounts().Since(errorsBefore);
  if (Comm.PortOpen() && Comm.BaudRate() != speed) Comm.SetBaudRate(speed);
  r.Causes = LikelyCauses(r);
  return r;
}

namespace {

std::string Level(bool low) { return low ? "low" : "high"; }

std::string Outcome(const Trial& t) {
  if (t.AllWhole()) return "all are whole";
  if (t.Cut == t.Asked) return "every answer is cut";
  if (t.None == t.Asked) return "no answer comes";
  return std::to_string(t.Whole) + " of " + std::to_string(t.Asked) + " are whole";
}

}  // namespace

std::string ChoiceWords(const serial::Direction& current, const serial::Direction& choice) {
  std::string words;
  if (choice.RtsActiveLow != current.RtsActiveLow) words = "active " + Level(choice.RtsActiveLow);
  if (choice.AfterMs != current.AfterMs) {
    words += (words.empty() ? "" : " and ") + std::string("a hold of ") + std::to_string(choice.AfterMs) +
             " ms after sending";
  }
  return words;
}

std::string ChoiceOptions(const serial::Direction& current, const serial::Direction& choice) {
  std::string options;
  const auto add = [&options](const std::string& o) { options += (options.empty() ? "" : " ") + o; };
  if (choice.By != current.By) add(std::string("--rs485 ") + serial::DirectionWord(choice.By));
  if (choice.RtsActiveLow != current.RtsActiveLow) add("--rts-active " + Level(choice.RtsActiveLow));
  if (choice.BeforeMs != current.BeforeMs) add("--rts-before " + std::to_string(choice.BeforeMs));
  if (choice.AfterMs != current.AfterMs) add("--rts-after " + std::to_string(choice.AfterMs));
  return options;
}

std::string TuningText(const Tuning& t) {
  if (!t.Ran) return {};
  std::string text;
  for (std::size_t i = 0; i < t.Trials.size(); ++i) {
    const Trial& trial = t.Trials[i];
    text += i == 0 ? "with RTS active " : "; with active ";
    text += Level(trial.With.RtsActiveLow);
    if (i >= 2 || t.Current.AfterMs > 0) text += " and a hold of " + std::to_string(trial.With.AfterMs) + " ms after sending";
    text += " " + Outcome(trial);
  }
  if (t.Choice) return text + ": choose " + ChoiceWords(t.Current, *t.Choice);
  if (t.CurrentWorks()) return text + ": keep it";
  return text + ": none of these brings whole answers";
}

bool BusCheck::Try(Report& r, int id, const serial::Direction& with, std::uint32_t waitMs) {
  Tuning& t = r.Tune;
  const serial::Result set = Comm.Line().SetDirection(with);
  if (!set && set.Gone) {
    r.Ended = End::PortFailed;
    return false;
  }
  Trial trial;
  trial.With = with;
  // Where nothing has come yet, one silent request is enough to move on.
  const bool quick = !t.Trials.empty() &&
                     std::all_of(t.Trials.begin(), t.Trials.end(), [](const Trial& x) { return x.None == x.Asked; });
  for (int k = 0; k < kTrialAsks; ++k) {
    Step("Tuning the direction on camera " + std::to_string(id) + ": RTS active " + Level(with.RtsActiveLow) +
         ", hold " + std::to_string(with.AfterMs) + " ms after sending");
    const Asked a = Ask(id, waitMs, false, false);
    if (a.Lost) r.Ended = End::PortFailed;
    if (Line->Stopping()) r.Ended = End::Stopped;
    if (r.Ended != End::Finished) return false;
    ++trial.Asked;
    if (a.Judged.Taken()) {
      ++trial.Whole;
    } else if (a.Judged.Class == ReplyClass::CutShort || StartLost(a.Judged, kReplyLength)) {
      ++trial.Cut;
    } else if (a.Judged.Class == ReplyClass::NoReply || a.Judged.Class == ReplyClass::EchoOnly) {
      ++trial.None;
    }
    if (quick && trial.None == trial.Asked) break;
  }
  t.Trials.push_back(trial);
  return true;
}

void BusCheck::Tune(Report& r, const Options& options) {
  Tuning& t = r.Tune;
  serial::Line& line = Comm.Line();
  t.Current = line.GetDirection();
  if (r.Dir == Direction::ByAdapter || r.Dir == Direction::ByItself) {
    t.NotRun = "the adapter turns the line round by itself, so RTS makes no difference";
    return;
  }
  if (line.Switching() == serial::DirectionBy::Tool && !line.RtsSwitches()) {
    t.NotRun = "RTS cannot be switched on this line";
    return;
  }
  // A camera that answers, else one whose answers come cut, else one that is silent at its
  // speed (a wrong polarity keeps every answer away).
  const auto find = [&r](const std::function<bool(const CameraCheck&)>& fits) {
    const auto it = std::find_if(r.Cameras.begin(), r.Cameras.end(),
                                 [&fits](const CameraCheck& c) { return c.Asked > 0 && !c.AnswersAt && fits(c); });
    return it == r.Cameras.end() ? nullptr : &*it;
  };
  const CameraCheck* camera = find([](const CameraCheck& c) { return c.Answered > 0; });
  if (!camera) camera = find([](const CameraCheck& c) { return Count(c, ReplyClass::CutShort) > 0 || c.StartLost; });
  if (!camera) {
    camera = find([](const CameraCheck& c) {
      return Count(c, ReplyClass::NoReply) + Count(c, ReplyClass::EchoOnly) == c.Asked;
    });
  }
  if (!camera) {
    t.NotRun = "no camera to try it on";
    return;
  }
  t.Ran = true;
  t.CameraId = camera->Id;
  // The port's own setting back however the tuning ends.
  struct Back {
    serial::Line& Line;
    serial::Direction Was;
    ~Back() {
      if (Line.IsOpen()) Line.SetDirection(Was);
    }
  } back{line, t.Current};

  serial::Direction other = t.Current;
  other.RtsActiveLow = !other.RtsActiveLow;
  if (!Try(r, camera->Id, t.Current, options.WaitMs) || !Try(r, camera->Id, other, options.WaitMs)) return;
  const Trial same = t.Trials[0];
  const Trial flipped = t.Trials[1];
  if (!same.AllWhole() && !flipped.AllWhole()) {
    // The turnaround, at the polarity where more came (the port's own where neither differs).
    const bool useOther = flipped.Whole + flipped.Cut > same.Whole + same.Cut;
    serial::Direction with = useOther ? other : t.Current;
    for (const std::uint32_t hold : kHoldsMs) {
      if (hold == t.Current.AfterMs) continue;
      with.AfterMs = hold;
      if (!Try(r, camera->Id, with, options.WaitMs)) return;
    }
  }
  if (t.CurrentWorks()) return;
  // The port's polarity first, then the shortest hold.
  const Trial* best = nullptr;
  for (const Trial& trial : t.Trials) {
    if (!trial.AllWhole()) continue;
    const auto rank = [&t](const Trial& x) {
      return std::pair(x.With.RtsActiveLow != t.Current.RtsActiveLow, x.With.AfterMs);
    };
    if (!best || rank(trial) < rank(*best)) best = &trial;
  }
  if (best) t.Choice = best->With;
}

std::vector<Cause> LikelyCauses(const Report& r) {
  std::vector<std::pair<int, Cause>> found;
  const auto add = [&found](int rank, std::string what, std::string what_to_try) {
    found.push_back({rank, {std::move(what), std::move(what_to_try)}});
  };
  if (!r.Opens) {
    add(kPort, "The port does not open.",
        "Check the device that COM1 or COM2 stands for (Tools > Serial Ports) and that no other program holds it.");
  } else if (!r.Holds && r.Ended != End::Stopped) {
    add(kPort, "The port went away during the check: an adapter pulled out, or a device server that dropped the connection.",
        "Plug the adapter in again or check the network, then check the bus again.");
  }
  if (r.Tune.Choice) {
    const std::string text = TuningText(r.Tune);
    add(kDirection, Capital(text.substr(0, text.rfind(": choose "))) + ".",
        "Choose " + ChoiceWords(r.Tune.Current, *r.Tune.Choice) +
            " (Tools > Serial Ports, RS-485 direction; on the command line: " +
            ChoiceOptions(r.Tune.Current, *r.Tune.Choice) + ").");
  }
  for (const CameraCheck& c : r.Cameras) {
    const std::string cam = Cam(c);
    const int failed = c.Asked - c.Answered;
    if (c.Asked == 0) continue;
    // What the tuning put right is said by it.
    const bool tuned = r.Tune.Choice && c.Id == r.Tune.CameraId;
    if (Count(c, ReplyClass::Flood) > 0) {
      add(kFlood, "The line floods: far more bytes came back to " + cam + "'s requests than any answer holds.",
          "Find the device on the line that talks without end (take the others off the bus one by one), and check "
          "that the port is the camera bus's.");
    }
    if (Count(c, ReplyClass::Overlapping) > 0) {
      add(kDuplicate, "Two cameras answer to ID " + std::to_string(c.Id) + ": their answers overlap.",
          "Give each camera an ID of its own: take one off the bus and set its ID.");
    }
    if (c.AnswersAt) {
      add(kSpeed, Capital(cam) + " runs at " + std::to_string(*c.AnswersAt) + " bps, not at " + std::to_string(c.Speed) +
                      " bps.",
          "Choose " + std::to_string(*c.AnswersAt) + " under Baud Rate (on the command line: --baud " +
              std::to_string(*c.AnswersAt) + ").");
    }
    if (c.StartLost && !tuned) {
      add(kStartLost,
          "The start of " + cam + "'s answers is lost: the adapter switches direction by itself and takes the line "
          "back too late.",
          "Use an adapter whose direction follows RTS, or set the adapter's own turn-round to the line's speed.");
    }
    if (Count(c, ReplyClass::EchoOnly) == failed && failed == c.Asked) {
      add(kEchoOnly, "Only the requests came back: the adapter echoes what it sends and " + cam + " did not answer.",
          "Check the camera's address and speed.");
    }
    if (Count(c, ReplyClass::Garbled) > 0 && !c.StartLost && !c.AnswersAt) {
      add(kGarbled, Capital(cam) + "'s answers are garbled at every speed tried.",
          "Swap the A and B wires, and check the termination (a 120 ohm resistor at each end of the line).");
    }
    if (Count(c, ReplyClass::NoReply) == failed && failed == c.Asked && !c.AnswersAt && !tuned) {
      add(kSilent, Capital(cam) + " does not answer at any speed tried.",
          "Check the camera's ID and power, swap the A and B wires, and check the termination; "
          "Find Cameras shows which IDs answer.");
    }
    if (Count(c, ReplyClass::Late) > 0) {
      if (c.LateMs.empty()) {
        add(kLate, Capital(cam) + " answers only after the wait.",
            "Look for a device server or adapter that holds bytes back, or give each answer a longer wait.");
      } else {
        // The slowest answer seen, with room to spare, in steps of 100 ms.
        const int slowest = *std::max_element(c.LateMs.begin(), c.LateMs.end());
        const int serve = std::min(static_cast<int>(BlockTransfer::kMaxReplyWaitMs), (slowest + 199) / 100 * 100);
        add(kLate, Capital(cam) + " answers only after the wait, in up to " + std::to_string(slowest) + " ms.",
            "Give each answer a wait of " + std::to_string(serve) + " ms (Tools > Serial Ports; on the command line: --wait " +
                std::to_string(serve) + "), or look for a device server or adapter that holds bytes back.");
      }
    }
    if (Count(c, ReplyClass::CutShort) > 0 && !tuned) {
      add(kCutShort, Capital(cam) + "'s answers are cut short.",
          "Check the termination and the wiring: noise or a weak line drops bytes.");
    }
    if (c.Answered > 0 && failed > 0 && !tuned) {
      add(kWeak, Capital(cam) + " answered " + std::to_string(c.Answered) + " of " + std::to_string(c.Asked) +
                     " requests.",
          "An unsteady line: check the termination, the wiring and the cable's length.");
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Cause> causes;
  for (auto& [rank, cause] : found) causes.push_back(std::move(cause));
  if (causes.empty() && r.Ended == End::Finished) {
    causes.push_back({"Nothing wrong: every camera answered every request.", ""});
  }
  return causes;
}

std::string ReportText(const Report& r) {
  std::string text = "Check Bus: " + r.Port + "\n";
  if (r.Ended == End::Busy) return text + "A check is running already.";
  if (!r.Causes.empty()) text += "Verdict: " + r.Causes.front().What + "\n";
  if (r.Ended == End::Stopped) text += "The check was stopped; what follows is what it saw so far.\n";
  if (!r.Opens) {
    text += "The port is not open.\n";
  } else {
    text += r.Holds ? "The port opens and holds.\n" : "The port opened but did not hold.\n";
    if (r.Echoes) {
      text += *r.Echoes ? "The adapter echoes what it sends; the echo is dropped from every answer.\n"
                        : "The adapter does not echo.\n";
    }
    text += std::string("Direction: ") + DirectionText(r.Dir) + ".\n";
  }
  for (const CameraCheck& c : r.Cameras) {
    text += "Camera " + std::to_string(c.Id) + " at " + std::to_string(c.Speed) + " bps: " + std::to_string(c.Answered) +
            " of " + std::to_string(c.Asked) + " answered";
    std::string failures;
    for (const auto& [k, n] : c.Failures) {
      failures += (failures.empty() ? "" : ", ") + std::string(ClassName(k)) + " " + std::to_string(n);
    }
    if (!failures.empty()) text += " (" + failures + ")";
    if (!c.ReplyMs.empty()) {
      text += "; reply time min " + std::to_string(c.MinMs()) + " ms, median " + std::to_string(c.MedianMs()) +
              " ms, max " + std::to_string(c.MaxMs()) + " ms";
    }
    if (c.AnswersAt) text += "; answers at " + std::to_string(*c.AnswersAt) + " bps";
    text += ".\n";
  }
  if (r.Tune.Ran) {
    text += "Direction tuned on camera " + std::to_string(r.Tune.CameraId) + ": " + TuningText(r.Tune) + ".\n";
  } else if (r.Opens && !r.Tune.NotRun.empty()) {
    text += "Direction not tuned: " + r.Tune.NotRun + ".\n";
  }
  if (r.Errors.Any()) text += "Line errors reported: " + LineErrorText(r.Errors) + ".\n";
  if (!r.Causes.empty()) {
    text += "Likely causes, likeliest first:\n";
    for (std::size_t i = 0; i < r.Causes.size(); ++i) {
      text += std::to_string(i + 1) + ". " + r.Causes[i].What + "\n";
      if (!r.Causes[i].Try.empty()) text += "   Try: " + r.Causes[i].Try + "\n";
    }
  }
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace check
