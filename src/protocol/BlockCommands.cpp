// The "I/O Operate" group: Write Data and Read Data. The transfer itself is BlockTransfer's;
// the window gives it the logs of the "Receive & Send" window and a progress dialog, and
// refreshes the controls and the byte list after a read.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

#include "monitor/TrafficWindow.h"
#include "protocol/CmdPacket.h"
#include "protocol/Delay.h"
#include "shell/MainWindow.h"
#include "shell/StatusText.h"
#include "ui/HandlerGuard.h"
#include "ui/Memo.h"

namespace {

// The widest text a transfer in this direction can show, so that the dialog is wide enough
// for every step from the start: a shown window does not grow by itself when its text does.
int WidestProgressText(const QFontMetrics& metrics, bool reading) {
  int widest = 0;
  for (Block block : {Block::Standard, Block::Title, Block::PrivacyZone}) {
    for (TransferStep step : {TransferStep::Sending, TransferStep::Waiting, TransferStep::Pausing}) {
      for (std::size_t number = 1; number <= 3; ++number) {
        const std::string text = ProgressText({reading, block, step, number, 3});
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(text)));
      }
    }
  }
  return widest;
}

// What a transfer is doing. Application-modal, so that while it shows no command of any
// window can start: nothing may go out while RTS is off, and transfers do not nest. It has
// no way to be closed by the user; the transfer ends on its own within a few seconds.
class TransferDialog final : public QDialog {
public:
  TransferDialog(QWidget* parent, const QString& title, bool reading)
      : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("TransferProgress");
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    Text = new QLabel(this);
    Text->setObjectName("TransferText");
    Text->setMinimumWidth(std::max(320, WidestProgressText(Text->fontMetrics(), reading)));
    Bar = new QProgressBar(this);
    Bar->setObjectName("TransferBar");
    Bar->setAccessibleName(title);
    Bar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text);
    layout->addWidget(Bar);
  }

  void Report(const TransferProgress& progress) {
    // Reading: request, answer, pause per block; writing: frame, pause.
    const int steps = progress.Reading ? 3 : 2;
    int step = 0;
    switch (progress.Step) {
      case TransferStep::Sending: step = 0; break;
      case TransferStep::Waiting: step = 1; break;
      case TransferStep::Pausing: step = steps - 1; break;
    }
    Bar->setRange(0, static_cast<int>(progress.Count) * steps);
    Bar->setValue(static_cast<int>(progress.Number - 1) * steps + step);
    const QString text = QString::fromStdString(ProgressText(progress));
    Text->setText(text);
    Bar->setAccessibleDescription(text);
  }

protected:
  void reject() override {}  // Escape
  void closeEvent(QCloseEvent* event) override { event->ignore(); }

private:
  QLabel* Text;
  QProgressBar* Bar;
};

// The dialog of one transfer: shown at its first step, gone when the transfer ends, however
// it ends. The window that was active gets the focus back.
class ProgressScope {
public:
  ProgressScope(QWidget* parent, QString title, std::function<void(const TransferProgress&)>& slot)
      : Parent(parent), Title(std::move(title)), Slot(slot) {
    Slot = [this](const TransferProgress& progress) { Show(progress); };
  }
  ~ProgressScope() {
    Slot = nullptr;
    if (!Dialog) return;
    Dialog.reset();
    if (Previous) Previous->activateWindow();
  }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

private:
  void Show(const TransferProgress& progress) {
    if (!Dialog) {
      Previous = QApplication::activeWindow();
      Dialog = std::make_unique<TransferDialog>(Parent, Title, progress.Reading);
      Dialog->Report(progress);
      Dialog->show();
      return;
    }
    Dialog->Report(progress);
  }

  QWidget* Parent;
  QString Title;
  std::function<void(const TransferProgress&)>& Slot;
  std::unique_ptr<TransferDialog> Dialog;
  QPointer<QWidget> Previous;
};

BlockSelection Ticked(const QCheckBox* standard, const QCheckBox* title, const QCheckBox* pzone) {
  return {standard->isChecked(), title->isChecked(), pzone->isChecked()};
}

}  // namespace

void TForm1::BuildIOOperate() {
  QFont font = IOOperate->font();
  font.setPointSize(8);
  font.setBold(true);

  const auto box = [this, &font](const char* name, const char* caption, int top) {
    auto* b = new QCheckBox(caption, IOOperate);
    b->setObjectName(name);
    b->setFont(font);
    b->setGeometry(6, top, 141, 20);
    return b;
  };
  CheckBox1 = box("CheckBox1", "Standard Data", 24);
  CheckBox2 = box("CheckBox2", "Camera Title Data", 48);
  CheckBox3 = box("CheckBox3", "Privacy Zone Datd", 72);
  CheckBox3->setEnabled(false);

  const auto button = [this, &font](const char* name, const char* caption, int top) {
    auto* b = new QPushButton(caption, IOOperate);
    b->setObjectName(name);
    b->setFont(font);
    b->setGeometry(25, top, 100, 27);
    return b;
  };
  BitBtn8 = button("BitBtn8", "Write Data", 100);
  BitBtn9 = button("BitBtn9", "Read Data", 133);
  connect(BitBtn8, &QPushButton::clicked, this, Guarded([this] { BitBtn8Click(BitBtn8); }));
  connect(BitBtn9, &QPushButton::clicked, this, Guarded([this] { BitBtn9Click(BitBtn9); }));

  TransferHooks hooks;
  hooks.ClearSendLog = [this] {
    if (Form2) Form2->mSend->Clear();
  };
  hooks.ClearReceiveLog = [this] {
    if (Form2) Form2->mReceive->Clear();
  };
  hooks.LogCommand = [this] { LogCommand(); };
  hooks.LogFrame = [this](const ByteArray& frame) {
    if (Form2) AppendLog(Form2->mSend, frame);
  };
  hooks.LogReceived = [this](const ByteArray& bytes) {
    if (Form2) AppendLog(Form2->mReceive, bytes);
  };
  hooks.Progress = [this](const TransferProgress& progress) {
    if (ShowTransferProgress) ShowTransferProgress(progress);
  };
  hooks.Wait = [this](std::uint32_t ms, const std::function<bool()>& done) {
    if (TransferWaitHook) {
      TransferWaitHook(ms, done);
    } else {
      Delay(ms, done);
    }
  };
  Transfer = std::make_unique<BlockTransfer>(
      *Comm1, TransferBuffers{CmdPacket, TxFrame, RxData, RxFrame, StdData, TitleData, PZoneData},
      std::move(hooks));
}

void TForm1::BitBtn8Click(QObject* /*Sender*/) {
  // Transfers do not nest; the one running goes on undisturbed.
  if (Transfer->Busy() || !TakeTypedId()) return;
  const BlockSelection ticked = Ticked(CheckBox1, CheckBox2, CheckBox3);
  TransferResult result;
  {
    ProgressScope progress(this, "Write Data", ShowTransferProgress);
    result = Transfer->WriteData(ticked);
  }
  ShowAction(status::WriteText(ticked, result, CameraId(CmdPacket)));
}

void TForm1::BitBtn9Click(QObject* /*Sender*/) {
  if (Transfer->Busy() || !TakeTypedId()) return;
  const BlockSelection ticked = Ticked(CheckBox1, CheckBox2, CheckBox3);
  TransferResult result;
  {
    ProgressScope progress(this, "Read Data", ShowTransferProgress);
    result = Transfer->ReadData(ticked);
  }
  // Also after a failed step or with no box ticked: the controls show the blocks as they are.
  DataToControls();
  DataToGrid();
  ShowAction(status::ReadText(ticked, result, CameraId(CmdPacket)));
}
