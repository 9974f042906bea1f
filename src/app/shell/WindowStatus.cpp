// The main window's status bar: the port and its state, kept up to date by the port
// component, and the last action's result, set by the commands.
#include "comm/Comm.h"
#include "shell/MainWindow.h"
#include "shell/StatusBar.h"
#include "shell/StatusText.h"

void TForm1::BuildStatusBar() {
  StatusBar1 = new StatusBar(this);
  setStatusBar(StatusBar1);
  // The window grows by the bar: the tool bar and the pages keep their designed size.
  resize(width(), height() + StatusBar1->sizeHint().height());
  connect(Comm1, &TComm::StateChanged, this, [this] { ShowPortState(); });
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
  StatusBar1->ShowPort(QString::fromStdString(port), QString::fromStdString(status::PortStateText(state)),
                       QString::fromStdString(Comm1->PortNote()));
}

void TForm1::ShowAction(const std::string& text) { StatusBar1->ShowAction(QString::fromStdString(text)); }
