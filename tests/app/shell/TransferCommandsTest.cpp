// Write Data and Read Data through the main window on the recording fake: the bytes on the
// line, the two logs, RTS around each read step, the refresh after a read, and the progress
// dialog that keeps every other command out while a transfer runs.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ControlsFixture.h"
#include "windows/LogFormat.h"
#include "protocol/Blocks.h"
#include "ui/RadioGroup.h"
#include "ui/TrackBar.h"

namespace {

using Lines = std::vector<std::string>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Address(int id) { return {0xA1, static_cast<std::uint8_t>(id % 256), static_cast<std::uint8_t>(id / 256)}; }

// The frames and requests as the camera expects them.
Bytes TitleFrame(int id, const ByteArray& title) { return Cat({Address(id), {0xFF, 0x14, 0x11}, title.ToVector()}); }
Bytes StdFrame(int id, const ByteArray& std_) { return Cat({Address(id), {0xFF, 0x1B, 0x10}, std_.ToVector()}); }
Bytes Request(int id, std::uint8_t type) { return Packet(type, 0, 0, id); }
// A reply: A1, a status byte, the block.
Bytes Reply(const ByteArray& block) { return Cat({{0xA1, 0x00}, block.ToVector()}); }

std::string Log(const Bytes& bytes) { return HexLogText(ByteArray(bytes)); }

// Stands in for the waits between the steps: no time passes. A wait for an answer first puts
// the next scripted reply into the fake's receive queue (an empty one: the camera is silent).
class ScriptedCamera {
public:
  explicit ScriptedCamera(FakeSerial& fake) : Fake(fake) {}

  void operator()(std::uint32_t ms, const std::function<bool()>& done) {
    Waits.push_back(ms);
    if (During) During();
    if (!done) return;
    if (!Replies.empty()) {
      Fake.Received.insert(Fake.Received.end(), Replies.front().begin(), Replies.front().end());
      Replies.pop_front();
    }
    done();
  }

  std::deque<Bytes> Replies;
  std::function<void()> During;  // runs at the start of every wait
  std::vector<std::uint32_t> Waits;

private:
  FakeSerial& Fake;
};

class TransferCommands : public ControlsFixture {
protected:
  void SetUp() override {
    ControlsFixture::SetUp();
    Form1()->TransferWaitHook = [this](std::uint32_t ms, const std::function<bool()>& done) { Camera(ms, done); };
  }
  void Tick(bool standard, bool title) {
    Form1()->CheckBox1->setChecked(standard);
    Form1()->CheckBox2->setChecked(title);
  }
  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  std::string ReceiveLog() { return W.Form2->mReceive->toPlainText().toStdString(); }
  // Something in both logs, to see which one a command empties.
  void FillLogs() {
    Form1()->BitBtn2->click();  // Up: one packet in the Send log
    AppendLog(W.Form2->mReceive, ByteArray(Bytes{0x77}));
    Mark();
  }
  QDialog* ProgressDialog() { return Form1()->findChild<QDialog*>("TransferProgress"); }

  ScriptedCamera Camera{Fake};
};

TEST_F(TransferCommands, GroupHoldsItsControls) {
  TForm1* f = Form1();
  EXPECT_EQ(f->CheckBox1->text(), "Standard Data");
  EXPECT_EQ(f->CheckBox2->text(), "Camera Title Data");
  EXPECT_EQ(f->CheckBox3->text(), "Privacy Zone Datd");
  EXPECT_EQ(f->BitBtn8->text(), "Write Data");
  EXPECT_EQ(f->BitBtn9->text(), "Read Data");
  EXPECT_FALSE(f->CheckBox3->isEnabled());
  for (QWidget* w : std::initializer_list<QWidget*>{f->CheckBox1, f->CheckBox2, f->CheckBox3, f->BitBtn8, f->BitBtn9}) {
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_EQ(w->parentWidget(), f->IOOperate);
    EXPECT_TRUE(f->IOOperate->contentsRect().contains(w->geometry()));
    EXPECT_GE(w->width(), w->sizeHint().width());  // the caption is not cut off
    EXPECT_TRUE(w->font().bold());
    EXPECT_EQ(w->font().pointSize(), 8);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name),
              qobject_cast<QAbstractButton*>(w)->text());
  }
}

TEST_F(TransferCommands, WriteDataSendsTheTickedBlocksTitleFirst) {
  for (int id : {5, 300}) {
    SCOPED_TRACE("camera ID " + std::to_string(id));
    EnterId(QString::number(id));
    W.Form2->mReceive->Clear();
    Form1()->TitleData[0] = 'O';
    Form1()->SHUT->Item(8)->click();  // the standard block changes with the control
    FillLogs();
    Camera.Waits.clear();
    Tick(true, true);

    Click(Form1()->BitBtn8);

    const Bytes title = TitleFrame(id, Form1()->TitleData), standard = StdFrame(id, Form1()->StdData);
    EXPECT_EQ(standard[10], 9);
    EXPECT_EQ(Sent(), Cat({title, standard}));
    EXPECT_EQ(SendLog(), Log(title) + Log(standard));  // emptied first
    EXPECT_EQ(ReceiveLog(), Log({0x77}));               // left alone
    EXPECT_EQ(Camera.Waits, std::vector<std::uint32_t>{500});
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_EQ(ProgressDialog(), nullptr);
  }
}

TEST_F(TransferCommands, ReadDataTakesTheRepliesAndRefreshesControlsAndGrid) {
  EnterId("300");
  ByteArray std_ = DefaultStdData();
  std_[4] = 9;   // Shutter: AES
  std_[5] = 3;   // AES MAX: 1/10k
  std_[7] = 15;  // Bright Level - Day: position 14
  ByteArray title = DefaultTitleData();
  title[0] = 'O';
  title[16] = 40;
  Camera.Replies = {Reply(std_), Reply(title)};
  FillLogs();
  Fake.Calls.clear();
  Tick(true, true);
  ASSERT_TRUE(Form1()->Comm1->GetRTSStatus());

  Click(Form1()->BitBtn9);

  TForm1* f = Form1();
  EXPECT_EQ(f->StdData, std_);
  EXPECT_EQ(f->TitleData, title);
  EXPECT_EQ(f->SHUT->ItemIndex(), 8);
  EXPECT_EQ(f->AES_M->ItemIndex(), 2);
  EXPECT_TRUE(f->AES_M->isEnabled());
  EXPECT_EQ(f->TrackBar1->Position(), 14);
  EXPECT_EQ(GridValue(5), "09 h");
  EXPECT_EQ(GridValue(8), "0F h");
  EXPECT_EQ(W.Form3->StringGrid1->item(TForm3::kTitleFirstRow + 16, 3)->text(), "28 h");

  EXPECT_EQ(Sent(), Cat({Request(300, 0x10), Request(300, 0x11)}));
  // The requests join what the Send log held; the Receive log starts afresh.
  EXPECT_EQ(Logged(), Log(Request(300, 0x10)) + Log(Request(300, 0x11)));
  EXPECT_EQ(ReceiveLog(), Log(Reply(std_)) + Log(Reply(title)));
  EXPECT_EQ(Camera.Waits, (std::vector<std::uint32_t>{100, 800, 200, 100, 800, 200}));
  EXPECT_TRUE(Boxes.Shown.empty());

  // RTS: on while a request goes out, off while the camera answers, on again after.
  Lines line;
  for (const std::string& c : Fake.Calls) {
    if (c == "Escape 3") line.push_back("RTS on");
    if (c == "Escape 4") line.push_back("RTS off");
    if (c == "Write 1 A1") line.push_back("request");
  }
  EXPECT_EQ(line, (Lines{"request", "RTS off", "RTS on", "request", "RTS off", "RTS on"}));
  EXPECT_TRUE(f->Comm1->GetRTSStatus());
}

TEST_F(TransferCommands, NoBoxTickedOnlyEmptiesTheLogAndReadStillRefreshes) {
  FillLogs();
  Tick(false, false);
  Click(Form1()->BitBtn8);
  EXPECT_EQ(SendLog(), "");
  EXPECT_EQ(ReceiveLog(), Log({0x77}));

  // A block changed behind the controls' back shows once Read Data refreshes them.
  ByteArray std_ = DefaultStdData();
  std_[1] = 2;  // SYNC: Line Lock
  Form1()->StdData = std_;
  FillLogs();
  Click(Form1()->BitBtn9);
  EXPECT_EQ(ReceiveLog(), "");
  EXPECT_EQ(Logged(), "");
  EXPECT_EQ(Form1()->SYNC->ItemIndex(), 1);
  EXPECT_EQ(GridValue(2), "02 h");

  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(Camera.Waits.empty());
  EXPECT_TRUE(Boxes.Shown.empty());
}

// While a transfer runs its progress dialog is modal: Ctrl+Q (Command > Cancel) and a click
// on a key button reach nothing. The same key does send Cancel before and after.
TEST_F(TransferCommands, ProgressDialogKeepsCommandsOutDuringATransfer) {
  // Keys and clicks go in as the window system delivers them, not straight to a widget.
  const auto pressCancelKey = [] {
    QWindow* focus = QGuiApplication::focusWindow();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_Q, Qt::ControlModifier);
  };
  const auto clickTitleKey = [this] {
    QPushButton* title = Form1()->Button3;
    QTest::mouseClick(Form1()->windowHandle(), Qt::LeftButton, {}, title->mapTo(Form1(), title->rect().center()));
  };
  clickTitleKey();
  ASSERT_EQ(Sent(), Packet(0x05)) << "the click must work outside a transfer for this test to mean anything";
  Mark();
  pressCancelKey();
  ASSERT_EQ(Sent(), Packet(0x0E)) << "Ctrl+Q must work outside a transfer for this test to mean anything";

  Lines shown;
  Camera.During = [&] {
    QApplication::processEvents();
    QDialog* dialog = ProgressDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
    EXPECT_EQ(QGuiApplication::focusWindow(), dialog->windowHandle());  // where keys go
    auto* text = dialog->findChild<QLabel*>("TransferText");
    shown.push_back(text->text().toStdString());
    // The whole text fits.
    EXPECT_GE(text->contentsRect().width(), text->fontMetrics().horizontalAdvance(text->text())) << shown.back();
    EXPECT_TRUE(dialog->rect().contains(text->geometry())) << shown.back();
    pressCancelKey();
    QTest::keyClick(Form1()->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    clickTitleKey();
    QTest::keyClick(dialog, Qt::Key_Escape);  // does not close it
  };
  Camera.Replies = {Reply(DefaultStdData()), Reply(DefaultTitleData())};
  Tick(true, true);
  Mark();
  Click(Form1()->BitBtn9);

  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(Sent(), Cat({Request(0, 0x10), Request(0, 0x11)}));
  EXPECT_EQ(shown, (Lines{"Reading Standard Data (1 of 2): sending the request",
                          "Reading Standard Data (1 of 2): waiting for the answer",
                          "Reading Standard Data (1 of 2): pausing",
                          "Reading Camera Title Data (2 of 2): sending the request",
                          "Reading Camera Title Data (2 of 2): waiting for the answer",
                          "Reading Camera Title Data (2 of 2): pausing"}));

  // Gone at the end; the main window takes commands again.
  EXPECT_EQ(ProgressDialog(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  QApplication::processEvents();
  EXPECT_EQ(QGuiApplication::focusWindow(), Form1()->windowHandle());
  Mark();
  pressCancelKey();
  EXPECT_EQ(Sent(), Packet(0x0E));
}

// A write that fails on the open port (the adapter pulled out) is reported once and ends
// the transfer: nothing after it is sent, logged or waited for.
TEST_F(TransferCommands, WriteFailingMidTransferGivesOneMessageAndEndsIt) {
  FillLogs();
  Tick(true, true);
  // Write calls so far, then the title frame (28 bytes) and the standard frame's first six.
  Fake.FailWriteFrom = Fake.Writes + 28 + 7;
  Click(Form1()->BitBtn8);

  const Bytes title = TitleFrame(0, Form1()->TitleData);
  const Bytes standard = StdFrame(0, Form1()->StdData);
  EXPECT_EQ(Sent(), Cat({title, Bytes(standard.begin(), standard.begin() + 6)}));
  EXPECT_EQ(SendLog(), Log(title));
  EXPECT_EQ(Boxes.FirstLines(), Lines{"Error writing to serial port"});
  EXPECT_EQ(Camera.Waits, std::vector<std::uint32_t>{500});
  EXPECT_EQ(ProgressDialog(), nullptr);
}

// Read Data: the failed request ends the transfer, and the refresh still runs.
TEST_F(TransferCommands, RequestFailingEndsTheReadWithRtsOnAndStillRefreshes) {
  FillLogs();
  Tick(true, true);
  ByteArray std_ = DefaultStdData();
  std_[1] = 2;
  Form1()->StdData = std_;
  Fake.FailWriteFrom = Fake.Writes + 1;
  Click(Form1()->BitBtn9);

  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Logged(), "");
  EXPECT_EQ(Boxes.FirstLines(), Lines{"Error writing to serial port"});
  EXPECT_TRUE(Camera.Waits.empty());
  EXPECT_EQ(Form1()->SYNC->ItemIndex(), 1);
  EXPECT_TRUE(Form1()->Comm1->GetRTSStatus());
}

}  // namespace
