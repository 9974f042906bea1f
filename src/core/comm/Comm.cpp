#include "comm/Comm.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <utility>

#include "base/MessageService.h"

namespace {

constexpr const char* kNotOpened = "COM Port is not opened yet!";
constexpr const char* kReadFailed = "Error reading from serial port";
constexpr const char* kReconnecting = TComm::kReopenNote;
constexpr int kReconnectMs = 1000;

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
  FReconnectTimer.setInterval(kReconnectMs);
  connect(&FReconnectTimer, &QTimer::timeout, this, [this] { TryReconnect(); });
}

// An open port is not closed here: an owner that wants it closed calls SetPortOpen(false).
// The port object still releases its descriptor when the component goes away.
TComm::~TComm() = default;

std::string TComm::DeviceName() const {
  return "COM" + std::to_string(static_cast<int>(FCommPort) + 1);
}

std::string TComm::DevicePath() const {
  return PortHandle ? PortHandle->Device() : serial::Devices().DeviceFor(DeviceName());
}

void TComm::SetPortOpen(bool open) {
  // The owner takes charge of the port: a lost one is no longer waited for.
  StopReconnecting();
  SetPolling(false);
  if (!open) {
    CloseComm();
  } else if (FPortOpen) {
    Messages().ShowMessage("COM Port has been opened!");
  } else {
    OpenComm();
  }
  emit StateChanged();
}

void TComm::OpenComm() {
  std::string message;
  if (!OpenPort(message) && !message.empty()) Messages().ShowMessage(message);
  emit StateChanged();
}

bool TComm::OpenPort(std::string& message) {
  serial::Services& services = Services ? *Services : serial::CurrentServices();
  std::string reason;
  std::unique_ptr<serial::Port> port = services.Open(DeviceName(), reason);
  if (!port) {
    FOpenFailure = reason;
    const serial::HintFor& hint = serial::OpenFailureHint();
    message = WithDetail("Error opening serial port", WithDetail(reason, hint ? hint(DeviceName()) : ""));
    return false;
  }
  if (!port->SetupQueues(kBufferSize, kBufferSize)) {
    FOpenFailure = port->Device() + ": " + port->ErrorText();
    port->Close();
    message = WithDetail("Cannot setup comm buffer", FOpenFailure);
    return false;
  }
  FOpenFailure.clear();
  PortHandle = std::move(port);
  PortHandle->Purge(serial::kPurgeTxAbort | serial::kPurgeRxAbort | serial::kPurgeTxClear |
                    serial::kPurgeRxClear);
  _SetCommState();
  if (!PortHandle) return false;  // gone again while being set up; that was said
  FDTRStatus = true;
  PortHandle->EscapeFunction(serial::Escape::SetDtr);
  // Released between commands, RTS stays off until something goes out.
  FRtsSwitches = PortHandle->EscapeFunction(FRTSStatus && FHoldBus ? serial::Escape::SetRts : serial::Escape::ClearRts);
  FErrorCounts = {};
  FLineEchoes = false;
  FPortOpen = true;
  SetPolling(true);
  return true;
}

void TComm::CloseComm() {
  StopReconnecting();
  if (!PortHandle) return;
  PortHandle->Close();
  PortHandle.reset();
  FPortOpen = false;
  emit StateChanged();
}

bool TComm::LostLine() {
  if (!PortHandle || !PortHandle->Lost()) return false;
  FLostDetail = PortFailure();
  PortHandle->Close();
  PortHandle.reset();
  FPortOpen = false;
  SetPolling(false);
  FLost = true;
  FReconnected = false;
  FReconnectTimer.start();
  emit StateChanged();
  return true;
}

bool TComm::TryReconnect() {
  if (!FLost) return false;
  // Quiet while the device is not back: the loss has been said once. A device server that
  // is still away holds the window for half a second at most on each try.
  serial::OpenTimeLimit brief(std::chrono::milliseconds(500));
  std::string message;
  if (!OpenPort(message)) return false;
  FLost = false;
  FReconnected = true;
  FReconnectTimer.stop();
  emit StateChanged();
  return true;
}

void TComm::StopReconnecting() {
  FReconnectTimer.stop();
  FLost = false;
  FReconnected = false;
}

void TComm::ReportClosed() {
  Messages().ShowMessage(FLost ? WithDetail(kNotOpened, WithDetail(FLostDetail, kReconnecting)) : kNotOpened);
}

std::string TComm::FailureDetail() const {
  const std::string detail = PortFailure();
  return PortHandle->Lost() ? WithDetail(detail, kReconnecting) : detail;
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
  const std::string said = PortHandle->Lost() ? WithDetail(detail, kReconnecting) : detail;
  // The port is closed before the box shows: nothing can use a dead line while it is up.
  LostLine();
  Messages().ShowMessage(WithDetail("Error setting serial port", said));
}

void TComm::ApplyIfOpen() {
  if (PortHandle) _SetCommState();
  emit StateChanged();
}

void TComm::SetCommPort(TComPortNumber value) {
  // Takes effect at the next open; the port in use stays.
  if (value == FCommPort) return;
  FCommPort = value;
  emit StateChanged();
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

// Results are not examined, but a line found gone is noted (the next user of the port says
// it; a transfer's next look at the port does).
void TComm::SetDTRStatus(bool on) {
  FDTRStatus = on;
  if (PortHandle && !PortHandle->EscapeFunction(on ? serial::Escape::SetDtr : serial::Escape::ClearDtr)) LostLine();
}

void TComm::SetRTSStatus(bool on) {
  FRTSStatus = on;
  if (PortHandle) DriveRts(on && FHoldBus);
}

bool TComm::DriveRts(bool on) {
  FRtsSwitches = PortHandle->EscapeFunction(on ? serial::Escape::SetRts : serial::Escape::ClearRts);
  return FRtsSwitches || !LostLine();
}

void TComm::SetHoldBus(bool hold) {
  if (hold == FHoldBus) return;
  FHoldBus = hold;
  if (PortHandle) DriveRts(FRTSStatus && FHoldBus);
  emit StateChanged();
}

void TComm::NoteEcho() {
  if (FLineEchoes) return;
  FLineEchoes = true;
  emit StateChanged();
}

void TComm::CountErrors(std::uint32_t errors) {
  if (errors & serial::kErrFrame) ++FErrorCounts.Frame;
  if (errors & serial::kErrParity) ++FErrorCounts.Parity;
  if (errors & serial::kErrOverrun) ++FErrorCounts.Overrun;
  if (errors & serial::kErrBreak) ++FErrorCounts.Break;
}

std::string TComm::PortFailure() const {
  return PortHandle->Device() + ": " + PortHandle->ErrorText();
}

void TComm::ReportWriteFailure() {
  const std::string detail = FailureDetail();
  LostLine();
  Messages().ShowMessage(WithDetail("Error writing to serial port", detail));
}

bool TComm::OutputByte(const ByteArray& bytes) {
  if (!PortHandle) {
    ReportClosed();
    return false;
  }
  // The bus released between commands: taken for these bytes only, and given back once
  // they have left the line (not merely the driver's queue). A listener (RTS off) sends
  // nothing on it either way.
  const bool takeBus = !FHoldBus && FRTSStatus && !bytes.Empty();
  if (takeBus && !DriveRts(true)) {
    ReportWriteFailure();
    return false;
  }
  struct GiveBack {
    TComm* Self;
    bool Active;
    ~GiveBack() {
      if (Active && Self->PortHandle) {
        Self->PortHandle->Drain();
        if (Self->PortHandle) Self->DriveRts(false);
      }
    }
  } giveBack{this, takeBus};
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
  PortHandle->EndOfOutput();
  return true;
}

bool TComm::Drain() {
  if (!PortHandle) return false;
  if (PortHandle->Drain()) return true;
  LostLine();
  return false;
}

bool TComm::OutputString(const std::string& text) {
  if (!PortHandle) {
    ReportClosed();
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
  // A port that cannot be asked reports nothing: CommError keeps its last value. When its
  // line went away, nobody else may be using the port just now: the tick says it.
  if (PortHandle->ClearError(errors, waiting)) {
    FCommError = errors;
    CountErrors(errors);
  } else if (PortHandle->Lost()) {
    const std::string detail = FailureDetail();
    LostLine();
    Messages().ShowMessage(WithDetail(kReadFailed, detail));
    return;
  }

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
    ReportClosed();
    return;
  }
  std::uint32_t status = 0;
  if (!PortHandle->ModemStatus(status)) {
    LostLine();
    return;
  }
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
  if (Unpolled()) {
    if (PortHandle->ClearError(errors, waiting)) {
      FCommError = errors;
      CountErrors(errors);
    } else {
      LostLine();
    }
  }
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
    ReportClosed();
    return;
  }
  std::uint32_t errors = 0;
  std::uint32_t waiting = 0;
  if (!PortHandle->ClearError(errors, waiting)) {
    LostLine();
    return;
  }
  FCommError = errors;
  CountErrors(errors);
  if (waiting == 0) return;
  if (waiting > kBufferSize) {
    // More than the buffer holds: throw it all away rather than read a torn piece.
    if (!PortHandle->Purge(serial::kPurgeRxClear)) LostLine();
    return;
  }
  // InputLen 0 (or below) takes all that waits; above the buffer it is bounded to it.
  std::uint32_t count = waiting;
  if (FInputLen > 0) count = std::min(static_cast<std::uint32_t>(FInputLen), kBufferSize);
  std::uint32_t got = 0;
  if (!PortHandle->Read(ReceiveBuffer.data(), count, got)) {
    LostLine();
    return;
  }
  got = std::min(got, count);
  if (got == 0) return;
  // Only the bytes delivered count; a short read leaves no stale tail.
  InputText.assign(reinterpret_cast<const char*>(ReceiveBuffer.data()), got);
  InputBytes = ByteArray(ReceiveBuffer.data(), got);
}

std::string TComm::ReadInputData() {
  if (!PortHandle) {
    ReportClosed();
    return InputText;
  }
  ReadProcess();
  return InputText;
}

ByteArray TComm::ReadInputByte() {
  if (!PortHandle) {
    ReportClosed();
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
  // CommError keeps its value, as the count's query is no read; the errors still count.
  if (PortHandle->ClearError(errors, count)) {
    CountErrors(errors);
    return true;
  }
  LostLine();
  return false;
}

void TComm::ReportReadFailure() {
  if (PortHandle) {
    const std::string detail = FailureDetail();
    LostLine();
    Messages().ShowMessage(WithDetail(kReadFailed, detail));
  } else if (FLost) {
    // The port closed itself when the call that failed found its line gone.
    Messages().ShowMessage(WithDetail(kReadFailed, WithDetail(FLostDetail, kReconnecting)));
  } else {
    Messages().ShowMessage(kNotOpened);
  }
}

void TComm::SetInDataCount(std::uint32_t value) {
  if (value == 0 && PortHandle && !PortHandle->Purge(serial::kPurgeRxClear)) LostLine();
}
