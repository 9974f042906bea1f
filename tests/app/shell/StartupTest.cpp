// Start-up, the port and speed choices, the ID box and Exit, on the recording fake.
#include <QMenu>
#include <QTest>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolBar>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolButton>

#include <functional>

#include "AppFixture.h"
#include "discovery/PortSettings.h"
#include "shell/StatusBar.h"
#include "windows/LogFormat.h"
#include "protocol/CmdPacket.h"
#include "ui/RadioGroup.h"

namespace {
const std::vector<std::uint8_t> kStartup{0xA1, 0, 0, 0, 0, 0, 0, 0, 0x55};
}

using Startup = AppFixture;

TEST_F(Startup, OpensCom1At9600WithDtrAndRtsAndGreetsTheCameraOnce) {
  EXPECT_TRUE(Form1()->Comm1->PortOpen());
  EXPECT_EQ(Fake.Calls.front(), "Open COM1");
  ASSERT_FALSE(Fake.Written.empty());
  EXPECT_EQ(Fake.LastWritten().BaudRate, 9600);
  EXPECT_TRUE(Form1()->Comm1->GetDTRStatus());
  EXPECT_TRUE(Form1()->Comm1->GetRTSStatus());
  // The open raises DTR and keeps RTS as remembered (off); then the window switches both on.
  ASSERT_GE(Fake.Calls.size(), 13u);
  const std::vector<std::string> lines(Fake.Calls.end() - 13, Fake.Calls.end() - 9);
  EXPECT_EQ(lines, (std::vector<std::string>{"Escape 5", "Escape 4", "Escape 5", "Escape 3"}));
  EXPECT_EQ(Fake.BytesWritten, kStartup);
  EXPECT_EQ(Fake.Writes, 9);
  EXPECT_EQ(SendLog(), "");
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_FALSE(W.Form2->isVisible());
  EXPECT_FALSE(W.Form3->isVisible());
  EXPECT_FALSE(W.Form4->isVisible());
}

class FailedStart : public AppFixture {
  void BeforeStart() override {
    Fake.FailOpen = true;
    Fake.OpenFailReason = serial::Devices().DeviceFor("COM1") + ": no such device";
  }
};

// One message: the start-up packet is not tried on a port that did not open. The status bar
// says the port is not open, and why.
TEST_F(FailedStart, ReportsThePortOnceAndTheWindowStillWorks) {
  EXPECT_EQ(Boxes.FirstLines(), (std::vector<std::string>{"Error opening serial port"}));
  EXPECT_NE(Boxes.Shown[0].find("no such device"), std::string::npos);
  EXPECT_EQ(Fake.Writes, 0);
  EXPECT_FALSE(Form1()->Comm1->PortOpen());
  EXPECT_EQ(Form1()->StatusBar1->PortState->Text(), "not open \u2014 retrying: no such device");
  Boxes.Clear();
  Form1()->ExitSave1->trigger();
  EXPECT_EQ(Boxes.FirstLines(), std::vector<std::string>{"COM Port is not opened yet!"});
  EXPECT_EQ(SendLog(), HexLogText(ByteArray{0xA1, 0, 0, 0x0F, 0, 0, 0, 0, 0x55}));
  Fake.Calls.clear();
  Form1()->Exit1->trigger();
  EXPECT_EQ(ExitCode, 0);
  EXPECT_TRUE(Fake.Calls.empty());
}

// The open error says where the device is changed: on the command line when it came from
// there, else under Tools > Serial Ports.
// A device that is not there at start is tried again as a lost one is, and used once it is
// there: open (not "reconnected"), and the next setting reaches it.
TEST_F(FailedStart, ADeviceThatIsNotThereIsTriedAgainUntilItIs) {
  TForm1* f = Form1();
  EXPECT_TRUE(f->Comm1->Line().ReconnectTimer().isActive());
  EXPECT_FALSE(f->Comm1->Line().TryReconnect());  // still not there: tried, and quietly
  EXPECT_EQ(f->StatusBar1->PortState->Text(), "not open \u2014 retrying: no such device");
  EXPECT_EQ(Boxes.FirstLines(), (std::vector<std::string>{"Error opening serial port"}));
  Fake.FailOpen = false;
  ASSERT_TRUE(f->Comm1->Line().TryReconnect());
  EXPECT_TRUE(f->Comm1->PortOpen());
  EXPECT_EQ(f->StatusBar1->PortState->Text(), "open");
  EXPECT_EQ(Boxes.Shown.size(), 1u);
  f->show();
  f->SHUT->Item(8)->click();
  EXPECT_EQ(Fake.BytesWritten, (std::vector<std::uint8_t>{0xA1, 0, 0, 0x83, 9, 0, 0, 0, 0x55}));
  EXPECT_EQ(f->StdData[4], 9);
}

TEST_F(FailedStart, TheOpenErrorSaysWhereToChangeTheDevice) {
  serial::OpenFailureHint() = discovery::WhereToChange;
  const struct {
    bool fromCommandLine;
    const char* where;
  } cases[] = {{true, "To use another device: --com1 on the command line, or COM2 under Port with its device chosen "
                      "under Tools > Serial Ports."},
               {false, "To use another device: Tools > Serial Ports."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    W = Windows();
    discovery::ApplyStoredAssignment(c.fromCommandLine, false);
    Boxes.Clear();
    W = CreateWindows();
    EXPECT_EQ(Boxes.Shown, (std::vector<std::string>{"Error opening serial port\n" + Fake.OpenFailReason + "\n" +
                                                     c.where}));
  }
  serial::OpenFailureHint() = nullptr;
  discovery::ApplyStoredAssignment(false, false);
}

TEST_F(Startup, ExitClosesThePortAndEndsWithCodeZero) {
  Form1()->Exit1->trigger();
  EXPECT_EQ(ExitCode, 0);
  EXPECT_FALSE(Fake.PortIsOpen());
  EXPECT_FALSE(Form1()->Comm1->GetDTRStatus());
  EXPECT_FALSE(Form1()->Comm1->GetRTSStatus());
}

TEST_F(Startup, ClosingTheMainWindowRunsNoExitSteps) {
  Form1()->show();
  Fake.Calls.clear();
  EXPECT_TRUE(Form1()->close());
  EXPECT_FALSE(ExitCode.has_value());
  EXPECT_TRUE(Form1()->Comm1->PortOpen());
  EXPECT_TRUE(Form1()->Comm1->GetRTSStatus());
  EXPECT_TRUE(Fake.Calls.empty());
}

TEST_F(Startup, BaudRateChangesTheOpenPortAndRaisesBothLines) {
  Fake.Calls.clear();
  Form1()->B_R->Item(0)->click();
  EXPECT_EQ(Fake.Calls, (std::vector<std::string>{"GetLineState", "SetLineState", "Escape 5", "Escape 3"}));
  EXPECT_EQ(Fake.LastWritten().BaudRate, 4800);
  EXPECT_EQ(Fake.BytesWritten, kStartup);
}

TEST_F(Startup, ChoosingCom2SwitchesTheOpenPort) {
  Fake.Calls.clear();
  Form1()->rdCOM->Item(1)->click();
  ASSERT_GE(Fake.Calls.size(), 2u);
  EXPECT_EQ(Fake.Calls[0], "Close");
  EXPECT_EQ(Fake.Calls[1], "Open COM2");
  EXPECT_TRUE(Form1()->Comm1->PortOpen());
  EXPECT_EQ(Form1()->Comm1->CommPort(), TComPortNumber::pnCOM2);
  EXPECT_EQ(Fake.Calls.back(), "Escape 3");
  // Picking the same item again does nothing.
  Fake.Calls.clear();
  Form1()->rdCOM->Item(1)->click();
  EXPECT_TRUE(Fake.Calls.empty());
}

// Typed as a user does, then Tab or Enter. A text that is no ID from 0 to 999 is refused with
// a message, and the box shows the ID in force again: it never shows an ID other than the one
// commands go to. The window title names the camera.
TEST_F(Startup, IdEntryTakesEffectWhenTheBoxIsLeftOrOnEnter) {
  const std::string rule = "Camera ID must be a whole number from 0 to 999.";
  const struct {
    const char* text;
    Qt::Key finish;
    int id;
    const char* boxAfter;
    std::string message;
  } cases[] = {
      {"999", Qt::Key_Tab, 999, "999", ""},
      {"256", Qt::Key_Return, 256, "256", ""},
      {" 7 ", Qt::Key_Tab, 7, " 7 ", ""},
      {"12", Qt::Key_Tab, 12, "12", ""},
      {"1234", Qt::Key_Tab, 12, "12", rule},
      {"-1", Qt::Key_Return, 12, "12", rule},
      {"999999999999", Qt::Key_Tab, 12, "12", rule},
      {"", Qt::Key_Tab, 12, "12", rule + "\nThe box is empty."},
      {"abc", Qt::Key_Return, 12, "12", rule + "\n'abc' is not a whole number."},
      {"12x", Qt::Key_Tab, 12, "12", rule + "\n'12x' is not a whole number."},
  };
  TForm1* f = Form1();
  f->show();
  QApplication::setActiveWindow(f);
  for (const auto& c : cases) {
    SCOPED_TRACE('"' + std::string(c.text) + '"');
    Boxes.Clear();
    f->ID_Num->setFocus(Qt::MouseFocusReason);
    f->ID_Num->selectAll();
    QTest::keyClick(f->ID_Num, Qt::Key_Backspace);
    QTest::keyClicks(f->ID_Num, c.text);
    QTest::keyClick(f->ID_Num, c.finish);
    EXPECT_EQ(CameraId(f->CmdPacket), c.id);
    EXPECT_EQ(f->ID_Num->text().toStdString(), c.boxAfter);
    EXPECT_EQ(f->windowTitle().toStdString(), "Orvane \u2014 camera " + std::to_string(c.id));
    EXPECT_EQ(Boxes.Shown, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_TRUE(Boxes.Errors.empty());
    EXPECT_EQ(f->ID_Num->hasFocus(), c.finish == Qt::Key_Return);
  }
  // The next command goes to the ID in force.
  Fake.BytesWritten.clear();
  Form1()->Quit1->trigger();
  EXPECT_EQ(Fake.BytesWritten, (std::vector<std::uint8_t>{0xA1, 12, 0, 0x0E, 0, 0, 0, 0, 0x55}));
}

// A command given while the box holds a typed ID that was not applied yet applies it first,
// as leaving the box would: the command goes to the camera on screen. A typed text that is no
// ID stops the command, says why, and the box shows the ID in force again.
TEST_F(Startup, ACommandWhileTypingGoesToTheTypedIdOrNowhere) {
  TForm1* f = Form1();
  f->show();
  QApplication::setActiveWindow(f);
  const auto viaMenu = [f] {
    // Through the real menu bar: the menu takes the focus for a while, then gives it back.
    QMenu* command = f->findChild<QMenu*>("Command1");
    QTest::keyClick(f->ID_Num, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    QApplication::processEvents();
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);  // View
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);  // Command
    ASSERT_TRUE(QTest::qWaitFor([command] { return QApplication::activePopupWidget() == command; }));
    QApplication::processEvents();
    QTest::keyClick(command, Qt::Key_Return);  // Exit / Save
    ASSERT_TRUE(QTest::qWaitFor([command] { return command->isHidden(); }));
    QApplication::processEvents();
  };
  const struct {
    const char* how;
    std::function<void()> give;
    std::uint8_t code;
    bool leavesTheBox;
  } commands[] = {
      {"menu", viaMenu, 0x0F, false},
      {"shortcut", [f] { QTest::keyClick(f->ID_Num, Qt::Key_Q, Qt::ControlModifier); }, 0x0E, false},
      {"tool button", [f] { QTest::mouseClick(f->ToolBar1->findChild<QToolButton*>("SpeedButton7"), Qt::LeftButton); },
       0x0E, false},
      {"key button", [f] { QTest::mouseClick(f->BitBtn2, Qt::LeftButton); }, 0x09, true},
      {"Reset, asked and confirmed",
       [this, f] {
         Boxes.Answers = {{true, false}};
         QTest::keyClick(f->ID_Num, Qt::Key_R, Qt::ControlModifier);
       },
       0x0D, false},
  };
  const auto type = [f](const char* text) {
    f->ID_Num->setFocus(Qt::MouseFocusReason);
    f->ID_Num->selectAll();
    QTest::keyClicks(f->ID_Num, text);
  };
  int inForce = 0;
  for (const auto& c : commands) {
    SCOPED_TRACE(c.how);
    const int typed = inForce + 5;
    type(std::to_string(typed).c_str());
    Fake.BytesWritten.clear();
    Boxes.Clear();
    c.give();
    if (HasFatalFailure()) return;
    inForce = typed;
    EXPECT_EQ(Fake.BytesWritten, (std::vector<std::uint8_t>{0xA1, static_cast<std::uint8_t>(typed), 0, c.code, 0, 0,
                                                            0, 0, 0x55}));
    EXPECT_EQ(CameraId(f->CmdPacket), typed);
    EXPECT_EQ(f->windowTitle().toStdString(), "Orvane \u2014 camera " + std::to_string(typed));
    EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
    for (const MessageService::Question& q : Boxes.Asked) {
      EXPECT_EQ(q.Text, "Reset camera " + std::to_string(typed) + " to its factory settings?");
    }

    type("1234");
    Fake.BytesWritten.clear();
    Boxes.Clear();
    c.give();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Fake.BytesWritten.empty());
    EXPECT_TRUE(Boxes.Asked.empty());
    EXPECT_EQ(CameraId(f->CmdPacket), inForce);
    EXPECT_EQ(f->ID_Num->text().toStdString(), std::to_string(inForce));
    // Leaving the box says why the ID is refused; a command given in the box also says that
    // it was not sent.
    EXPECT_EQ(Boxes.Shown, std::vector<std::string>{c.leavesTheBox
                                                        ? "Camera ID must be a whole number from 0 to 999."
                                                        : "Camera ID must be a whole number from 0 to 999.\n"
                                                          "Nothing was sent: 1234 is out of range."});
    Boxes.Clear();
  }
}

TEST_F(Startup, CtrlXInTheIdBoxCutsAndElsewhereExits) {
  Form1()->show();
  QApplication::setActiveWindow(Form1());
  Form1()->ID_Num->setFocus();
  Form1()->ID_Num->selectAll();
  QTest::keyClick(Form1()->ID_Num, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Form1()->ID_Num->text(), "");
  EXPECT_FALSE(ExitCode.has_value());
  QTest::keyClick(Form1()->PageControl1, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(ExitCode, 0);
}

TEST_F(Startup, FrameHasTheDesignedCaptions) {
  // The application's title; the window's says which camera commands go to.
  EXPECT_EQ(QApplication::applicationName(), "Orvane");
  EXPECT_EQ(Form1()->windowTitle(), "Orvane \u2014 camera 0");
  QStringList menus;
  for (QAction* a : Form1()->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&View", "Command", "&Tools", "&Help"}));
  EXPECT_EQ(Form1()->SaveAs1->text(), "Save &As...     ");
  EXPECT_EQ(Form1()->SendData1->text(), "&Send Data...    ");
  EXPECT_EQ(Form1()->ExitSave1->text(), "&Exit / Save    ");
  EXPECT_EQ(Form1()->SaveAs1->shortcut(), QKeySequence("Ctrl+A"));
  EXPECT_EQ(Form1()->Save1->shortcut(), QKeySequence());
  QStringList tabs;
  for (int i = 0; i < Form1()->PageControl1->count(); ++i) tabs << Form1()->PageControl1->tabText(i);
  EXPECT_EQ(tabs, (QStringList{"Key Control", "Sync", "Shutter", "Bright", "BLC", "Configure 1",
                               "Configure 2", "White Balance", "Day / Night 1"}));
  QStringList hints;
  for (auto* b : Form1()->ToolBar1->findChildren<QToolButton*>(QRegularExpression("^SpeedButton")))
    hints << b->toolTip();
  EXPECT_EQ(hints, (QStringList{"New File", "Open File", "Save File", "Send Data", "Data List",
                                "Exit & Save", "Cancel", "Reset", "Exit"}));
  EXPECT_EQ(Form1()->rdCOM->title(), "Port");
  EXPECT_EQ(Form1()->B_R->title(), "Baud Rate");
  EXPECT_EQ(Form1()->ID_Num->text(), "000");
  EXPECT_EQ(Form1()->Filename->text(), "New.dat");
}

TEST_F(Startup, ToolButtonRunsTheMenuCommand) {
  Fake.BytesWritten.clear();
  auto* cancel = Form1()->ToolBar1->findChild<QToolButton*>("SpeedButton7");
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  EXPECT_EQ(Fake.BytesWritten, (std::vector<std::uint8_t>{0xA1, 0, 0, 0x0E, 0, 0, 0, 0, 0x55}));
}
