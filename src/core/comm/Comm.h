#pragma once
// TComm: the serial port component. It owns one port: opens it by name, applies the line
// settings, drives DTR and RTS, writes bytes synchronously, polls the port's status every
// 10 ms on the GUI thread and hands out the bytes that wait.
//
// Under it serial::Line keeps the port and what the component itself does not know about:
// the line's state, the open beside the window of a device server, the reopen of a line that
// went away, the watch. TComm turns the line's results into its messages; it is the one
// place that does. Code that must know what happened on the line asks Line() and reads its
// results.
//
// The poll tells only the event handlers, so its timer runs only while one is assigned;
// with none, the status properties ask the port themselves when they are read. An open
// port nobody listens to thus costs nothing between calls.

#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "base/ByteArray.h"
#include "comm/Line.h"

class MessageService;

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

  static constexpr std::uint32_t kBufferSize = serial::Line::kQueueSize;

  // `services` null: the serial services in force (serial::CurrentServices()) at each open.
  explicit TComm(QObject* owner, serial::Services* services = nullptr);
  ~TComm() override;

  // Opening and closing.
  void SetPortOpen(bool open);
  bool PortOpen() const { return FLine.IsOpen(); }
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

  // Output. False when the port is closed or a write fails (both reported to the user).
  bool OutputByte(const ByteArray& bytes);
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
  const QTimer& PollTimer() const { return FPollTimer; }
  std::string DeviceName() const;  // "COM1".."COM16" for the stored port number

  // The line under the component, for the code that must know what happened on it.
  serial::Line& Line() { return FLine; }
  const serial::Line& Line() const { return FLine; }

  // What a line failure was met while doing, for its message.
  enum class Doing : std::uint8_t { Opening, Setting, Writing, Reading };
  // The message for a failed call on the line ("Error reading from serial port" and the
  // others, the device and the system's reason under it; "COM Port is not opened yet!" for
  // a line that is not open, with why when it went away or is still being opened).
  void ShowFailure(Doing doing, const serial::Result& result);
  // Where the component's messages go; null (the default): the calling thread's service.
  void SetMessages(MessageService* messages) { FMessages = messages; }

signals:
  // The port opened, closed, went away or came back, or a line setting changed.
  void StateChanged();
  // An open that ran beside the window has ended; PortOpen tells how (the failure has been
  // shown).
  void OpenEnded();

private:
  serial::LineSettings Settings() const;
  void Show(const std::string& text);
  // "COM Port is not opened yet!", and why when the line went away or is being opened.
  void ReportClosed();
  // Takes the settings the port says it runs at after it refused new ones.
  void TakeBackRefused();
  // What follows an open, wherever it ran: the messages, DTR and the poll.
  void OpenDone(const serial::Result& result);
  void ApplyIfOpen();
  void SetPolling(bool on);
  void UpdatePollTimer();
  bool Unpolled() const;  // polling, but nobody ticks: status must be asked of the port
  void RefreshModemState();

  serial::Line FLine;
  QTimer FPollTimer;
  bool FPolling = false;
  MessageService* FMessages = nullptr;
  std::array<std::uint8_t, kBufferSize> ReceiveBuffer{};
  TComPortNumber FCommPort = TComPortNumber::pnCOM1;
  TBaudRate FBaudRate = 9600;
  THwHandShaking FHwHandShaking = THwHandShaking::hhNone;
  TSwHandShaking FSwHandShaking = TSwHandShaking::shNone;
  TDataBits FDataBits = TDataBits::DB8;
  TParity FParity = TParity::None;
  TStopBits FStopBits = TStopBits::SB1;
  std::int32_t FInputLen = 0;
  std::int32_t FRThreshold = 0;
  bool FDTRStatus = false;
  bool FRTSStatus = false;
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
