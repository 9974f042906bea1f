#include "comm/Comm.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "base/MessageService.h"
#include "comm/net/SerialNet.h"

namespace {

constexpr const char* kNotOpened = "COM Port is not opened yet!";
constexpr const char* kReadFailed = "Error reading from serial port";
constexpr const char* kReconnecting = TComm::kReopenNote;
constexpr int kReconnectMs = 1000;
// How long a reopen of a lost device server may wait for each of its steps.
constexpr int kReopenLimitMs = 500;

// Line values, as they are added to CommEvent.
constexpr std::uint32_t kEvCts = 8;
constexpr std::uint32_t kEvDsr = 16;
constexpr std::uint32_t kEvRlsd = 32;
constexpr std::uint32_t kEvRing = 256;

std::string WithDetail(const std::string& text, const std::string& detail) {
  return detail.empty() ? text : text + "\n" + detail;
}

}  // namespace

// What an open found, on whichever thread it ran: the port, set up as far as it went, or why not.
struct TComm::Opening {
  std::unique_ptr<serial::Port> Port;
  std::string Reason;       // Open failed: "<device>: <why>"
  std::string SetupFailed;  // SetupQueues failed: "<device>: <why>"; the port is closed
  bool Refused = false;     // the line settings were refused
  std::string RefusedDetail;
  bool HaveLine = false;    // what the port runs at instead
  serial::LineState Line;
  LineSetup Setup;          // what it was opened with
  bool MayWait = false;     // a port whose calls may wait for its far end
  bool RtsSwitched = false; // the port took the RTS setting (a pty has no RTS line)
};

TComm::TComm(QObject* owner, serial::Services* services) : QObject(owner), Services(services) {
  FPollTimer.setInterval(10);
  connect(&FPollTimer, &QTimer::timeout, this, [this] { ProcTimer(nullptr); });
  FReconnectTimer.setInterval(kReconnectMs);
  FReconnectTimer.setSingleShot(true);
  connect(&FReconnectTimer, &QTimer::timeout, this, [this] { TryReconnect(); });
}

// An open port is not closed here: an owner that wants it closed calls SetPortOpen(false).
// The port object still releases its descriptor when the component goes away. The watch and
// an open under way beside the window end first, so nothing calls back into a dead component.
TComm::~TComm() {
  FWatch.reset();
  FWorker.reset();
}

std::string TComm::DeviceName() const {
  return "COM" + std::to_string(static_cast<int>(FCommPort) + 1);
}

std::string TComm::DevicePath() const {
  return PortHandle ? PortHandle->Device() : serial::Devices().DeviceFor(DeviceName());
}

std::string TComm::ConnectingText() const {
  if (!FConnecting) return {};
  return "connecting to " + FConnectingTo + " (" + SecondsText(serial::NetAnswerTimeout()) + " at most)";
}

void TComm::SetPortOpen(bool open) {
  Settle();
  // The owner takes charge of the port: a lost one is no longer waited for, an open under
  // way is given up.
  StopReconnecting();
  GiveUpOpening();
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
  GiveUpOpening();
  serial::Services& services = Services ? *Services : serial::CurrentServices();
  if (services.MayWait(DeviceName())) {
    StartOpening(false);
  } else {
    std::string message;
    if (!FinishOpening(RunOpening(services, DeviceName(), Setup()), message) && !message.empty()) {
      Messages().ShowMessage(message);
    }
  }
  emit StateChanged();
}

TComm::LineSetup TComm::Setup() const {
  // RTS as the line gets it: off between commands when the bus is released.
  return {FBaudRate, FHwHandShaking, FSwHandShaking, FDataBits, FParity, FStopBits, FParityCheck, FRTSStatus && FHoldBus};
}

serial::LineState TComm::Applied(const LineSetup& setup, serial::LineState state) {
  state.BaudRate = setup.BaudRate;
  state.fBinary = true;
  state.Parity = static_cast<std::uint8_t>(setup.Parity);
  // With a parity chosen the driver's own parity checking goes off; with none it stays
  // as the port had it.
  if (setup.ParityCheck) state.fParity = false;
  switch (setup.HwHandShaking) {
    case THwHandShaking::hhNone: state.fRtsControl = 0; break;
    case THwHandShaking::hhNoneRTSON: state.fRtsControl = 1; break;
    case THwHandShaking::hhRTSCTS:
      state.fRtsControl = 2;
      state.fOutxCtsFlow = true;
      break;
  }
  // Flow-control flags once set stay set: only fRtsControl is always written.
  if (setup.SwHandShaking == TSwHandShaking::shXonXoff) {
    state.fOutX = true;
    state.fInX = true;
  }
  state.ByteSize = static_cast<std::uint8_t>(static_cast<int>(setup.DataBits) + 5);
  state.StopBits = static_cast<std::uint8_t>(setup.StopBits);
  return state;
}

// The open's steps up to the modem lines; touches nothing of the component, so it may run on
// the worker's thread.
TComm::Opening TComm::RunOpening(serial::Services& services, const std::string& name, const LineSetup& setup) {
  Opening out;
  out.Setup = setup;
  out.Port = services.Open(name, out.Reason);
  if (!out.Port) return out;
  if (!out.Port->SetupQueues(kBufferSize, kBufferSize)) {
    out.SetupFailed = out.Port->Device() + ": " + out.Port->ErrorText();
    out.Port->Close();
    out.Port.reset();
    return out;
  }
  out.Port->Purge(serial::kPurgeTxAbort | serial::kPurgeRxAbort | serial::kPurgeTxClear | serial::kPurgeRxClear);
  serial::LineState state;
  out.Port->GetLineState(state);
  if (!out.Port->SetLineState(Applied(setup, state))) {
    out.Refused = true;
    out.RefusedDetail = out.Port->Device() + ": " + out.Port->ErrorText();
    out.HaveLine = out.Port->GetLineState(out.Line);
  }
  if (!out.Port->Lost()) {
    out.Port->EscapeFunction(serial::Escape::SetDtr);
    out.RtsSwitched = out.Port->EscapeFunction(setup.RTSStatus ? serial::Escape::SetRts : serial::Escape::ClearRts);
  }
  return out;
}

bool TComm::FinishOpening(Opening opened, std::string& message) {
  if (!opened.Port) {
    FOpenFailure = opened.SetupFailed.empty() ? opened.Reason : opened.SetupFailed;
    if (!opened.SetupFailed.empty()) {
      message = WithDetail("Cannot setup comm buffer", opened.SetupFailed);
    } else {
      const serial::HintFor& hint = serial::OpenFailureHint();
      message = WithDetail("Error opening serial port", WithDetail(opened.Reason, hint ? hint(DeviceName()) : ""));
    }
    return false;
  }
  FOpenFailure.clear();
  PortHandle = std::move(opened.Port);
  FPortMayWait = opened.MayWait;
  if (opened.Refused) {
    TakeBackRefused(opened.HaveLine, opened.Line);
    const std::string said = PortHandle->Lost() ? WithDetail(opened.RefusedDetail, kReconnecting) : opened.RefusedDetail;
    LostLine();
    Messages().ShowMessage(WithDetail("Error setting serial port", said));
    if (!PortHandle) return false;  // gone again while being set up; that was said
  }
  FDTRStatus = true;
  FErrorCounts = {};
  FLineEchoes = false;
  FPortOpen = true;
  // What was asked for while the open ran beside the window reaches the port now. Released
  // between commands, RTS stays off until something goes out.
  const bool rts = FRTSStatus && FHoldBus;
  FRtsSwitches = rts != opened.Setup.RTSStatus
                     ? PortHandle->EscapeFunction(rts ? serial::Escape::SetRts : serial::Escape::ClearRts)
                     : opened.RtsSwitched;
  if (!opened.Refused && !(Setup() == opened.Setup)) _SetCommState();
  if (!PortHandle) return false;
  SetPolling(true);
  WatchPort();
  return true;
}

void TComm::StartOpening(bool again) {
  if (!FWorker) FWorker = std::make_unique<LineWorker>();
  serial::Services* services = Services ? Services : &serial::CurrentServices();
  // The device is looked up here: the map of names belongs to the window's thread.
  const std::string device = serial::Devices().DeviceFor(DeviceName());
  const unsigned serial = ++FOpenSerial;
  const LineSetup setup = Setup();
  FConnecting = true;
  FConnectingTo = device;
  QPointer<TComm> self(this);
  FWorker->Run([self, services, device, setup, serial, again] {
    // A reopen after a loss tries briefly, so that the next try comes soon.
    std::optional<serial::OpenTimeLimit> brief;
    if (again) brief.emplace(std::chrono::milliseconds(kReopenLimitMs));
    auto opened = std::make_shared<Opening>(RunOpening(*services, device, setup));
    opened->MayWait = true;
    QMetaObject::invokeMethod(
        self.data(), [self, opened, serial, again] {
          if (self) self->OpeningEnded(std::move(*opened), serial, again);
        },
        Qt::QueuedConnection);
  });
}

void TComm::OpeningEnded(Opening opened, unsigned serial, bool again) {
  if (serial != FOpenSerial || !FConnecting) return;  // given up on: the port goes with `opened`
  FConnecting = false;
  if (again) {
    EndReopen(std::move(opened));
  } else {
    std::string message;
    if (!FinishOpening(std::move(opened), message) && !message.empty()) {
      emit StateChanged();
      emit OpenEnded();
      Messages().ShowMessage(message);
      return;
    }
  }
  emit StateChanged();
  emit OpenEnded();
}

void TComm::GiveUpOpening() {
  if (!FConnecting) return;
  ++FOpenSerial;
  FConnecting = false;
}

void TComm::CloseComm() {
  Settle();
  StopReconnecting();
  GiveUpOpening();
  if (!PortHandle) return;
  FWatch.reset();
  PortHandle->Close();
  PortHandle.reset();
  FPortOpen = false;
  emit StateChanged();
}

void TComm::WatchPort() {
  FWatch.reset();
  const unsigned serial = ++FWatchSerial;
  QPointer<TComm> self(this);
  FWatch = serial::WatchLine(PortHandle->Handle(), [self, serial] {
    QMetaObject::invokeMethod(
        self.data(), [self, serial] {
          if (self && serial == self->FWatchSerial) self->LineGoneNoticed();
        },
        Qt::QueuedConnection);
  });
}

// The watch saw the line go (hung up, the far end closed): one look at the port tells why,
// and the port is closed and reopened as when a call finds it gone. Nothing is shown; the
// status says it, and the next command says why. A port whose poll runs (a handler listens)
// says it as its tick would.
void TComm::LineGoneNoticed() {
  if (FLent) {
    connect(this, &TComm::Returned, this, &TComm::LineGoneNoticed, Qt::SingleShotConnection);
    return;
  }
  if (!PortHandle) return;
  if (FPollTimer.isActive()) {
    ProcTimer(nullptr);
    return;
  }
  std::uint32_t errors = 0;
  std::uint32_t waiting = 0;
  if (!PortHandle->ClearError(errors, waiting)) LostLine();
}

bool TComm::LostLine() {
  if (!PortHandle || !PortHandle->Lost()) return false;
  FLostDetail = PortFailure();
  FWatch.reset();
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
  if (!FLost || FConnecting) return false;
  serial::Services& services = Services ? *Services : serial::CurrentServices();
  if (services.MayWait(DeviceName())) {
    // Beside the window; the next try is 1 s after this one ends.
    StartOpening(true);
    return false;
  }
  // Quiet while the device is not back: the loss has been said once.
  return EndReopen(RunOpening(services, DeviceName(), Setup()));
}

bool TComm::EndReopen(Opening opened) {
  std::string message;
  if (!FinishOpening(std::move(opened), message)) {
    if (FLost && !FReconnectTimer.isActive()) FReconnectTimer.start();
    return false;
  }
  FLost = false;
  FReconnected = true;
  FReconnectTimer.stop();
  emit StateChanged();
  return true;
}

void TComm::StopReconnecting() {
  FReconnectTimer.stop();
  if (FLost) GiveUpOpening();
  FLost = false;
  FReconnected = false;
}

void TComm::ReportClosed() {
  if (FLost) {
    Messages().ShowMessage(WithDetail(kNotOpened, WithDetail(FLostDetail, kReconnecting)));
  } else {
    Messages().ShowMessage(WithDetail(kNotOpened, ConnectingText()));
  }
}

std::string TComm::FailureDetail() const {
  const std::string detail = PortFailure();
  return PortHandle->Lost() ? WithDetail(detail, kReconnecting) : detail;
}

void TComm::_SetCommState() {
  Settle();
  if (!PortHandle) return;
  serial::LineState state;
  PortHandle->GetLineState(state);
  const serial::LineState wanted = Applied(Setup(), state);
  // A device server confirms the settings (within its time limit): that wait runs beside
  // the window's thread.
  const bool set = FPortMayWait ? Beside([&wanted](serial::Port& port) { return port.SetLineState(wanted); })
                                : PortHandle->SetLineState(wanted);
  if (!set && PortHandle) ReportRefusedSettings();
}

// The driver refused the settings and kept the ones it had. The values it does not run
// at are taken back first, so that BaudRate and the others tell how the line really runs
// by the time the user reads the message.
void TComm::ReportRefusedSettings() {
  const std::string detail = PortFailure();
  serial::LineState line;
  const bool have = PortHandle->GetLineState(line);
  TakeBackRefused(have, line);
  const std::string said = PortHandle->Lost() ? WithDetail(detail, kReconnecting) : detail;
  // The port is closed before the box shows: nothing can use a dead line while it is up.
  LostLine();
  Messages().ShowMessage(WithDetail("Error setting serial port", said));
}

void TComm::TakeBackRefused(bool have, const serial::LineState& line) {
  if (have) {
    if (line.BaudRate > 0) FBaudRate = line.BaudRate;
    if (line.ByteSize >= 5 && line.ByteSize <= 8) FDataBits = static_cast<TDataBits>(line.ByteSize - 5);
    if (line.Parity <= static_cast<std::uint8_t>(TParity::Space)) {
      FParity = static_cast<TParity>(line.Parity);
      FParityCheck = FParity != TParity::None;
    }
    if (line.StopBits <= static_cast<std::uint8_t>(TStopBits::SB2)) FStopBits = static_cast<TStopBits>(line.StopBits);
  }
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
  Settle();
  FDTRStatus = on;
  if (PortHandle && !PortHandle->EscapeFunction(on ? serial::Escape::SetDtr : serial::Escape::ClearDtr)) LostLine();
}

void TComm::SetRTSStatus(bool on) {
  Settle();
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
  Settle();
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

// The drain waits for the line (or a device server's acknowledgement) beside the window; the
// window's thread goes on meanwhile, and whatever else wants the port there waits its turn.
bool TComm::Drain() {
  Settle();
  if (!PortHandle) return false;
  if (Beside([](serial::Port& port) { return port.Drain(); })) return true;
  LostLine();
  return false;
}

bool TComm::Beside(const std::function<bool(serial::Port&)>& call) {
  if (!FWorker) FWorker = std::make_unique<LineWorker>();
  auto result = std::make_shared<std::atomic<bool>>(false);
  serial::Port* port = PortHandle.get();
  QPointer<TComm> self(this);
  FLent = true;
  FWorker->Run([port, call, result, self] {
    result->store(call(*port));
    QMetaObject::invokeMethod(
        self.data(), [self] {
          if (!self) return;
          self->FLent = false;
          emit self->Returned();
        },
        Qt::QueuedConnection);
  });
  Settle();
  return result->load();
}

void TComm::Settle() {
  while (FLent) {
    QEventLoop loop;
    connect(this, &TComm::Returned, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

bool TComm::OutputString(const std::string& text) {
  Settle();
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
  // While the port drains beside the window the next tick looks.
  if (!PortHandle || FLent) return;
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
  Settle();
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
  Settle();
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
  Settle();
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
  Settle();
  if (!PortHandle) {
    ReportClosed();
    return InputText;
  }
  ReadProcess();
  return InputText;
}

ByteArray TComm::ReadInputByte() {
  Settle();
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
  Settle();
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
  Settle();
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
  Settle();
  if (value == 0 && PortHandle && !PortHandle->Purge(serial::kPurgeRxClear)) LostLine();
}
