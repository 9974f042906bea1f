// The Tools menu through the main window: the port list and its assignment, and the bus scan
// with its "Use".
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <functional>

#include "AppFixture.h"
#include "shell/StatusBar.h"
#include "TestAdapter.h"
#include "windows/CheckBusDialog.h"
#include "ui/TableFocus.h"
#include "windows/FindCamerasDialog.h"
#include "comm/net/SerialNet.h"
#include "discovery/PortSettings.h"
#include "discovery/SerialDevices.h"
#include "windows/SerialPortsDialog.h"
#include "windows/TrafficWindow.h"
#include "ui/Memo.h"
#include "shell/StatusBar.h"
#include "ScanReplies.h"
#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class Tools : public AppFixture {
protected:
  void BeforeStart() override {
    QSettings("Orvane", "Orvane").clear();
    discovery::ApplyStoredAssignment(false, false);
    discovery::Lister() = [] {
      return std::vector<discovery::SerialDevice>{
          {"/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0", "/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A1B2",
           "0403:6001"},
          {"/dev/ttyS0", "/dev/ttyS0", "", "", "", ""},
      };
    };
  }
  void TearDown() override {
    discovery::Lister() = discovery::SystemDevices;
    QSettings("Orvane", "Orvane").clear();
    serial::Devices().Clear(1);
    serial::Devices().Clear(2);
    discovery::ApplyStoredAssignment(false, false);
    AppFixture::TearDown();
  }
};

}  // namespace

TEST_F(Tools, MenuSitsBetweenCommandAndHelp) {
  QStringList menus;
  for (QAction* a : Form1()->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&View", "Command", "&Tools", "&Help"}));
  EXPECT_EQ(Form1()->SerialPorts1->text(), "Serial &Ports...");
  EXPECT_EQ(Form1()->SerialPorts1->shortcut(), QKeySequence("Ctrl+P"));
  EXPECT_EQ(Form1()->FindCameras1->text(), "&Find Cameras...");
  EXPECT_EQ(Form1()->FindCameras1->shortcut(), QKeySequence("Ctrl+F"));
}

TEST_F(Tools, PortListChoosesTheDeviceKeepsItAndMovesTheOpenPort) {
  std::vector<std::string> shown;
  Form1()->ExecDialog = [&shown](QDialog& d) {
    auto& dialog = dynamic_cast<SerialPortsDialog&>(d);
    for (int r = 0; r < dialog.Devices->rowCount(); ++r) {
      std::string row;
      for (int c = 0; c < 5; ++c) row += dialog.Devices->item(r, c)->text().toStdString() + "|";
      shown.push_back(row);
    }
    EXPECT_EQ(dialog.Com1->currentText(), "/dev/ttyS0");
    dialog.Com1->setCurrentIndex(0);
    return static_cast<int>(QDialog::Accepted);
  };
  Fake.Calls.clear();
  Form1()->SerialPorts1->trigger();
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0|FT232R USB UART|FTDI|A1B2|0403:6001|",
                       "/dev/ttyS0|||||"}));
  const std::string chosen = "/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0";
  EXPECT_EQ(serial::Devices().DeviceFor("COM1"), chosen);
  EXPECT_EQ(discovery::LoadAssignment().Com1, chosen);
  EXPECT_EQ(Form1()->rdCOM->Item(0)->toolTip().toStdString(), chosen);
  // COM1 is in use: it is closed and opened again on its new device, lines on.
  ASSERT_GE(Fake.Calls.size(), 2u);
  EXPECT_EQ(Fake.Calls[0], "Close");
  EXPECT_EQ(Fake.Calls[1], "Open COM1");
  EXPECT_EQ(Fake.Calls.back(), "Escape 3");

  // A later run takes the stored choice unless the command line names a device.
  serial::Devices().Clear(1);
  discovery::ApplyStoredAssignment(false, false);
  EXPECT_EQ(serial::Devices().DeviceFor("COM1"), chosen);
  serial::Devices().Set(1, "/tmp/from-the-command-line");
  discovery::ApplyStoredAssignment(true, false);
  EXPECT_EQ(serial::Devices().DeviceFor("COM1"), "/tmp/from-the-command-line");
  Form1()->ExecDialog = [](QDialog& d) {
    auto& dialog = dynamic_cast<SerialPortsDialog&>(d);
    EXPECT_EQ(dialog.Com1->currentText(), "/tmp/from-the-command-line");
    EXPECT_FALSE(dialog.Com1->isEnabled());
    return static_cast<int>(QDialog::Accepted);
  };
  Form1()->SerialPorts1->trigger();
  EXPECT_EQ(serial::Devices().DeviceFor("COM1"), "/tmp/from-the-command-line");
  EXPECT_EQ(discovery::LoadAssignment().Com1, chosen);
}

// A device server's address is typed like a path and kept like one; over socket:// the port's
// tip says that line settings and RTS do not reach the line.
TEST_F(Tools, ANetworkAddressIsKeptAndTheTipSaysWhatHasNoEffectThere) {
  Form1()->ExecDialog = [](QDialog& d) {
    auto& dialog = dynamic_cast<SerialPortsDialog&>(d);
    const auto* note = dialog.findChild<QLabel*>("NetworkNote");
    EXPECT_TRUE(note && note->text().contains("Line settings and RTS have no effect over socket://"));
    dialog.Com1->setEditText("socket://cam-gate.example:4001");
    dialog.Com2->setEditText("rfc2217://[fd00::7]:2217");
    return static_cast<int>(QDialog::Accepted);
  };
  Form1()->SerialPorts1->trigger();
  EXPECT_EQ(discovery::LoadAssignment().Com1, "socket://cam-gate.example:4001");
  EXPECT_EQ(discovery::LoadAssignment().Com2, "rfc2217://[fd00::7]:2217");
  EXPECT_EQ(serial::Devices().DeviceFor("COM1"), "socket://cam-gate.example:4001");
  EXPECT_EQ(Form1()->rdCOM->Item(0)->toolTip().toStdString(),
            "socket://cam-gate.example:4001\nLine settings and RTS have no effect over socket://: the device "
            "server's own settings and its automatic RS-485 direction apply.");
  EXPECT_EQ(Form1()->rdCOM->Item(1)->toolTip().toStdString(), "rfc2217://[fd00::7]:2217");
}

// A listed device goes to the COM choice that had the focus last, by a double-click or Enter
// on its row (Enter does not close the dialog). A choice given on the command line is shown
// read-only with where it came from; a remembered device that is not there is marked.
TEST_F(Tools, PortListRowsGoToTheChoiceInFocus) {
  const std::string ftdi = "/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0";
  const struct {
    const char* what;
    bool com1FromCommandLine;
    std::string stored;
    std::function<void(SerialPortsDialog&)> act;
    std::string com1, com2, com1Note, com2Note;
  } cases[] = {
      {"double-click, no choice focused yet", false, "",
       [](SerialPortsDialog& d) {
         const QRect cell = d.Devices->visualItemRect(d.Devices->item(1, 0));
         QTest::mouseDClick(d.Devices->viewport(), Qt::LeftButton, {}, cell.center());
       },
       "/dev/ttyS0", "/dev/ttyS0", "", ""},
      {"Enter after COM2 had the focus", false, "",
       [](SerialPortsDialog& d) {
         d.Com2->setFocus();
         d.Devices->setFocus();
         d.Devices->setCurrentCell(0, 0);
         QTest::keyClick(d.Devices, Qt::Key_Return);
         EXPECT_TRUE(d.isVisible());
       },
       "/dev/ttyS0", ftdi, "", ""},
      {"COM1 from the command line", true, "",
       [](SerialPortsDialog& d) {
         d.Devices->setFocus();
         d.Devices->setCurrentCell(0, 0);
         QTest::keyClick(d.Devices, Qt::Key_Enter);
       },
       "/tmp/from-the-command-line", ftdi, "(from --com1 for this run)", ""},
      {"a remembered device that is gone", false, "/dev/serial/by-id/usb-gone-if00-port0", [](SerialPortsDialog&) {},
       "/dev/serial/by-id/usb-gone-if00-port0", "/dev/ttyS0", "(not present)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QSettings("Orvane", "Orvane").clear();
    serial::Devices().Clear(1);
    serial::Devices().Set(2, "/dev/ttyS0");  // listed: present on any machine
    if (!c.stored.empty()) discovery::StoreAssignment({c.stored, ""});
    if (c.com1FromCommandLine) serial::Devices().Set(1, "/tmp/from-the-command-line");
    discovery::ApplyStoredAssignment(c.com1FromCommandLine, false);
    SerialPortsDialog dialog({serial::Devices().DeviceFor("COM1"), serial::Devices().DeviceFor("COM2")});
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    c.act(dialog);
    EXPECT_EQ(dialog.Chosen().Com1, c.com1);
    EXPECT_EQ(dialog.Chosen().Com2, c.com2);
    EXPECT_EQ(dialog.Com1Note->text().toStdString(), c.com1Note);
    EXPECT_EQ(dialog.Com2Note->text().toStdString(), c.com2Note);
    EXPECT_EQ(dialog.Com1->isEnabled(), !c.com1FromCommandLine);
  }
}

// OK opens a port that is not open (its device was missing at start, or it was lost), even
// when the device did not change: that is how a user says "try again now".
TEST_F(Tools, OkReopensAPortThatIsNotOpen) {
  Fake.FailOpen = true;
  Form1()->Comm1->SetPortOpen(false);
  Form1()->Comm1->SetPortOpen(true);
  ASSERT_FALSE(Form1()->Comm1->PortOpen());
  Fake.FailOpen = false;
  Form1()->ExecDialog = [](QDialog&) { return static_cast<int>(QDialog::Accepted); };
  Fake.Calls.clear();
  Form1()->SerialPorts1->trigger();
  EXPECT_TRUE(Form1()->Comm1->PortOpen());
  ASSERT_FALSE(Fake.Calls.empty());
  EXPECT_EQ(Fake.Calls.front(), "Open COM1");
  // An open port on an unchanged device is left alone.
  Fake.Calls.clear();
  Form1()->SerialPorts1->trigger();
  EXPECT_TRUE(Fake.Calls.empty());
}

// "Hold the bus while idle": on at first; turned off, RTS goes off at once and stays off
// between commands, the choice is kept, and the status bar's tip says so.
TEST_F(Tools, HoldingTheBusWhileIdleCanBeTurnedOff) {
  EXPECT_TRUE(Form1()->Comm1->Line().HoldBus());
  Form1()->ExecDialog = [](QDialog& d) {
    auto& dialog = dynamic_cast<SerialPortsDialog&>(d);
    EXPECT_EQ(dialog.HoldBus->text(), "Hold the bus while idle");
    EXPECT_TRUE(dialog.HoldBus->isChecked());
    dialog.HoldBus->setChecked(false);
    return static_cast<int>(QDialog::Accepted);
  };
  Fake.Calls.clear();
  Form1()->SerialPorts1->trigger();
  EXPECT_FALSE(Form1()->Comm1->Line().HoldBus());
  EXPECT_FALSE(discovery::LoadHoldBus());
  EXPECT_EQ(Fake.Calls, (std::vector<std::string>{"Escape 4"}));
  EXPECT_TRUE(Form1()->StatusBar1->PortState->toolTip().contains("The bus is released between commands"));
  Form1()->ExecDialog = [](QDialog& d) {
    EXPECT_FALSE(dynamic_cast<SerialPortsDialog&>(d).HoldBus->isChecked());
    return static_cast<int>(QDialog::Rejected);
  };
  Form1()->SerialPorts1->trigger();
}

// Who turns each port's line round is kept per port, as the port's device is, and applied to
// the port in use at OK: the driver's mode set with the polarity chosen, said in the port's
// tip; "auto" on a driver without the mode says so in the tip, with no message, and the tool
// switches RTS; the other port's choice waits for that port.
TEST_F(Tools, TheDirectionIsKeptPerPortAndAppliedToThePortInUse) {
  Form1()->ExecDialog = [](QDialog& d) {
    auto& dialog = dynamic_cast<SerialPortsDialog&>(d);
    EXPECT_EQ(dialog.ChosenDirection(1), serial::Direction{});
    EXPECT_EQ(dialog.Direction1.By->currentText(), "by the tool (RTS)");
    dialog.Direction1.By->setCurrentIndex(dialog.Direction1.By->findText("by the driver (RS-485 mode)"));
    dialog.Direction1.RtsActive->setCurrentIndex(dialog.Direction1.RtsActive->findText("low"));
    dialog.Direction2.After->setValue(7);
    return static_cast<int>(QDialog::Accepted);
  };
  Fake.Calls.clear();
  Form1()->SerialPorts1->trigger();
  EXPECT_EQ(discovery::LoadDirection(1), (serial::Direction{serial::DirectionBy::Driver, true, 0, 0}));
  EXPECT_EQ(discovery::LoadDirection(2), (serial::Direction{serial::DirectionBy::Tool, false, 0, 7}));
  EXPECT_EQ(Fake.Calls, (std::vector<std::string>{"GetRs485", "SetRs485 on low/high 0/0"}));
  EXPECT_TRUE(Form1()->StatusBar1->PortState->toolTip().contains(
      "The driver's RS-485 mode turns the line round (RTS low while sending)."));

  Fake.FailRs485 = true;
  Form1()->ExecDialog = [](QDialog& d) {
    auto& dialog = dynamic_cast<SerialPortsDialog&>(d);
    EXPECT_EQ(dialog.ChosenDirection(1), (serial::Direction{serial::DirectionBy::Driver, true, 0, 0}));
    dialog.Direction1.By->setCurrentIndex(dialog.Direction1.By->findText("auto"));
    return static_cast<int>(QDialog::Accepted);
  };
  Fake.Calls.clear();
  Form1()->SerialPorts1->trigger();
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front();
  EXPECT_TRUE(Form1()->StatusBar1->PortState->toolTip().contains(
      "COM1: RS-485 mode refused by the driver: it has none (Inappropriate ioctl for device); the tool switches RTS "
      "itself."));
  // Set again, refused: what the driver had is put back (as far as it takes it), and the tool
  // takes RTS (low: active).
  EXPECT_EQ(Fake.Calls, (std::vector<std::string>{"SetRs485 on low/high 0/0", "SetRs485 off high/low 0/0", "Escape 4"}));
}

// Check Bus behind a converter that sends with RTS low: the check finds active low, offers it,
// and Apply Setting puts it into COM1's settings and onto the line at once.
TEST_F(Tools, CheckBusOffersTheDirectionThatWorksAndAppliesIt) {
  TestAdapter adapter;
  adapter.SendsOnHigh = false;
  Form1()->ScanWaitForTest = [this, &adapter](std::uint32_t ms, const std::function<bool()>& done) {
    adapter(Fake, ms, done);
    return true;
  };
  std::string status;
  Form1()->ExecDialog = [&status](QDialog& d) {
    auto& dialog = dynamic_cast<CheckBusDialog&>(d);
    EXPECT_FALSE(dialog.ApplyDirection->isEnabled());
    dialog.Asks->setValue(2);
    dialog.Start->click();
    EXPECT_NE(dialog.Findings->toPlainText().toStdString().find(
                  "Direction tuned on camera 0: with RTS active high no answer comes; with active low all are whole: "
                  "choose active low."),
              std::string::npos)
        << dialog.Findings->toPlainText().toStdString();
    EXPECT_TRUE(dialog.ApplyDirection->isEnabled());
    dialog.ApplyDirection->click();
    status = dialog.Status->text().toStdString();
    EXPECT_FALSE(dialog.ApplyDirection->isEnabled());  // the port has it now
    return static_cast<int>(QDialog::Rejected);
  };
  Form1()->CheckBus1->trigger();
  EXPECT_EQ(status, "The port now has active low (Tools > Serial Ports, RS-485 direction).");
  const serial::Direction low{serial::DirectionBy::Tool, true, 0, 0};
  EXPECT_EQ(discovery::LoadDirection(1), low);
  EXPECT_EQ(Form1()->Comm1->Line().GetDirection(), low);
  EXPECT_FALSE(Form1()->Comm1->Line().RtsLevel());  // held, active: low on the wire
}

// "Wait for each answer": 800 ms at first; a longer one chosen is kept, and Read Data waits that
// long for each block's answer.
TEST_F(Tools, TheWaitForEachAnswerIsKeptAndReadDataWaitsThatLong) {
  Form1()->ExecDialog = [](QDialog& d) {
    auto& dialog = dynamic_cast<SerialPortsDialog&>(d);
    EXPECT_EQ(dialog.ReplyWait->value(), 800);
    EXPECT_EQ(dialog.ReplyWait->minimum(), 100);
    EXPECT_EQ(dialog.ReplyWait->maximum(), 5000);
    dialog.ReplyWait->setValue(2500);
    return static_cast<int>(QDialog::Accepted);
  };
  Form1()->SerialPorts1->trigger();
  EXPECT_EQ(discovery::LoadReplyWait(), 2500u);
  std::vector<std::uint32_t> waits;
  Form1()->TransferWaitHook = [&waits](std::uint32_t ms, const std::function<bool()>& done) {
    if (done) waits.push_back(ms);
  };
  Form1()->CheckBox1->setChecked(true);
  Form1()->BitBtn9->click();  // Read Data
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ(waits.front(), 2500u);
  Form1()->ExecDialog = [](QDialog& d) {
    EXPECT_EQ(dynamic_cast<SerialPortsDialog&>(d).ReplyWait->value(), 2500);
    return static_cast<int>(QDialog::Rejected);
  };
  Form1()->SerialPorts1->trigger();
  discovery::StoreReplyWait(800);
}

TEST_F(Tools, CancelChangesNothing) {
  Form1()->ExecDialog = [](QDialog& d) {
    dynamic_cast<SerialPortsDialog&>(d).Com1->setEditText("/dev/ttyUSB7");
    return static_cast<int>(QDialog::Rejected);
  };
  Fake.Calls.clear();
  Form1()->SerialPorts1->trigger();
  EXPECT_EQ(serial::Devices().DeviceFor("COM1"), "/dev/ttyS0");
  EXPECT_TRUE(Fake.Calls.empty());
}

TEST_F(Tools, ScanFindsTheCameraAndUseSetsItsIdAndSpeed) {
  // The camera with ID 3 answers at 4800 bps only.
  Form1()->ScanWaitForTest = [this](std::uint32_t, const std::function<bool()>& done) {
    const Bytes& sent = Fake.BytesWritten;
    const int id = sent[sent.size() - 8] + 256 * sent[sent.size() - 7];
    if (id == 3 && Fake.Line.BaudRate == 4800) {
      const Bytes reply = CompleteReply();
      Fake.Received.insert(Fake.Received.end(), reply.begin(), reply.end());
    }
    return done();
  };
  const ByteArray stdBefore(Form1()->StdData.ToVector());
  const Bytes packetBefore = Form1()->CmdPacket.ToVector();
  Form1()->ExecDialog = [this, &packetBefore](QDialog& d) {
    auto& dialog = dynamic_cast<FindCamerasDialog&>(d);
    EXPECT_TRUE(dialog.Speed9600->isChecked());
    EXPECT_FALSE(dialog.Speed4800->isChecked());
    dialog.FromId->setValue(5);
    dialog.ToId->setValue(2);
    dialog.Start->click();
    EXPECT_NE(dialog.Status->text().indexOf("From ID"), -1);
    EXPECT_EQ(Fake.BytesWritten.size(), 9u);  // nothing sent but the start-up packet
    dialog.Speed9600->setChecked(false);
    EXPECT_FALSE(dialog.Start->isEnabled());
    dialog.Speed4800->setChecked(true);
    dialog.FromId->setValue(0);
    dialog.ToId->setValue(9);
    dialog.Start->click();
    EXPECT_EQ(dialog.Results->rowCount(), 1);
    EXPECT_EQ(dialog.Results->item(0, 0)->text(), "3");
    EXPECT_EQ(dialog.Results->item(0, 1)->text(), "4800 bps");
    EXPECT_EQ(dialog.Results->item(0, 2)->text(), "complete");
    // The scan changed nothing the tool shows or keeps.
    EXPECT_EQ(Form1()->Comm1->BaudRate(), 9600);
    EXPECT_EQ(Form1()->CmdPacket.ToVector(), packetBefore);
    EXPECT_EQ(CameraId(Form1()->CmdPacket), 0);
    dialog.Use->click();
    return static_cast<int>(QDialog::Accepted);
  };
  Form1()->FindCameras1->trigger();
  EXPECT_EQ(CameraId(Form1()->CmdPacket), 3);
  // Use offers to read the camera; answered Not now (the default), nothing is read. The status
  // bar names the camera now used.
  EXPECT_EQ(Boxes.AskedLines(), std::vector<std::string>{"Read camera 3's settings now? [Read|Not now]"});
  EXPECT_EQ(Form1()->StatusBar1->Camera->Text().toStdString(), "camera 3 \u00B7 4800 bps");
  EXPECT_EQ(Form1()->StatusBar1->Action->Text().toStdString(), "Using camera 3 at 4800 bps");
  EXPECT_EQ(Form1()->ID_Num->text(), "3");
  EXPECT_EQ(Form1()->B_R->ItemIndex(), 0);
  EXPECT_EQ(Form1()->Comm1->BaudRate(), 4800);
  EXPECT_EQ(Form1()->StdData.ToVector(), stdBefore.ToVector());
  // Every request was logged like any other.
  EXPECT_NE(SendLog().find("A1\n\n03\n\n00\n\n10\n\n"), std::string::npos);
}

// Find Cameras from the keyboard: access keys reach every box and button, Enter in an ID box
// starts the scan, Tab leaves the results, Enter on a found camera uses it; then the tool
// offers to read that camera, and reads it when told to.
TEST_F(Tools, FindCamerasWorksFromTheKeyboardAndOffersToReadTheCameraUsed) {
  Form1()->ScanWaitForTest = [this](std::uint32_t, const std::function<bool()>& done) {
    const Bytes& sent = Fake.BytesWritten;
    const int id = sent[sent.size() - 8] + 256 * sent[sent.size() - 7];
    if (id == 3 || id == 6) {
      const Bytes reply = CompleteReply();
      Fake.Received.insert(Fake.Received.end(), reply.begin(), reply.end());
    }
    return done();
  };
  Form1()->TransferWaitHook = [](std::uint32_t, const std::function<bool()>&) {};
  Form1()->ExecDialog = [](QDialog& d) {
    auto& dialog = dynamic_cast<FindCamerasDialog&>(d);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    const struct {
      QWidget* control;
      const char* caption;
      Qt::Key key;
    } keys[] = {{dialog.Speed4800, "4800 bps", Qt::Key_4}, {dialog.Speed9600, "9600 bps", Qt::Key_9},
                {dialog.Start, "Start", Qt::Key_S},        {dialog.Stop, "Stop", Qt::Key_O},
                {dialog.Use, "Use", Qt::Key_U},            {dialog.Close, "Close", Qt::Key_C}};
    for (const auto& k : keys) {
      SCOPED_TRACE(k.caption);
      auto* b = qobject_cast<QAbstractButton*>(k.control);
      EXPECT_EQ(QString(b->text()).remove('&'), k.caption);
      EXPECT_EQ(b->shortcut(), QKeySequence(Qt::ALT | k.key));
    }
    const struct {
      Qt::Key key;
      QSpinBox* box;
      const char* name;
    } boxes[] = {{Qt::Key_F, dialog.FromId, "From ID"}, {Qt::Key_T, dialog.ToId, "To ID"},
                 {Qt::Key_W, dialog.WaitMs, "Wait for an answer (ms)"}};
    for (const auto& b : boxes) {
      SCOPED_TRACE(b.name);
      QTest::keyClick(&dialog, b.key, Qt::AltModifier);
      EXPECT_TRUE(b.box->hasFocus());
      EXPECT_EQ(b.box->accessibleName(), b.name);
    }
    QTest::keyClick(&dialog, Qt::Key_T, Qt::AltModifier);
    dialog.ToId->selectAll();
    QTest::keyClicks(dialog.ToId, "9");
    QTest::keyClick(dialog.ToId, Qt::Key_Return);  // starts the scan of 0..9
    EXPECT_EQ(dialog.ToId->value(), 9);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Results->rowCount(), 2);
    EXPECT_TRUE(dialog.ToId->hasFocus());
    dialog.Results->setFocus();
    QTest::keyClick(dialog.Results, Qt::Key_Down);
    EXPECT_EQ(dialog.Results->currentRow(), 1);
    QTest::keyClick(dialog.Results, Qt::Key_Tab);
    EXPECT_FALSE(dialog.Results->hasFocus());
    // The row Use takes stays, though the table lets go of its current cell for screen readers.
    EXPECT_EQ(CurrentRow(dialog.Results), 1);
    EXPECT_TRUE(dialog.Use->isEnabled());
    dialog.Results->setFocus();
    QTest::keyClick(dialog.Results, Qt::Key_Return);  // uses camera 6
    EXPECT_FALSE(dialog.isVisible());
    return dialog.result();
  };
  Boxes.Answers.push_back(true);  // Read
  Form1()->FindCameras1->trigger();
  EXPECT_EQ(CameraId(Form1()->CmdPacket), 6);
  // The quiet fake line gives the read's error box, which offers Check Bus (not taken here).
  ASSERT_EQ(Boxes.AskedLines().size(), 2u);
  EXPECT_EQ(Boxes.AskedLines()[0], "Read camera 6's settings now? [Read|Not now]");
  EXPECT_EQ(Boxes.Asked[1].Text.rfind("Communication Error\n", 0), 0u);
  // The read went to camera 6: its standard block request was the last thing asked.
  const Bytes& sent = Fake.BytesWritten;
  ASSERT_GE(sent.size(), 9u);
  EXPECT_EQ(Bytes(sent.end() - 9, sent.end()), (Bytes{0xA1, 6, 0, 0x10, 0, 0, 0, 0, 0x55}));
}

namespace {
class ToolsOverSocket : public Tools {
protected:
  void BeforeStart() override {
    Tools::BeforeStart();
    Fake.DevicePath = "socket://cam-gate.example:4001";
  }
};
}  // namespace

// A raw TCP server keeps its own speed: a scan at both speeds would find every camera twice.
TEST_F(ToolsOverSocket, OnlyOneSpeedIsScanned) {
  Form1()->ScanWaitForTest = [](std::uint32_t, const std::function<bool()>& done) { return done(); };
  Form1()->ExecDialog = [this](QDialog& d) {
    auto& dialog = dynamic_cast<FindCamerasDialog&>(d);
    dialog.FromId->setValue(0);
    dialog.ToId->setValue(1);
    dialog.Speed4800->setChecked(true);
    dialog.Speed9600->setChecked(true);
    dialog.Start->click();
    EXPECT_EQ(dialog.Status->text().toStdString(), serial::OneSpeedOnlyReason());
    EXPECT_EQ(Fake.BytesWritten.size(), 9u);  // nothing sent but the start-up packet
    dialog.Speed4800->setChecked(false);
    dialog.Start->click();
    EXPECT_EQ(Fake.BytesWritten.size(), 9u + 2 * 9u);  // IDs 0 and 1 at the one speed
    return static_cast<int>(QDialog::Rejected);
  };
  Form1()->FindCameras1->trigger();
}

TEST(SerialDeviceNames, AUsbAdapterIsListedUnderItsStableName) {
  const std::vector<std::pair<std::string, std::string>> links = {
      {"/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0", "/dev/ttyUSB1"},
      {"/dev/serial/by-id/usb-Prolific_2303-if00-port0", "/dev/ttyUSB0"},
  };
  EXPECT_EQ(discovery::StableName("/dev/ttyUSB0", links), "/dev/serial/by-id/usb-Prolific_2303-if00-port0");
  EXPECT_EQ(discovery::StableName("/dev/ttyUSB1", links), "/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0");
  EXPECT_EQ(discovery::StableName("/dev/ttyS0", links), "/dev/ttyS0");
  // Windows lists its ports by the path they open by; users write the port's name.
  EXPECT_EQ(discovery::StableName("\\\\.\\COM3", links), "COM3");
  EXPECT_EQ(discovery::StableName("\\\\.\\COM21", links), "COM21");
}

// A device kept from an earlier run that is gone now: the usual open error, which says where
// to choose another, and the port list still opens.
TEST(StoredDevice, ThatIsGoneFailsToOpenAndCanBeChangedAgain) {
  QSettings("Orvane", "Orvane").clear();
  discovery::StoreAssignment({"/nonexistent/ttyUSB9", ""});
  discovery::ApplyStoredAssignment(false, false);
  serial::OpenFailureHint() = discovery::WhereToChange;
  RecordingMessages boxes;
  {
    Windows w = CreateWindows();
    ASSERT_FALSE(boxes.Shown.empty());
    EXPECT_EQ(boxes.Shown[0].substr(0, boxes.Shown[0].find('\n')), "Error opening serial port");
    EXPECT_NE(boxes.Shown[0].find("/nonexistent/ttyUSB9"), std::string::npos) << boxes.Shown[0];
    EXPECT_NE(boxes.Shown[0].find("Tools > Serial Ports"), std::string::npos) << boxes.Shown[0];
    bool opened = false;
    w.Form1->ExecDialog = [&opened](QDialog& d) {
      opened = dynamic_cast<SerialPortsDialog&>(d).Com1->currentText() == "/nonexistent/ttyUSB9";
      return static_cast<int>(QDialog::Rejected);
    };
    w.Form1->SerialPorts1->trigger();
    EXPECT_TRUE(opened);
  }
  serial::OpenFailureHint() = nullptr;
  QSettings("Orvane", "Orvane").clear();
  serial::Devices().Clear(1);
}

// Every "Communication Error" of Read Data offers the way on: Check Bus, for the camera the
// read went to at the line's speed, once the read has ended. OK (the default) opens nothing.
TEST_F(Tools, TheReadsErrorBoxOpensCheckBusForThatCamera) {
  Form1()->TransferWaitHook = [](std::uint32_t, const std::function<bool()>&) {};
  EnterId("7");
  Form1()->B_R->Item(0)->click();  // 4800 bps
  QString checked;
  int speed = 0;
  bool lineFree = false;
  Form1()->ExecDialog = [&](QDialog& d) {
    auto& dialog = dynamic_cast<CheckBusDialog&>(d);
    checked = dialog.Ids->text();
    speed = Form1()->Comm1->BaudRate();
    lineFree = !Form1()->Line->Busy();
    return static_cast<int>(QDialog::Rejected);
  };
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Check Bus..." : "OK");
    checked.clear();
    Boxes.Clear();
    Boxes.Answers.push_back(yes);
    Form1()->CheckBox1->setChecked(true);
    QTest::mouseClick(Form1()->BitBtn9, Qt::LeftButton);
    ASSERT_EQ(Boxes.Asked.size(), 1u);
    EXPECT_EQ(Boxes.Asked[0].Yes, "Check Bus...");
    EXPECT_EQ(Boxes.Asked[0].No, "OK");
    EXPECT_EQ(Boxes.Asked[0].Text.rfind("Communication Error\nNo reply", 0), 0u) << Boxes.Asked[0].Text;
    EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
    EXPECT_EQ(checked, yes ? "7" : "");
  }
  EXPECT_EQ(speed, 4800);
  EXPECT_TRUE(lineFree) << "Check Bus opened while the read still held the line";
}

// Scanned at both speeds, cameras that answer at one of them are counted once each, at the
// speed they answer at, and what came back at the other is said once.
TEST_F(Tools, FindCamerasAtTwoSpeedsCountsCameras) {
  Form1()->ScanWaitForTest = [this](std::uint32_t, const std::function<bool()>& done) {
    const Bytes& sent = Fake.BytesWritten;
    const int id = sent[sent.size() - 8] + 256 * sent[sent.size() - 7];
    if (id == 0 || id == 5 || id == 40) {
      Bytes reply = CompleteReply();
      if (Fake.Line.BaudRate == 9600) reply[0] = 0x5A;  // what another speed makes of it
      Fake.Received.insert(Fake.Received.end(), reply.begin(), reply.end());
    }
    return done();
  };
  std::string status;
  int rows = 0;
  Form1()->ExecDialog = [&](QDialog& d) {
    auto& dialog = dynamic_cast<FindCamerasDialog&>(d);
    dialog.Speed4800->setChecked(true);
    dialog.Speed9600->setChecked(true);
    dialog.FromId->setValue(0);
    dialog.ToId->setValue(45);
    QTest::mouseClick(dialog.Start, Qt::LeftButton);
    status = dialog.Status->text().toStdString();
    rows = dialog.Results->rowCount();
    return static_cast<int>(QDialog::Rejected);
  };
  Form1()->FindCameras1->trigger();
  EXPECT_EQ(rows, 6);  // every answer has its row
  EXPECT_EQ(status, "Done: 3 cameras, at 4800 bps; their answers at 9600 bps were garbled.");
  EXPECT_EQ(Form1()->StatusBar1->Action->Text().toStdString(),
            "Find Cameras: 3 cameras, at 4800 bps; their answers at 9600 bps were garbled");
}
