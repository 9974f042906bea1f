#pragma once
// TComm: the serial port component. It owns one port: opens it by name, applies the line
// settings, drives DTR and RTS, writes bytes synchronously, polls the port's status every
// 10 ms on the GUI thread and hands out the bytes that wait.
//
// The poll tells only the event handlers, so its timer runs only while one is assigned;
// with none, the status properties ask the port themselves when they are read. An open
// port nobody listens to thus costs nothing between calls.

#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "comm/ByteArray.h"
#include "comm/SerialPort.h"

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

  // Output. False when the port is closed or a write fails (both reported to the user).
  bool OutputByte(const ByteArray& bytes);
  // Waits until what was written has left the line; false when the port is closed or the
  // driver refuses (nothing is shown: the next write reports a port that went away).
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

  // For tests and diagnostics.
  const QTimer& PollTimer() const { return FPollTimer; }
  std::string DeviceName() const;  // "COM1".."COM16" for the stored port number

private:
  void ApplyIfOpen();
  void ReportRefusedSettings();
  void ReportWriteFailure();
  std::string PortFailure() const;  // "<device>: <system reason>" of the port's last failed call
  void SetPolling(bool on);
  void UpdatePollTimer();
  bool Unpolled() const;  // polling, but nobody ticks: status must be asked of the port
  void RefreshModemState();

  QTimer FPollTimer;
  bool FPolling = false;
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
