#include "windows/TrafficWindow.h"

#include <QGroupBox>
#include <QResizeEvent>

#include <algorithm>

#include "windows/LogFormat.h"
#include "ui/HandlerGuard.h"
#include "ui/Memo.h"
#include "ui/WindowPlacement.h"

namespace {

// The designed client area and places: a group box and its memo for each log.
constexpr int kClientWidth = 287 - 16;
constexpr int kClientHeight = 428 - 39;
constexpr int kGroupLeft = 7, kGroupWidth = 266, kMemoLeft = 7, kMemoTop = 20, kMemoWidth = 250;
constexpr int kReceiveTop = 7, kReceiveHeight = 137, kReceiveMemoHeight = 111;
constexpr int kSendTop = 150, kSendHeight = 243, kSendMemoHeight = 213;
constexpr int kSmallestMemo = 40;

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
  mReceive = MakeLogBox(this, "Receive", "mReceive", kReceiveTop, kReceiveHeight, kReceiveMemoHeight);
  mSend = MakeLogBox(this, "Send", "mSend", kSendTop, kSendHeight, kSendMemoHeight);
  ReceiveBox = static_cast<QGroupBox*>(mReceive->parentWidget());
  SendBox = static_cast<QGroupBox*>(mSend->parentWidget());
  connect(mReceive, &Memo::DoubleClicked, this, Guarded([this] { mReceiveDblClick(this); }));
  connect(mSend, &Memo::DoubleClicked, this, Guarded([this] { mSendDblClick(this); }));
}

void TForm2::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int extraWidth = width() - kClientWidth;
  const int extraHeight = height() - kClientHeight;
  const int receiveExtra = std::max(extraHeight * kReceiveHeight / (kReceiveHeight + kSendHeight),
                                    kSmallestMemo - kReceiveMemoHeight);
  const int sendExtra = std::max(extraHeight - receiveExtra, kSmallestMemo - kSendMemoHeight);
  const int memoWidth = std::max(kMemoWidth + extraWidth, kSmallestMemo);
  ReceiveBox->setGeometry(kGroupLeft, kReceiveTop, memoWidth + kGroupWidth - kMemoWidth, kReceiveHeight + receiveExtra);
  mReceive->setGeometry(kMemoLeft, kMemoTop, memoWidth, kReceiveMemoHeight + receiveExtra);
  SendBox->setGeometry(kGroupLeft, kSendTop + receiveExtra, memoWidth + kGroupWidth - kMemoWidth,
                       kSendHeight + sendExtra);
  mSend->setGeometry(kMemoLeft, kMemoTop, memoWidth, kSendMemoHeight + sendExtra);
}

void TForm2::mReceiveDblClick(QObject* /*Sender*/) { mReceive->Clear(); }

void TForm2::mSendDblClick(QObject* /*Sender*/) { mSend->Clear(); }

void AppendLog(Memo* memo, const ByteArray& bytes) {
  if (bytes.Empty()) return;
  memo->AppendText(QString::fromStdString(HexLogText(bytes)));
}
