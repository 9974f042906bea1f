// The main window's status bar: the port and its state, kept up to date by the port
// component, and the last action's result, set by the commands.
#include "comm/Comm.h"
#include "protocol/CmdPacket.h"
#include "shell/MainWindow.h"
#include "shell/StatusBar.h"
#include "shell/StatusText.h"

void TForm1::BuildStatusBar() {
  StatusBar1 = new StatusBar(this);
  setStatusBar(StatusBar1);
  // The window grows by the bar: the tool bar and the pages keep their designed size.
  resize(width(), height() + StatusBar1->sizeHint().height());
  // Every page is laid out for the designed size: smaller, the Key Control page is cut off.
  setMinimumSize(size());
  connect(Comm1, &TComm::StateChanged, this, [this] {
    ShowPortState();
    ShowCameraInUse();
  });
  ShowPortState();
}

void TForm1::ShowPortState() {
  const std::string device = Comm1->DevicePath();
  const std::string port =
      status::PortText(Comm1->DeviceName(), device, Comm1->BaudRate(), static_cast<int>(Comm1->DataBits()) + 5,
                       static_cast<int>(Comm1->Parity()), static_cast<int>(Comm1->StopBits()));
  status::PortState state;
  state.Open = Comm1->PortOpen();
  state.Lost = Comm1->PortLost();
  state.Reconnected = Comm1->Reconnected();
  state.OpenFailure = Comm1->OpenFailure();
  state.Device = device;
  // What the line is known to do, for as long as the port stays open.
  QString note = QString::fromStdString(Comm1->PortNote());
  const auto add = [&note](const QString& line) { note += (note.isEmpty() ? "" : "\n") + line; };
  if (Comm1->PortOpen() && Comm1->LineEchoes()) {
    add("This line echoes what is sent (a two-wire adapter); the echo is dropped from every answer.");
  }
  if (Comm1->PortOpen() && !Comm1->HoldBus()) add("The bus is released between commands (RTS on only while sending).");
  StatusBar1->ShowPort(QString::fromStdString(port), QString::fromStdString(status::PortStateText(state)), note);
}

void TForm1::ShowCameraInUse() {
  StatusBar1->ShowCamera(QString::fromStdString(status::CameraText(CameraId(CmdPacket), Comm1->BaudRate())));
}

void TForm1::ShowAction(const std::string& text) { StatusBar1->ShowAction(QString::fromStdString(text)); }
