#include "comm/Line.h"

#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <utility>

#include "base/Delay.h"
#include "base/Durations.h"
#include "comm/net/SerialNet.h"

namespace serial {

namespace {

constexpr std::uint32_t kPurgeAll = kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear;

std::string Reason(const Port& port) { return port.Device() + ": " + port.ErrorText(); }

// The driver's RS-485 mode for a direction: RTS active while sending, idle after, the delays.
Rs485Mode DriverMode(const Direction& d) {
  Rs485Mode mode;
  mode.Enabled = true;
  mode.RtsOnSend = !d.RtsActiveLow;
  mode.RtsAfterSend = d.RtsActiveLow;
  mode.DelayBeforeMs = d.BeforeMs;
  mode.DelayAfterMs = d.AfterMs;
  mode.RxDuringTx = false;
  return mode;
}

bool WantsDriver(const Direction& d) { return d.By == DirectionBy::Driver || d.By == DirectionBy::Auto; }

// What became of the driver's mode on a port: on (with what the driver had before, unless
// that is known already), or why not.
struct DriverTry {
  bool On = false;
  std::optional<Rs485Mode> Before;
  std::string Refusal;  // "<device>: RS-485 mode refused by the driver: <why>"
};

DriverTry TryDriver(Port& port, const Direction& d, bool haveBefore) {
  DriverTry out;
  Rs485Mode before;
  const bool read = haveBefore || port.GetRs485(before);
  if (read && port.SetRs485(DriverMode(d))) {
    out.On = true;
    if (!haveBefore) out.Before = before;
    return out;
  }
  const std::string why = port.ErrorText().empty() ? "the port has no RS-485 mode" : port.ErrorText();
  out.Refusal = port.Device() + ": RS-485 mode refused by the driver: " + why;
  return out;
}

std::string FallbackNote(const std::string& refusal) { return refusal + "; the tool switches RTS itself."; }

}  // namespace

LineState Applied(const LineSettings& settings, LineState state) {
  state.BaudRate = settings.BaudRate;
  state.fBinary = true;
  state.Parity = settings.Parity;
  // With a parity chosen the driver's own parity checking goes off; with none it stays as
  // the port had it.
  if (settings.ParityCheckOff) state.fParity = false;
  state.fRtsControl = settings.RtsControl;
  // Flow-control flags once set stay set: only the RTS control is always written.
  if (settings.CtsFlow) state.fOutxCtsFlow = true;
  if (settings.XonXoff) {
    state.fOutX = true;
    state.fInX = true;
  }
  state.ByteSize = settings.ByteSize;
  state.StopBits = settings.StopBits;
  return state;
}

// What an open found, on whichever thread it ran: the port, set up as far as it went, or why not.
struct Line::Opening {
  std::unique_ptr<Port> Opened;
  Result Outcome;
  std::optional<LineState> RunsAt;  // the settings were refused: what the port runs at
  LineSettings With;
  bool Rts = false;
  bool MayWait = false;
  bool RtsSwitched = false;  // the port took the RTS setting (a pty has no RTS line)
  Direction Dir;
  DriverTry Driver;          // the driver's RS-485 mode, when asked for
};

Line::Line(Services* services, QObject* parent) : QObject(parent), Given(services) {
  Reopen.setInterval(kReopenMs);
  Reopen.setSingleShot(true);
  connect(&Reopen, &QTimer::timeout, this, [this] { TryReconnect(); });
}

// The watch and an open under way beside the caller end first, so nothing calls back into a
// line that is gone. The port itself releases its device as it goes.
Line::~Line() {
  Notifier.reset();
  Watcher.reset();
  Worker.reset();
  PutBackDriver();
}

DirectionBy Line::Switching() const {
  if (Dir.By == DirectionBy::Adapter) return DirectionBy::Adapter;
  if (DriverOn) return DirectionBy::Driver;
  return DirectionBy::Tool;
}

void Line::PutBackDriver() {
  if (Port_ && DriverOn && DriverBefore && !Port_->Lost()) Port_->SetRs485(*DriverBefore);
  DriverOn = false;
  DriverBefore.reset();
}

Services& Line::Using() const { return Given ? *Given : CurrentServices(); }

bool Line::MayWait(const std::string& name) const { return Using().MayWait(name); }

std::string Line::Device(const std::string& name) const { return Port_ ? Port_->Device() : Devices().DeviceFor(name); }

std::string Line::ConnectingText() const {
  if (!Connecting()) return {};
  return "connecting to " + OpeningTo + " (" + SecondsText(NetAnswerTimeout()) + " at most)";
}

Result Line::NotOpen() const {
  if (Current == State::Opening) return {Result::Kind::Opening, {}, false};
  if (Current == State::Lost) return {Result::Kind::Closed, GoneDetail, true};
  return {Result::Kind::Closed, {}, false};
}

void Line::SetState(State state) {
  if (state == Current) return;
  Current = state;
  emit StateChanged();
}

// The open's steps up to the modem lines; touches nothing of the line, so it may run on the
// worker's thread.
Line::Opening Line::RunOpening(Services& services, const std::string& name, const LineSettings& settings, bool rts,
                               const Direction& direction) {
  Opening out;
  out.With = settings;
  out.Rts = rts;
  out.Dir = direction;
  std::string reason;
  out.Opened = services.Open(name, reason);
  if (!out.Opened) {
    out.Outcome = {Result::Kind::OpenFailed, reason, false};
    return out;
  }
  if (!out.Opened->SetupQueues(kQueueSize, kQueueSize)) {
    out.Outcome = {Result::Kind::SetupFailed, Reason(*out.Opened), false};
    out.Opened->Close();
    out.Opened.reset();
    return out;
  }
  out.Opened->Purge(kPurgeAll);
  LineState state;
  out.Opened->GetLineState(state);
  if (!out.Opened->SetLineState(Applied(settings, state))) {
    out.Outcome = {Result::Kind::Refused, Reason(*out.Opened), out.Opened->Lost()};
    LineState runs;
    if (out.Opened->GetLineState(runs)) out.RunsAt = runs;
  }
  if (!out.Opened->Lost() && WantsDriver(direction)) {
    out.Driver = TryDriver(*out.Opened, direction, false);
    // Asked for by name, a refusal is the open's; "auto" goes on with the tool switching.
    if (!out.Driver.On && direction.By == DirectionBy::Driver && out.Outcome) {
      out.Outcome = {Result::Kind::Refused, out.Driver.Refusal, out.Opened->Lost()};
    }
  }
  if (!out.Opened->Lost()) {
    out.Opened->EscapeFunction(Escape::SetDtr);
    // Where the driver or the adapter turns the line round, RTS is theirs.
    if (!out.Driver.On && direction.By != DirectionBy::Adapter) {
      out.RtsSwitched = out.Opened->EscapeFunction((rts != direction.RtsActiveLow) ? Escape::SetRts : Escape::ClearRts);
    }
  }
  return out;
}

Result Line::Open(const std::string& name, const LineSettings& settings) {
  Close();
  Name = name;
  Settings = settings;
  if (MayWait(name)) {
    StartOpening(false);
    return {Result::Kind::Pending, {}, false};
  }
  OpenResult = TakeOver(RunOpening(Using(), name, Settings, RtsWanted && Hold, Dir));
  RetryIfAsked(OpenResult);
  return OpenResult;
}

void Line::RetryIfAsked(const Result& result) {
  if (!RetryFirst || result.What != Result::Kind::OpenFailed || Current != State::Closed) return;
  GoneDetail = result.Detail;
  NotYetOpen = true;
  Back_ = false;
  SetState(State::Lost);
  Reopen.start();
}

// Takes over what an open found. Ok, or why the line is not open, or Refused with the port
// open at the settings it had (or gone again: then Gone and being reopened).
Result Line::TakeOver(Opening opened) {
  RefusedAt.reset();
  if (!opened.Opened) {
    if (Current == State::Opening) SetState(State::Closed);
    return opened.Outcome;
  }
  Port_ = std::move(opened.Opened);
  PortMayWait = opened.MayWait;
  DriverOn = opened.Driver.On;
  // What the driver had before this open, put back at the close (a line that went away has
  // nothing to put back: its reopen finds the driver's own again).
  if (opened.Driver.On) DriverBefore = opened.Driver.Before;
  DirNote = opened.Driver.Refusal.empty() ? std::string() : FallbackNote(opened.Driver.Refusal);
  Errors = {};
  Echoing = false;
  GoneDetail.clear();
  SetState(State::Open);
  Result result = opened.Outcome;
  if (result.What == Result::Kind::Refused) {
    RefusedAt = opened.RunsAt;
    if (Port_->Lost()) {
      (void)Failure(Result::Kind::Refused);
      return result;
    }
  }
  // What was asked for while the open ran beside the caller reaches the port now. Released
  // between commands, RTS stays off until something goes out.
  const bool rts = RtsWanted && Hold;
  if (ToolSwitches()) {
    const bool high = rts != Dir.RtsActiveLow;
    RtsTook = rts != opened.Rts ? Port_->EscapeFunction(high ? Escape::SetRts : Escape::ClearRts) : opened.RtsSwitched;
    RtsHigh = high;
    if (rts) RtsActiveSince = std::chrono::steady_clock::now();
    if (Tap_) Tap_->Rts(high);
  } else {
    RtsTook = false;
  }
  if (result && !(Settings == opened.With)) result = Configure(Settings);
  // Changed while the open ran beside the caller.
  if (result && Port_ && !(Dir == opened.Dir)) result = ApplyDirection();
  if (Port_) Watch();
  return result;
}

void Line::StartOpening(bool again) {
  if (!Worker) Worker = std::make_unique<LineWorker>();
  Services* services = &Using();
  // The device is looked up here: the map of names belongs to the caller's thread.
  const std::string device = Devices().DeviceFor(Name);
  const unsigned generation = ++OpenGeneration;
  const LineSettings settings = Settings;
  const bool rts = RtsWanted && Hold;
  const Direction direction = Dir;
  // A reopen runs while the line stays Lost; a first open is Opening.
  Reopening = again;
  OpeningTo = device;
  if (!again) SetState(State::Opening);
  QPointer<Line> self(this);
  Worker->Run([self, services, device, settings, rts, direction, generation, again] {
    // A reopen after a loss tries briefly, so that the next try comes soon.
    std::optional<OpenTimeLimit> brief;
    if (again) brief.emplace(std::chrono::milliseconds(kReopenLimitMs));
    auto opened = std::make_shared<Opening>(RunOpening(*services, device, settings, rts, direction));
    opened->MayWait = true;
    QMetaObject::invokeMethod(
        self.data(), [self, opened, generation, again] {
          if (self) self->OpeningEnded(std::move(*opened), generation, again);
        },
        Qt::QueuedConnection);
  });
}

void Line::OpeningEnded(Opening opened, unsigned generation, bool again) {
  // Given up on: the port goes with `opened`.
  if (generation != OpenGeneration) return;
  if (again ? !(Current == State::Lost && Reopening) : Current != State::Opening) return;
  Reopening = false;
  if (again) {
    EndReopen(std::move(opened));
    return;
  }
  OpenResult = TakeOver(std::move(opened));
  RetryIfAsked(OpenResult);
  emit StateChanged();
  emit Opened(OpenResult);
}

void Line::GiveUpOpening() {
  if (Current != State::Opening && !Reopening) return;
  ++OpenGeneration;
  Reopening = false;
}

void Line::Close() {
  Settle();
  Reopen.stop();
  GiveUpOpening();
  Back_ = false;
  NotYetOpen = false;
  Notifier.reset();
  Watcher.reset();
  PutBackDriver();
  if (Port_) {
    Port_->Close();
    Port_.reset();
  }
  SetState(State::Closed);
}

bool Line::TryReconnect() {
  if (Current != State::Lost || Reopening) return false;
  if (MayWait(Name)) {
    // Beside the caller; the next try is a second after this one ends.
    StartOpening(true);
    return false;
  }
  EndReopen(RunOpening(Using(), Name, Settings, RtsWanted && Hold, Dir));
  return IsOpen();
}

// Quiet while the device is not back: the loss has been said once.
void Line::EndReopen(Opening opened) {
  if (!opened.Opened) {
    if (Current == State::Lost && !Reopen.isActive()) Reopen.start();
    return;
  }
  const Result result = TakeOver(std::move(opened));
  if (!IsOpen()) return;  // gone again while being set up
  // A line that never opened is not "back": it is open now for the first time.
  Back_ = !std::exchange(NotYetOpen, false);
  Reopen.stop();
  emit StateChanged();
  emit Back(result);
}

void Line::Watch() {
  Watcher.reset();
  const unsigned generation = ++WatchGeneration;
  QPointer<Line> self(this);
  Watcher = WatchLine(Port_->Handle(), [self, generation] {
    QMetaObject::invokeMethod(
        self.data(), [self, generation] {
          if (self && generation == self->WatchGeneration) self->GoneNoticed();
        },
        Qt::QueuedConnection);
  });
}

// The watch saw the line go (hung up, the far end closed): one look at the port tells why,
// and the line is closed and reopened as when a call finds it gone.
void Line::GoneNoticed() {
  if (Current == State::Lent) {
    connect(this, &Line::Returned, this, &Line::GoneNoticed, Qt::SingleShotConnection);
    return;
  }
  if (!Port_) return;
  std::uint32_t errors = 0;
  std::uint32_t waiting = 0;
  if (!Port_->ClearError(errors, waiting)) (void)Failure(Result::Kind::Failed, true);
}

Result Line::Failure(Result::Kind kind, bool watched) {
  Result result{kind, Reason(*Port_), Port_->Lost()};
  if (!result.Gone) return result;
  GoneDetail = result.Detail;
  NotYetOpen = false;
  Notifier.reset();
  Watcher.reset();
  PutBackDriver();  // nothing to put back on a line that went away; only forgotten
  Port_->Close();
  Port_.reset();
  Back_ = false;
  SetState(State::Lost);
  Reopen.start();
  emit WentAway(result, watched);
  return result;
}

void Line::Settle() {
  while (Current == State::Lent) {
    QEventLoop loop;
    connect(this, &Line::Returned, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

// Runs `call` on the open port on the worker while this thread handles its events; what else
// wants the port meanwhile waits its turn (Settle).
bool Line::Beside(const std::function<bool(Port&)>& call) {
  if (!Worker) Worker = std::make_unique<LineWorker>();
  auto result = std::make_shared<std::atomic<bool>>(false);
  Port* port = Port_.get();
  QPointer<Line> self(this);
  Current = State::Lent;
  Worker->Run([port, call, result, self] {
    result->store(call(*port));
    QMetaObject::invokeMethod(
        self.data(), [self] {
          if (!self) return;
          if (self->Current == State::Lent) self->Current = State::Open;
          emit self->Returned();
        },
        Qt::QueuedConnection);
  });
  Settle();
  return result->load();
}

Result Line::Configure(const LineSettings& settings) {
  Settle();
  Settings = settings;
  if (!Port_) return Result::Ok();
  LineState state;
  Port_->GetLineState(state);
  const LineState wanted = Applied(settings, state);
  // A device server confirms the settings (within its time limit) beside the caller.
  const bool set = PortMayWait ? Beside([&wanted](Port& port) { return port.SetLineState(wanted); })
                               : Port_->SetLineState(wanted);
  if (!Port_) return NotOpen();
  if (set) return Result::Ok();
  // The values it does not run at are taken back by the caller first, so that what the
  // program says of the line is true by the time the user reads why.
  const std::string detail = Reason(*Port_);
  LineState runs;
  if (Port_->GetLineState(runs)) {
    RefusedAt = runs;
  } else {
    RefusedAt.reset();
  }
  Result result = Failure(Result::Kind::Refused);
  result.Detail = detail;
  return result;
}

Result Line::SetDtr(bool on) {
  Settle();
  if (!Port_) return NotOpen();
  if (Port_->EscapeFunction(on ? Escape::SetDtr : Escape::ClearDtr)) return Result::Ok();
  return Failure(Result::Kind::Failed);
}

bool Line::DriveRts(bool on) {
  const bool high = on != Dir.RtsActiveLow;
  const bool wasActive = RtsHigh != Dir.RtsActiveLow;
  RtsTook = Port_->EscapeFunction(high ? Escape::SetRts : Escape::ClearRts);
  RtsHigh = high;
  if (on && !wasActive) RtsActiveSince = std::chrono::steady_clock::now();
  if (Tap_) Tap_->Rts(high);
  return RtsTook || !Failure(Result::Kind::Failed).Gone;
}

Result Line::SetRts(bool on) {
  Settle();
  RtsWanted = on;
  if (!Port_) return NotOpen();
  // The driver or the adapter turns the line round: RTS is theirs.
  if (!ToolSwitches()) return Result::Ok();
  if (DriveRts(on && Hold)) return Result::Ok();
  return {Result::Kind::Failed, GoneDetail, true};
}

void Line::SetHoldBus(bool hold) {
  if (hold == Hold) return;
  Hold = hold;
  Settle();
  if (Port_ && ToolSwitches()) DriveRts(RtsWanted && Hold);
  emit StateChanged();
}

Result Line::SetDirection(const Direction& direction) {
  Settle();
  if (direction == Dir) return Result::Ok();
  Dir = direction;
  if (!Port_) {
    emit StateChanged();
    return Result::Ok();
  }
  return ApplyDirection();
}

Result Line::ApplyDirection() {
  Result result;
  if (!WantsDriver(Dir)) {
    PutBackDriver();
    DirNote.clear();
  } else {
    const DriverTry tried = TryDriver(*Port_, Dir, DriverOn);
    if (tried.On) {
      if (!DriverOn) DriverBefore = tried.Before;
      DriverOn = true;
      DirNote.clear();
    } else {
      // The mode the driver had stays ours to put back only while it is on.
      PutBackDriver();
      if (Port_->Lost()) return Failure(Result::Kind::Refused);
      DirNote = FallbackNote(tried.Refusal);
      if (Dir.By == DirectionBy::Driver) result = {Result::Kind::Refused, tried.Refusal, false};
    }
  }
  if (ToolSwitches() && !DriveRts(RtsWanted && Hold)) result = {Result::Kind::Failed, GoneDetail, true};
  emit StateChanged();
  return result;
}

void Line::NoteEcho() {
  if (Echoing) return;
  Echoing = true;
  emit StateChanged();
}

void Line::Count(std::uint32_t errors) {
  if (errors & kErrFrame) ++Errors.Frame;
  if (errors & kErrParity) ++Errors.Parity;
  if (errors & kErrOverrun) ++Errors.Overrun;
  if (errors & kErrBreak) ++Errors.Break;
  if (errors & kErrRxOverflow) ++Errors.Overflow;
}

Result Line::Send(const std::uint8_t* bytes, std::size_t count) {
  Settle();
  if (!Port_) return NotOpen();
  // The bus released between commands: taken for these bytes only, and given back once they
  // have left the line (not merely the driver's queue). A listener (RTS off) sends nothing
  // on it either way.
  const bool tool = ToolSwitches();
  const bool takeBus = tool && !Hold && RtsWanted && count > 0;
  if (takeBus && !DriveRts(true)) return {Result::Kind::WriteFailed, GoneDetail, true};
  // A converter that needs time to turn its transmitter on gets it before the first byte.
  if (tool && Dir.BeforeMs > 0 && count > 0 && RtsHigh != Dir.RtsActiveLow) {
    const auto ready = RtsActiveSince + std::chrono::milliseconds(Dir.BeforeMs);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(ready - std::chrono::steady_clock::now());
    if (left.count() > 0) Delay(static_cast<std::uint32_t>(left.count()));
    if (!Port_) return NotOpen();
  }
  Result result;
  // One write per byte. A failed write (the adapter pulled out) ends the output.
  std::size_t went = 0;
  for (std::size_t i = 0; i < count && result; ++i) {
    std::uint32_t written = 0;
    if (Port_->Write(bytes + i, 1, written)) {
      ++went;
    } else {
      result = Failure(Result::Kind::WriteFailed);
    }
  }
  if (Tap_ && went > 0) Tap_->Wrote(bytes, went);
  if (result) Port_->EndOfOutput();
  if (takeBus && Port_) {
    Port_->Drain();
    if (Port_ && Dir.AfterMs > 0) Delay(Dir.AfterMs);
    if (Port_) DriveRts(false);
  }
  return result;
}

Result Line::Write(const std::uint8_t* bytes, std::uint32_t count) {
  Settle();
  if (!Port_) return NotOpen();
  std::uint32_t written = 0;
  if (Port_->Write(bytes, count, written)) {
    if (Tap_ && count > 0) Tap_->Wrote(bytes, count);
    return Result::Ok();
  }
  return Failure(Result::Kind::WriteFailed);
}

Result Line::Drain() {
  Settle();
  if (!Port_) return NotOpen();
  if (Beside([](Port& port) { return port.Drain(); })) return Result::Ok();
  if (!Port_) return NotOpen();
  return Failure(Result::Kind::Failed);
}

Result Line::Purge(std::uint32_t flags) {
  Settle();
  if (!Port_) return NotOpen();
  if (Port_->Purge(flags)) return Result::Ok();
  return Failure(Result::Kind::Failed);
}

Result Line::Status(std::uint32_t& errors, std::uint32_t& waiting) {
  Settle();
  errors = 0;
  waiting = 0;
  if (!Port_) return NotOpen();
  if (Notifier && Listeners > 0) Notifier->setEnabled(true);  // looked at: the next bytes may wake a wait again
  if (!Port_->ClearError(errors, waiting)) return Failure(Result::Kind::Failed);
  Count(errors);
  if (Tap_ && errors != 0) Tap_->Errors(errors);
  return Result::Ok();
}

Result Line::Modem(std::uint32_t& status) {
  Settle();
  if (!Port_) return NotOpen();
  if (Port_->ModemStatus(status)) return Result::Ok();
  return Failure(Result::Kind::Failed);
}

Result Line::Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  Settle();
  got = 0;
  if (!Port_) return NotOpen();
  if (Port_->Read(buffer, count, got)) {
    got = std::min(got, count);
    if (Tap_ && got > 0) Tap_->Received(buffer, got);
    return Result::Ok();
  }
  return Failure(Result::Kind::Failed);
}

Result Line::Take(std::vector<std::uint8_t>& into, std::size_t limit, std::size_t* beyond) {
  // Full, with nowhere to count the rest: nothing more is looked at, so bytes that go on
  // coming wake no wait again.
  if (into.size() >= limit && !beyond) return Result::Ok();
  std::uint32_t errors = 0;
  std::uint32_t waiting = 0;
  Result result = Status(errors, waiting);
  if (!result || waiting == 0) return result;
  if (into.size() < limit) {
    const std::size_t before = into.size();
    const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::size_t>(waiting, limit - before));
    into.resize(before + count);
    std::uint32_t got = 0;
    result = Read(into.data() + before, count, got);
    into.resize(before + got);
    if (!result || got >= waiting) return result;
    waiting -= got;
  }
  if (!beyond) return result;
  // Only what waits now: a flood that goes on is met again at the caller's next look.
  std::uint8_t scrap[4096];
  while (waiting > 0) {
    std::uint32_t got = 0;
    result = Read(scrap, std::min<std::uint32_t>(waiting, sizeof scrap), got);
    if (!result || got == 0) break;
    if (*beyond == 0) ++Errors.Overflow;
    *beyond += got;
    waiting -= std::min(waiting, got);
  }
  return result;
}

// The notifier is made once for the open port and only switched on and off with the
// listeners: making one costs more than the wait it serves.
Line::Listening::Listening(Line& line) : Owner(line) {
  if (Owner.Listeners++ > 0 || !Owner.Port_) return;
  if (!Owner.Notifier) {
    const std::intptr_t descriptor = ReadinessDescriptor(Owner.Port_->Handle());
    if (descriptor < 0) return;
    Owner.Notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(descriptor), QSocketNotifier::Read);
    QObject::connect(Owner.Notifier.get(), &QSocketNotifier::activated, &Owner, [line = &Owner] {
      // Level-triggered: quiet until somebody has looked at what came, or it would fire on.
      if (line->Notifier) line->Notifier->setEnabled(false);
      emit line->Arrived();
    });
  }
  Owner.Notifier->setEnabled(true);
}

Line::Listening::~Listening() {
  if (--Owner.Listeners == 0 && Owner.Notifier) Owner.Notifier->setEnabled(false);
}

bool Line::WakesOnBytes() const { return Notifier && Listeners > 0; }

std::string WithoutReopenNote(std::string text) {
  const std::string note = std::string("\n") + Line::kReopenNote;
  for (std::size_t at; (at = text.find(note)) != std::string::npos;) text.erase(at, note.size());
  return text;
}

}  // namespace serial
