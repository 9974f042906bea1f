// The main window's side of the monitor windows: logging, refreshing and showing them.
#include "windows/TrafficWindow.h"
#include "windows/ByteListWindow.h"
#include "windows/AboutWindow.h"
#include "shell/MainWindow.h"
#include "ui/Memo.h"

namespace {
constexpr int kPacketsPerLog = 15;
}

void TForm1::LogCommand() { LogPacket(CmdPacket); }

void TForm1::LogPacket(const ByteArray& packet) {
  if (!Form2) return;
  // The Send log keeps at most fourteen packets: the fifteenth starts it afresh.
  if (SendLogCount == kPacketsPerLog) {
    Form2->mSend->Clear();
    SendLogCount = 1;
  }
  ++SendLogCount;
  AppendLog(Form2->mSend, packet);
}

void TForm1::DataToGrid() {
  if (Form3) Form3->DataToGrid(StdData, TitleData);
}

namespace {
void ShowInFront(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}
}  // namespace

void TForm1::SendData1Click(QObject* /*Sender*/) {
  if (Form2) ShowInFront(Form2.get());
}

void TForm1::Datalist1Click(QObject* /*Sender*/) {
  DataToGrid();
  if (Form3) ShowInFront(Form3.get());
}

void TForm1::About1Click(QObject* /*Sender*/) {
  if (Form4) Form4->exec();
}
