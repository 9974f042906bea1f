// The main window's status bar: the port and its state, kept up to date by the port
// component, and the last action's result, set by the commands.
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QToolBar>

#include "comm/Comm.h"
#include "protocol/CmdPacket.h"
#include "shell/MainWindow.h"
#include "shell/StatusBar.h"
#include "shell/StatusText.h"
#include "ui/PageControl.h"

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
  connect(Line, &LineSession::Changed, this, [this] { ShowLineBusy(); });
  ShowPortState();
}

void TForm1::ShowPortState() {
  const std::string device = Comm1->Line().Device(Comm1->DeviceName());
  const std::string port =
      status::PortText(Comm1->DeviceName(), device, Comm1->BaudRate(), static_cast<int>(Comm1->DataBits()) + 5,
                       static_cast<int>(Comm1->Parity()), static_cast<int>(Comm1->StopBits()));
  status::PortState state;
  state.Open = Comm1->PortOpen();
  state.Lost = Comm1->Line().Lost();
  state.NeverOpened = Comm1->Line().NeverOpened();
  state.Echoes = Comm1->PortOpen() && Comm1->Line().Echoes();
  state.Reconnected = Comm1->Line().Reconnected();
  state.OpenFailure = Comm1->Line().OpenFailure();
  state.Device = device;
  state.Connecting = Comm1->Line().ConnectingText();
  // What the line is known to do, for as long as the port stays open.
  QString note = QString::fromStdString(Comm1->Line().Note());
  const auto add = [&note](const QString& line) { note += (note.isEmpty() ? "" : "\n") + line; };
  if (Comm1->PortOpen() && Comm1->Line().Echoes()) {
    add("This line echoes what is sent (a two-wire adapter); the echo is dropped from every answer.");
  }
  if (Comm1->PortOpen() && !Comm1->Line().HoldBus()) add("The bus is released between commands (RTS on only while sending).");
  if (Comm1->PortOpen()) {
    const serial::Line& line = Comm1->Line();
    const serial::Direction& d = line.GetDirection();
    switch (line.Switching()) {
      case serial::DirectionBy::Driver:
        add(QString("The driver's RS-485 mode turns the line round (RTS %1 while sending).")
                .arg(d.RtsActiveLow ? "low" : "high"));
        break;
      case serial::DirectionBy::Adapter: add("The adapter turns the line round by itself; RTS is left alone."); break;
      default:
        if (d.RtsActiveLow) add("RTS is active low: every switch of RTS is inverted.");
        break;
    }
    if (!line.DirectionNote().empty()) add(QString::fromStdString(line.DirectionNote()));
  }
  // The field names the device shortly; its tool tip has the whole name.
  const QString whole = QString::fromStdString(device);
  StatusBar1->ShowPort(QString::fromStdString(port), QString::fromStdString(status::PortStateText(state)), note,
                       whole == QString::fromStdString(status::DeviceText(device)) ? QString() : whole);
}

void TForm1::ShowCameraInUse() {
  StatusBar1->ShowCamera(QString::fromStdString(status::CameraText(CameraId(CmdPacket), Comm1->BaudRate())));
}

// While a step holds the line the window would not act on its controls: they say so by being
// disabled, the pointer over the pages is busy and the last action says what runs and where
// to stop it. The focus goes back where it was once the line is free.
void TForm1::ShowLineBusy() {
  const bool busy = Line->Busy();
  if (busy) {
    ShowAction(Line->Text());
    if (LineBusyShown) return;
    QWidget* focus = QApplication::focusWidget();
    FocusBeforeBusy = focus != nullptr && isAncestorOf(focus) ? focus : nullptr;
  } else if (!LineBusyShown) {
    return;
  }
  LineBusyShown = busy;
  for (int i = 0; i < PageControl1->count(); ++i) PageControl1->widget(i)->setEnabled(!busy);
  for (QAction* a : {ExitSave1, Quit1, Reset1, FindCameras1}) a->setEnabled(!busy);
  for (const char* name : {"SpeedButton6", "SpeedButton7", "SpeedButton8"}) {
    if (auto* b = ToolBar1->findChild<QWidget*>(name)) b->setEnabled(!busy);
  }
  if (busy) {
    PageControl1->setCursor(Qt::BusyCursor);
  } else {
    PageControl1->unsetCursor();
    if (FocusBeforeBusy) FocusBeforeBusy->setFocus(Qt::OtherFocusReason);
    FocusBeforeBusy = nullptr;
  }
}

void TForm1::ShowAction(const std::string& text) { StatusBar1->ShowAction(QString::fromStdString(text)); }
