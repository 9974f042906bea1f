#pragma once
// serial::Line: one serial line as the program uses it, under TComm. It owns the port and
// everything the port component itself does not know about: the line's one state, the open
// that waits for a far end (run beside the window's thread), the reopen after a loss, the
// watch that notices a vanished line while nothing uses it, the worker that runs the calls
// that may wait, and the lending of the port to that worker.
//
// Every call returns a Result: ok, or the kind of failure with the system's detail. Nothing
// here shows a message; TComm turns results into its messages, and everyone else reads them.
// News that comes by itself (an open beside the window ended, the line went away, it is back)
// goes out as signals.
//
//   state    | Open(name)                 | a call fails, line gone | Close | reopen ok
//   Closed   | Open (local) / Opening     | -                       | -     | -
//   Opening  | Opening (the first dropped)| -                       | Closed| -
//   Open     | (TComm refuses)            | Lost                    | Closed| -
//   Lent     | calls wait until it is back                                          |
//   Lost     | Open / Opening             | -                       | Closed| Open, Back()

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm/Direction.h"
#include "comm/LineErrors.h"
#include "comm/LineTap.h"
#include "comm/LineWorker.h"
#include "comm/SerialPort.h"

class QSocketNotifier;

namespace serial {

// What a call on the line came to.
struct Result {
  enum class Kind : std::uint8_t {
    Ok,
    Pending,      // an open goes on beside the caller; Line::Opened tells how it ended
    Closed,       // the line is not open (Gone: it went away, and is being reopened)
    Opening,      // the line is still being opened beside the caller
    OpenFailed,   // the device could not be opened
    SetupFailed,  // the device opened but would not take its queues; closed again
    Refused,      // the driver refused the settings and keeps the ones it had
    WriteFailed,  // bytes did not go out
    Failed,       // any other call the port refused (a status query, a read)
  };
  Kind What = Kind::Ok;
  std::string Detail;  // "<device>: <the system's reason>"; empty for Ok and Closed
  bool Gone = false;   // the line itself went away with this call: it is being reopened

  static Result Ok() { return {}; }
  explicit operator bool() const { return What == Kind::Ok; }
};

// The line settings a port is given, as the driver's state takes them.
struct LineSettings {
  std::int32_t BaudRate = 9600;
  std::uint8_t ByteSize = 8;
  std::uint8_t Parity = 0;    // 0 none .. 4 space
  std::uint8_t StopBits = 0;  // 0 one, 1 one and a half, 2 two
  std::uint8_t RtsControl = 0;  // 0 off, 1 on, 2 handshake
  bool CtsFlow = false;       // set with RTS handshake; once set it stays as the port has it
  bool XonXoff = false;       // set, never cleared, as the flow flags before
  bool ParityCheckOff = false;  // a parity chosen: the driver's own parity checking goes off
  bool operator==(const LineSettings&) const = default;
};
// `state` with the fields the settings own changed; everything else as the driver had it.
LineState Applied(const LineSettings& settings, LineState state);

class Line : public QObject {
  Q_OBJECT

public:
  enum class State : std::uint8_t {
    Closed,   // no port
    Opening,  // an open runs beside the caller
    Open,     // the port is there
    Lent,     // the port is on the worker for a call that may wait; the others wait for it
    Lost,     // the line went away; reopened a second after each try until it is back
  };

  static constexpr std::uint32_t kQueueSize = 4096;
  static constexpr int kReopenMs = 1000;
  // How long a reopen of a lost device server may wait for each of its steps.
  static constexpr int kReopenLimitMs = 500;

  // `services` null: the serial services in force (CurrentServices()) at each open.
  explicit Line(Services* services = nullptr, QObject* parent = nullptr);
  ~Line() override;

  State Now() const { return Current; }
  bool IsOpen() const { return Current == State::Open || Current == State::Lent; }
  // What a call gets while the line is not open: Closed (Gone, with why, for a lost line),
  // or Opening.
  Result NotOpen() const;

  // Opens `name` ("COM1", or whatever the services take) with `settings`, DTR on and RTS as
  // SetRts put it. Ok, Refused (open, at the settings it had: RunsAt), a failure, or Pending
  // for a line that opens beside the caller (a device server).
  Result Open(const std::string& name, const LineSettings& settings);
  // Closes, and ends an open under way and the reopening of a lost line.
  void Close();
  // The result of the last open that ended (Ok until one failed).
  const Result& LastOpen() const { return OpenResult; }
  // Why the last open failed ("<device>: <why>"); empty after one that worked.
  std::string OpenFailure() const { return OpenResult ? std::string() : OpenResult.Detail; }

  // Applies the settings while open (a device server confirms them beside the caller);
  // otherwise only keeps them for the next open. Refused: RunsAt tells what the port runs at.
  Result Configure(const LineSettings& settings);
  // Keeps settings for the next open and reopen without applying them.
  void Remember(const LineSettings& settings) { Settings = settings; }
  // What the port said it runs at after the last refused settings.
  const std::optional<LineState>& RunsAt() const { return RefusedAt; }

  Result SetDtr(bool on);
  // RTS as the caller wants it: on the line while the bus is held (see SetHoldBus).
  Result SetRts(bool on);
  bool Rts() const { return RtsWanted; }
  // Whether the last RTS switch reached the line (a pseudo-terminal, a device server or an
  // adapter without modem lines cannot switch it).
  bool RtsSwitches() const { return RtsTook; }
  // "Hold the bus while idle": on (the default), RTS stays as SetRts put it between
  // commands. Off, RTS is on only while Send's bytes go out: raised, the bytes written and
  // drained, then dropped again, so that a converter keyed by RTS leaves the bus to the
  // other devices on it in between.
  bool HoldBus() const { return Hold; }
  void SetHoldBus(bool hold);

  // Who turns the line round, and how RTS is driven (comm/Direction.h). Kept for the next
  // open and reopen; while open, applied at once. With RTS active low every switch the line
  // makes is inverted on the wire, the idle state and the held bus included. Refused: the
  // driver's mode was asked for by name and the driver does not take it; the tool switches
  // RTS meanwhile (DirectionNote says so).
  Result SetDirection(const Direction& direction);
  const Direction& GetDirection() const { return Dir; }
  // Who switches now: Tool, Driver or Adapter ("auto" as the last open or change found it).
  DirectionBy Switching() const;
  // Whether the line switches RTS itself around what it sends.
  bool ToolSwitches() const { return Switching() == DirectionBy::Tool; }
  // Why the direction is not switched as asked (the driver refused its RS-485 mode); empty
  // when it is. Said in the port's tool tip, once, not as a message.
  const std::string& DirectionNote() const { return DirNote; }
  // RTS as it is on the wire now (after the polarity), for those who show the line.
  bool RtsLevel() const { return RtsHigh; }

  // Writes `bytes` one byte per write, as one whole (a backend that gathers sends it then).
  // Where the line switches RTS, the first byte waits until RTS has been active for the
  // direction's delay before sending; with the bus released, RTS is held the delay after
  // sending once the bytes have left the line.
  Result Send(const std::uint8_t* bytes, std::size_t count);
  // One write of everything.
  Result Write(const std::uint8_t* bytes, std::uint32_t count);
  // Waits until what was written has left the line, beside the caller's thread, which goes
  // on handling its events meanwhile.
  Result Drain();
  Result Purge(std::uint32_t flags);
  // The error flags since the last query (counted into ErrorCounts) and the bytes waiting.
  Result Status(std::uint32_t& errors, std::uint32_t& waiting);
  Result Modem(std::uint32_t& status);
  // Reads what waits, up to `count` bytes, without waiting for more.
  Result Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got);
  // Takes every byte that waits (up to `limit` in all) and adds it to `into`. With `beyond`,
  // what waits past the limit is read too and thrown away, counted there, so that a flood
  // neither fills the queue nor passes for silence; the first bytes thrown away count one
  // overflow among the line errors.
  Result Take(std::vector<std::uint8_t>& into, std::size_t limit = kQueueSize, std::size_t* beyond = nullptr);

  // While a Listening is in scope, Arrived() is emitted when bytes come in, so a wait for an
  // answer wakes on them rather than on a clock tick. Lines without a handle to watch (the
  // test fake) emit nothing: WakesOnBytes() tells.
  class Listening {
  public:
    explicit Listening(Line& line);
    ~Listening();
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

  private:
    Line& Owner;
  };
  bool WakesOnBytes() const;

  // Sees every byte, RTS switch and error report on the line from now on; null: none. Not
  // owned: it must outlive the line or be taken off first.
  void SetTap(LineTap* tap) { Tap_ = tap; }
  LineTap* Tap() const { return Tap_; }

  // Line errors the driver reported since the line was opened, by kind.
  const LineErrorCounts& ErrorCounts() const { return Errors; }
  // The line gives back what is sent on it (a two-wire adapter that echoes): noted by the
  // readers that found their request in front of an answer, until the line is opened anew.
  bool Echoes() const { return Echoing; }
  void NoteEcho();

  // The line went away and is being reopened; it came back (until the next Open or loss).
  bool Lost() const { return Current == State::Lost; }
  bool Reconnected() const { return Back_; }
  // "<device>: <why>" of the call that found the line gone.
  const std::string& LostDetail() const { return GoneDetail; }
  // One attempt to reopen the lost line, as the timer makes them; true once it is open.
  bool TryReconnect();
  const QTimer& ReconnectTimer() const { return Reopen; }

  // A first open that fails is retried as a lost line is (the device or server may not be
  // there yet): the line goes Lost and is opened a second after each try until it is there.
  // The open still returns its failure. Off unless the owner asks for it.
  void SetRetryFirstOpen(bool retry) { RetryFirst = retry; }
  // Lost because it never opened, and being tried again.
  bool NeverOpened() const { return Current == State::Lost && NotYetOpen; }

  // An open (not a reopen) runs beside the caller, to this device.
  bool Connecting() const { return Current == State::Opening; }
  const std::string& ConnectingTo() const { return OpeningTo; }
  // "connecting to rfc2217://HOST:PORT (3 s at most)" while Connecting; else empty.
  std::string ConnectingText() const;
  // Whether opening `name` may wait for a far end.
  bool MayWait(const std::string& name) const;
  // What the port says about how it runs (settings a device server does not confirm).
  std::string Note() const { return Port_ ? Port_->Note() : std::string(); }
  // The device the port is open on; while closed, the one `name` stands for now.
  std::string Device(const std::string& name) const;

  // Added to a lost line's messages while it is reopened.
  static constexpr const char* kReopenNote = "It is opened again as soon as the device is back.";

signals:
  // Opened, closed, lost, back, or a property the status shows changed.
  void StateChanged();
  // An open that ran beside the caller has ended (LastOpen tells how).
  void Opened(serial::Result result);
  // The line went away. `watched`: the watch noticed it, not a call.
  void WentAway(serial::Result result, bool watched);
  // The lost line is open again (`result` Refused when it runs at other settings).
  void Back(serial::Result result);
  // Bytes came in while a Listening is in scope.
  void Arrived();
  // The port is back from the worker (for the line's own waits).
  void Returned();

private:
  struct Opening;
  static Opening RunOpening(Services& services, const std::string& name, const LineSettings& settings, bool rts,
                            const Direction& direction);
  // Puts the driver's RS-485 mode as it was before the line set it (before a close).
  void PutBackDriver();
  // Applies Dir to the open port: the driver's mode on or off, RTS to its idle state.
  Result ApplyDirection();
  Result TakeOver(Opening opened);
  void StartOpening(bool again);
  void OpeningEnded(Opening opened, unsigned generation, bool again);
  void GiveUpOpening();
  void EndReopen(Opening opened);
  // After a first open ended in `result`: a failure to open is retried when asked for.
  void RetryIfAsked(const Result& result);
  void Watch();
  void GoneNoticed();
  void Settle();
  bool Beside(const std::function<bool(Port&)>& call);
  // After a failed call: the failure as a result, the line closed and being reopened when it
  // is gone.
  Result Failure(Result::Kind kind, bool watched = false);
  // RTS as the line wants it (on: the converter drives the bus), through the polarity.
  bool DriveRts(bool on);
  void Count(std::uint32_t errors);
  void SetState(State state);
  Services& Using() const;

  Services* Given;
  std::unique_ptr<Port> Port_;
  State Current = State::Closed;
  std::string Name;
  LineSettings Settings;
  LineSettings OpenedWith;
  bool RtsWanted = false;
  bool OpenedRts = false;
  bool RtsTook = false;
  bool Hold = true;
  Direction Dir;
  bool DriverOn = false;                  // the driver's RS-485 mode is the line's
  std::optional<Rs485Mode> DriverBefore;  // the driver's mode before; put back at close
  std::string DirNote;
  bool RtsHigh = false;
  std::chrono::steady_clock::time_point RtsActiveSince{};
  bool RetryFirst = false;
  bool NotYetOpen = false;
  bool PortMayWait = false;
  bool Echoing = false;
  bool Back_ = false;
  bool Reopening = false;  // a reopen after a loss runs beside the caller (the line stays Lost)
  LineErrorCounts Errors;
  Result OpenResult;
  std::optional<LineState> RefusedAt;
  std::string GoneDetail;
  std::string OpeningTo;
  std::unique_ptr<LineWorker> Worker;
  unsigned OpenGeneration = 0;   // counts opens started; the result of one given up is dropped
  std::unique_ptr<LineWatch> Watcher;
  unsigned WatchGeneration = 0;  // counts watches; a late word from an earlier one is dropped
  QTimer Reopen;
  int Listeners = 0;
  std::unique_ptr<QSocketNotifier> Notifier;
  LineTap* Tap_ = nullptr;
};

// `text` without the reopen note's lines, for a user of the line that ends rather than waits
// for the device to come back (the command line, a site's bus).
std::string WithoutReopenNote(std::string text);

}  // namespace serial
