#pragma once
// TComm: the serial port component. It owns one port: opens it by name, applies the line
// settings, drives DTR and RTS, writes bytes synchronously, polls the port's status every
// 10 ms on the GUI thread and hands out the bytes that wait.
//
// The poll tells only the event handlers, so its timer runs only while one is assigned;
// with none, the status properties ask the port themselves when they are read. An open
// port nobody listens to thus costs nothing between calls.
//
// When the line goes away under the open port (an adapter pulled out, a connection
// dropped), a watch on the port's descriptor (asleep while the line is healthy) or else the
// first call that finds it closes the port, and the component reopens the same port name a
// second after each try, with the same settings, until the device is back. Only then does
// that timer run.
//
// An open that waits for a far end (a device server: its connection, its negotiation, its
// answer to the line settings) and each reopen of one run on a worker thread beside the
// window's: SetPortOpen(true) returns at once with Connecting() true, and StateChanged and
// OpenEnded tell when it is open or has failed. Meanwhile the port counts as not open. Local
// ports open at once, as before.

#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/ByteArray.h"
#include "comm/LineWorker.h"
#include "comm/SerialPort.h"
#include "comm/LineErrors.h"

enum class TComPortNumber : std::uint8_t {
  pnCOM1, pnCOM2, pnCOM3, pnCOM4, pnCOM5, pnCOM6, pnCOM7, pnCOM8,
  pnCOM9, pnCOM10, pnCOM11, pnCOM12, pnCOM13, pnCOM14, pnCOM15, pnCOM16
};
enum class THwHandShaking : std::uint8_t { hhNone, hhNoneRTSON, hhRTSCTS };
enum class TSwHandShaking : std::uint8_t { shNone, shXonXoff };
enum class TDataBits : std::uint8_t { DB5, DB6, DB7, DB8 };
enum class TParity : std::uint8_t { None, Odd, Even, Mark, Space };
enum class TStopBits : std::uint8_t { SB1, SB1_5, SB2 };
using TBaudRate = std::int32_t;

class TComm : public QObject {
  Q_OBJECT

public:
  using TNotifyEvent = std::function<void(TComm* sender)>;
  using TMaskEvent = std::function<void(TComm* sender, std::uint32_t eventMask)>;

  static constexpr std::uint32_t kBufferSize = 4096;

  // `services` null: the serial services in force (serial::CurrentServices()) at each open.
  explicit TComm(QObject* owner, serial::Services* services = nullptr);
  ~TComm() override;

  // Opening and closing.
  void SetPortOpen(bool open);
  bool PortOpen() const { return FPortOpen; }
  void OpenComm();
  void CloseComm();
  void _SetCommState();

  // Line settings: a different value is stored and, while open, applied at once.
  TComPortNumber CommPort() const { return FCommPort; }
  void SetCommPort(TComPortNumber value);
  TBaudRate BaudRate() const { return FBaudRate; }
  void SetBaudRate(TBaudRate value);
  THwHandShaking GetHwHandShaking() const { return FHwHandShaking; }
  void SetHwHandShaking(THwHandShaking value);
  TSwHandShaking GetSwHandShaking() const { return FSwHandShaking; }
  void SetSwHandShaking(TSwHandShaking value);
  TDataBits DataBits() const { return FDataBits; }
  void SetDataBits(TDataBits value);
  TParity Parity() const { return FParity; }
  void SetParity(TParity value);
  TStopBits StopBits() const { return FStopBits; }
  void SetStopBits(TStopBits value);

  // Modem lines: remembered, and driven while open.
  void SetDTRStatus(bool on);
  void SetRTSStatus(bool on);
  bool GetDTRStatus() const { return FDTRStatus; }
  bool GetRTSStatus() const { return FRTSStatus; }
  // Whether the last RTS switch reached the line (a pseudo-terminal, a device server or an
  // adapter without modem lines cannot switch it).
  bool RtsSwitches() const { return FRtsSwitches; }

  // "Hold the bus while idle": on (the default), RTS stays as SetRTSStatus put it between
  // commands. Off, RTS is on only while OutputByte's bytes go out: raised, the bytes
  // written and drained, then dropped again, so that a converter keyed by RTS leaves the
  // bus to the other devices on it in between.
  bool HoldBus() const { return FHoldBus; }
  void SetHoldBus(bool hold);

  // Line errors reported by the driver since the port was opened, by kind; every status
  // query of the component counts what it reports.
  const LineErrorCounts& ErrorCounts() const { return FErrorCounts; }
  // The line gives back what is sent on it (a two-wire adapter that echoes): noted by the
  // readers that found their request in front of an answer, until the port is opened anew.
  bool LineEchoes() const { return FLineEchoes; }
  void NoteEcho();

  // Output. False when the port is closed or a write fails (both reported to the user).
  bool OutputByte(const ByteArray& bytes);
  // Waits until what was written has left the line; false when the port is closed or the
  // driver refuses (nothing is shown: the next write reports a port that went away). The
  // wait runs beside the window's thread, which handles its events meanwhile.
  bool Drain();
  bool OutputString(const std::string& text);

  // Status polling. The status found by the last poll; while the component polls but the
  // timer is idle (no handler assigned), a fresh query of the port.
  void ProcTimer(QObject* sender);
  void GetModemState();
  void ReceiveData();
  void ModemStateChange(std::uint32_t eventMask);
  void ReceiveError(std::uint32_t eventMask);
  void EventProcess() {}
  std::uint32_t ReadCommEvent();
  std::uint32_t ReadCommError();
  bool ReadCDHolding();
  bool ReadDSRHolding();
  bool ReadRIHolding();
  bool ReadCTSHolding();
  std::int32_t RThreshold() const { return FRThreshold; }
  void SetRThreshold(std::int32_t value) { FRThreshold = value; }

  // Input.
  std::int32_t InputLen() const { return FInputLen; }
  void SetInputLen(std::int32_t value) { FInputLen = value; }
  void ReadProcess();
  std::string ReadInputData();       // the `Input` property: reads the port
  ByteArray ReadInputByte();         // shares storage with the component's last bytes read
  std::uint32_t ReadInDataCount();
  void SetInDataCount(std::uint32_t value);
  // ReadInDataCount that tells a port which cannot be asked (closed, or gone away: a pulled
  // adapter, a peer that hung up) from one where nothing waits. Shows nothing.
  bool QueryInDataCount(std::uint32_t& count);
  // Shows "Error reading from serial port" with the device and the system's reason of the
  // last failed call, once, for a caller that gives up on a port that went away.
  void ReportReadFailure();

  // Event handlers; an empty function unassigns.
  const TNotifyEvent& OnReceiveData() const { return FOnReceiveData; }
  const TMaskEvent& OnReceiveError() const { return FOnReceiveError; }
  const TMaskEvent& OnModemStateChange() const { return FOnModemStateChange; }
  void SetOnReceiveData(TNotifyEvent handler);
  void SetOnReceiveError(TMaskEvent handler);
  void SetOnModemStateChange(TMaskEvent handler);

  // Whether the component polls: on from a successful open, off at every SetPortOpen.
  // The timer itself runs only while polling and a handler is assigned.
  bool Polling() const { return FPolling; }

  // The line went away: the port is closed and being reopened. Any SetPortOpen or
  // CloseComm ends the attempts.
  bool PortLost() const { return FLost; }
  // The port in use came back after it was lost (until the next SetPortOpen or loss).
  bool Reconnected() const { return FReconnected; }
  // One attempt to reopen the lost port, as the timer makes them; true once it is open.
  // Says nothing when the device is not back yet.
  bool TryReconnect();
  // What the port says about how it runs (settings a device server does not confirm).
  std::string PortNote() const { return PortHandle ? PortHandle->Note() : std::string(); }
  // The line added to a lost port's messages while the component reopens it.
  static constexpr const char* kReopenNote = "It is opened again as soon as the device is back.";
  // Why the last open failed ("<device>: <why>"); empty after a successful open.
  const std::string& OpenFailure() const { return FOpenFailure; }
  // An open (not a reopen after a loss) is under way beside the window.
  bool Connecting() const { return FConnecting; }
  // "connecting to rfc2217://HOST:PORT (3 s at most)" while Connecting; else empty.
  std::string ConnectingText() const;

  // For tests and diagnostics.
  const QTimer& PollTimer() const { return FPollTimer; }
  const QTimer& ReconnectTimer() const { return FReconnectTimer; }
  std::string DeviceName() const;  // "COM1".."COM16" for the stored port number
  // The device the port is open on; while closed, the one its name stands for now.
  std::string DevicePath() const;

signals:
  // The port opened, closed, went away or came back, or a line setting changed.
  void StateChanged();
  // An open that ran beside the window has ended; PortOpen tells how (the failure has been
  // shown).
  void OpenEnded();
  // The port is back from a call beside the window (for the component's own waits).
  void Returned();

private:
  // The settings an open applies, taken when it starts.
  struct LineSetup {
    TBaudRate BaudRate;
    THwHandShaking HwHandShaking;
    TSwHandShaking SwHandShaking;
    TDataBits DataBits;
    TParity Parity;
    TStopBits StopBits;
    bool ParityCheck;
    bool RTSStatus;
    bool operator==(const LineSetup&) const = default;
  };
  struct Opening;
  LineSetup Setup() const;
  static serial::LineState Applied(const LineSetup& setup, serial::LineState state);
  static Opening RunOpening(serial::Services& services, const std::string& name, const LineSetup& setup);
  // Takes over what an open found; false with the message for the user (empty when one was
  // shown already) when the port is not open.
  bool FinishOpening(Opening opened, std::string& message);
  void StartOpening(bool again);
  void OpeningEnded(Opening opened, unsigned serial, bool again);
  void GiveUpOpening();
  bool EndReopen(Opening opened);
  void TakeBackRefused(bool have, const serial::LineState& line);
  void WatchPort();
  void LineGoneNoticed();
  // Waits (handling events) while the port is away on the worker.
  void Settle();
  // Runs `call` on the open port on the worker while this thread handles its events; what
  // else wants the port meanwhile waits its turn (Settle).
  bool Beside(const std::function<bool(serial::Port&)>& call);
  // After a failed call on the open port: when the line itself is gone, closes the port,
  // starts reconnecting and gives true.
  bool LostLine();
  void StopReconnecting();
  void ReportClosed();             // "COM Port is not opened yet!", and why when it was lost
  std::string FailureDetail() const;  // PortFailure(), and that it reconnects when lost
  void ApplyIfOpen();
  void ReportRefusedSettings();
  void CountErrors(std::uint32_t errors);
  // Drives RTS on or off, noting whether the line took it; false only when the line is gone.
  bool DriveRts(bool on);
  void ReportWriteFailure();
  std::string PortFailure() const;  // "<device>: <system reason>" of the port's last failed call
  void SetPolling(bool on);
  void UpdatePollTimer();
  bool Unpolled() const;  // polling, but nobody ticks: status must be asked of the port
  void RefreshModemState();

  QTimer FPollTimer;
  bool FPolling = false;
  std::unique_ptr<LineWorker> FWorker;
  bool FConnecting = false;
  std::string FConnectingTo;
  unsigned FOpenSerial = 0;   // counts opens started; the result of one given up on is dropped
  bool FLent = false;         // the port is on the worker (Beside); nothing else may touch it
  bool FPortMayWait = false;  // the open port's calls may wait for its far end
  std::unique_ptr<serial::LineWatch> FWatch;
  unsigned FWatchSerial = 0;  // counts watches; a late word from an earlier one is dropped
  QTimer FReconnectTimer;
  bool FLost = false;
  bool FReconnected = false;
  std::string FLostDetail;  // "<device>: <why>" of the call that found the line gone
  std::string FOpenFailure;
  std::array<std::uint8_t, kBufferSize> ReceiveBuffer{};
  serial::Services* Services;
  std::unique_ptr<serial::Port> PortHandle;
  TComPortNumber FCommPort = TComPortNumber::pnCOM1;
  bool FPortOpen = false;
  TBaudRate FBaudRate = 9600;
  THwHandShaking FHwHandShaking = THwHandShaking::hhNone;
  TSwHandShaking FSwHandShaking = TSwHandShaking::shNone;
  TDataBits FDataBits = TDataBits::DB8;
  TParity FParity = TParity::None;
  TStopBits FStopBits = TStopBits::SB1;
  bool FParityCheck = false;  // Parity other than None: the driver's parity checking goes off
  std::int32_t FInputLen = 0;
  std::int32_t FRThreshold = 0;
  bool FDTRStatus = false;
  bool FRTSStatus = false;
  bool FRtsSwitches = false;
  bool FHoldBus = true;
  bool FLineEchoes = false;
  LineErrorCounts FErrorCounts;
  std::string InputText;
  ByteArray InputBytes;
  std::uint32_t FCommEvent = 0;
  std::uint32_t FCommError = 0;
  bool FCDHolding = false;
  bool FCTSHolding = false;
  bool FDSRHolding = false;
  bool FRIHolding = false;
  TNotifyEvent FOnReceiveData;
  TMaskEvent FOnReceiveError;
  TMaskEvent FOnModemStateChange;
};
