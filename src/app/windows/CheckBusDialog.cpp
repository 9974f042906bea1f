/*
 * Runs a check of the cameras on a bus from a dialog and shows its progress, its report and, where
 * it found one, a direction setting to apply. Start turns the ID list and the request count into
 * options and stays inside the check's run until it ends, while local event loops keep Stop and
 * the other slots callable. The result is kept in Last, which the Apply Setting button and its
 * slot read afterwards. The enabled state of the controls follows from the check's running state
 * and Last alone, so it is recomputed whenever either changes.
 */
#include "windows/CheckBusDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "cameras/IdList.h"
#include "ui/DialogButton.h"
#include "discovery/PortSettings.h"
#include "windows/EndText.h"

CheckBusDialog::CheckBusDialog(TComm& comm, const QString& ids, check::Hooks hooks, QWidget* parent,
                               LineSession* line)
    : QDialog(parent) {
  setObjectName("CheckBusDialog");
  setWindowTitle("Check Bus");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  Ids = new QLineEdit(ids, this);
  Ids->setObjectName("Ids");
  Ids->setAccessibleName("Cameras");
  form->addRow("&Cameras", Ids);
  Asks = new QSpinBox(this);
  Asks->setObjectName("Asks");
  Asks->setRange(1, 50);
  Asks->setValue(5);
  Asks->setAccessibleName("Requests per camera");
  form->addRow("&Requests per camera", Asks);
  layout->addLayout(form);

  auto* buttons = new QHBoxLayout;
  Start = DialogButton(this, "Start", "&Start", buttons);
  Stop = DialogButton(this, "Stop", "St&op", buttons);
  Close = DialogButton(this, "Close", "&Close", buttons);
  ApplyDirection = DialogButton(this, "ApplyDirection", "&Apply Setting", buttons);
  ApplyDirection->setToolTip("Puts the RS-485 direction the check found to work into the port's settings "
                             "(Tools > Serial Ports).");
  buttons->addStretch();
  layout->addLayout(buttons);

  Status = new QLabel(this);
  Status->setObjectName("Status");
  Status->setWordWrap(true);
  layout->addWidget(Status);
  Findings = new QPlainTextEdit(this);
  Findings->setObjectName("Findings");
  Findings->setAccessibleName("Findings");
  Findings->setReadOnly(true);
  layout->addWidget(Findings);

  // The caller's callback is copied out first, since the next statement replaces it; the wrapper
  // shows each step in the label and then passes it on. Both must happen before the hooks are
  // moved into the check.
  const auto progress = hooks.Progress;
  hooks.Progress = [this, progress](const std::string& step) {
    Status->setText(QString::fromStdString(step));
    if (progress) progress(step);
  };
  Check = std::make_unique<check::BusCheck>(comm, std::move(hooks), line);
  Check->WhereToStop = "Stop is in Check Bus";
  connect(Start, &QPushButton::clicked, this, &CheckBusDialog::StartClick);
  connect(Stop, &QPushButton::clicked, this, &CheckBusDialog::StopClick);
  connect(Close, &QPushButton::clicked, this, &CheckBusDialog::reject);
  connect(ApplyDirection, &QPushButton::clicked, this, &CheckBusDialog::ApplyDirectionClick);
  resize(560, 440);
  // Needs Check to exist already, because UpdateButtons asks it whether it is running.
  UpdateButtons();
}

CheckBusDialog::~CheckBusDialog() = default;

void CheckBusDialog::UpdateButtons() {
  const bool running = Check->Running();
  Start->setEnabled(!running);
  Stop->setEnabled(running);
  Close->setEnabled(!running);
  Ids->setEnabled(!running);
  Asks->setEnabled(!running);
  ApplyDirection->setEnabled(!running && Last.Tune.Choice.has_value());
  // Stop must be enabled before this, as a disabled button does not take the focus.
  if (running && !Stop->hasFocus()) Stop->setFocus();
}

void CheckBusDialog::StartClick() {
  // The event loops inside Run can deliver another start while the first is still on the stack.
  if (Check->Running()) return;
  const cameras::IdList list = cameras::ParseIdList(Ids->text().toStdString());
  if (!list.Ok()) {
    Status->setText(QString::fromStdString(list.Error).replace('\n', ' '));
    return;
  }
  check::Options options;
  options.Ids = list.Ids;
  options.Asks = Asks->value();
  options.WaitMs = discovery::LoadReplyWait();
  Findings->clear();
  // The check waits in local event loops, so Stop and repainting work while it runs.
  struct Running {
    CheckBusDialog* Dialog;
    // Runs on every way out of the function, an exception included, after Last has its new value.
    ~Running() { Dialog->UpdateButtons(); }
  } running{this};
  // Queued so that it runs from the check's own event loop, when Running() is already true; a
  // direct call here would still find it false and leave Start enabled.
  QMetaObject::invokeMethod(this, &CheckBusDialog::UpdateButtons, Qt::QueuedConnection);
  Last = Check->Run(options);
  if (Last.Tune.Choice) {
    Status->setText("Done. Apply Setting puts the direction that works into the port's settings.");
  } else {
    Status->setText(Last.Ended == check::End::Stopped ? "Stopped." : "Done.");
  }
  Findings->setPlainText(QString::fromStdString(check::ReportText(Last)));
  // A run that ended as Busy still shows its report here but is not passed to OnEnded.
  if (OnEnded && Last.Ended != check::End::Busy) OnEnded(ending::CheckBusText(Last));
}

// Only asks the check to stop; the result is shown by StartClick once Run returns.
void CheckBusDialog::StopClick() { Check->Stop(); }

void CheckBusDialog::ApplyDirectionClick() {
  if (Check->Running() || !Last.Tune.Choice) return;
  if (OnApplyDirection) OnApplyDirection(*Last.Tune.Choice);
  // The text compares the old setting with the choice, so it is built before Current is
  // overwritten.
  Status->setText(QString::fromStdString("The port now has " + check::ChoiceWords(Last.Tune.Current, *Last.Tune.Choice) +
                                         " (Tools > Serial Ports, RS-485 direction)."));
  // Applied once: the port now has it.
  Last.Tune.Current = *Last.Tune.Choice;
  // With the choice gone, the button goes grey and a repeated call returns at the guard above,
  // until another check finds a choice.
  Last.Tune.Choice.reset();
  UpdateButtons();
}

void CheckBusDialog::reject() {
  // Closing stops a running check first; the dialog closes once it has ended.
  if (Check->Running()) {
    Check->Stop();
    return;
  }
  QDialog::reject();
}
