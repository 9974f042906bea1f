/*
 * Lets the user scan a range of camera IDs and pick one of those that answered. StartClick turns
 * the controls into scan options and stays inside BusScan::Run until the scan ends, while local
 * event loops keep Stop and the table alive. Each hit comes back through the Found hook to AddRow,
 * which puts it both in the table and in Rows, so a table row number is also an index into Rows.
 * UpdateButtons derives what is enabled from the scan's running state, and the end of a scan goes
 * to the status line and to OnEnded. UseClick hands the chosen hit to OnUse and closes the dialog.
 */
#include "windows/FindCamerasDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "comm/PortKinds.h"
#include "ui/TableFocus.h"
#include "ui/TableRows.h"
#include "ui/DialogButton.h"
#include "windows/EndText.h"
#include "ui/FocusReturn.h"

FindCamerasDialog::FindCamerasDialog(TComm& comm, TBaudRate currentSpeed, scan::Hooks hooks, QWidget* parent,
                                     LineSession* line)
    : QDialog(parent), Comm(comm) {
  setObjectName("FindCamerasDialog");
  setWindowTitle("Find Cameras");
  auto* layout = new QVBoxLayout(this);

  auto* form = new QFormLayout;
  const auto number = [this, form](const char* name, const char* label, int lo, int hi, int value) {
    auto* box = new QSpinBox(this);
    box->setObjectName(name);
    box->setRange(lo, hi);
    box->setValue(value);
    // The "&" only marks the shortcut letter in the visible label, so it is taken out of the name
    // a screen reader speaks.
    box->setAccessibleName(QString(label).remove('&'));
    form->addRow(label, box);  // the label becomes the box's buddy
    return box;
  };
  FromId = number("FromId", "&From ID", 0, 999, 0);
  ToId = number("ToId", "&To ID", 0, 999, 999);
  // One speed is ticked at start: 4800 if that is the current speed, 9600 for any other value.
  Speed4800 = new QCheckBox("&4800 bps", this);
  Speed4800->setObjectName("Speed4800");
  Speed9600 = new QCheckBox("&9600 bps", this);
  Speed9600->setObjectName("Speed9600");
  (currentSpeed == 4800 ? Speed4800 : Speed9600)->setChecked(true);
  auto* speeds = new QHBoxLayout;
  speeds->addWidget(Speed4800);
  speeds->addWidget(Speed9600);
  speeds->addStretch();
  form->addRow("Speeds", speeds);
  WaitMs = number("WaitMs", "&Wait for an answer (ms)", 20, 2000, 150);
  layout->addLayout(form);

  auto* buttons = new QHBoxLayout;
  Start = DialogButton(this, "Start", "&Start", buttons);
  Stop = DialogButton(this, "Stop", "St&op", buttons);
  Use = DialogButton(this, "Use", "&Use", buttons);
  Close = DialogButton(this, "Close", "&Close", buttons);
  buttons->addStretch();
  layout->addLayout(buttons);

  Progress = new QProgressBar(this);
  Progress->setObjectName("Progress");
  Progress->setAccessibleName("Progress");
  Progress->setRange(0, 1);
  Progress->setValue(0);
  layout->addWidget(Progress);
  Status = new QLabel(this);
  Status->setObjectName("Status");
  Status->setWordWrap(true);
  layout->addWidget(Status);

  Results = new QTableWidget(0, 3, this);
  KeepFocusInTable(Results);
  AnnounceRowRemovals(Results);
  Results->setObjectName("Results");
  Results->setAccessibleName("Cameras found");
  Results->setHorizontalHeaderLabels({"ID", "Speed", "Answer"});
  Results->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Results->setSelectionBehavior(QAbstractItemView::SelectRows);
  Results->setSelectionMode(QAbstractItemView::SingleSelection);
  // The arrow keys move inside the table; Tab goes on to the next control.
  Results->setTabKeyNavigation(false);
  Results->verticalHeader()->hide();
  Results->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(Results);

  hooks.Found = [this](const scan::Hit& hit) { AddRow(hit); };
  // The caller's Report is copied before it is replaced, so the dialog can update its own bar
  // first and then pass the progress on. Found is simply replaced: one set by the caller is not
  // called.
  const auto report = hooks.Report;
  hooks.Report = [this, report](const scan::Progress& p) {
    Progress->setRange(0, static_cast<int>(p.Total));
    Progress->setValue(static_cast<int>(p.Done));
    Status->setText(QString::fromStdString(scan::ProgressText(p)));
    if (report) report(p);
  };
  // UpdateButtons reads Scan, so the scan must exist before the signals are connected and before
  // the call at the end of the constructor.
  Scan = std::make_unique<scan::BusScan>(comm, std::move(hooks), line);
  Scan->Name = "Find Cameras";
  Scan->WhereToStop = "Stop is in Find Cameras";

  connect(Start, &QPushButton::clicked, this, &FindCamerasDialog::StartClick);
  connect(Stop, &QPushButton::clicked, this, &FindCamerasDialog::StopClick);
  connect(Use, &QPushButton::clicked, this, &FindCamerasDialog::UseClick);
  connect(Close, &QPushButton::clicked, this, &FindCamerasDialog::reject);
  connect(Speed4800, &QCheckBox::toggled, this, &FindCamerasDialog::UpdateButtons);
  connect(Speed9600, &QCheckBox::toggled, this, &FindCamerasDialog::UpdateButtons);
  connect(Results, &QTableWidget::itemSelectionChanged, this, &FindCamerasDialog::UpdateButtons);
  connect(Results, &QTableWidget::cellDoubleClicked, this, [this] { UseClick(); });
  // Enter does what the box or row is for: in an ID box it starts the scan, on a found camera
  // it uses it, as a double-click does.
  FromId->installEventFilter(this);
  ToId->installEventFilter(this);
  Results->installEventFilter(this);
  resize(420, 460);
  UpdateButtons();
}

FindCamerasDialog::~FindCamerasDialog() = default;

bool FindCamerasDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (watched == FromId || watched == ToId) {
        // Typed digits may not have reached the box's value yet, and StartClick reads value(), so
        // the text is taken over first.
        static_cast<QSpinBox*>(watched)->interpretText();
        if (Start->isEnabled()) StartClick();
        // The key is used up even when Start is disabled; passed on, it could press the dialog's
        // default button.
        return true;
      }
      if (watched == Results) {
        UseClick();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void FindCamerasDialog::UpdateButtons() {
  const bool running = Scan->Running();
  Start->setEnabled(!running && (Speed4800->isChecked() || Speed9600->isChecked()));
  Stop->setEnabled(running);
  // A table can have a current row with nothing selected, so both are asked for before Use is
  // offered.
  Use->setEnabled(!running && CurrentRow(Results) >= 0 && !Results->selectedItems().isEmpty());
  Close->setEnabled(!running);
  for (QWidget* w : std::initializer_list<QWidget*>{FromId, ToId, Speed4800, Speed9600, WaitMs}) w->setEnabled(!running);
  // Stop was enabled above, which it must be to take the focus; Start, which may have had it, is
  // disabled by now.
  if (running && !Stop->hasFocus()) Stop->setFocus();
}

void FindCamerasDialog::StartClick() {
  // Run handles events while it waits, so this method can be entered again during a scan.
  if (Scan->Running()) return;
  if (FromId->value() > ToId->value()) {
    Status->setText("\"From ID\" is above \"To ID\": nothing to scan.");
    return;
  }
  scan::Options options;
  options.FromId = FromId->value();
  options.ToId = ToId->value();
  if (Speed4800->isChecked()) options.Speeds.push_back(4800);
  if (Speed9600->isChecked()) options.Speeds.push_back(9600);
  options.WaitMs = static_cast<std::uint32_t>(WaitMs->value());
  // Two speeds are refused on a port whose server keeps its own speed. Like the ID check above,
  // this comes before the clearing below, so a refused start leaves the earlier results in place.
  if (options.Speeds.size() > 1 && serial::ServerKeepsSpeed(Comm.Line().Device(Comm.DeviceName()))) {
    Status->setText(QString::fromStdString(serial::OneSpeedOnlyReason()));
    return;
  }
  // The table and Rows are emptied together, as UseClick looks up a table row in Rows.
  Results->setRowCount(0);
  Rows.clear();
  HasScanned = true;
  // The scan waits in local event loops, so Stop and repainting work while it runs.
  // Stop takes the focus while the scan runs; it goes back where it was afterwards.
  const FocusReturn focus;
  // The destructor brings the buttons up to date on every way out of this method. `running` is
  // declared after `focus` and so destroyed before it: the controls are enabled again by the time
  // the focus goes back, and a disabled one could not take it.
  struct Running {
    FindCamerasDialog* Dialog;
    ~Running() { Dialog->UpdateButtons(); }
  } running{this};
  // Running() is not yet true here, so the update is queued and takes effect once the scan handles
  // events. If Run returns at once, the late call just finds no scan running.
  QMetaObject::invokeMethod(this, &FindCamerasDialog::UpdateButtons, Qt::QueuedConnection);
  const scan::Result result = Scan->Run(options);
  // AddRow filled Rows during Run, so the text also covers what was found before a stop or a port
  // failure.
  const QString found = QString::fromStdString(ending::FoundText(Rows));
  switch (result.End) {
    case scan::Outcome::Finished: Status->setText("Done: " + found + "."); break;
    case scan::Outcome::Stopped: Status->setText("Stopped: " + found + "."); break;
    case scan::Outcome::PortClosed: Status->setText("The port is not open: nothing was scanned."); break;
    case scan::Outcome::WriteFailed: Status->setText("The port stopped working: " + found + " before that."); break;
    // A busy scan leaves the status line as it is, and OnEnded is not called for it below.
    case scan::Outcome::Busy: break;
  }
  if (result.End == scan::Outcome::Finished) Progress->setValue(Progress->maximum());
  if (OnEnded && result.End != scan::Outcome::Busy) {
    const std::string how = result.End == scan::Outcome::Finished  ? ""
                            : result.End == scan::Outcome::Stopped ? "stopped; "
                            : result.End == scan::Outcome::PortClosed ? "the port is not open; "
                                                                      : "the port stopped working; ";
    // A scan stopped after two whole answers at 9600 reports "Find Cameras: stopped; 2 cameras, at
    // 9600 bps".
    OnEnded("Find Cameras: " + how + found.toStdString());
  }
}

void FindCamerasDialog::StopClick() { Scan->Stop(); }

void FindCamerasDialog::UseClick() {
  const int row = CurrentRow(Results);
  // Enter and a double-click come here without asking whether Use is enabled, so the running scan
  // and the row are checked again.
  if (Scan->Running() || row < 0 || row >= static_cast<int>(Rows.size())) return;
  const scan::Hit& hit = Rows[static_cast<std::size_t>(row)];
  if (OnUse) OnUse(hit.Id, hit.Speed);
  accept();
}

void FindCamerasDialog::reject() {
  // Closing stops a running scan first; the dialog closes once the scan has ended.
  if (Scan->Running()) {
    Scan->Stop();
    return;
  }
  QDialog::reject();
}

void FindCamerasDialog::AddRow(const scan::Hit& hit) {
  Rows.push_back(hit);
  const int r = Results->rowCount();
  Results->insertRow(r);
  Results->setItem(r, 0, new QTableWidgetItem(QString::number(hit.Id)));
  Results->setItem(r, 1, new QTableWidgetItem(QString("%1 bps").arg(hit.Speed)));
  Results->setItem(r, 2, new QTableWidgetItem(QString::fromStdString(scan::ClassText(hit))));
  // The first camera found is selected, so Use and Enter have a row to work on once the scan ends.
  // Later hits leave the selection alone.
  if (r == 0) Results->selectRow(0);
}
