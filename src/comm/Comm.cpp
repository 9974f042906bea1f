#include "comm/Comm.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <utility>

#include "ui/MessageService.h"

namespace {

constexpr const char* kNotOpened = "COM Port is not opened yet!";

// Line values, as they are added to CommEvent.
constexpr std::uint32_t kEvCts = 8;
constexpr std::uint32_t kEvDsr = 16;
constexpr std::uint32_t kEvRlsd = 32;
constexpr std::uint32_t kEvRing = 256;

std::string WithDetail(const std::string& text, const std::string& detail) {
  return detail.empty() ? text : text + "\n" + detail;
}

}  // namespace

TComm::TComm(QObject* owner, serial::Services* services) : QObject(owner), Services(services) {
  FPollTimer.setInterval(10);
  connect(&FPollTimer, &QTimer::timeout, this, [this] { ProcTimer(nullptr); });
}

// An open port is not closed here: an owner that wants it closed calls SetPortOpen(false).
// The port object still releases its descriptor when the component goes away.
TComm::~TComm() = default;

std::string TComm::DeviceName() const {
  return "COM" + std::to_string(static_cast<int>(FCommPort) + 1);
}

void TComm::SetPortOpen(bool open) {
  SetPolling(false);
  if (!open) {
    CloseComm();
  } else if (FPortOpen) {
    Messages().ShowMessage("COM Port has been opened!");
  } else {
    OpenComm();
  }
}

void TComm::OpenComm() {
  serial::Services& services = Services ? *Services : serial::CurrentServices();
  std::string reason;
  std::unique_ptr<serial::Port> port = services.Open(DeviceName(), reason);
  if (!port) {
    const std::string& hint = serial::OpenFailureHint();
    Messages().ShowMessage(WithDetail("Error opening serial port", hint.empty() ? reason : reason + " " + hint));
    return;
  }
  if (!port->SetupQueues(kBufferSize, kBufferSize)) {
    const std::string detail = port->Device() + ": " + port->ErrorText();
    port->Close();
    Messages().ShowMessage(WithDetail("Cannot setup comm buffer", detail));
    return;
  }
  PortHandle = std::move(port);
  PortHandle->Purge(serial::kPurgeTxAbort | serial::kPurgeRxAbort | serial::kPurgeTxClear |
                    serial::kPurgeRxClear);
  _SetCommState();
  FDTRStatus = true;
  PortHandle->EscapeFunction(serial::Escape::SetDtr);
  PortHandle->EscapeFunction(FRTSStatus ? serial::Escape::SetRts : serial::Escape::ClearRts);
  FPortOpen = true;
  SetPolling(true);
}

void TComm::CloseComm() {
  if (!PortHandle) return;
  PortHandle->Close();
  PortHandle.reset();
  FPortOpen = false;
}

void TComm::_SetCommState() {
  if (!PortHandle) return;
  serial::LineState state;
  PortHandle->GetLineState(state);
  state.BaudRate = FBaudRate;
  state.fBinary = true;
  state.Parity = static_cast<std::uint8_t>(FParity);
  // With a parity chosen the driver's own parity checking goes off; with none it stays
  // as the port had it.
  if (FParityCheck) state.fParity = false;
  switch (FHwHandShaking) {
    case THwHandShaking::hhNone: state.fRtsControl = 0; break;
    case THwHandShaking::hhNoneRTSON: state.fRtsControl = 1; break;
    case THwHandShaking::hhRTSCTS:
      state.fRtsControl = 2;
      state.fOutxCtsFlow = true;
      break;
  }
  // Flow-control flags once set stay set: only fRtsControl is always written.
  if (FSwHandShaking == TSwHandShaking::shXonXoff) {
    state.fOutX = true;
    state.fInX = true;
  }
  state.ByteSize = static_cast<std::uint8_t>(static_cast<int>(FDataBits) + 5);
  state.StopBits = static_cast<std::uint8_t>(FStopBits);
  if (!PortHandle->SetLineState(state)) ReportRefusedSettings();
}

// The driver refused the settings and kept the ones it had. The values it does not run
// at are taken back first, so that BaudRate and the others tell how the line really runs
// by the time the user reads the message.
void TComm::ReportRefusedSettings() {
  const std::string detail = PortFailure();
  serial::LineState line;
  if (PortHandle->GetLineState(line)) {
    if (line.BaudRate > 0) FBaudRate = line.BaudRate;
    if (line.ByteSize >= 5 && line.ByteSize <= 8) FDataBits = static_cast<TDataBits>(line.ByteSize - 5);
    if (line.Parity <= static_cast<std::uint8_t>(TParity::Space)) {
      FParity = static_cast<TParity>(line.Parity);
      FParityCheck = FParity != TParity::None;
    }
    if (line.StopBits <= static_cast<std::uint8_t>(TStopBits::SB2)) FStopBits = static_cast<TStopBits>(line.StopBits);
  }
  Messages().ShowMessage(WithDetail("Error setting serial port", detail));
}

void TComm::ApplyIfOpen() {
  if (PortHandle) _SetCommState();
}

void TComm::SetCommPort(TComPortNumber value) {
  // Takes effect at the next open; the port in use stays.
  FCommPort = value;
}

void TComm::SetBaudRate(TBaudRate value) {
  if (value == FBaudRate) return;
  FBaudRate = value;
  ApplyIfOpen();
}

void TComm::SetHwHandShaking(THwHandShaking value) {
  if (value == FHwHandShaking) return;
  FHwHandShaking = value;
  ApplyIfOpen();
}

void TComm::SetSwHandShaking(TSwHandShaking value) {
  if (value == FSwHandShaking) return;
  FSwHandShaking = value;
  ApplyIfOpen();
}

void TComm::SetDataBits(TDataBits value) {
  if (value == FDataBits) return;
  FDataBits = value;
  ApplyIfOpen();
}

void TComm::SetParity(TParity value) {
  if (value == FParity) return;
  FParity = value;
  FParityCheck = value != TParity::None;
  ApplyIfOpen();
}

void TComm::SetStopBits(TStopBits value) {
  if (value == FStopBits) return;
  FStopBits = value;
  ApplyIfOpen();
}

void TComm::SetDTRStatus(bool on) {
  FDTRStatus = on;
  if (PortHandle) PortHandle->EscapeFunction(on ? serial::Escape::SetDtr : serial::Escape::ClearDtr);
}

void TComm::SetRTSStatus(bool on) {
  FRTSStatus = on;
  if (PortHandle) PortHandle->EscapeFunction(on ? serial::Escape::SetRts : serial::Escape::ClearRts);
}

std::string TComm::PortFailure() const {
  return PortHandle->Device() + ": " + PortHandle->ErrorText();
}

void TComm::ReportWriteFailure() {
  Messages().ShowMessage(WithDetail("Error writing to serial port", PortFailure()));
}

bool TComm::OutputByte(const ByteArray& bytes) {
  if (!PortHandle) {
    Messages().ShowMessage(kNotOpened);
    return false;
  }
  // One write per byte. A failed write (the adapter pulled out) ends the output and is
  // reported once, so nothing is passed off as sent.
  for (std::size_t i = 0; i < bytes.Length(); ++i) {
    const std::uint8_t b = bytes[i];
    std::uint32_t written = 0;
    if (!PortHandle->Write(&b, 1, written)) {
      ReportWriteFailure();
      return false;
    }
  }
  return true;
}

bool TComm::Drain() { return PortHandle && PortHandle->Drain(); }

bool TComm::OutputString(const std::string& text) {
  if (!PortHandle) {
    Messages().ShowMessage(kNotOpened);
    return false;
  }
  std::uint32_t written = 0;
  const bool ok = PortHandle->Write(reinterpret_cast<const std::uint8_t*>(text.data()),
                                    static_cast<std::uint32_t>(text.size()), written);
  if (!ok) ReportWriteFailure();
  return ok;
}

void TComm::ProcTimer(QObject* /*sender*/) {
  if (!PortHandle) return;
  std::uint32_t errors = 0;
  std::uint32_t waiting = 0;
  // A port that went away reports nothing: CommError keeps its last value.
  if (PortHandle->ClearError(errors, waiting)) FCommError = errors;

  // Handlers and the message processing below may close or even destroy the component.
  QPointer<TComm> self(this);
  if (FRThreshold > 0 && waiting >= static_cast<std::uint32_t>(FRThreshold)) ReceiveData();
  if (!self) return;
  if (PortHandle) GetModemState();
  QCoreApplication::processEvents();
  if (!self) return;
  if (FCommEvent != 0) ModemStateChange(FCommEvent);
  QCoreApplication::processEvents();
  if (!self) return;
  if (FCommError != 0) ReceiveError(FCommError);
  QCoreApplication::processEvents();
}

void TComm::GetModemState() {
  if (!PortHandle) {
    Messages().ShowMessage(kNotOpened);
    return;
  }
  std::uint32_t status = 0;
  if (!PortHandle->ModemStatus(status)) return;
  struct Line {
    std::uint32_t bit;
    bool& holding;
    std::uint32_t value;
  };
  const Line lines[] = {{serial::kModemCd, FCDHolding, kEvRlsd},
                        {serial::kModemDsr, FDSRHolding, kEvDsr},
                        {serial::kModemRing, FRIHolding, kEvRing},
                        {serial::kModemCts, FCTSHolding, kEvCts}};
  for (const Line& line : lines) {
    const bool on = (status & line.bit) != 0;
    if (on && !line.holding) FCommEvent += line.value;
    if (!on && line.holding) FCommEvent -= line.value;
    line.holding = on;
  }
}

void TComm::ReceiveData() {
  if (FOnReceiveData) FOnReceiveData(this);
}

void TComm::ModemStateChange(std::uint32_t eventMask) {
  if (FOnModemStateChange) FOnModemStateChange(this, eventMask);
}

void TComm::ReceiveError(std::uint32_t eventMask) {
  if (FOnReceiveError) FOnReceiveError(this, eventMask);
}

void TComm::SetOnReceiveData(TNotifyEvent handler) {
  FOnReceiveData = std::move(handler);
  UpdatePollTimer();
}

void TComm::SetOnReceiveError(TMaskEvent handler) {
  FOnReceiveError = std::move(handler);
  UpdatePollTimer();
}

void TComm::SetOnModemStateChange(TMaskEvent handler) {
  FOnModemStateChange = std::move(handler);
  UpdatePollTimer();
}

void TComm::SetPolling(bool on) {
  FPolling = on;
  UpdatePollTimer();
}

// A tick only ever tells the handlers: with none assigned it would wake the program 100
// times a second for nothing, so the timer waits until there is one.
void TComm::UpdatePollTimer() {
  const bool run = FPolling && (FOnReceiveData || FOnReceiveError || FOnModemStateChange);
  if (run && !FPollTimer.isActive()) FPollTimer.start();
  if (!run && FPollTimer.isActive()) FPollTimer.stop();
}

bool TComm::Unpolled() const { return FPolling && PortHandle && !FPollTimer.isActive(); }

void TComm::RefreshModemState() {
  if (Unpolled()) GetModemState();
}

std::uint32_t TComm::ReadCommEvent() {
  RefreshModemState();
  return FCommEvent;
}

std::uint32_t TComm::ReadCommError() {
  std::uint32_t errors = 0;
  std::uint32_t waiting = 0;
  if (Unpolled() && PortHandle->ClearError(errors, waiting)) FCommError = errors;
  return FCommError;
}

bool TComm::ReadCDHolding() {
  RefreshModemState();
  return FCDHolding;
}

bool TComm::ReadDSRHolding() {
  RefreshModemState();
  return FDSRHolding;
}

bool TComm::ReadRIHolding() {
  RefreshModemState();
  return FRIHolding;
}

bool TComm::ReadCTSHolding() {
  RefreshModemState();
  return FCTSHolding;
}

void TComm::ReadProcess() {
  // Like the readers that run it: a closed port is reported and nothing is read.
  if (!PortHandle) {
    Messages().ShowMessage(kNotOpened);
    return;
  }
  std::uint32_t errors = 0;
  std::uint32_t waiting = 0;
  if (!PortHandle->ClearError(errors, waiting)) return;
  FCommError = errors;
  if (waiting == 0) return;
  if (waiting > kBufferSize) {
    // More than the buffer holds: throw it all away rather than read a torn piece.
    PortHandle->Purge(serial::kPurgeRxClear);
    return;
  }
  // InputLen 0 (or below) takes all that waits; above the buffer it is bounded to it.
  std::uint32_t count = waiting;
  if (FInputLen > 0) count = std::min(static_cast<std::uint32_t>(FInputLen), kBufferSize);
  std::uint32_t got = 0;
  if (!PortHandle->Read(ReceiveBuffer.data(), count, got)) return;
  got = std::min(got, count);
  if (got == 0) return;
  // Only the bytes delivered count; a short read leaves no stale tail.
  InputText.assign(reinterpret_cast<const char*>(ReceiveBuffer.data()), got);
  InputBytes = ByteArray(ReceiveBuffer.data(), got);
}

std::string TComm::ReadInputData() {
  if (!PortHandle) {
    Messages().ShowMessage(kNotOpened);
    return InputText;
  }
  ReadProcess();
  return InputText;
}

ByteArray TComm::ReadInputByte() {
  if (!PortHandle) {
    Messages().ShowMessage(kNotOpened);
    return InputBytes;
  }
  ReadProcess();
  return InputBytes;
}

std::uint32_t TComm::ReadInDataCount() {
  std::uint32_t waiting = 0;
  QueryInDataCount(waiting);  // 0 when the port cannot be asked
  return waiting;
}

bool TComm::QueryInDataCount(std::uint32_t& count) {
  count = 0;
  if (!PortHandle) return false;
  std::uint32_t errors = 0;
  return PortHandle->ClearError(errors, count);
}

void TComm::ReportReadFailure() {
  if (!PortHandle) {
    Messages().ShowMessage(kNotOpened);
    return;
  }
  Messages().ShowMessage(WithDetail("Error reading from serial port", PortFailure()));
}

void TComm::SetInDataCount(std::uint32_t value) {
  if (value == 0 && PortHandle) PortHandle->Purge(serial::kPurgeRxClear);
}
