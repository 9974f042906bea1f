#include "cli/Session.h"

#include <QEventLoop>

#include <atomic>
#include <optional>

#include "comm/PortName.h"
#include "comm/SerialPort.h"
#include "discovery/PortSettings.h"
#include "base/Delay.h"

namespace cli {

namespace {

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void RequestStop(int signal) {
  int none = 0;
  stopSignal.compare_exchange_strong(none, signal);
}

int StopSignal() { return stopSignal.load(); }

void ClearStop() { stopSignal.store(0); }

void WaitOrStop(std::uint32_t ms, const std::function<bool()>& done) {
  Delay(ms, [&done] { return StopSignal() != 0 || (done && done()); });
  if (const int signal = StopSignal()) throw Stopped{signal};
}

Session::Session(const Common& common, Output& out, StderrMessages& messages)
    : Settings(common), Out(out), Messages(messages) {}

Session::~Session() {
  Messages.Context = nullptr;
  if (!Port) return;
  if (Port->PortOpen()) {
    if (Talking) Port->SetRTSStatus(true);
    Port->SetPortOpen(false);
  }
}

std::string Session::Where() const { return "ID " + std::to_string(Settings.Id) + " on " + DevicePath; }

bool Session::Open(Rts rts) {
  TComPortNumber number = TComPortNumber::pnCOM1;
  serial::Direction direction;
  if (const std::optional<int> com = serial::ComNumber(Settings.Port)) {
    // COM1 and COM2 stand for the devices chosen in the window's Tools > Serial Ports, and
    // turn round as chosen there.
    discovery::ApplyStoredAssignment(false, false);
    number = static_cast<TComPortNumber>(*com - 1);
    if (*com <= 2) direction = discovery::LoadDirection(*com);
  } else {
    serial::Devices().Set(1, Settings.Port);
  }
  Services = std::make_unique<TracingServices>(
      serial::CurrentServices(), Settings.Trace ? *Settings.Trace : NoTrace,
      std::chrono::milliseconds(static_cast<long long>(Settings.LockWaitS * 1000)), [] { return StopSignal() != 0; });
  Port = std::make_unique<TComm>(nullptr, Services.get());
  Port->SetCommPort(number);
  if (Settings.Capture) Port->Line().SetTap(Settings.Capture);
  DevicePath = serial::Devices().DeviceFor(Port->DeviceName());
  Messages.Context = [this] { return Where(); };

  Talking = rts == Rts::Talk;
  Port->Line().SetHoldBus(!Settings.ReleaseBus);
  Port->Line().SetDirection(Settings.Direction.Over(direction));
  Port->SetBaudRate(Settings.Baud);
  Port->SetRTSStatus(Talking);
  Port->SetPortOpen(true);
  if (Port->Line().Connecting()) {
    // A device server: its open runs beside this thread, within its own time limits.
    QEventLoop loop;
    QObject::connect(Port.get(), &TComm::OpenEnded, &loop, &QEventLoop::quit);
    loop.exec();
  }
  // A stop while waiting for a busy port ends the command as a stop, not as a port error.
  if (const int signal = StopSignal(); signal != 0 && !Port->PortOpen()) throw Stopped{signal};
  if (!Port->PortOpen()) return false;
  // "auto" on a driver without RS-485 mode: said once, and the tool switches RTS.
  if (!Port->Line().DirectionNote().empty() && Port->Line().LastOpen()) Out.Message(Port->Line().DirectionNote());
  // The driver refused the speed (or its RS-485 mode, asked for by name): the component has said so, and a command at another speed
  // than asked would be lost on the camera.
  if (Port->Line().LastOpen().What == serial::Result::Kind::Refused) {
    Port->SetPortOpen(false);
    return false;
  }
  return true;
}

}  // namespace cli
