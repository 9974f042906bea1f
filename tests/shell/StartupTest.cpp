// Start-up, the port and speed choices, the ID box and Exit, on the recording fake.
#include <QMenu>
#include <QTest>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolBar>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolButton>

#include "AppFixture.h"
#include "monitor/LogFormat.h"
#include "protocol/CmdPacket.h"
#include "ui/RadioGroup.h"

namespace {
// The greeting is an ordinary nine-byte packet between 0xA1 and 0x55, with ID, code and value all
// zero.
const std::vector<std::uint8_t> kStartup{0xA1, 0, 0, 0, 0, 0, 0, 0, 0x55};
}

using Startup = AppFixture;

// The fixture has already created the windows when the body starts, so the fake holds the whole
// start-up sequence.
TEST_F(Startup, OpensCom1At9600WithDtrAndRtsAndGreetsTheCameraOnce) {
  EXPECT_TRUE(Form1()->Comm1->PortOpen());
  EXPECT_EQ(Fake.Calls.front(), "Open COM1");
  ASSERT_FALSE(Fake.Written.empty());
  EXPECT_EQ(Fake.LastWritten().BaudRate, 9600);
  EXPECT_TRUE(Form1()->Comm1->GetDTRStatus());
  EXPECT_TRUE(Form1()->Comm1->GetRTSStatus());
  // The open raises DTR and keeps RTS as remembered (off); then the window switches both on.
  ASSERT_GE(Fake.Calls.size(), 13u);
  // Escape 5 raises DTR, 4 drops RTS and 3 raises RTS. The slice stops before the last nine calls,
  // as many as the writes counted below.
  const std::vector<std::string> lines(Fake.Calls.end() - 13, Fake.Calls.end() - 9);
  EXPECT_EQ(lines, (std::vector<std::string>{"Escape 5", "Escape 4", "Escape 5", "Escape 3"}));
  EXPECT_EQ(Fake.BytesWritten, kStartup);
  // Nine writes for nine bytes: the packet goes out byte by byte, and just once.
  EXPECT_EQ(Fake.Writes, 9);
  // The greeting stays out of the Send log, unlike the menu commands.
  EXPECT_EQ(SendLog(), "");
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_FALSE(W.Form2->isVisible());
  EXPECT_FALSE(W.Form3->isVisible());
  EXPECT_FALSE(W.Form4->isVisible());
}

// The failure has to be set in BeforeStart, because creating the windows already opens the port.
class FailedStart : public AppFixture {
  void BeforeStart() override { Fake.FailOpen = true; }
};

TEST_F(FailedStart, ReportsThePortThenTheClosedPortAndTheWindowStillWorks) {
  EXPECT_EQ(Boxes.FirstLines(),
            (std::vector<std::string>{"Error opening serial port", "COM Port is not opened yet!"}));
  // FirstLines cuts off the detail after the first newline, so the system's reason is looked for
  // in the full text.
  EXPECT_NE(Boxes.Shown[0].find("no such device"), std::string::npos);
  EXPECT_FALSE(Form1()->Comm1->PortOpen());
  Boxes.Clear();
  Form1()->ExitSave1->trigger();
  EXPECT_EQ(Boxes.FirstLines(), std::vector<std::string>{"COM Port is not opened yet!"});
  // The packet is logged although the port is closed: the log shows what was asked for, not what
  // reached the line.
  EXPECT_EQ(SendLog(), HexLogText(ByteArray{0xA1, 0, 0, 0x0F, 0, 0, 0, 0, 0x55}));
  Fake.Calls.clear();
  Form1()->Exit1->trigger();
  EXPECT_EQ(ExitCode, 0);
  // With no open port, Exit touches the serial services not at all, but still ends with code 0.
  EXPECT_TRUE(Fake.Calls.empty());
}

TEST_F(Startup, ExitClosesThePortAndEndsWithCodeZero) {
  Form1()->Exit1->trigger();
  EXPECT_EQ(ExitCode, 0);
  EXPECT_FALSE(Fake.PortIsOpen());
  EXPECT_FALSE(Form1()->Comm1->GetDTRStatus());
  EXPECT_FALSE(Form1()->Comm1->GetRTSStatus());
}

// Only the Exit command closes the port and reports an exit code. A plain close of the window
// leaves the port open with RTS still up.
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
  // The speed changes in place, without a close and reopen: the line state is read, written back,
  // and then both lines are raised again.
  EXPECT_EQ(Fake.Calls, (std::vector<std::string>{"GetLineState", "SetLineState", "Escape 5", "Escape 3"}));
  EXPECT_EQ(Fake.LastWritten().BaudRate, 4800);
  // Still just the start-up bytes: a new speed does not greet the camera again.
  EXPECT_EQ(Fake.BytesWritten, kStartup);
}

TEST_F(Startup, ChoosingCom2SwitchesTheOpenPort) {
  Fake.Calls.clear();
  Form1()->rdCOM->Item(1)->click();
  // Fatal, so that the indexing below cannot run past a short list.
  ASSERT_GE(Fake.Calls.size(), 2u);
  EXPECT_EQ(Fake.Calls[0], "Close");
  EXPECT_EQ(Fake.Calls[1], "Open COM2");
  EXPECT_TRUE(Form1()->Comm1->PortOpen());
  EXPECT_EQ(Form1()->Comm1->CommPort(), TComPortNumber::pnCOM2);
  // Raising RTS ends the switch; the calls between the open and this one are left unchecked.
  EXPECT_EQ(Fake.Calls.back(), "Escape 3");
  // Picking the same item again does nothing.
  Fake.Calls.clear();
  Form1()->rdCOM->Item(1)->click();
  EXPECT_TRUE(Fake.Calls.empty());
}

TEST_F(Startup, IdEntryTakesEffectWhenTheBoxIsLeft) {
  // The rows share one window and run in order, so the ID carries over. 999 is 3 * 256 + 231,
  // hence 0xE7 and 3; " 7 " then sets 7, and each later row is refused and must leave 7 in force.
  // A number out of range puts "0" in the box without an error, even one too big for 32 bits,
  // while text that is no number stays as typed and shows an error.
  const struct { const char* text; std::uint8_t lo, hi; const char* boxAfter; bool error; } cases[] = {
      {"999", 0xE7, 3, "999", false}, {"256", 0, 1, "256", false},  {" 7 ", 7, 0, " 7 ", false},
      {"1000", 7, 0, "0", false},     {"-1", 7, 0, "0", false},     {"999999999999", 7, 0, "0", false},
      {"", 7, 0, "", true},           {"abc", 7, 0, "abc", true},   {"12x", 7, 0, "12x", true},
  };
  for (const auto& c : cases) {
    Boxes.Clear();
    // EnterId moves the focus to a baud rate button, and that focus change is what applies the
    // text.
    EnterId(c.text);
    EXPECT_EQ(Form1()->CmdPacket[1], c.lo) << '"' << c.text << '"';
    EXPECT_EQ(Form1()->CmdPacket[2], c.hi) << '"' << c.text << '"';
    EXPECT_EQ(Form1()->ID_Num->text().toStdString(), c.boxAfter);
    EXPECT_EQ(Boxes.Errors.size(), c.error ? 1u : 0u) << '"' << c.text << '"';
    if (c.error) {
      EXPECT_EQ(Boxes.Errors[0], "'" + std::string(c.text) + "' is not a valid integer value.");
    }
  }
  // The next command goes to the ID in force.
  Fake.BytesWritten.clear();
  Form1()->Quit1->trigger();
  // The 7 has outlived the six refused entries, although the box now reads "12x".
  EXPECT_EQ(Fake.BytesWritten, (std::vector<std::uint8_t>{0xA1, 7, 0, 0x0E, 0, 0, 0, 0, 0x55}));
}

TEST_F(Startup, AMenuCommandWhileTypingGoesToTheIdInForce) {
  TForm1* f = Form1();
  f->show();
  QApplication::setActiveWindow(f);
  f->ID_Num->setFocus(Qt::MouseFocusReason);
  f->ID_Num->selectAll();
  // Typed but not applied: the focus is still in the box, so ID 0 remains in force.
  QTest::keyClicks(f->ID_Num, "5");
  // Through the real menu bar: the menu takes the focus for a while, then gives it back.
  QMenu* command = f->findChild<QMenu*>("Command1");
  QTest::keyClick(f->ID_Num, Qt::Key_F, Qt::AltModifier);
  // The menu comes up through the event loop, so the next key has to wait for a popup to receive
  // it.
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
  QApplication::processEvents();
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);  // View
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);  // Command
  // Waiting for this very menu keeps Return from running an entry of a neighbouring one.
  ASSERT_TRUE(QTest::qWaitFor([command] { return QApplication::activePopupWidget() == command; }));
  QApplication::processEvents();
  Fake.BytesWritten.clear();
  QTest::keyClick(command, Qt::Key_Return);  // Exit / Save
  ASSERT_TRUE(QTest::qWaitFor([command] { return command->isHidden(); }));
  QApplication::processEvents();
  EXPECT_TRUE(f->ID_Num->hasFocus());
  // Losing the focus to a menu does not count as leaving the box, so the packet carries ID 0 and
  // not 5.
  EXPECT_EQ(Fake.BytesWritten, (std::vector<std::uint8_t>{0xA1, 0, 0, 0x0F, 0, 0, 0, 0, 0x55}) );
  EXPECT_EQ(CameraId(f->CmdPacket), 0);
  // Tab moves on to another control, which does apply the pending 5.
  QTest::keyClick(f->ID_Num, Qt::Key_Tab);
  EXPECT_EQ(CameraId(f->CmdPacket), 5);
}

TEST_F(Startup, CtrlXInTheIdBoxCutsAndElsewhereExits) {
  Form1()->show();
  QApplication::setActiveWindow(Form1());
  Form1()->ID_Num->setFocus();
  Form1()->ID_Num->selectAll();
  // The focused edit box claims Ctrl+X for cutting before the Exit shortcut can see it. Everything
  // is selected, so the cut empties the box.
  QTest::keyClick(Form1()->ID_Num, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Form1()->ID_Num->text(), "");
  EXPECT_FALSE(ExitCode.has_value());
  // The page control has no use for the key, so it reaches the shortcut.
  QTest::keyClick(Form1()->PageControl1, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(ExitCode, 0);
}

TEST_F(Startup, FrameHasTheDesignedCaptions) {
  EXPECT_EQ(Form1()->windowTitle(), "Orvane");
  QStringList menus;
  for (QAction* a : Form1()->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&View", "Command", "&Tools", "&Help"}));
  // The trailing spaces belong to the captions and are compared too.
  EXPECT_EQ(Form1()->SaveAs1->text(), "Save &As...     ");
  EXPECT_EQ(Form1()->SendData1->text(), "&Send Data...    ");
  EXPECT_EQ(Form1()->ExitSave1->text(), "&Exit / Save    ");
  EXPECT_EQ(Form1()->SaveAs1->shortcut(), QKeySequence("Ctrl+A"));
  // An empty key sequence means that Save has no shortcut at all.
  EXPECT_EQ(Form1()->Save1->shortcut(), QKeySequence());
  QStringList tabs;
  for (int i = 0; i < Form1()->PageControl1->count(); ++i) tabs << Form1()->PageControl1->tabText(i);
  EXPECT_EQ(tabs, (QStringList{"Key Control", "Sync", "Shutter", "Bright", "BLC", "Configure 1",
                               "Configure 2", "White Balance", "Day / Night 1"}));
  QStringList hints;
  // The name pattern leaves out tool buttons that Qt adds itself, such as the toolbar's extension
  // button. The order is that of the toolbar's children.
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
  // The same packet as Quit1 sends, code 0x0E, here with the start-up ID 0.
  EXPECT_EQ(Fake.BytesWritten, (std::vector<std::uint8_t>{0xA1, 0, 0, 0x0E, 0, 0, 0, 0, 0x55}));
}
