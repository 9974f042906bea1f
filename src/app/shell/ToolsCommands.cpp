// Tools menu: which device stands for each port, and finding the camera on the bus.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>

#include "windows/CameraListDialog.h"
#include "comm/PortKinds.h"
#include "comm/PortName.h"
#include "comm/SerialPort.h"
#include "windows/CheckBusDialog.h"
#include "windows/FindCamerasDialog.h"
#include "protocol/CmdPacket.h"
#include "discovery/PortSettings.h"
#include "windows/SerialPortsDialog.h"
#include "windows/TrafficWindow.h"
#include "base/Delay.h"
#include "base/MessageService.h"
#include "protocol/CmdPacket.h"
#include "shell/MainWindow.h"
#include "ui/HandlerGuard.h"
#include "ui/Memo.h"
#include "ui/RadioGroup.h"

void TForm1::BuildToolsMenu(QMenu* tools) {
  SerialPorts1 = tools->addAction("Serial &Ports...");
  SerialPorts1->setObjectName("SerialPorts1");
  SerialPorts1->setShortcut(QKeySequence("Ctrl+P"));
  FindCameras1 = tools->addAction("&Find Cameras...");
  FindCameras1->setObjectName("FindCameras1");
  FindCameras1->setShortcut(QKeySequence("Ctrl+F"));
  CameraList1 = tools->addAction("Camera &List...");
  CameraList1->setObjectName("CameraList1");
  CameraList1->setShortcut(QKeySequence("Ctrl+L"));
  CheckBus1 = tools->addAction("Check &Bus...");
  CheckBus1->setObjectName("CheckBus1");
  connect(CheckBus1, &QAction::triggered, this, Guarded([this] { CheckBus1Click(CheckBus1); }));
  connect(SerialPorts1, &QAction::triggered, this, Guarded([this] { SerialPorts1Click(SerialPorts1); }));
  connect(FindCameras1, &QAction::triggered, this, Guarded([this] { FindCameras1Click(FindCameras1); }));
  connect(CameraList1, &QAction::triggered, this, Guarded([this] { CameraList1Click(CameraList1); }));
}

// Each "Port" item tells which device it stands for, and what does not reach the line there.
void TForm1::ShowPortDevices() {
  for (int i = 0; i < rdCOM->Count(); ++i) {
    const std::string device = serial::Devices().DeviceFor(serial::ComName(i + 1));
    const std::string note = serial::KindNote(device);
    rdCOM->Item(i)->setToolTip(QString::fromStdString(note.empty() ? device : device + "\n" + note));
  }
}

void TForm1::SerialPorts1Click(QObject* /*Sender*/) {
  const discovery::PortAssignment before{serial::Devices().DeviceFor("COM1"), serial::Devices().DeviceFor("COM2")};
  SerialPortsDialog dialog(before, this);
  dialog.HoldBus->setChecked(Comm1->Line().HoldBus());
  dialog.ReplyWait->setValue(static_cast<int>(Transfer->ReplyWait()));
  for (const int com : {1, 2}) dialog.SetDirection(com, discovery::LoadDirection(com));
  if (ExecDialog(dialog) != QDialog::Accepted) return;
  for (const int com : {1, 2}) discovery::StoreDirection(com, dialog.ChosenDirection(com));
  discovery::StoreHoldBus(dialog.HoldBus->isChecked());
  Comm1->Line().SetHoldBus(dialog.HoldBus->isChecked());
  discovery::StoreReplyWait(static_cast<std::uint32_t>(dialog.ReplyWait->value()));
  Transfer->SetReplyWait(static_cast<std::uint32_t>(dialog.ReplyWait->value()));
  const discovery::PortAssignment chosen = dialog.Chosen();
  discovery::PortAssignment stored = discovery::LoadAssignment();
  // A device named on the command line stays in force for this run and is not stored.
  if (!discovery::FromCommandLine(1)) stored.Com1 = chosen.Com1;
  if (!discovery::FromCommandLine(2)) stored.Com2 = chosen.Com2;
  discovery::StoreAssignment(stored);
  const auto assign = [](int com, const std::string& device) {
    if (discovery::FromCommandLine(com)) return;
    if (device.empty()) {
      serial::Devices().Clear(com);
    } else {
      serial::Devices().Set(com, device);
    }
  };
  assign(1, chosen.Com1);
  assign(2, chosen.Com2);
  ShowPortDevices();

  // The port in use moves to its new device as choosing it under "Port" does. One that is
  // not open (or lost and waited for) is opened again: OK is how the user says "try now".
  const std::string name = Comm1->DeviceName();
  const std::string device = serial::Devices().DeviceFor(name);
  const std::string was = name == "COM1" ? before.Com1 : before.Com2;
  if (device != was || !Comm1->PortOpen()) {
    if (Comm1->PortOpen()) Comm1->SetPortOpen(false);
    UsePortDirection();
    Comm1->SetPortOpen(true);
    Comm1->SetDTRStatus(true);
    Comm1->SetRTSStatus(true);
  } else {
    UsePortDirection();
  }
}

void TForm1::UsePortDirection() {
  const int com = Comm1->CommPort() == TComPortNumber::pnCOM2 ? 2 : 1;
  const serial::Result result = Comm1->Line().SetDirection(discovery::LoadDirection(com));
  if (!result) Comm1->ShowFailure(TComm::Doing::Setting, result);
}

void TForm1::FindCameras1Click(QObject* /*Sender*/) {
  scan::Hooks hooks;
  hooks.LogRequest = [this](const ByteArray& request) { LogPacket(request); };
  hooks.LogReceived = [this](const ByteArray& bytes) {
    if (Form2) AppendLog(Form2->mReceive, bytes);
  };
  if (ScanWaitForTest) hooks.Wait = ScanWaitForTest;
  FindCamerasDialog dialog(*Comm1, Comm1->BaudRate(), std::move(hooks), this, Line);
  bool used = false;
  dialog.OnEnded = [this](const std::string& text) { ShowAction(text); };
  dialog.OnUse = [this, &used](int id, TBaudRate speed) {
    UseCamera(id, speed);
    used = true;
  };
  ExecDialog(dialog);
  if (dialog.Scanned()) {
    LastScan.clear();
    for (const scan::Hit& hit : dialog.Found()) LastScan.push_back({hit.Id, static_cast<int>(hit.Speed)});
  }
  // Asked once the scan's window has closed, so the read shows in the main window.
  if (used) OfferRead();
}

void TForm1::OfferRead() {
  const std::string question = "Read camera " + std::to_string(CameraId(CmdPacket)) + "'s settings now?";
  if (!Messages().Confirm(question, "Read", "Not now")) return;
  // The pages show the standard block: it is read even when its box is not ticked.
  BlockSelection blocks{CheckBox1->isChecked(), CheckBox2->isChecked(), CheckBox3->isChecked()};
  blocks.Standard = true;
  ReadBlocks(blocks);
}

void TForm1::CheckBus1Click(QObject* /*Sender*/) {
  // The camera the tool talks to, and those Find Cameras found at this speed.
  QString ids = QString::number(CameraId(CmdPacket));
  for (const cameras::Camera& c : LastScan) {
    if (c.Speed == Comm1->BaudRate() && c.Id != CameraId(CmdPacket)) ids += "," + QString::number(c.Id);
  }
  check::Hooks hooks;
  hooks.LogRequest = [this](const ByteArray& request) { LogPacket(request); };
  hooks.LogReceived = [this](const ByteArray& bytes) {
    if (Form2) AppendLog(Form2->mReceive, bytes);
  };
  if (ScanWaitForTest) {
    hooks.Wait = [this](std::uint32_t ms, const std::function<bool()>& done) { ScanWaitForTest(ms, done); };
  }
  CheckBusDialog dialog(*Comm1, ids, std::move(hooks), this, Line);
  dialog.OnEnded = [this](const std::string& text) { ShowAction(text); };
  dialog.OnApplyDirection = [this](const serial::Direction& direction) {
    // Kept for the port as Tools > Serial Ports keeps it, and in force at once.
    discovery::StoreDirection(Comm1->CommPort() == TComPortNumber::pnCOM2 ? 2 : 1, direction);
    UsePortDirection();
  };
  ExecDialog(dialog);
}

// What typing the ID into its box and leaving it would do, and the speed picked under "Baud Rate".
void TForm1::UseCamera(int id, TBaudRate speed) {
  ID_Num->setText(QString::number(id));
  ID_NumExit(ID_Num);
  B_R->SetItemIndex(speed == 4800 ? 0 : 1);
  // The last action's text would still speak of the camera before.
  ShowAction("Using camera " + std::to_string(id) + " at " + std::to_string(speed) + " bps");
}

void TForm1::CameraList1Click(QObject* /*Sender*/) {
  if (!CameraList) {
    cameras::BatchHooks hooks;
    hooks.LogRequest = [this](const ByteArray& request) { LogPacket(request); };
    hooks.LogFrame = [this](const ByteArray& frame) {
      if (Form2) AppendLog(Form2->mSend, frame);
    };
    hooks.LogReceived = [this](const ByteArray& bytes) {
      if (Form2) AppendLog(Form2->mReceive, bytes);
    };
    hooks.Wait = [this](std::uint32_t ms, const std::function<bool()>& done) {
      if (TransferWaitHook) {
        TransferWaitHook(ms, done);
      } else {
        Delay(ms, done);
      }
    };
    CameraList = new CameraListDialog(*Comm1, std::move(hooks), this, Line);
    CameraList->LastScan = [this] { return LastScan; };
    CameraList->ToolPZone = [this] { return ByteArray(PZoneData.ToVector()); };
    CameraList->OnEnded = [this](const std::string& text) { ShowAction(text); };
    // A site's buses are on lines of their own: their exchanges reach the decoded view too.
    CameraList->LogBusTraffic = [this](const std::string& bus, const cameras::BusTraffic& t) {
      if (Form2) Form2->NoteBusTraffic(bus, t.Sent, t.Bytes, t.AtMs);
    };
    CameraList->OnUse = [this](int id, int speed) {
      UseCamera(id, speed);
      OfferRead();
    };
  }
  CameraList->show();
  CameraList->raise();
  CameraList->activateWindow();
}
