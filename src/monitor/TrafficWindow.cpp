/*
 * Shows received and sent bytes in two log boxes, one above the other, and empties a box when it
 * is double-clicked. Text gets in through AppendLog, which is handed one of the two memos.
 */
#include "monitor/TrafficWindow.h"

#include <QGroupBox>

#include "monitor/LogFormat.h"
#include "ui/HandlerGuard.h"
#include "ui/Memo.h"
#include "ui/WindowPlacement.h"

namespace {

// The memo starts 20 pixels down in its group, so groupHeight has to exceed 20 + memoHeight: the
// Receive box needs 20 + 111 = 131 of its 137 pixels.
Memo* MakeLogBox(QWidget* window, const QString& caption, const QString& name, int top, int groupHeight,
                 int memoHeight) {
  auto* group = new QGroupBox(caption, window);
  group->setObjectName(caption);
  group->setGeometry(7, top, 266, groupHeight);
  group->setStyleSheet("QGroupBox { font-weight: bold; } QGroupBox::title { color: navy; }");
  auto* memo = new Memo(group);
  memo->setObjectName(name);
  memo->setGeometry(7, 20, 250, memoHeight);
  memo->setStyleSheet("font-weight: normal; color: black;");
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  return memo;
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("Form2");
  setWindowTitle("Receive & Send");
  PlaceWindow(this, 0, 107, 287, 428);
  mReceive = MakeLogBox(this, "Receive", "mReceive", 7, 137, 111);
  mSend = MakeLogBox(this, "Send", "mSend", 150, 243, 213);
  connect(mReceive, &Memo::DoubleClicked, this, Guarded([this] { mReceiveDblClick(this); }));
  connect(mSend, &Memo::DoubleClicked, this, Guarded([this] { mSendDblClick(this); }));
}

void TForm2::mReceiveDblClick(QObject* /*Sender*/) { mReceive->Clear(); }

void TForm2::mSendDblClick(QObject* /*Sender*/) { mSend->Clear(); }

void AppendLog(Memo* memo, const ByteArray& bytes) {
  // Nothing sent or received leaves the log as it is.
  if (bytes.Empty()) return;
  memo->AppendText(QString::fromStdString(HexLogText(bytes)));
}
