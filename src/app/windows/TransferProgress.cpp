#include "windows/TransferProgress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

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

}  // namespace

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

ProgressScope::ProgressScope(QWidget* parent, QString title,
                             std::function<void(const TransferProgress&)>& slot)
    : Parent(parent), Title(std::move(title)), Slot(slot) {
  Slot = [this](const TransferProgress& progress) { Show(progress); };
}

ProgressScope::~ProgressScope() {
  Slot = nullptr;
  if (!Dialog) return;
  Dialog.reset();
  if (Previous) Previous->activateWindow();
}

void ProgressScope::Show(const TransferProgress& progress) {
  if (!Dialog) {
    Previous = QApplication::activeWindow();
    Dialog = std::make_unique<TransferDialog>(Parent, Title, progress.Reading);
    Dialog->Report(progress);
    Dialog->show();
    return;
  }
  Dialog->Report(progress);
}
