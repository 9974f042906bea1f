// Reset asks first; the status bar shows the port and the last action's result; the tool
// bar's pictures of our own. On the recording fake, through the real window.
#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "ModalDriver.h"
#include "protocol/Blocks.h"
#include "shell/ResetQuestion.h"
#include "shell/StatusBar.h"
#include "shell/StatusText.h"
#include "ui/Icons.h"
#include "ui/MessageBoxService.h"
#include "ui/TrackBar.h"
#include "windows/TrafficWindow.h"

namespace {

using Texts = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

const Bytes kResetPacket{0xA1, 0, 0, 0x0D, 0, 0, 0, 0, 0x55};

class ResetAsks : public AppFixture {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    Form1()->show();
    QApplication::setActiveWindow(Form1());
  }
  void TearDown() override {
    SetAskBeforeReset(true);
    AppFixture::TearDown();
  }
};

}  // namespace

// Asked by each way of giving Reset; nothing goes out while the question is up, nor after
// "Cancel" (the default) with the settings kept; "Reset" goes ahead; "Do not ask again"
// with "Reset" stops the question, kept in the user's settings.
TEST_F(ResetAsks, AskedCancelledConfirmedAndNotAskedAgain) {
  TForm1* f = Form1();
  auto* button = f->ToolBar1->findChild<QToolButton*>("SpeedButton8");
  ASSERT_NE(button, nullptr);
  f->PageControl1->setCurrentIndex(2);
  f->SHUT->Item(8)->click();  // AES: a setting the reset would replace
  f->PageControl1->setFocus();
  int writesWhileAsked = -1;
  Boxes.WhileAsking = [&] { writesWhileAsked = Fake.Writes; };

  const struct {
    const char* how;
    std::function<void()> give;
    MessageService::Answer answer;
    bool asked;
    bool sent;
  } steps[] = {
      {"Ctrl+R, Cancel", [f] { QTest::keyClick(f->PageControl1, Qt::Key_R, Qt::ControlModifier); }, {false, false},
       true, false},
      {"tool button, Cancel with the box ticked", [button] { button->click(); }, {false, true}, true, false},
      {"menu, Reset", [f] { f->Reset1->trigger(); }, {true, false}, true, true},
      {"tool button, Reset with the box ticked", [button] { button->click(); }, {true, true}, true, true},
      {"Ctrl+R, not asked again", [f] { QTest::keyClick(f->PageControl1, Qt::Key_R, Qt::ControlModifier); }, {},
       false, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.how);
    f->SHUT->Item(8)->click();
    Boxes.Clear();
    Boxes.Answers = {s.answer};
    const int writesBefore = Fake.Writes;
    Fake.BytesWritten.clear();
    s.give();
    if (s.asked) {
      ASSERT_EQ(Boxes.Asked.size(), 1u);
      const MessageService::Question& q = Boxes.Asked[0];
      EXPECT_EQ(q.Text, "Reset camera 0 to its factory settings?");
      EXPECT_EQ(q.Yes, "Reset");
      EXPECT_EQ(q.No, "Cancel");
      EXPECT_EQ(q.DoNotAsk, "Do not ask again");
      EXPECT_EQ(writesWhileAsked, writesBefore);
    } else {
      EXPECT_TRUE(Boxes.Asked.empty());
    }
    EXPECT_EQ(Fake.BytesWritten, s.sent ? kResetPacket : Bytes{});
    EXPECT_EQ(f->SHUT->ItemIndex(), s.sent ? 0 : 8);
    EXPECT_EQ(f->StdData[4], s.sent ? 1 : 9);
    EXPECT_EQ(f->StatusBar1->Action->Text().toStdString(),
              s.sent ? "Sent Reset to camera 0 \u2014 the tool shows the factory values"
                     : "Reset of camera 0 cancelled: nothing was sent");
  }
  EXPECT_FALSE(AskBeforeReset());
}

// The question as the program shows it: a modal box with "Reset" and "Cancel", "Cancel" the
// default (Enter and Escape), and the "Do not ask again" box.
TEST(ResetQuestionBox, CancelIsTheDefaultAndTheBoxIsOffered) {
  MessageBoxService boxes;
  const MessageService::Question question{"Reset camera 5 to its factory settings?", "Reset", "Cancel",
                                          "Do not ask again"};
  const auto buttonNamed = [](QWidget* box, const char* text) -> QPushButton* {
    for (auto* b : box->findChildren<QPushButton*>()) {
      if (b->text().remove('&') == text) return b;
    }
    return nullptr;
  };
  const struct {
    const char* how;
    std::function<void(QWidget*)> act;
    bool yes;
    bool doNotAsk;
  } cases[] = {
      {"Enter", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); }, false, false},
      {"Escape", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); }, false, false},
      {"ticked, then Reset",
       [&](QWidget* box) {
         box->findChild<QCheckBox*>()->setChecked(true);
         buttonNamed(box, "Reset")->click();
       },
       true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    bool looked = false;
    ModalDriver driver([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (box == nullptr) return false;
      if (!looked) {
        looked = true;
        EXPECT_EQ(box->text(), QString::fromStdString(question.Text));
        EXPECT_EQ(box->windowTitle(), QApplication::applicationName());
        QPushButton* cancel = buttonNamed(box, "Cancel");
        EXPECT_NE(buttonNamed(box, "Reset"), nullptr);
        EXPECT_NE(cancel, nullptr);
        EXPECT_EQ(box->defaultButton(), cancel);
        EXPECT_NE(box->checkBox(), nullptr);
        if (box->checkBox() != nullptr) {
          EXPECT_EQ(box->checkBox()->text(), "Do not ask again");
          EXPECT_FALSE(box->checkBox()->isChecked());
        }
      }
      c.act(box);
      return true;
    });
    driver.Start();
    const MessageService::Answer answer = boxes.Ask(question);
    ASSERT_TRUE(driver.Succeeded()) << driver.Failure();
    EXPECT_EQ(answer.Yes, c.yes);
    EXPECT_EQ(answer.DoNotAskAgain, c.doNotAsk);
  }
}

// ---- The status bar -------------------------------------------------------------------------

namespace {

class Status : public AppFixture {
protected:
  void BeforeStart() override { Fake.DevicePath = "/dev/ttyUSB0"; }
  void SetUp() override {
    AppFixture::SetUp();
    Form1()->show();
    QApplication::setActiveWindow(Form1());
  }
  std::string Port() { return Form1()->StatusBar1->Port->Text().toStdString(); }
  std::string State() { return Form1()->StatusBar1->PortState->Text().toStdString(); }
  std::string Action() { return Form1()->StatusBar1->Action->Text().toStdString(); }
};

}  // namespace

// The window grows by the bar's height; the tool bar and the pages keep their designed size.
TEST_F(Status, TheWindowGrowsByTheBarAndNothingElseMoves) {
  TForm1* f = Form1();
  QApplication::processEvents();
  const int designedClientHeight = 428 - 39;
  EXPECT_EQ(f->height(), designedClientHeight + f->StatusBar1->height());
  EXPECT_EQ(f->PageControl1->height(), designedClientHeight - f->menuBar()->height() - f->ToolBar1->height());
  EXPECT_EQ(f->StatusBar1->geometry().top(), f->PageControl1->geometry().bottom() + 1);
  EXPECT_EQ(f->StatusBar1->geometry().bottom(), f->height() - 1);
  // The two rows of the last action are there, and every field lies inside the bar.
  for (QWidget* field : {static_cast<QWidget*>(f->StatusBar1->Port), static_cast<QWidget*>(f->StatusBar1->Camera),
                         static_cast<QWidget*>(f->StatusBar1->PortState), static_cast<QWidget*>(f->StatusBar1->Action)}) {
    EXPECT_TRUE(field->isVisible()) << field->objectName().toStdString();
    EXPECT_TRUE(f->StatusBar1->rect().contains(QRect(field->mapTo(f->StatusBar1, QPoint(0, 0)), field->size())))
        << field->objectName().toStdString();
  }
  EXPECT_GE(f->StatusBar1->Action->height(), 2 * f->StatusBar1->Action->fontMetrics().height());
  // The first row: the port, then the camera in use, then the port's state, none cut off.
  const StatusBar* bar = f->StatusBar1;
  EXPECT_LT(bar->Port->geometry().right(), bar->Camera->geometry().left());
  EXPECT_LT(bar->Camera->geometry().right(), bar->PortState->geometry().left());
  EXPECT_EQ(bar->Camera->text(), bar->Camera->Text());
  EXPECT_EQ(bar->PortState->text(), bar->PortState->Text());

  // Smaller than designed, the Key Control page would be cut off: the window goes no smaller.
  f->resize(29, 104);
  QApplication::processEvents();
  EXPECT_EQ(f->size(), f->minimumSize());
  EXPECT_EQ(f->PageControl1->height(), designedClientHeight - f->menuBar()->height() - f->ToolBar1->height());
  const QRect page = f->TabSheet1->rect();
  for (QWidget* w : {static_cast<QWidget*>(f->rdCOM), static_cast<QWidget*>(f->IOOperate),
                     static_cast<QWidget*>(f->Filename)}) {
    EXPECT_TRUE(page.contains(w->geometry())) << w->objectName().toStdString();
  }
}

// The port and its state follow what happens to the port; a screen reader reads each field by
// its name, with the whole text as its value even where the field shows only part of it.
TEST_F(Status, ThePortAndItsStateFollowThePort) {
  TForm1* f = Form1();
  EXPECT_EQ(Port(), "COM1 \u00B7 /dev/ttyUSB0 \u00B7 9600 8N1");
  EXPECT_EQ(State(), "open");
  EXPECT_EQ(f->StatusBar1->Camera->Text(), "camera 0 \u00B7 9600 bps");
  EXPECT_EQ(f->StatusBar1->PortState->toolTip(), "");
  // What the port says of how it runs goes under the state, in its tool tip.
  Fake.PortNote = "The device server does not confirm these settings, taken as set: parity.";
  f->B_R->Item(0)->click();
  EXPECT_EQ(Port(), "COM1 \u00B7 /dev/ttyUSB0 \u00B7 4800 8N1");
  EXPECT_EQ(f->StatusBar1->Camera->Text(), "camera 0 \u00B7 4800 bps");
  EXPECT_EQ(f->StatusBar1->PortState->toolTip().toStdString(), "open\n" + Fake.PortNote);
  Fake.PortNote.clear();

  Fake.LineGone = true;
  Fake.FailWriteFrom = Fake.Writes + 1;
  f->Quit1->trigger();
  EXPECT_EQ(State(), "lost \u2014 reconnecting");
  EXPECT_EQ(Action(), "Cancel not sent to camera 0: the port went away");
  Fake.LineGone = false;
  Fake.FailWriteFrom = 0;
  ASSERT_TRUE(f->Comm1->Line().TryReconnect());
  EXPECT_EQ(State(), "reconnected");
  EXPECT_EQ(Port(), "COM1 \u00B7 /dev/ttyUSB0 \u00B7 4800 8N1");

  Fake.FailOpen = true;
  Fake.OpenFailReason = "/dev/ttyUSB1: busy \u2014 another program holds the port";
  Fake.DevicePath = "/dev/ttyUSB1";
  serial::Devices().Set(2, "/dev/ttyUSB1");
  Boxes.Clear();
  f->rdCOM->Item(1)->click();
  EXPECT_EQ(Port(), "COM2 \u00B7 /dev/ttyUSB1 \u00B7 4800 8N1");
  EXPECT_EQ(State(), "not open \u2014 retrying: busy \u2014 another program holds the port");
  serial::Devices().Clear(2);

  const struct {
    StatusField* field;
    const char* name;
  } fields[] = {{f->StatusBar1->Port, "Port"}, {f->StatusBar1->Camera, "Camera"},
                {f->StatusBar1->PortState, "Port state"}, {f->StatusBar1->Action, "Last action"}};
  // Screen readers on Linux get names, not a static text's value: the name carries the text.
  for (const auto& x : fields) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(x.field);
    ASSERT_NE(a, nullptr);
    ASSERT_FALSE(x.field->Text().isEmpty()) << x.name;
    EXPECT_EQ(a->text(QAccessible::Name), x.name + QString(": ") + x.field->Text());
    EXPECT_EQ(a->text(QAccessible::Value), x.field->Text());
  }
  // A text longer than its field: shown in part, whole in the tool tip and to screen readers.
  const QString longText = "Read standard and title data from camera 5 " + QString(200, 'x');
  f->StatusBar1->ShowAction(longText);
  EXPECT_NE(f->StatusBar1->Action->text(), longText);
  EXPECT_EQ(f->StatusBar1->Action->toolTip(), longText);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(f->StatusBar1->Action)->text(QAccessible::Value), longText);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(f->StatusBar1->Action)->text(QAccessible::Name),
            "Last action: " + longText);
}

// What the last command did, until the next one: a key, a setting, Reset cancelled.
TEST_F(Status, EachCommandSaysWhatWentToWhichCamera) {
  TForm1* f = Form1();
  const struct {
    const char* what;
    std::function<void()> give;
    const char* said;
  } steps[] = {
      {"up key", [f] { f->BitBtn2->click(); }, "Sent up key to camera 0"},
      {"shutter", [f] { f->SHUT->Item(8)->click(); }, "Sent Shutter = AES to camera 0"},
      {"bright day", [f] { f->TrackBar1->SetPosition(3); }, "Sent Bright Level - Day = 3 to camera 0"},
      {"colour killer", [f] { f->CK->Item(0)->click(); }, "Sent Color Killer = 1 to camera 0"},
      // Our own texts spell it right; the byte list keeps the label "IR Filiter".
      {"IR filter", [f] { f->DN->Item(1)->click(); }, "Sent IR Filter = IR Pass to camera 0"},
      {"Exit / Save", [f] { f->ExitSave1->trigger(); }, "Sent Exit / Save to camera 0"},
      {"Reset, cancelled", [f] { f->Reset1->trigger(); }, "Reset of camera 0 cancelled: nothing was sent"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.give();
    EXPECT_EQ(Action(), s.said);
  }
  f->Comm1->SetPortOpen(false);
  Boxes.Clear();
  f->Quit1->trigger();
  EXPECT_EQ(Action(), "Cancel not sent to camera 0: the port is not open");
}

// Every parity and every stop-bit setting a line can have gets its own letters in the port
// text; a value the line cannot have shows as "?".
TEST(StatusText, ThePortTextNamesEveryParityAndStopBits) {
  const struct {
    int dataBits, parity, stopBits;
    const char* shown;
  } rows[] = {
      {8, 0, 0, "8N1"}, {7, 1, 0, "7O1"}, {7, 2, 2, "7E2"}, {8, 3, 0, "8M1"},
      {8, 4, 1, "8S1.5"}, {5, 5, 3, "5??"}, {8, -1, -1, "8??"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(status::PortText("COM2", "/dev/ttyUSB1", 4800, row.dataBits, row.parity, row.stopBits),
              std::string("COM2 \u00B7 /dev/ttyUSB1 \u00B7 4800 ") + row.shown);
  }
}

// A port text too wide for its field loses what tells least first: the line's settings, then
// a server's host from its end (its port kept whole), any other device from its start (a
// USB adapter's serial number and interface kept, a path's file name); never its middle, and
// the port's name to the last. Widths in letters here.
TEST(StatusText, ThePortTextLosesItsLeastTellingPartFirst) {
  const std::string server = "COM1 \u00B7 cam-gate.example:4001 \u00B7 9600 8N1";
  const std::string byId = "COM1 \u00B7 usb-FTDI_FT232R_A1B2-if00-port0 \u00B7 9600 8N1";
  const std::string path = "COM2 \u00B7 /tmp/tmp.WgGF6W2Mov/cam \u00B7 4800 8N1";
  const struct {
    const std::string& text;
    int width;
    const char* shown;
  } rows[] = {
      {server, 60, "COM1 \u00B7 cam-gate.example:4001 \u00B7 9600 8N1"},
      {server, 38, "COM1 \u00B7 cam-gate.example:4001"},
      {server, 28, "COM1 \u00B7 cam-gate.example:4001"},
      {server, 27, "COM1 \u00B7 cam-gate.examp\u2026:4001"},
      {server, 20, "COM1 \u00B7 cam-gat\u2026:4001"},
      {server, 13, "COM1 \u00B7 \u2026:4001"},
      {server, 9, "COM1 \u00B7 \u2026"},
      {server, 4, "COM\u2026"},
      {byId, 25, "COM1 \u00B7 \u2026R_A1B2-if00-port0"},
      {byId, 19, "COM1 \u00B7 \u2026-if00-port0"},
      {path, 16, "COM2 \u00B7 \u20262Mov/cam"},
      {path, 0, "\u2026"},
  };
  const auto letters = [](const std::string& s) { return static_cast<int>(QString::fromStdString(s).size()); };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text + " in " + std::to_string(row.width));
    const std::string shown = status::FitPortText(row.text, row.width, letters);
    EXPECT_EQ(shown, row.shown);
    if (row.width > 0) {
      EXPECT_LE(letters(shown), row.width);
    }
  }
}

// What the transfers report, for results the simulated camera cannot easily give: a part
// read, a transfer stopped by the port, nothing ticked.
TEST(StatusText, TransferResults) {
  using status::ReadText;
  using status::WriteText;
  const BlockSelection both{true, true, false};
  const TransferResult allRead{TransferOutcome::Done,
                               {{Block::Standard, BlockStatus::Taken}, {Block::Title, BlockStatus::Taken}}};
  const TransferResult titleUnanswered{
      TransferOutcome::Done, {{Block::Standard, BlockStatus::Taken}, {Block::Title, BlockStatus::CommunicationError}}};
  const TransferResult cutShort{TransferOutcome::Done, {{Block::Standard, BlockStatus::Incomplete}}};
  const TransferResult lostAfterTitle{TransferOutcome::WriteFailed, {{Block::Title, BlockStatus::Written}}};
  const struct {
    std::string got;
    const char* expected;
  } cases[] = {
      {ReadText(both, allRead, 5), "Read standard and title data from camera 5"},
      {ReadText(both, titleUnanswered, 5),
       "Read standard data from camera 5 \u2014 title data not read: no complete answer"},
      {ReadText({true, false, false}, cutShort, 5), "Nothing read from camera 5: no complete answer"},
      {ReadText(both, {TransferOutcome::PortClosed, {}}, 5), "Nothing read from camera 5: the port is not open"},
      {ReadText({}, {}, 5), "Nothing to read: tick Standard Data or Camera Title Data"},
      {WriteText({true, false, false}, {TransferOutcome::Done, {{Block::Standard, BlockStatus::Written}}}, 5),
       "Wrote standard data to camera 5 \u2014 cameras do not confirm writes; Read Data shows what it holds"},
      {WriteText(both, lostAfterTitle, 12), "Wrote title data to camera 12 \u2014 standard data not written: the port failed"},
      {WriteText(both, {TransferOutcome::PortClosed, {}}, 5), "Nothing written to camera 5: the port is not open"},
      {WriteText({}, {}, 5), "Nothing to write: tick Standard Data or Camera Title Data"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// ---- Pictures --------------------------------------------------------------------------------

// The camera commands' pictures are our own drawings: none is blank, none is the same as
// another or as a standard picture it could be taken for (refresh, a dialog's OK or Cancel).
TEST_F(Status, ToolBarPicturesCannotBeTakenForOthers) {
  const auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); };
  QStyle* style = Form1()->style();
  const QImage standard[] = {image(style->standardIcon(QStyle::SP_BrowserReload)),
                             image(style->standardIcon(QStyle::SP_DialogOkButton)),
                             image(style->standardIcon(QStyle::SP_DialogApplyButton)),
                             image(style->standardIcon(QStyle::SP_DialogCancelButton)),
                             image(style->standardIcon(QStyle::SP_ArrowRight))};
  std::vector<QImage> ours;
  for (const char* name : {"SpeedButton4", "SpeedButton6", "SpeedButton7", "SpeedButton8"}) {
    SCOPED_TRACE(name);
    auto* b = Form1()->ToolBar1->findChild<QToolButton*>(name);
    ASSERT_NE(b, nullptr);
    const QImage picture = image(b->icon());
    ASSERT_FALSE(picture.isNull());
    int drawn = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) drawn += qAlpha(picture.pixel(x, y)) > 0 ? 1 : 0;
    EXPECT_GT(drawn, 40);
    for (const QImage& s : standard) EXPECT_NE(picture, s);
    for (const QImage& o : ours) EXPECT_NE(picture, o);
    ours.push_back(picture);
  }
}

// The port field names the device as a user knows it (a server by host and port, a USB
// adapter by its by-id name), the whole name in its tool tip; a line that echoes says so.
TEST_F(Status, ThePortNamesTheDeviceReadablyAndTheStateSaysEcho) {
  const struct {
    const char* device;
    const char* shown;
  } cases[] = {
      {"rfc2217://cam-gate.example:4001", "COM1 \u00B7 cam-gate.example:4001 \u00B7 9600 8N1"},
      {"socket://10.0.0.1:4002", "COM1 \u00B7 10.0.0.1:4002 \u00B7 9600 8N1"},
      {"/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0", "COM1 \u00B7 usb-FTDI_FT232R_A1B2-if00-port0 \u00B7 9600 8N1"},
      {"/dev/ttyUSB0", "COM1 \u00B7 /dev/ttyUSB0 \u00B7 9600 8N1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    W = Windows();
    Fake.DevicePath = c.device;
    W = CreateWindows();
    Form1()->show();
    QApplication::processEvents();
    EXPECT_EQ(Port(), c.shown);
    const QString tip = Form1()->StatusBar1->Port->toolTip();
    if (std::string(c.shown).find(c.device) == std::string::npos) {
      EXPECT_TRUE(tip.contains(c.device)) << tip.toStdString();
    }
  }
  // A by-id name too long for the field keeps its tail, the adapter's serial and interface.
  W = Windows();
  Fake.DevicePath = "/dev/serial/by-id/usb-Silicon_Labs_CP2102N_USB_to_UART_Bridge_Controller_5c7e91a2-if00-port0";
  W = CreateWindows();
  Form1()->show();
  QApplication::processEvents();
  const QString shown = Form1()->StatusBar1->Port->text();
  // How much of the tail fits depends on the system's font; what is kept is the tail.
  const QString head = "COM1 \u00B7 \u2026";
  ASSERT_TRUE(shown.startsWith(head)) << shown.toStdString();
  const QString tail = shown.mid(head.size());
  EXPECT_FALSE(tail.isEmpty());
  EXPECT_TRUE(QString::fromStdString(Fake.DevicePath).endsWith(tail)) << shown.toStdString();
  EXPECT_LE(Form1()->StatusBar1->Port->fontMetrics().horizontalAdvance(shown), Form1()->StatusBar1->Port->width());
  EXPECT_TRUE(Form1()->StatusBar1->Port->toolTip().contains(QString::fromStdString(Fake.DevicePath)));
  EXPECT_EQ(State(), "open");
  Form1()->Comm1->Line().NoteEcho();  // as a reader does that found its request in front of an answer
  Form1()->B_R->Item(0)->click();      // anything that makes the bar show the port again
  EXPECT_EQ(State(), "open \u00B7 echoes");
}

// What a screen reader meets in the main window has a name: every button, check box and text
// box, the tool bar's own included; a menu item's name is its caption without the blanks that
// pad it.
TEST_F(Status, EveryControlHasAName) {
  Form1()->show();
  QApplication::processEvents();
  const std::set<QAccessible::Role> named{QAccessible::CheckBox, QAccessible::PushButton, QAccessible::ButtonMenu,
                                          QAccessible::EditableText, QAccessible::RadioButton, QAccessible::Slider};
  std::vector<std::string> unnamed;
  for (QWidget* w : Form1()->findChildren<QWidget*>()) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (a == nullptr || !named.count(a->role())) continue;
    if (a->text(QAccessible::Name).trimmed().isEmpty()) {
      unnamed.push_back(w->objectName().toStdString() + " (" + w->metaObject()->className() + ")");
    }
  }
  EXPECT_TRUE(unnamed.empty()) << testing::PrintToString(unnamed);

  // Menu items as a screen reader finds them, through their menu: the padded captions stay as
  // they are on screen, named without the blanks; no item or group is named with blanks
  // around it.
  const struct {
    QAction* action;
    const char* caption;
    const char* name;
    const char* keys;
  } padded[] = {
      {Form1()->SaveAs1, "Save &As...     ", "Save As...", "Ctrl+A"},
      {Form1()->SendData1, "&Send Data...    ", "Send Data...", "Ctrl+S"},
      {Form1()->ExitSave1, "&Exit / Save    ", "Exit / Save", "Ctrl+E"},
      {Form1()->Open1, "&Open...", "Open...", "Ctrl+O"},
  };
  for (const auto& p : padded) {
    SCOPED_TRACE(p.caption);
    EXPECT_EQ(p.action->text(), p.caption);
    auto* menu = qobject_cast<QMenu*>(p.action->associatedObjects().value(0));
    ASSERT_NE(menu, nullptr);
    QAccessibleInterface* m = QAccessible::queryAccessibleInterface(menu);
    QAccessibleInterface* item = m->child(static_cast<int>(menu->actions().indexOf(p.action)));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->object(), p.action);
    EXPECT_EQ(item->role(), QAccessible::MenuItem);
    EXPECT_EQ(item->text(QAccessible::Name).toStdString(), p.name);
    EXPECT_EQ(item->text(QAccessible::Accelerator), QKeySequence(p.keys).toString(QKeySequence::NativeText));
    EXPECT_EQ(item->parent()->object(), menu);
    EXPECT_EQ(m->indexOfChild(item), menu->actions().indexOf(p.action));
    ASSERT_NE(item->actionInterface(), nullptr);
    EXPECT_EQ(item->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  }
  std::vector<std::string> blanks;
  for (QMenu* menu : Form1()->menuBar()->findChildren<QMenu*>()) {
    QAccessibleInterface* m = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; i < m->childCount(); ++i) {
      const QString name = m->child(i)->text(QAccessible::Name);
      if (name != name.trimmed()) blanks.push_back(name.toStdString());
    }
  }
  for (QGroupBox* group : Form1()->findChildren<QGroupBox*>()) {
    const QString name = QAccessible::queryAccessibleInterface(group)->text(QAccessible::Name);
    if (name != name.trimmed()) blanks.push_back(name.toStdString());
  }
  EXPECT_TRUE(blanks.empty()) << testing::PrintToString(blanks);
  // Pressed by a screen reader, an item does what choosing it does.
  QAccessibleInterface* view = QAccessible::queryAccessibleInterface(Form1()->SendData1->associatedObjects().value(0));
  view->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(W.Form2.Made() && W.Form2->isVisible());
}
