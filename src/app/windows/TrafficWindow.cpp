/*
 * Shows serial traffic twice: as raw hex in two memos, and as decoded lines on a second tab.
 * AppendLog feeds both, writing the hex and handing the same bytes to the window, while a bus
 * comes in through NoteBusTraffic. On both paths Note runs the bytes through their Source's
 * Decoder, sets that source's two timers and passes finished lines to Show. The Decoded vector
 * holds the lines that Save Log writes. Captures go another way: a tap on the port's line fills
 * Recorded, and an opened capture replaces the decoded lines.
 */
#include "windows/TrafficWindow.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QAccessibleWidget>
#include <QEvent>
#include <QGridLayout>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "base/MessageService.h"
#include "capture/Replay.h"
#include "comm/Comm.h"
#include "files/DatFileIo.h"
#include "windows/LogFormat.h"
#include "ui/HandlerGuard.h"
#include "ui/Memo.h"
#include "ui/WindowPlacement.h"

namespace {

// The designed client area and places: a group box and its memo for each log.
constexpr int kClientWidth = 287 - 16;
// A memo is 16 narrower than its group (266 - 250), a difference LayOutLogs keeps at any width.
constexpr int kGroupLeft = 7, kGroupWidth = 266, kMemoLeft = 7, kMemoTop = 20, kMemoWidth = 250;
constexpr int kReceiveTop = 7, kReceiveHeight = 137, kReceiveMemoHeight = 111;
constexpr int kSendTop = 150, kSendHeight = 243, kSendMemoHeight = 213;
// Floor for a memo's width and height, so that a tiny page cannot give it a zero or negative size.
constexpr int kSmallestMemo = 40;
// The logs' designed height with the same margin under them as above.
constexpr int kLogsHeight = kSendTop + kSendHeight + kReceiveTop;
// The decoded view keeps this many lines; the oldest go first.
constexpr std::size_t kMaxDecoded = 5000;

// A window of its own to screen readers, not a nameless filler.
class TrafficAccessible final : public QAccessibleWidget {
public:
  explicit TrafficAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Window) {}
};

// Qt hands installed factories a class name and the object; nullptr leaves the object to the other
// factories. The widget check has to come first, as it is what makes the cast valid.
QAccessibleInterface* TrafficFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("TForm2") && object != nullptr && object->isWidgetType()) {
    return new TrafficAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

// Returns the memo alone; its group is reached as the memo's parent. Both are owned through their
// Qt parents, so nobody deletes them by hand.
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
  // A function-local static runs its initializer once, so a second window does not install the
  // factory again.
  static const bool accessible = [] {
    QAccessible::installFactory(TrafficFactory);
    return true;
  }();
  static_cast<void>(accessible);
  setObjectName("Form2");
  setWindowTitle("Receive & Send");
  PlaceWindow(this, 0, 107, 287, 428);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Pages = new QTabWidget(this);
  Pages->setObjectName("Pages");
  layout->addWidget(Pages);
  HexPage = new QWidget;
  HexPage->setObjectName("HexPage");
  Pages->addTab(HexPage, "&Hex");
  DecodedPage = new QWidget;
  DecodedPage->setObjectName("DecodedPage");
  Pages->addTab(DecodedPage, "&Decoded");
  mReceive = MakeLogBox(HexPage, "Receive", "mReceive", kReceiveTop, kReceiveHeight, kReceiveMemoHeight);
  mSend = MakeLogBox(HexPage, "Send", "mSend", kSendTop, kSendHeight, kSendMemoHeight);
  // The casts hold because MakeLogBox puts each memo directly into its group box.
  ReceiveBox = static_cast<QGroupBox*>(mReceive->parentWidget());
  SendBox = static_cast<QGroupBox*>(mSend->parentWidget());
  // The groups have no layout of their own, so the page's resizes are caught here to move them.
  // LayOutLogs uses ReceiveBox and SendBox, which must be set by now.
  HexPage->installEventFilter(this);

  auto* decoded = new QVBoxLayout(DecodedPage);
  decoded->setContentsMargins(kMemoLeft, kMemoLeft, kMemoLeft, kMemoLeft);
  mDecoded = new QPlainTextEdit(DecodedPage);
  mDecoded->setObjectName("mDecoded");
  mDecoded->setAccessibleName("Decoded");
  mDecoded->setReadOnly(true);
  mDecoded->setLineWrapMode(QPlainTextEdit::NoWrap);
  decoded->addWidget(mDecoded, 1);
  SaveLog = new QPushButton("Save &Log...", DecodedPage);
  SaveLog->setObjectName("SaveLog");
  SaveLogDialog = std::make_unique<PlatformFileDialog>(this, FileDialogKind::SaveLog);
  connect(SaveLog, &QPushButton::clicked, this, Guarded([this] { SaveLogClick(SaveLog); }));
  SaveCapture = new QPushButton("Save &Capture...", DecodedPage);
  SaveCapture->setObjectName("SaveCapture");
  SaveCapture->setEnabled(false);  // until there is a line to capture
  OpenCapture = new QPushButton("O&pen Capture...", DecodedPage);
  OpenCapture->setObjectName("OpenCapture");
  OpenCaptureDialog = std::make_unique<PlatformFileDialog>(this, FileDialogKind::OpenCapture);
  connect(OpenCapture, &QPushButton::clicked, this, Guarded([this] { OpenCaptureClick(OpenCapture); }));
  // Two rows, so the three fit the window's designed width.
  auto* buttons = new QGridLayout;
  buttons->addWidget(SaveLog, 0, 0);
  buttons->addWidget(SaveCapture, 0, 1);
  buttons->addWidget(OpenCapture, 1, 1);
  // An empty third column takes the spare width, so the buttons are not stretched across a wide
  // window.
  buttons->setColumnStretch(2, 1);
  decoded->addLayout(buttons);
  SaveCaptureDialog = std::make_unique<PlatformFileDialog>(this, FileDialogKind::SaveCapture);
  connect(SaveCapture, &QPushButton::clicked, this, Guarded([this] { SaveCaptureClick(SaveCapture); }));
  // The times given to the decoders count from here, so the clock has to run before any traffic is
  // noted.
  Session.start();
  // Makes the window's port the first source, which NoteTraffic relies on when it takes
  // Sources.front().
  SourceFor({});
  connect(mReceive, &Memo::DoubleClicked, this, Guarded([this] { mReceiveDblClick(this); }));
  connect(mSend, &Memo::DoubleClicked, this, Guarded([this] { mSendDblClick(this); }));
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  if (watched == HexPage && event->type() == QEvent::Resize) LayOutLogs(HexPage->size());
  return QWidget::eventFilter(watched, event);
}

// Spreads the page's size beyond the design, which may be negative, over both logs. A page 500
// high has 100 extra: 100 * 137 / 380 = 36 go to the receive log and the other 64 to the send log,
// which also moves down by 36.
void TForm2::LayOutLogs(QSize page) {
  const int extraWidth = page.width() - kClientWidth;
  const int extraHeight = page.height() - kLogsHeight;
  const int receiveExtra = std::max(extraHeight * kReceiveHeight / (kReceiveHeight + kSendHeight),
                                    kSmallestMemo - kReceiveMemoHeight);
  // The send log takes what the receive log left, so rounding loses no pixel. At a page height of
  // 200 the extra is -200: the receive share of -72 is held at -71 (memo 40), and the send log
  // gets -129 (memo 84). Once both are at their floor, the logs run past the page's end.
  const int sendExtra = std::max(extraHeight - receiveExtra, kSmallestMemo - kSendMemoHeight);
  const int memoWidth = std::max(kMemoWidth + extraWidth, kSmallestMemo);
  ReceiveBox->setGeometry(kGroupLeft, kReceiveTop, memoWidth + kGroupWidth - kMemoWidth, kReceiveHeight + receiveExtra);
  mReceive->setGeometry(kMemoLeft, kMemoTop, memoWidth, kReceiveMemoHeight + receiveExtra);
  SendBox->setGeometry(kGroupLeft, kSendTop + receiveExtra, memoWidth + kGroupWidth - kMemoWidth,
                       kSendHeight + sendExtra);
  mSend->setGeometry(kMemoLeft, kMemoTop, memoWidth, kSendMemoHeight + sendExtra);
}

TForm2::~TForm2() {
  // The line holds a bare pointer into Recorded, which is about to be freed. It is cleared only
  // while it is still this window's tap, so one set later by somebody else stays. Recording is
  // null if the port component went first.
  if (Recording && Recorded && Recording->Line().Tap() == &Recorded->Tap()) Recording->Line().SetTap(nullptr);
}

// Starts a fresh recording in place of any earlier one. It gets the present RTS state before the
// tap goes on, so it is already started when the line first reports to it.
void TForm2::Record(TComm& comm) {
  Recorded = std::make_unique<capture::Recording>();
  Recording = &comm;
  Recorded->Start(comm.Line().Rts());
  comm.Line().SetTap(&Recorded->Tap());
  SaveCapture->setEnabled(true);
}

void TForm2::OpenCaptureClick(QObject* /*Sender*/) {
  if (!OpenCaptureDialog->Execute()) return;
  // Read into locals first: a file that cannot be read leaves the decoded view as it was.
  capture::Capture read;
  std::string reason;
  if (!capture::ReadCaptureFile(OpenCaptureDialog->FileName, read, reason)) {
    Messages().ShowMessage("Read File Error\n" + reason);
    return;
  }
  // Empties the decoders before the view is cleared, so that a live answer still held back does
  // not turn up among the capture's lines.
  FlushDecoded();
  Decoded.clear();
  mDecoded->clear();
  Show(capture::Decoded(read.Records));
  // What was cut off (the tool killed while it wrote) is not guessed at.
  if (read.CutOff) mDecoded->appendPlainText("(the capture ends inside a record: it was cut off there)");
  Pages->setCurrentWidget(DecodedPage);
}

void TForm2::SaveCaptureClick(QObject* /*Sender*/) {
  if (!Recorded || !SaveCaptureDialog->Execute()) return;
  std::string name;
  // With the port component gone the records are still saved, just without a name.
  if (Recording) {
    name = Recording->DeviceName();
    // A port name that stands for another device gets both, as in "COM3 (/dev/ttyUSB0)".
    const std::string device = Recording->Line().Device(name);
    if (device != name) name += " (" + device + ")";
  }
  std::string reason;
  if (!capture::WriteCapture(SaveCaptureDialog->FileName, name, Recorded->Records(), reason)) {
    Messages().ShowMessage("Save File Error\n" + reason);
  }
}

void TForm2::mReceiveDblClick(QObject* /*Sender*/) { mReceive->Clear(); }

void TForm2::mSendDblClick(QObject* /*Sender*/) { mSend->Clear(); }

// Finds the source of this name or makes it with its timers. Sources holds pointers so that a
// Source keeps its address when the vector grows: the timer lambdas below keep a reference to it.
TForm2::Source& TForm2::SourceFor(const std::string& name) {
  for (const auto& s : Sources) {
    if (s->Name == name) return *s;
  }
  Sources.push_back(std::make_unique<Source>());
  Source& source = *Sources.back();
  source.Name = name;
  source.Quiet.setSingleShot(true);
  source.Quiet.setInterval(kQuietMs);
  connect(&source.Quiet, &QTimer::timeout, this, [this, &source] { Show(source, source.Decoder.Flush()); });
  source.NoReplyWait.setSingleShot(true);
  // Qt's default coarse timer may be off by 5 percent, which is 40 ms of the 800.
  source.NoReplyWait.setTimerType(Qt::PreciseTimer);
  source.NoReplyWait.setInterval(kNoReplyMs);
  connect(&source.NoReplyWait, &QTimer::timeout, this, [this, &source] {
    // The decoder compares the time itself, so a timer that fires at 799 ms yields no line yet and
    // the next look comes 10 ms later.
    Show(source, source.Decoder.NoReply(Session.elapsed(), kNoReplyMs));
    // A timer may fire a little early: look again shortly.
    if (source.Decoder.AwaitsAnswer()) source.NoReplyWait.start(10);
  });
  return source;
}

void TForm2::NoteTraffic(bool sent, const ByteArray& bytes) {
  if (bytes.Empty()) return;
  Note(*Sources.front(), sent, bytes.ToVector(), Session.elapsed());
}

// Touches timers and widgets, so it must be called on the window's thread, not the bus's. `atMs`
// is turned into session time: with the session started at 5000, bytes at 6200 count as 1200. A
// bus without a name becomes "bus", since the empty name is the port's.
void TForm2::NoteBusTraffic(const std::string& bus, bool sent, const std::vector<std::uint8_t>& bytes,
                            std::int64_t atMs) {
  if (bytes.empty()) return;
  // The time it happened on the bus's thread, not when the news got here.
  Note(SourceFor(bus.empty() ? std::string("bus") : bus), sent, bytes, atMs - Session.msecsSinceReference());
}

void TForm2::Note(Source& source, bool sent, const std::vector<std::uint8_t>& bytes, std::int64_t atMs) {
  // A request whose wait ran out before this happened has its line first, whether or not
  // the timer got here before the news did (a bus's news comes a moment late).
  Show(source, source.Decoder.NoReply(atMs, kNoReplyMs));
  Show(source, sent ? source.Decoder.Sent(bytes, atMs) : source.Decoder.Received(bytes, atMs));
  // New bytes restart the quiet time, so a held-back answer is decided kQuietMs after the latest
  // of them.
  if (source.Decoder.Pending()) {
    source.Quiet.start();
  } else {
    source.Quiet.stop();
  }
  if (source.Decoder.AwaitsAnswer()) {
    // From the request's own time: news from a bus may come a moment after it happened.
    const std::int64_t left = atMs + kNoReplyMs - Session.elapsed();
    // A request from 1000 handled at 1300 has 500 ms left. Handled at 1900 it would have -100,
    // which becomes 0 and fires on the next turn of the event loop.
    source.NoReplyWait.start(static_cast<int>(std::clamp<std::int64_t>(left, 0, kNoReplyMs)));
  } else {
    source.NoReplyWait.stop();
  }
}

void TForm2::FlushDecoded() {
  for (const auto& s : Sources) Show(*s, s->Decoder.Flush());
}

// Takes the lines by value, as the source's name is written into them; Decoded thus keeps the name
// for Save Log too.
void TForm2::Show(const Source& source, std::vector<traffic::Line> lines) {
  if (!source.Name.empty()) {
    for (traffic::Line& l : lines) l.Meaning = source.Name + ": " + l.Meaning;
  }
  Show(lines);
}

void TForm2::Show(const std::vector<traffic::Line>& lines) {
  for (const traffic::Line& l : lines) {
    Decoded.push_back(l);
    mDecoded->appendPlainText(QString::fromStdString(traffic::TextLine(l)));
  }
  // With 5003 lines the oldest 3 go, and the widget's text is built anew from the 5000 left. That
  // also resets its cursor and selection.
  if (Decoded.size() > kMaxDecoded) {
    Decoded.erase(Decoded.begin(), Decoded.begin() + static_cast<std::ptrdiff_t>(Decoded.size() - kMaxDecoded));
    QString text;
    for (const traffic::Line& l : Decoded) text += QString::fromStdString(traffic::TextLine(l)) + "\n";
    // The last line break would show as an empty line at the end.
    text.chop(1);
    mDecoded->setPlainText(text);
  }
}

void TForm2::SaveLogClick(QObject* /*Sender*/) {
  // Held-back answers are decided first, so that they are in the file. This happens even if the
  // dialog is then cancelled.
  FlushDecoded();
  if (!SaveLogDialog->Execute()) return;
  const std::string path = SaveLogDialog->FileName;
  const bool csv = QString::fromStdString(path).endsWith(".csv", Qt::CaseInsensitive);
  std::string text = csv ? traffic::CsvHeader() + "\n" : std::string();
  for (const traffic::Line& l : Decoded) text += (csv ? traffic::CsvLine(l) : traffic::TextLine(l)) + "\n";
  std::string reason;
  if (!WriteDatFile(path, text, reason)) Messages().ShowMessage("Save File Error\n" + reason);
}

// The direction comes from the memo: mSend means sent, another memo in the same window means
// received. A memo in a different kind of window gets the hex text and nothing more.
void AppendLog(Memo* memo, const ByteArray& bytes) {
  if (bytes.Empty()) return;
  memo->AppendText(QString::fromStdString(HexLogText(bytes)));
  // The decoded view sees what the hex logs see.
  if (auto* traffic = qobject_cast<TForm2*>(memo->window())) traffic->NoteTraffic(memo == traffic->mSend, bytes);
}
