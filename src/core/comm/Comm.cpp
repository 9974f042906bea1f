#include "comm/Comm.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <utility>

#include "base/MessageService.h"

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

TComm::TComm(QObject* owner, serial::Services* services) : QObject(owner), FLine(services) {
  FPollTimer.setInterval(10);
  connect(&FPollTimer, &QTimer::timeout, this, [this] { ProcTimer(nullptr); });
  connect(&FLine, &serial::Line::StateChanged, this, &TComm::StateChanged);
  connect(&FLine, &serial::Line::Opened, this, [this](const serial::Result& result) {
    if (result || result.What == serial::Result::Kind::Refused) {
      OpenDone(result);
      emit OpenEnded();
      return;
    }
    // Told once those who wait for the open have heard that it ended.
    emit StateChanged();
    emit OpenEnded();
    ShowFailure(Doing::Opening, result);
  });
  // The line went away under the open port. Nothing is shown (the status says it, and the
  // next command says why), unless the poll runs: then it is said as its tick would.
  connect(&FLine, &serial::Line::WentAway, this, [this](const serial::Result& result, bool watched) {
    const bool ticking = FPollTimer.isActive();
    SetPolling(false);
    if (watched && ticking) ShowFailure(Doing::Reading, result);
  });
  connect(&FLine, &serial::Line::Back, this, [this](const serial::Result& result) { OpenDone(result); });
}

// An open port is not closed here: an owner that wants it closed calls SetPortOpen(false).
// The line still releases the device when the component goes away.
TComm::~TComm() = default;

std::string TComm::DeviceName() const { return "COM" + std::to_string(static_cast<int>(FCommPort) + 1); }

void TComm::Show(const std::string& text) { (FMessages ? *FMessages : Messages()).ShowMessage(text); }

void TComm::ShowFailure(Doing doing, const serial::Result& result) {
  using Kind = serial::Result::Kind;
  const std::string reopen = result.Gone ? serial::Line::kReopenNote : "";
  switch (result.What) {
    case Kind::Ok:
    case Kind::Pending: return;
    case Kind::Closed:
      // A line that went away says why; for a reader that gives up on it, as what it is.
      Show(WithDetail(result.Gone && doing == Doing::Reading ? "Error reading from serial port" : kNotOpened,
                      WithDetail(result.Detail, reopen)));
      return;
    case Kind::Opening: Show(WithDetail(kNotOpened, FLine.ConnectingText())); return;
    case Kind::OpenFailed: {
      const serial::HintFor& hint = serial::OpenFailureHint();
      Show(WithDetail("Error opening serial port", WithDetail(result.Detail, hint ? hint(DeviceName()) : "")));
      return;
    }
    case Kind::SetupFailed: Show(WithDetail("Cannot setup comm buffer", result.Detail)); return;
    case Kind::Refused: Show(WithDetail("Error setting serial port", WithDetail(result.Detail, reopen))); return;
    case Kind::WriteFailed:
    case Kind::Failed: {
      const char* what = doing == Doing::Writing ? "Error writing to serial port" : "Error reading from serial port";
      Show(WithDetail(what, WithDetail(result.Detail, reopen)));
      return;
    }
  }
}

serial::LineSettings TComm::Settings() const {
  serial::LineSettings s;
  s.BaudRate = FBaudRate;
  s.ByteSize = static_cast<std::uint8_t>(static_cast<int>(FDataBits) + 5);
  s.Parity = static_cast<std::uint8_t>(FParity);
  s.StopBits = static_cast<std::uint8_t>(FStopBits);
  s.RtsControl = static_cast<std::uint8_t>(FHwHandShaking);  // disable, enable, handshake
  s.CtsFlow = FHwHandShaking == THwHandShaking::hhRTSCTS;
  s.XonXoff = FSwHandShaking == TSwHandShaking::shXonXoff;
  s.ParityCheckOff = FParity != TParity::None;
  return s;
}

void TComm::SetPortOpen(bool open) {
  // The owner takes charge of the port: a lost one is no longer waited for, an open under
  // way is given up (the line does that as it closes or opens anew).
  SetPolling(false);
  if (!open) {
    CloseComm();
  } else if (PortOpen()) {
    Show("COM Port has been opened!");
  } else {
    OpenComm();
  }
  emit StateChanged();
}

void TComm::OpenComm() {
  const serial::Result result = FLine.Open(DeviceName(), Settings());
  if (result.What != serial::Result::Kind::Pending) OpenDone(result);
  emit StateChanged();
}

void TComm::OpenDone(const serial::Result& result) {
  using Kind = serial::Result::Kind;
  if (result.What == Kind::Refused) {
    // What the port runs at instead is taken back before the user reads why.
    TakeBackRefused();
    ShowFailure(Doing::Setting, result);
  } else if (!result) {
    emit StateChanged();
    if (result.What != Kind::Pending) ShowFailure(Doing::Opening, result);
    return;
  }
  if (!PortOpen()) return;  // gone again while being set up; that was said
  FDTRStatus = true;
  SetPolling(true);
  emit StateChanged();
}

void TComm::CloseComm() {
  const bool was = PortOpen() || FLine.Now() != serial::Line::State::Closed;
  FLine.Close();
  if (was) emit StateChanged();
}

void TComm::_SetCommState() {
  const serial::Result result = FLine.Configure(Settings());
  if (result.What == serial::Result::Kind::Refused) {
    TakeBackRefused();
    ShowFailure(Doing::Setting, result);
  }
}

void TComm::TakeBackRefused() {
  if (const auto& line = FLine.RunsAt()) {
    if (line->BaudRate > 0) FBaudRate = line->BaudRate;
    if (line->ByteSize >= 5 && line->ByteSize <= 8) FDataBits = static_cast<TDataBits>(line->ByteSize - 5);
    if (line->Parity <= static_cast<std::uint8_t>(TParity::Space)) FParity = static_cast<TParity>(line->Parity);
    if (line->StopBits <= static_cast<std::uint8_t>(TStopBits::SB2)) FStopBits = static_cast<TStopBits>(line->StopBits);
  }
  FLine.Remember(Settings());
}

void TComm::ApplyIfOpen() {
  if (PortOpen()) {
    _SetCommState();
  } else {
    FLine.Remember(Settings());  // for an open under way and the reopen of a lost line
  }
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
  ApplyIfOpen();
}

void TComm::SetStopBits(TStopBits value) {
  if (value == FStopBits) return;
  FStopBits = value;
  ApplyIfOpen();
}

// Results are not examined; a line found gone is noted by the line (the next user of the
// port says it).
void TComm::SetDTRStatus(bool on) {
  FDTRStatus = on;
  (void)FLine.SetDtr(on);
}

void TComm::SetRTSStatus(bool on) {
  FRTSStatus = on;
  (void)FLine.SetRts(on);
}

bool TComm::OutputByte(const ByteArray& bytes) {
  const std::vector<std::uint8_t> data = bytes.ToVector();
  const serial::Result result = FLine.Send(data.data(), data.size());
  if (result) return true;
  ShowFailure(Doing::Writing, result);
  return false;
}

bool TComm::OutputString(const std::string& text) {
  const serial::Result result =
      FLine.Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
  if (result) return true;
  ShowFailure(Doing::Writing, result);
  return false;
}

void TComm::ProcTimer(QObject* /*sender*/) {
  // While the port is on the worker (a drain beside the window) the next tick looks.
  if (!PortOpen() || FLine.Now() == serial::Line::State::Lent) return;
  std::uint32_t errors = 0;
  std::uint32_t waiting = 0;
  // A port that cannot be asked reports nothing: CommError keeps its last value. When its
  // line went away, the tick says it.
  if (const serial::Result status = FLine.Status(errors, waiting)) {
    FCommError = errors;
  } else if (status.Gone) {
    ShowFailure(Doing::Reading, status);
    return;
  }

  // Handlers and the message processing below may close or even destroy the component.
  QPointer<TComm> self(this);
  if (FRThreshold > 0 && waiting >= static_cast<std::uint32_t>(FRThreshold)) ReceiveData();
  if (!self) return;
  if (PortOpen()) GetModemState();
  QCoreApplication::processEvents();
  if (!self) return;
  if (FCommEvent != 0) ModemStateChange(FCommEvent);
  QCoreApplication::processEvents();
  if (!self) return;
  if (FCommError != 0) ReceiveError(FCommError);
  QCoreApplication::processEvents();
}

void TComm::ReportClosed() { ShowFailure(Doing::Writing, FLine.NotOpen()); }

void TComm::GetModemState() {
  if (!PortOpen()) {
    ReportClosed();
    return;
  }
  std::uint32_t status = 0;
  if (!FLine.Modem(status)) return;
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

bool TComm::Unpolled() const { return FPolling && PortOpen() && !FPollTimer.isActive(); }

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
  if (Unpolled() && FLine.Status(errors, waiting)) FCommError = errors;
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
  if (!PortOpen()) {
    ReportClosed();
    return;
  }
  std::uint32_t errors = 0;
  std::uint32_t waiting = 0;
  if (!FLine.Status(errors, waiting)) return;
  FCommError = errors;
  if (waiting == 0) return;
  if (waiting > kBufferSize) {
    // More than the buffer holds: throw it all away rather than read a torn piece.
    (void)FLine.Purge(serial::kPurgeRxClear);
    return;
  }
  // InputLen 0 (or below) takes all that waits; above the buffer it is bounded to it.
  std::uint32_t count = waiting;
  if (FInputLen > 0) count = std::min(static_cast<std::uint32_t>(FInputLen), kBufferSize);
  std::uint32_t got = 0;
  if (!FLine.Read(ReceiveBuffer.data(), count, got) || got == 0) return;
  // Only the bytes delivered count; a short read leaves no stale tail.
  InputText.assign(reinterpret_cast<const char*>(ReceiveBuffer.data()), got);
  InputBytes = ByteArray(ReceiveBuffer.data(), got);
}

std::string TComm::ReadInputData() {
  ReadProcess();
  return InputText;
}

ByteArray TComm::ReadInputByte() {
  ReadProcess();
  return InputBytes;
}

// The count's query is no read: CommError keeps its value (the line still counts the errors).
std::uint32_t TComm::ReadInDataCount() {
  std::uint32_t errors = 0;
  std::uint32_t waiting = 0;
  (void)FLine.Status(errors, waiting);
  return waiting;
}

void TComm::SetInDataCount(std::uint32_t value) {
  if (value == 0 && PortOpen()) (void)FLine.Purge(serial::kPurgeRxClear);
}
