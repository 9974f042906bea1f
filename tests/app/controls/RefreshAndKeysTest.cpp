// Refreshing the controls from the standard block, and the key and menu commands.
#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "ControlsFixture.h"
#include "protocol/Blocks.h"
#include "ui/RadioGroup.h"
#include "ui/TrackBar.h"

using Refresh = ControlsFixture;

TEST_F(Refresh, SendsAndLogsNothingAndOpensTheGateAgain) {
  ByteArray changed = DefaultStdData();
  for (std::size_t i = 1; i <= 24; ++i) changed[i] = static_cast<std::uint8_t>(changed[i] % 2 + 1);
  Form1()->StdData = changed;
  Form1()->Comm1->SetPortOpen(false);  // not even a closed port is reported
  Boxes.Clear();
  Form1()->DataToControls();
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Logged(), "");
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_EQ(Form1()->SendEnabled, 1);
}

TEST_F(Refresh, MatchingBlockRunsNoHandlerAndOnlyReappliesTheRules) {
  // The window starts matching the defaults except "Day / Night Level" (High vs Low).
  Form1()->DN_L->Item(1)->click();
  const ByteArray packet(Form1()->CmdPacket.ToVector());
  Form1()->CK->setEnabled(false);
  Mark();
  Form1()->DataToControls();
  EXPECT_EQ(Form1()->CmdPacket.ToVector(), packet.ToVector());
  EXPECT_TRUE(Form1()->CK->isEnabled());
  EXPECT_EQ(Form1()->ChangeCount, 2);
}

TEST_F(Refresh, DefaultsSelectLowUnderDayNightLevel) {
  EXPECT_EQ(Form1()->DN_L->ItemIndex(), 0);
  Form1()->StdData = DefaultStdData();
  Form1()->DataToControls();
  EXPECT_EQ(Form1()->DN_L->ItemIndex(), 1);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Refresh, OutOfRangeBytesAreConverted) {
  TForm1* f = Form1();
  ByteArray block = DefaultStdData();
  block[5] = 9;    // beyond "1/100k": the last item, stored back as 6
  block[8] = 200;  // beyond "UP HALF"
  block[17] = 0;   // no white balance mode
  block[22] = 1;   // colour killer OFF, burst ON
  block[23] = 2;   // IR Pass
  block[2] = 30;
  block[3] = 1;  // 286: the bar stops at 280, the block keeps 30
  f->StdData = block;
  f->DataToControls();
  EXPECT_EQ(f->AES_M->ItemIndex(), 5);
  EXPECT_EQ(f->StdData[5], 6);
  EXPECT_EQ(f->BLC->ItemIndex(), 6);
  EXPECT_EQ(f->StdData[8], 7);
  EXPECT_EQ(f->WB->ItemIndex(), -1);
  EXPECT_FALSE(f->ATW->isEnabled());
  EXPECT_FALSE(f->GroupBox10->isEnabled());
  EXPECT_FALSE(f->SET->isEnabled());
  EXPECT_EQ(f->StdData[17], 0);
  EXPECT_EQ(f->CK->ItemIndex(), 0);
  EXPECT_EQ(f->BURST->ItemIndex(), 0);
  EXPECT_FALSE(f->CK->isEnabled());
  EXPECT_FALSE(f->DN_L->isEnabled());
  EXPECT_TRUE(f->BURST->isEnabled());
  EXPECT_EQ(f->TrackBar2->Position(), 280);
  EXPECT_EQ(f->Edit1->text(), "280");
  EXPECT_EQ(f->StdData[2], 30);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Refresh, ThinnedBarsCountAndStoreOnlyOnSendingEvents) {
  TForm1* f = Form1();
  ByteArray block = DefaultStdData();
  block[9] = 0;  // Backlight Level: position 0
  f->StdData = block;
  f->ChangeCount = 1;  // this change event is not a sending one
  f->DataToControls();
  EXPECT_EQ(f->TrackBar3->Position(), 0);
  EXPECT_EQ(f->StdData[9], 0);
  EXPECT_EQ(f->ChangeCount, 2);

  block = DefaultStdData();
  block[9] = 0;
  f->TrackBar3->SetPosition(4);
  f->StdData = block;
  f->ChangeCount = 2;  // now it is a sending event
  Mark();
  f->DataToControls();
  EXPECT_EQ(f->StdData[9], 1);  // the sending event stores the clamped position + 1
  EXPECT_EQ(f->ChangeCount, 1);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Refresh, WhiteBalanceRuleSwitchesTheWholeMwbGroup) {
  TForm1* f = Form1();
  f->WB->Item(1)->click();  // MWB: the bars are usable
  ByteArray block(f->StdData.ToVector());
  block[17] = 1;  // ATW
  f->StdData = block;
  f->DataToControls();
  EXPECT_FALSE(f->GroupBox10->isEnabled());
  EXPECT_TRUE(f->ATW->isEnabled());
  block = ByteArray(f->StdData.ToVector());
  block[17] = 2;  // MWB again
  f->StdData = block;
  f->DataToControls();
  EXPECT_TRUE(f->GroupBox10->isEnabled());
  EXPECT_TRUE(f->TrackBar9->isEnabled());
}

// A refresh that disables the control with the focus (Reset brings back "INT", "OFF", ...)
// shows nothing, not even for a V-Phase box holding text that is no number, and leaves the
// focus on a control that can take input.
TEST_F(Refresh, ShowsNoMessageAndLeavesTheFocusOnAUsableControl) {
  TForm1* f = Form1();
  const struct {
    const char* what;
    int page;
    std::function<void()> setUp;
    QWidget* focus;
  } cases[] = {
      {"V-Phase box holding abc", 1,
       [f] {
         f->SYNC->Item(1)->click();
         f->Edit1->setText("abc");
       },
       f->Edit1},
      {"Backlight Level bar", 4, [f] { f->BLC->Item(2)->click(); }, f->TrackBar3},
      {"AES MAX choice", 2, [f] { f->SHUT->Item(8)->click(); }, f->AES_M->Item(4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShowPage(c.page);
    c.setUp();
    c.focus->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(c.focus->hasFocus());
    const int phase = f->TrackBar2->Position();
    Boxes.Clear();
    Boxes.Answers = {true};  // "Reset" to the question first
    Mark();
    f->Reset1->trigger();
    EXPECT_TRUE(Boxes.Errors.empty());
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_EQ(Sent(), Packet(0x0D));
    EXPECT_FALSE(c.focus->isEnabled());
    QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->isEnabled());
    EXPECT_TRUE(now->isVisible());
    EXPECT_EQ(now->window(), f);
    EXPECT_EQ(f->TrackBar2->Position(), phase);
  }
}

using Keys = ControlsFixture;

TEST_F(Keys, EachKeySendsItsCodeToTheStoredCamera) {
  EnterId("513");
  TForm1* f = Form1();
  f->Button4->setEnabled(true);  // "P Zone" is disabled in the window; its command still exists
  const struct {
    std::function<void()> press;
    std::uint8_t code;
    const char* what;
  } keys[] = {
      {[f] { f->Menu->click(); }, 0x07, "Menu"},         {[f] { f->Button3->click(); }, 0x05, "Title"},
      {[f] { f->Button4->click(); }, 0x06, "P Zone"},    {[f] { f->BitBtn2->click(); }, 0x09, "up"},
      {[f] { f->BitBtn3->click(); }, 0x0A, "down"},      {[f] { f->BitBtn5->click(); }, 0x0B, "right"},
      {[f] { f->BitBtn4->click(); }, 0x0C, "left"},      {[f] { f->BitBtn6->click(); }, 0x08, "centre"},
      {[f] { f->ExitSave1->trigger(); }, 0x0F, "Exit / Save"}, {[f] { f->Quit1->trigger(); }, 0x0E, "Cancel"},
  };
  for (const auto& k : keys) {
    Mark();
    k.press();
    const Bytes expected = Packet(k.code, 0, 0, 513);
    EXPECT_EQ(Sent(), expected) << k.what;
    EXPECT_EQ(Logged(), HexLogText(ByteArray(expected))) << k.what;
  }
  EXPECT_FALSE(ExitCode.has_value());
  EXPECT_EQ(f->Button3->toolTip(), "Camera Title");
  EXPECT_EQ(f->Button4->toolTip(), "Privacy Zone");
  EXPECT_EQ(f->Menu->toolTip(), "Menu");
}

TEST_F(Keys, ResetSendsOnePacketAndShowsTheDefaults) {
  TForm1* f = Form1();
  f->SHUT->Item(8)->click();
  f->AGC->Item(0)->click();
  f->TitleData[3] = 9;
  f->Filename->setText("cam1.dat");
  Mark();
  Boxes.Answers.push_back({true, false});  // "Reset" to the question first
  f->Reset1->trigger();
  EXPECT_EQ(Boxes.Asked.size(), 1u);
  EXPECT_EQ(Sent(), Packet(0x0D));
  EXPECT_EQ(Logged(), HexLogText(ByteArray(Packet(0x0D))));
  EXPECT_EQ(f->StdData.ToVector(), DefaultStdData().ToVector());
  EXPECT_EQ(f->TitleData.ToVector(), DefaultTitleData().ToVector());
  EXPECT_EQ(f->SHUT->ItemIndex(), 0);
  EXPECT_FALSE(f->AES_M->isEnabled());
  EXPECT_EQ(f->AGC->ItemIndex(), 6);
  EXPECT_EQ(f->DN_L->ItemIndex(), 1);  // "Low", as the defaults say
  EXPECT_EQ(GridValue(5), "01 h");
  EXPECT_EQ(f->Filename->text(), "cam1.dat");
}

// A write that fails on the open port (the adapter pulled out) is reported once and not
// logged as sent; a closed port is reported by the component and the command is logged.
TEST_F(Keys, FailedWritesAreReportedOnceAndNotLogged) {
  Fake.FailWriteFrom = Fake.Writes + 1;
  Boxes.Clear();
  Form1()->BitBtn2->click();
  Form1()->SYNC->Item(1)->click();
  EXPECT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Logged(), "");
  // The camera did not get Line Lock: the program's copy and the page keep INT.
  EXPECT_EQ(Form1()->StdData[1], 1);
  EXPECT_EQ(Form1()->SYNC->ItemIndex(), 0);
}

// Enter (or the keypad's Enter) on a focused button presses it, as Space does.
TEST_F(Keys, EnterPressesTheFocusedButton) {
  TForm1* f = Form1();
  f->SYNC->Item(1)->click();  // the V-Phase OK
  f->WB->Item(2)->click();    // SET
  const struct {
    QAbstractButton* button;
    int page;
    std::uint8_t code;
  } buttons[] = {
      {f->Menu, 0, 0x07},    {f->Button3, 0, 0x05}, {f->BitBtn2, 0, 0x09}, {f->BitBtn3, 0, 0x0A},
      {f->BitBtn4, 0, 0x0C}, {f->BitBtn5, 0, 0x0B}, {f->BitBtn6, 0, 0x08}, {f->BitBtn7, 1, 0x81},
      {f->SET, 7, 0x94},
  };
  for (const auto& b : buttons) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      ShowPage(b.page);
      b.button->setFocus(Qt::TabFocusReason);
      Mark();
      QTest::keyClick(b.button, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
      EXPECT_EQ(Sent(), Packet(b.code)) << b.button->objectName().toStdString() << " " << key;
    }
  }
}
