// The monitor windows as the main window drives them, on the recording fake.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

#include "AppFixture.h"
#include "ModalDriver.h"
#include "windows/LogFormat.h"
#include "windows/TrafficWindow.h"
#include "ui/Memo.h"
#include "ui/TrackBar.h"

namespace {
const std::string kCancelPacket = HexLogText(ByteArray{0xA1, 0, 0, 0x0E, 0, 0, 0, 0, 0x55});
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
}  // namespace

using MonitorWindows = AppFixture;

// The side windows are not made at start-up but when first needed, and nothing is lost by
// that: the first packet sent is in the log, the first change in the byte list.
TEST_F(MonitorWindows, SideWindowsAreMadeWhenFirstNeeded) {
  EXPECT_FALSE(W.Form2.Made());
  EXPECT_FALSE(W.Form3.Made());
  EXPECT_FALSE(W.Form4.Made());
  Form1()->SHUT->SetItemIndex(8);  // "AES": a packet, and the byte list refreshed
  ASSERT_TRUE(W.Form2.Made());
  ASSERT_TRUE(W.Form3.Made());
  EXPECT_FALSE(W.Form4.Made());
  EXPECT_EQ(SendLog(), HexLogText(ByteArray{0xA1, 0, 0, 0x83, 9, 0, 0, 0, 0x55}));
  EXPECT_EQ(W.Form3->StringGrid1->item(5, 3)->text(), "09 h");
  EXPECT_FALSE(W.Form2->isVisible());
  EXPECT_FALSE(W.Form3->isVisible());
  // Once taken down, a window is not made again.
  W.Form2.reset();
  EXPECT_FALSE(static_cast<bool>(Form1()->Form2));
  Form1()->Quit1->trigger();
  EXPECT_FALSE(W.Form2.Made());
}

TEST_F(MonitorWindows, SendLogKeepsFourteenPacketsAndTheFifteenthStartsAfresh) {
  for (int i = 0; i < 14; ++i) Form1()->Quit1->trigger();
  EXPECT_EQ(SendLog(), Repeat(kCancelPacket, 14));
  Form1()->Quit1->trigger();
  EXPECT_EQ(SendLog(), kCancelPacket);
  for (int i = 0; i < 13; ++i) Form1()->Quit1->trigger();
  EXPECT_EQ(SendLog(), Repeat(kCancelPacket, 14));
  Form1()->Quit1->trigger();
  EXPECT_EQ(SendLog(), kCancelPacket);
}

TEST_F(MonitorWindows, DoubleClickClearsWithoutResettingTheCount) {
  for (int i = 0; i < 5; ++i) Form1()->Quit1->trigger();
  W.Form2->show();
  QTest::mouseDClick(W.Form2->mSend->viewport(), Qt::LeftButton);
  EXPECT_EQ(SendLog(), "");
  for (int i = 0; i < 9; ++i) Form1()->Quit1->trigger();
  EXPECT_EQ(SendLog(), Repeat(kCancelPacket, 9));
  Form1()->Quit1->trigger();  // the fifteenth since start-up
  EXPECT_EQ(SendLog(), kCancelPacket);

  W.Form2->mReceive->setPlainText("A1\n\n");
  QTest::mouseDClick(W.Form2->mReceive->viewport(), Qt::LeftButton);
  EXPECT_EQ(W.Form2->mReceive->toPlainText(), "");
}

TEST_F(MonitorWindows, SendDataShowsTheMonitorAndSendsNothing) {
  const std::size_t written = Fake.BytesWritten.size();
  EXPECT_FALSE(W.Form2->isVisible());
  Form1()->SendData1->trigger();
  EXPECT_TRUE(W.Form2->isVisible());
  EXPECT_EQ(W.Form2->windowTitle(), "Receive & Send");
  EXPECT_EQ(Fake.BytesWritten.size(), written);
}

TEST_F(MonitorWindows, GridShowsRegisterNumbersNamesAddressesAndValues) {
  QTableWidget* grid = W.Form3->StringGrid1;
  const auto cell = [grid](int r, int c) { return grid->item(r, c)->text().toStdString(); };
  ASSERT_EQ(grid->rowCount(), 63);
  ASSERT_EQ(grid->columnCount(), 4);
  EXPECT_EQ(cell(0, 0), "");
  EXPECT_EQ(cell(0, 1), "Function");
  EXPECT_EQ(cell(0, 2), "Address");
  EXPECT_EQ(cell(0, 3), "Data");
  EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Function");
  const struct { int row; const char* number; const char* name; const char* address; } rows[] = {
      {1, "1", "ID Request", "7F h"},   {2, "2", "SYNC", "80 h"},       {24, "24", "IR Filiter", "96 h"},
      {27, "27", "Reserve", "99 h"},    {28, "1", "Text 1", "99 h"},    {44, "17", "Text X", "A9 h"},
      {47, "20", "Text SW", "AC h"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(cell(r.row, 0), r.number) << r.row;
    EXPECT_EQ(cell(r.row, 1), r.name) << r.row;
    EXPECT_EQ(cell(r.row, 2), r.address) << r.row;
  }
  // Nothing in the value column until the first refresh; rows 48 on stay empty.
  EXPECT_EQ(cell(2, 3), "");
  for (int c = 0; c < 4; ++c) EXPECT_EQ(cell(48, c), "");

  Form1()->Datalist1->trigger();
  EXPECT_TRUE(W.Form3->isVisible());
  EXPECT_EQ(cell(2, 3), "01 h");
  EXPECT_EQ(cell(7, 3), "13 h");
  EXPECT_EQ(cell(44, 3), "20 h");
  EXPECT_EQ(cell(47, 3), "01 h");
  EXPECT_EQ(cell(48, 3), "");

  // The menu command refreshes also when the window is already shown.
  Form1()->StdData[1] = 10;
  Form1()->TitleData[19] = 255;
  Form1()->Datalist1->trigger();
  EXPECT_EQ(cell(2, 3), "0A h");
  EXPECT_EQ(cell(47, 3), "FF h");
}

TEST_F(MonitorWindows, AboutIsModalAndShowsNameAndVersion) {
  EXPECT_EQ(W.Form4->Label3->text(), "Orvane Software");
  EXPECT_EQ(W.Form4->Label1->text(), "Version 1.2");
  bool wasModal = false;
  ModalDriver driver([&](QWidget* modal) {
    wasModal = modal == W.Form4.get();
    if (wasModal) W.Form4->OK->click();
    return wasModal;
  });
  for (int round = 0; round < 2; ++round) {
    wasModal = false;
    driver.Start();
    Form1()->About1->trigger();
    EXPECT_TRUE(driver.Succeeded()) << driver.Failure();
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(W.Form4->isVisible());
  }
  EXPECT_EQ(W.Form4->windowTitle(), "About");
}

// Receive & Send lies where it was designed, beside the main window and not over it, its hex
// logs on one tab and the decoded view on the other; the user can make it larger, and both
// logs (or the decoded view) and the byte list's grid get the room.
TEST_F(MonitorWindows, LogsAndGridGrowWithTheirWindows) {
  TForm2* traffic = W.Form2.get();
  Form1()->SendData1->trigger();
  QApplication::processEvents();
  // Outer sizes with the classic 8-pixel borders and 23-pixel title bar.
  const auto outer = [](QWidget* w) { return QRect(w->pos(), w->size() + QSize(16, 39)); };
  EXPECT_EQ(outer(traffic), QRect(0, 107, 287, 428));
  EXPECT_FALSE(outer(traffic).intersects(outer(Form1())));
  EXPECT_EQ(traffic->Pages->currentWidget(), traffic->HexPage);
  EXPECT_EQ(traffic->Pages->tabText(1), "&Decoded");
  EXPECT_EQ(traffic->mDecoded->parentWidget(), traffic->DecodedPage);
  const auto inWindow = [](QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); };
  const QRect receiveBox = inWindow(traffic->mReceive->parentWidget());
  const QRect sendBox = inWindow(traffic->mSend->parentWidget());
  // Both logs whole in the window, one under the other with the designed gap.
  EXPECT_TRUE(traffic->rect().contains(receiveBox));
  EXPECT_TRUE(traffic->rect().contains(sendBox));
  EXPECT_EQ(sendBox.top() - receiveBox.bottom(), 150 - (7 + 137) + 1);
  EXPECT_EQ(traffic->mReceive->width(), traffic->mSend->width());
  EXPECT_GT(traffic->mSend->height(), traffic->mReceive->height());
  EXPECT_GE(traffic->mReceive->width(), 240);

  const QSize receive = traffic->mReceive->size();
  const QSize send = traffic->mSend->size();
  traffic->Pages->setCurrentWidget(traffic->DecodedPage);
  QApplication::processEvents();
  const QSize decoded = traffic->mDecoded->size();
  EXPECT_GE(decoded.width(), receive.width());
  traffic->resize(traffic->width() + 120, traffic->height() + 200);
  QApplication::processEvents();
  EXPECT_EQ(traffic->mDecoded->size(), decoded + QSize(120, 200));
  traffic->Pages->setCurrentWidget(traffic->HexPage);
  QApplication::processEvents();
  EXPECT_EQ(traffic->mReceive->width(), receive.width() + 120);
  EXPECT_EQ(traffic->mSend->width(), send.width() + 120);
  EXPECT_GT(traffic->mReceive->height(), receive.height());
  EXPECT_GT(traffic->mSend->height(), send.height());
  EXPECT_EQ(traffic->mReceive->height() - receive.height() + traffic->mSend->height() - send.height(), 200);

  TForm3* list = W.Form3.get();
  list->show();
  QApplication::processEvents();
  const QSize grid = list->StringGrid1->size();
  const int designed[] = {33, 117, 79, 64};
  const auto widths = [list] {
    std::vector<int> w;
    for (int c = 0; c < 4; ++c) w.push_back(list->StringGrid1->columnWidth(c));
    return w;
  };
  EXPECT_EQ(widths(), std::vector<int>(std::begin(designed), std::end(designed)));
  list->resize(list->width() + 80, list->height() + 150);
  QApplication::processEvents();
  EXPECT_EQ(list->StringGrid1->size(), grid + QSize(80, 150));
  // The columns share the new room in their designed proportions.
  const std::vector<int> wider = widths();
  EXPECT_EQ(std::accumulate(wider.begin(), wider.end(), 0), std::accumulate(std::begin(designed), std::end(designed), 0) + 80);
  for (int c = 0; c < 4; ++c) EXPECT_GT(wider[static_cast<std::size_t>(c)], designed[c]) << c;
  EXPECT_GT(wider[1] - designed[1], wider[0] - designed[0]);
}

// The hex logs follow new traffic as a terminal does, unless the user scrolled back; the
// decoded view says when a request got no reply; screen readers see a window.
TEST_F(MonitorWindows, TheLogsFollowTheTrafficAndTheDecodedViewSaysWhatDidNotCome) {
  TForm2* traffic = W.Form2.get();
  Form1()->SendData1->trigger();
  QApplication::processEvents();
  QScrollBar* bar = traffic->mSend->verticalScrollBar();
  for (int i = 0; i < 12; ++i) Form1()->Quit1->trigger();
  QApplication::processEvents();
  ASSERT_GT(bar->maximum(), 0) << "the log should be longer than its box";
  EXPECT_EQ(bar->value(), bar->maximum());
  bar->setValue(0);  // the user scrolls back to read
  Form1()->Quit1->trigger();
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), 0);

  // Read Data on the quiet line: the standard block's request goes unanswered.
  Form1()->TransferWaitHook = [](std::uint32_t, const std::function<bool()>&) {};
  Form1()->CheckBox1->setChecked(true);
  Form1()->CheckBox2->setChecked(false);
  Boxes.Clear();
  Form1()->BitBtn9->click();
  const auto saidNoReply = [traffic] {
    return traffic->mDecoded->toPlainText().contains("\u2190  no reply within 800 ms");
  };
  EXPECT_TRUE(QTest::qWaitFor(saidNoReply, 5000)) << traffic->mDecoded->toPlainText().toStdString();
  const auto& lines = traffic->DecodedLines();
  const auto noReply = std::count_if(lines.begin(), lines.end(), [](const traffic::Line& l) {
    return !l.Sent && l.Meaning == "no reply within 800 ms";
  });
  EXPECT_EQ(noReply, 1);

  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(traffic);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Window);
  EXPECT_EQ(a->text(QAccessible::Name), "Receive & Send");
}
