/*
 * Keeps a table of cameras, filled from typed IDs, from the last scan or from a site file, and
 * runs back up, apply and compare over the selected rows, or over the whole table when none is
 * selected. An action goes through Act, which settles the list, picks the rows and asks the user;
 * Run then does the job on the tool's own port, or RunSite does it on the buses of an open site.
 * Rows, RowResults and RowActions are indexed by table row, as is RowPlaces while a site is open,
 * so they have to change together. Results arrive through hooks while the action runs and are
 * written again from its final result. The event loop keeps turning meanwhile, which is why
 * handlers test Running() first.
 */
#include "windows/CameraListDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "cameras/History.h"
#include "cameras/IdList.h"
#include "cameras/Report.h"
#include "comm/Comm.h"
#include "comm/net/SerialNet.h"
#include "files/DatFile.h"
#include "files/DatFileIo.h"
#include "protocol/Blocks.h"
#include "ui/TableFocus.h"
#include "ui/TableRows.h"
#include "ui/DialogButton.h"
#include "windows/EndText.h"
#include "ui/FileDialogs.h"
#include "ui/HandlerGuard.h"
#include "ui/FocusReturn.h"
#include "ui/InputGate.h"
#include "base/MessageService.h"
#include "discovery/PortSettings.h"

namespace {

// Bus and Label show only while a site file is open.
enum Column { kId, kSpeed, kResult, kFile, kBus, kLabel, kColumns };

QString Text(const std::string& s) { return QString::fromStdString(s); }

// "the 3 selected cameras", "all 12 cameras".
std::string Which(std::size_t chosen, bool selected) {
  // Zero does not get here, as ChosenRows returns before the call when it has no rows. One camera
  // has its own wording, so that a title never reads "all 1 cameras".
  const std::string n = std::to_string(chosen);
  if (selected) return chosen == 1 ? "the selected camera" : "the " + n + " selected cameras";
  return chosen == 1 ? "the one camera in the list" : "all " + n + " cameras";
}

// A site as the list's texts name it: by its name, or by its file's where the file gives none.
std::string SiteName(const cameras::Site& site) { return site.Name.empty() ? FileNameOf(site.Path) : site.Name; }

}  // namespace

// The hooks come by value because Progress and Done are replaced here before the batch takes them;
// what else the caller set in them goes through unchanged. Widgets are made first, as the hooks
// and UpdateButtons use them.
CameraListDialog::CameraListDialog(TComm& comm, cameras::BatchHooks hooks, QWidget* parent, LineSession* line)
    : QDialog(parent), Comm(comm) {
  setObjectName("CameraListDialog");
  setWindowTitle("Camera List");
  auto* layout = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  auto* idsLabel = new QLabel("&IDs", this);
  Ids = new QLineEdit(this);
  Ids->setObjectName("Ids");
  Ids->setAccessibleName("IDs");
  Ids->setPlaceholderText("1-12, 40, 7");
  idsLabel->setBuddy(Ids);
  FromLastScan = new QPushButton("&From Last Scan", this);
  FromLastScan->setObjectName("FromLastScan");
  // A push button in a QDialog is auto-default unless told otherwise, and Enter in the IDs box
  // would then click it as well as apply the IDs.
  FromLastScan->setAutoDefault(false);
  top->addWidget(idsLabel);
  top->addWidget(Ids, 1);
  top->addWidget(FromLastScan);
  OpenSite = new QPushButton("O&pen Site...", this);
  OpenSite->setObjectName("OpenSite");
  OpenSite->setAutoDefault(false);
  top->addWidget(OpenSite);
  // Beside Open Site, as it is the site's: its Back Up keeps the history.
  KeepHistory = new QCheckBox("Keep &history", this);
  KeepHistory->setObjectName("KeepHistory");
  // Hidden until OpenSiteClick shows it; LeaveSite hides it again.
  KeepHistory->setVisible(false);
  if (cameras::HistoryAvailable()) {
    // Set before the signal is connected, so that loading the stored choice does not write it
    // straight back.
    KeepHistory->setChecked(QSettings("Orvane", "Orvane").value("CameraList/KeepHistory", false).toBool());
    connect(KeepHistory, &QCheckBox::toggled, this,
            [](bool on) { QSettings("Orvane", "Orvane").setValue("CameraList/KeepHistory", on); });
  } else {
    // The box stays unticked here, so Act never asks for a history where none can be kept.
    KeepHistory->setEnabled(false);
    KeepHistory->setToolTip(cameras::kHistoryUnavailable);
  }
  top->addWidget(KeepHistory);
  layout->addLayout(top);

  Table = new QTableWidget(0, kColumns, this);
  KeepFocusInTable(Table);
  AnnounceRowRemovals(Table);
  Table->setObjectName("Cameras");
  Table->setAccessibleName("Cameras");
  // The texts stand in the order of enum Column, so a new column needs its place in both.
  Table->setHorizontalHeaderLabels({"ID", "Speed", "Result", "File", "Bus", "Label"});
  Table->setColumnHidden(kBus, true);
  Table->setColumnHidden(kLabel, true);
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // ChosenRows reads selectedRows(), which lists a row only when its whole width is selected;
  // selecting single cells would make it miss the row and fall back to the full table.
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The arrow keys move inside the table; Tab goes on to the buttons below.
  Table->setTabKeyNavigation(false);
  Table->verticalHeader()->hide();
  Table->horizontalHeader()->setSectionResizeMode(kResult, QHeaderView::Stretch);
  layout->addWidget(Table, 1);

  auto* actions = new QHBoxLayout;
  BackUp = DialogButton(this, "BackUp", "&Back Up...");
  ApplyFile = DialogButton(this, "ApplyFile", "&Apply File...");
  StandardData = new QCheckBox("&Standard Data", this);
  StandardData->setObjectName("StandardData");
  StandardData->setChecked(true);
  CameraTitleData = new QCheckBox("Camera &Title Data", this);
  CameraTitleData->setObjectName("CameraTitleData");
  CameraTitleData->setChecked(true);
  CompareWithFile = DialogButton(this, "CompareWithFile", "&Compare With File...");
  SaveReport = DialogButton(this, "SaveReport", "Save &Report...");
  actions->addWidget(BackUp);
  actions->addWidget(ApplyFile);
  actions->addWidget(StandardData);
  actions->addWidget(CameraTitleData);
  actions->addWidget(CompareWithFile);
  actions->addStretch();
  actions->addWidget(SaveReport);
  layout->addLayout(actions);

  Progress = new QProgressBar(this);
  Progress->setObjectName("Progress");
  Progress->setAccessibleName("Progress");
  // At rest the bar is empty with a range of 0 to 1, because Qt shows a range of 0 to 0 as a
  // moving busy bar.
  Progress->setRange(0, 1);
  Progress->setValue(0);
  Progress->setTextVisible(false);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Progress, 1);
  Stop = DialogButton(this, "Stop", "St&op");
  bottom->addWidget(Stop);
  layout->addLayout(bottom);
  Status = new QLabel(this);
  Status->setObjectName("Status");
  Status->setWordWrap(true);
  layout->addWidget(Status);

  // Number counts from 1 and names the camera being asked: at camera 3 of 12 the bar stands at 2,
  // and Done for index 2 then moves it to 3. The bar shows no text of its own, so its accessible
  // description carries it.
  hooks.Progress = [this](const cameras::BatchProgress& p) {
    Progress->setRange(0, static_cast<int>(p.Count));
    Progress->setValue(static_cast<int>(p.Number - 1));
    const QString text = Text(cameras::ProgressText(p));
    Status->setText(text);
    Progress->setAccessibleDescription(text);
  };
  // The index counts the cameras handed to the batch, not table rows. RunningRows translates it:
  // with rows 2 and 5 running, index 1 is row 5.
  hooks.Done = [this](std::size_t i, const cameras::CameraResult& r) {
    if (i < RunningRows.size()) ShowResult(RunningRows[i], {{}, {}, r, {}});
    Progress->setValue(static_cast<int>(i + 1));
  };
  // The hooks are moved away here, so both must be assigned above this line.
  Batch = std::make_unique<cameras::CameraBatch>(comm, std::move(hooks), line);
  // RunSite also uses the name and the place to stop, for its own hold on the line session.
  Batch->Name = "Camera list";
  Batch->WhereToStop = "Stop is in the camera list";
  Sites = std::make_unique<cameras::SiteRun>();

  // The choosers and Confirm can be replaced from outside. An empty path means that the user
  // cancelled, and the callers treat an unset function as a cancel too.
  ChooseFolder = [this] {
    return QFileDialog::getExistingDirectory(this, "Back Up").toStdString();
  };
  // The settings files' own open dialog, remembering the file chosen last.
  SettingsFileDialog = std::make_unique<PlatformFileDialog>(this, FileDialogKind::Open);
  ChooseSettingsFile = [this](const std::string& folder) {
    // ChooseAndLoadFile passes the folder of the last backup, so the files just saved are close at
    // hand. An empty folder leaves the dialog's own starting place alone.
    if (!folder.empty()) SettingsFileDialog->StartIn(folder);
    return SettingsFileDialog->Execute() ? SettingsFileDialog->FileName : std::string();
  };
  ChooseReportFile = [this](const std::string& proposed) {
    QFileDialog d(this, "Save Report", {}, "Report (*.csv);;Any file (*)");
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix("csv");
    d.selectFile(Text(proposed));
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().front().toStdString()
                                                                          : std::string();
  };
  ChooseSiteFile = [this] {
    return QFileDialog::getOpenFileName(this, "Open Site", {}, "Site file (*.toml);;Any file (*)").toStdString();
  };
  Confirm = [this](const std::string& question) {
    // Closing the box in any other way than by Yes counts as no.
    return QMessageBox::question(this, windowTitle(), Text(question)) == QMessageBox::Yes;
  };

  connect(Ids, &QLineEdit::returnPressed, this, Guarded([this] { IdsEntered(); }));
  connect(FromLastScan, &QPushButton::clicked, this, Guarded([this] { FromLastScanClick(); }));
  connect(OpenSite, &QPushButton::clicked, this, Guarded([this] { OpenSiteClick(); }));
  connect(BackUp, &QPushButton::clicked, this, Guarded([this] { BackUpClick(); }));
  connect(ApplyFile, &QPushButton::clicked, this, Guarded([this] { ApplyFileClick(); }));
  connect(CompareWithFile, &QPushButton::clicked, this, Guarded([this] { CompareWithFileClick(); }));
  connect(Stop, &QPushButton::clicked, this, Guarded([this] { StopClick(); }));
  connect(SaveReport, &QPushButton::clicked, this, Guarded([this] { SaveReportClick(); }));
  connect(Table, &QTableWidget::cellDoubleClicked, this, [this](int row) { RunGuarded([this, row] { UseRow(row); }); });
  // The keyboard's way to a double-click: Enter on the current row.
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
    // The shortcut works only while the table itself has the focus, so Enter in the IDs box still
    // reaches returnPressed and Enter on a button is left to the button.
    auto* use = new QShortcut(key, Table, nullptr, nullptr, Qt::WidgetShortcut);
    connect(use, &QShortcut::activated, this, [this] { RunGuarded([this] { UseRow(CurrentRow(Table)); }); });
  }
  // Ctrl+A anywhere in the window selects every row; in the IDs box it keeps selecting text.
  auto* all = new QShortcut(QKeySequence::SelectAll, this);
  connect(all, &QShortcut::activated, Table, &QTableWidget::selectAll);
  connect(Table, &QTableWidget::itemSelectionChanged, this, &CameraListDialog::UpdateButtons);

  resize(620, 460);
  // With nothing running and no results yet, this leaves Stop and Save Report disabled.
  UpdateButtons();
}

// Defined here, where the types behind Batch, Sites and SettingsFileDialog are complete, as
// unique_ptr needs them to be when it deletes.
CameraListDialog::~CameraListDialog() = default;

// Works out each control's state afresh from Running() and the results instead of toggling it, so
// it may be called at any time and as often as needed.
void CameraListDialog::UpdateButtons() {
  const bool running = Running();
  for (QWidget* w : std::initializer_list<QWidget*>{Ids, FromLastScan, OpenSite, BackUp, ApplyFile, StandardData,
                                                    CameraTitleData, CompareWithFile}) {
    w->setEnabled(!running);
  }
  // Kept out of the loop above, since the end of an action must not enable it where no history can
  // be kept.
  KeepHistory->setEnabled(!running && cameras::HistoryAvailable());
  const bool results = std::any_of(RowResults.begin(), RowResults.end(), [](const auto& r) { return r.has_value(); });
  SaveReport->setEnabled(!running && results);
  Stop->setEnabled(running);
  // The button that started the action has just been disabled and can't keep the focus. Stop has
  // to be enabled before this line, as a disabled widget does not take the focus.
  if (running && !Stop->hasFocus()) Stop->setFocus();
}

// Replaces the list together with its results and action titles, so a report can't mix cameras of
// two lists. RowPlaces is the caller's part: TakeIds and FromLastScanClick leave the site first,
// OpenSiteClick sets the new places afterwards.
void CameraListDialog::SetRows(std::vector<cameras::Camera> cameras) {
  Rows = std::move(cameras);
  RowResults.assign(Rows.size(), std::nullopt);
  RowActions.assign(Rows.size(), std::string());
  Table->clearSelection();
  Table->clearContents();
  Table->setRowCount(static_cast<int>(Rows.size()));
  const bool serverSpeed = serial::ServerKeepsSpeed(Comm.Line().Device(Comm.DeviceName()));
  for (int r = 0; r < static_cast<int>(Rows.size()); ++r) {
    const cameras::Camera& c = Rows[static_cast<std::size_t>(r)];
    Table->setItem(r, kId, new QTableWidgetItem(QString::number(c.Id)));
    // Over socket:// the speed asked for has no effect on the line.
    if (serverSpeed) {
      auto* item = new QTableWidgetItem(serial::kServerSpeedText);
      item->setToolTip("Over socket:// the device server's own speed applies.");
      Table->setItem(r, kSpeed, item);
    } else {
      Table->setItem(r, kSpeed, new QTableWidgetItem(QString("%1 bps").arg(c.Speed)));
    }
    // These four get empty items even where their column is hidden, because StartRows, ShowResult
    // and OpenSiteClick use item() without a null test.
    Table->setItem(r, kResult, new QTableWidgetItem());
    Table->setItem(r, kFile, new QTableWidgetItem());
    Table->setItem(r, kBus, new QTableWidgetItem());
    Table->setItem(r, kLabel, new QTableWidgetItem());
  }
  Status->clear();
  Progress->setRange(0, 1);
  Progress->setValue(0);
  UpdateButtons();
}

// Brings the list in line with the IDs box, so that typed IDs count even when the user clicks an
// action without pressing Enter first. True means the list can be used. A null action stands for
// Enter in the box, where there is nothing that "did not start".
bool CameraListDialog::TakeIds(const char* action) {
  const QString text = Ids->text();
  // Text already applied leaves the rows alone, and with them their results and selection.
  if (text == AppliedIds) return true;
  const cameras::IdList list = cameras::ParseIdList(text.toStdString());
  // A text that can't be read changes nothing: the list, an open site and AppliedIds stay, so the
  // next action reads the text again and reports the same error.
  if (!list.Ok()) {
    Messages().ShowMessage(list.Error + (action != nullptr ? "\n" + std::string(action) + " did not start." : ""));
    return false;
  }
  // Typed IDs are asked at the speed the port runs at now.
  std::vector<cameras::Camera> cams;
  for (int id : list.Ids) cams.push_back({id, static_cast<int>(Comm.BaudRate())});
  LeaveSite();
  SetRows(std::move(cams));
  AppliedIds = text;
  return true;
}

void CameraListDialog::IdsEntered() {
  if (Running()) return;
  // SetRows clears the status, so the count has to be written after it. The same order holds for
  // the other two ways to fill the list.
  if (TakeIds(nullptr)) Status->setText(QString("%1 cameras in the list.").arg(Rows.size()));
}

void CameraListDialog::FromLastScanClick() {
  if (Running()) return;
  // An unset callback counts as a scan that found nothing.
  std::vector<cameras::Camera> found = LastScan ? LastScan() : std::vector<cameras::Camera>{};
  if (found.empty()) {
    Messages().ShowMessage("No cameras from a scan.\nTools > Find Cameras... lists the cameras on the bus; then "
                           "\"From Last Scan\" takes them.");
    return;
  }
  // A camera that answered at two speeds is one camera: it is asked at the first.
  std::vector<cameras::Camera> cams;
  for (const cameras::Camera& c : found) {
    // The first entry for an ID wins: ID 3 at 9600, ID 5 at 9600 and ID 3 at 19200 become two
    // rows, with ID 3 at 9600.
    if (std::none_of(cams.begin(), cams.end(), [&c](const cameras::Camera& k) { return k.Id == c.Id; })) {
      cams.push_back(c);
    }
  }
  // The box and AppliedIds are emptied together. If just one of them were cleared, TakeIds would
  // see a difference at the next action and parse the box again instead of using these rows.
  Ids->clear();
  AppliedIds.clear();
  LeaveSite();
  SetRows(std::move(cams));
  Status->setText(QString("%1 cameras from the last scan.").arg(Rows.size()));
}

// Gives the rows an action works on, in table order, and puts their description into which. An
// empty result has already been reported to the user, so the caller only returns.
std::vector<int> CameraListDialog::ChosenRows(std::string& which) {
  std::vector<int> rows;
  for (const QModelIndex& index : Table->selectionModel()->selectedRows()) rows.push_back(index.row());
  // Qt promises no order for selected rows. Sorted, they go to the action from the top of the
  // table down, whatever order the user clicked them in.
  std::sort(rows.begin(), rows.end());
  const bool selected = !rows.empty();
  if (!selected) {
    for (int r = 0; r < Table->rowCount(); ++r) rows.push_back(r);
  }
  if (rows.empty()) {
    Messages().ShowMessage("No cameras in the list.\nType their IDs into the \"IDs\" box, or take them "
                           "\"From Last Scan\".");
    return rows;
  }
  which = Which(rows.size(), selected);
  return rows;
}

void CameraListDialog::BackUpClick() { Act(cameras::SiteAction::BackUp); }
void CameraListDialog::ApplyFileClick() { Act(cameras::SiteAction::Apply); }
void CameraListDialog::CompareWithFileClick() { Act(cameras::SiteAction::Check); }

// The common path of the three actions: settle the list, build the job, pick rows, ask, open the
// history, run. Once TakeIds has settled the list, a refusal or a cancel in here returns before
// StartRows, so the table keeps its earlier results.
void CameraListDialog::Act(cameras::SiteAction action) {
  const bool backUp = action == cameras::SiteAction::BackUp;
  const bool apply = action == cameras::SiteAction::Apply;
  // Running() must be tested first: TakeIds may replace the rows, and a running action still
  // refers to them by index.
  if (Running() || !TakeIds(backUp ? "Back Up" : apply ? "Apply File" : "Compare With File")) return;
  cameras::SiteJob job;
  job.Action = action;
  // Each answer's wait as chosen in Tools > Serial Ports, on the tool's port and on a site's
  // buses that give none of their own.
  job.ReplyWaitMs = discovery::LoadReplyWait();
  Batch->SetReplyWait(job.ReplyWaitMs);
  job.Blocks = {StandardData->isChecked(), CameraTitleData->isChecked()};
  // Only an apply is refused with both boxes clear; a backup or a comparison goes on.
  if (apply && !job.Blocks.Standard && !job.Blocks.Title) {
    Messages().ShowMessage("No block to apply.\nTick \"Standard Data\", \"Camera Title Data\" or both.");
    return;
  }
  std::string which;
  const std::vector<int> rows = ChosenRows(which);
  if (rows.empty()) return;
  if (backUp ? !AskBackUp(rows, job) : !AskFrom(rows, job)) return;
  // Remembered only after the user agreed. Save Report and the settings file dialog start from
  // this folder.
  if (backUp) LastFolder = job.Folder;
  // Worked out anew for each action, so a value left by an earlier one that never ran does not
  // count.
  HistoryRun = backUp && Site && KeepHistory->isChecked();
  if (HistoryRun) {
    std::string note;
    std::string reason;
    // Opened before the run, so a folder that can't take a history stops the action before a
    // camera is asked.
    if (!cameras::OpenHistory(job.Folder, note, reason)) {
      Messages().ShowMessage("Save File Error\n" + reason);
      return;
    }
  }
  // The title serves as status text and as the action named in a report. An apply to three
  // selected rows of a site reads "Apply Golden Files to the 3 selected cameras".
  const std::string title = backUp ? "Back Up of "
                            : apply ? (Site ? "Apply Golden Files to " : "Apply File to ")
                                    : (Site ? "Compare With Golden Files of " : "Compare With File of ");
  if (Site) {
    RunSite(rows, title + which, job);
  } else {
    Run(rows, title + which, job);
  }
}

// For a site the row must have its entry in RowPlaces. A camera on bus "gate" with the folder
// /backups goes to /backups/gate; without a site the folder comes back unchanged, which AskBackUp
// relies on.
std::string CameraListDialog::BackUpFolder(int row, const std::string& folder) const {
  // Each bus's files go into a folder of its name, as orvane-cli site backup puts them.
  if (!Site) return folder;
  return QDir(Text(folder)).filePath(Text(Site->Buses[RowPlaces[static_cast<std::size_t>(row)].Bus].Name)).toStdString();
}

// Picks the folder and makes its checks before it asks, and creates nothing until the user has
// said yes, so a cancel leaves the disk as it was. True means that job.Folder is set and the bus
// folders are there.
bool CameraListDialog::AskBackUp(const std::vector<int>& rows, cameras::SiteJob& job) {
  job.Folder = ChooseFolder ? ChooseFolder() : std::string();
  if (job.Folder.empty()) return false;
  std::string reason;
  if (!cameras::FolderWritable(job.Folder, reason)) {
    Messages().ShowMessage("Cannot save into this folder\n" + reason);
    return false;
  }
  std::vector<std::string> toMake;  // a site's bus folders not there yet: made once the user said yes
  std::vector<std::string> existing;
  for (const int r : rows) {
    const std::string into = BackUpFolder(r, job.Folder);
    // Without a site the target is the chosen folder itself, which has been checked above. A
    // missing bus folder is noted once, however many of its cameras are chosen.
    if (into != job.Folder && std::find(toMake.begin(), toMake.end(), into) == toMake.end()) {
      // One that is there must take files; one that is not is made in the folder, which does.
      if (QFileInfo::exists(Text(into))) {
        if (!cameras::FolderWritable(into, reason)) {
          Messages().ShowMessage("Cannot save into this folder\n" + reason);
          return false;
        }
      } else {
        toMake.push_back(into);
      }
    }
    const cameras::Camera& c = Rows[static_cast<std::size_t>(r)];
    // A name there as a device, a FIFO or a folder would be replaced by a file: refused first.
    if (!WritableTarget(cameras::BackupPath(into, c.Id), reason)) {
      Messages().ShowMessage("Save File Error\n" + reason);
      return false;
    }
    for (const std::string& file : cameras::ExistingBackups(into, {c})) existing.push_back(file);
  }
  const std::string touched = CamerasText(rows);
  if (!existing.empty()) {
    // Files would be lost: the question lists them (by their place in the folder), and
    // Cancel is its default.
    std::string question = "Replace " + std::string(existing.size() == 1 ? "1 existing file" : std::to_string(existing.size()) + " existing files") + " in " + job.Folder + "?\n";
    for (const std::string& file : existing) {
      // With /backups chosen, a file f of bus "gate" is listed as gate/f, which tells apart files
      // of the same name on two buses.
      question += QDir(Text(job.Folder)).relativeFilePath(Text(file)).toStdString() + "\n";
    }
    question += "Back Up of " + touched + ".";
    if (!Messages().Confirm(question, "Replace", "Cancel")) return false;
  } else if (!Confirm || !Confirm("Back up " + touched + " into " + job.Folder + "?")) {
    return false;
  }
  // mkpath also succeeds when the folder has come into being since the check.
  for (const std::string& folder : toMake) {
    if (!QDir().mkpath(Text(folder))) {
      Messages().ShowMessage("Cannot save into this folder\n" + folder + ": cannot make the folder");
      return false;
    }
  }
  return true;
}

// Fills job.Golden and asks the question for an apply or a comparison. The files are read before
// the question, so the user is asked only about files that could be loaded. An unset Confirm
// counts as no.
bool CameraListDialog::AskFrom(const std::vector<int>& rows, cameras::SiteJob& job) {
  // What the question names: the file chosen, or the one golden file of the chosen cameras;
  // several are listed under it.
  std::string from;
  std::string under;
  if (Site) {
    if (!LoadGolden(job)) return false;
    std::vector<std::string> files;
    std::vector<int> without;
    for (const int r : rows) {
      const Place& p = RowPlaces[static_cast<std::size_t>(r)];
      const std::string& golden = Site->Buses[p.Bus].Cameras[p.Camera].Golden;
      if (golden.empty()) {
        without.push_back(r);
      } else if (std::find(files.begin(), files.end(), golden) == files.end()) {
        files.push_back(golden);
      }
    }
    // Two cameras sharing a.dat make the question say "a.dat". With a.dat and b.dat it says "each
    // camera's golden file", and the loop below lists the two under it.
    from = files.size() == 1 ? files.front() : "each camera's golden file";
    for (std::size_t i = 0; files.size() > 1 && i < files.size(); ++i) under += "\n" + files[i];
    // An apply of the standard block writes a camera's own settings over its golden file's:
    // the question names them too ("gate ID 5 (shutter, bright_day)"), so that the file is not
    // taken for all it writes.
    std::string own;
    std::size_t withOwn = 0;
    const bool writesSettings = job.Action == cameras::SiteAction::Apply && job.Blocks.Standard;
    for (const int r : rows) {
      const Place& p = RowPlaces[static_cast<std::size_t>(r)];
      const cameras::SiteCamera& camera = Site->Buses[p.Bus].Cameras[p.Camera];
      // A camera without a golden file is left out here, because the question says further down
      // that it is not asked.
      if (!writesSettings || camera.Golden.empty() || camera.Settings.empty()) continue;
      std::string names;
      for (const cameras::SiteSetting& s : camera.Settings) names += (names.empty() ? "" : ", ") + s.Name;
      own += (own.empty() ? "" : "; ") + Site->Buses[p.Bus].Name + " ID " + std::to_string(camera.Id) + " (" + names + ")";
      ++withOwn;
    }
    if (withOwn > 0) under += std::string("\nWith settings of ") + (withOwn == 1 ? "its" : "their") + " own on top: " + own + ".";
    if (!without.empty()) under += "\nNo golden file, not asked: " + CamerasText(without) + ".";
  } else {
    // The tool's own port: the file chosen now is every camera's golden file.
    std::optional<DatBlocks> file = ChooseAndLoadFile(from);
    if (!file) return false;
    // One entry, keyed by the chosen path. Run takes the first entry of the map and depends on
    // there being one.
    job.Golden = {{from, std::move(*file)}};
  }
  const std::string touched = CamerasText(rows);
  const std::string question = job.Action == cameras::SiteAction::Apply
                                   ? "Apply " + cameras::BlocksText(job.Blocks) + " of " + from + " to " + touched + "?"
                                   : "Compare " + touched + " with " + from + "?";
  return Confirm && Confirm(question + under);
}

// The settings file an action works from, chosen and read; none when the user cancelled or the
// file failed its checks (said here).
std::optional<DatBlocks> CameraListDialog::ChooseAndLoadFile(std::string& path) {
  path = ChooseSettingsFile ? ChooseSettingsFile(LastFolder) : std::string();
  if (path.empty()) return std::nullopt;
  std::string reason;
  std::optional<DatBlocks> file = cameras::LoadSettingsFile(path, reason);
  if (!file) Messages().ShowMessage("Read File Error\n" + reason);
  return file;
}

// The rows of an action start afresh; the others keep what the last action gave them.
void CameraListDialog::StartRows(const std::vector<int>& rows, const std::string& title) {
  for (int r : rows) {
    RowResults[static_cast<std::size_t>(r)].reset();
    RowActions[static_cast<std::size_t>(r)] = title;
    Table->item(r, kResult)->setText({});
    Table->item(r, kFile)->setText({});
    Table->item(r, kFile)->setToolTip({});
  }
  // The Done hook of the batch looks up rows here, so this has to be set before the batch starts.
  // Run and RunSite empty it once the action has ended.
  RunningRows = rows;
  Progress->setRange(0, static_cast<int>(rows.size()));
  Progress->setValue(0);
  Status->setText(Text(title));
}

// Runs an action that blocks its caller while the window stays alive. The locals matter by their
// order, since they are destroyed in reverse: the buttons are enabled again first, then the gate
// goes, and the focus returns last, as a widget that is still disabled could not take it. The same
// clean-up happens when the action throws.
void CameraListDialog::WhileRunning(const std::function<void()>& action) {
  // Stop takes the focus while the action runs; it goes back where it was afterwards.
  const FocusReturn focus;
  InputGate gate(this);
  struct Buttons {
    CameraListDialog* Dialog;
    ~Buttons() { Dialog->UpdateButtons(); }
  } buttons{this};
  // The action says it runs once it has started; the buttons follow from the event loop.
  QMetaObject::invokeMethod(this, &CameraListDialog::UpdateButtons, Qt::QueuedConnection);
  action();
}

// Runs the job on the tool's own port. The cameras are copied in the order of rows, so index i in
// the hooks and in the results belongs to rows[i].
void CameraListDialog::Run(const std::vector<int>& rows, const std::string& title, const cameras::SiteJob& job) {
  std::vector<cameras::Camera> cams;
  for (int r : rows) cams.push_back(Rows[static_cast<std::size_t>(r)]);
  StartRows(rows, title);

  // One batch over the chosen cameras on the window's port, each at its own speed, its
  // traffic in the window's logs.
  const ByteArray pzone = ToolPZone ? ToolPZone() : DefaultPZoneData();
  cameras::BatchResult result;
  WhileRunning([&] {
    if (job.Action == cameras::SiteAction::BackUp) {
      result = Batch->BackUp(cams, job.Folder, pzone);
      return;
    }
    // AskFrom has put exactly one file there. A backup has returned above, as its map is empty and
    // has no first entry to read.
    const auto& [path, file] = *job.Golden.begin();  // the file chosen
    result = job.Action == cameras::SiteAction::Apply ? Batch->Apply(cams, file, path, job.Blocks)
                                                      : Batch->Compare(cams, file, path);
  });
  // The final results go over what the Done hook has shown. Testing both lengths keeps the index
  // valid should the batch return fewer results than there are rows.
  for (std::size_t i = 0; i < result.Results.size() && i < rows.size(); ++i) {
    ShowResult(rows[i], {{}, {}, result.Results[i], {}});
  }
  RunningRows.clear();
  UpdateButtons();

  // Only a finished batch fills the bar; after a stop or a port failure it stays where the hooks
  // left it. Busy leaves without calling OnEnded, so no ending is announced for it.
  switch (result.End) {
    case cameras::BatchEnd::Finished:
      Status->setText(Text(title + ": finished."));
      Progress->setValue(Progress->maximum());
      break;
    case cameras::BatchEnd::Stopped: Status->setText(Text(title + ": stopped.")); break;
    case cameras::BatchEnd::PortFailed: Status->setText(Text(title + ": ended, the port failed.")); break;
    case cameras::BatchEnd::Busy: return;
  }
  const std::string from = job.Golden.empty() ? std::string() : FileNameOf(job.Golden.begin()->first);
  const std::string cutShort = result.End == cameras::BatchEnd::Stopped      ? "stopped"
                               : result.End == cameras::BatchEnd::PortFailed ? "the port failed"
                                                                             : "";
  if (OnEnded) OnEnded(ending::CameraListText(job.Action, from, {}, cutShort, result.Results));
}

// Names the cameras of some rows for a question. With a site open the IDs are grouped by bus, in
// the site's order, as an ID alone may stand for cameras on two buses: "gate: " and its IDs, then
// "; yard: " and its IDs. Buses without a chosen row are left out.
std::string CameraListDialog::CamerasText(const std::vector<int>& rows) const {
  if (!Site) {
    std::vector<int> ids;
    for (int r : rows) ids.push_back(Rows[static_cast<std::size_t>(r)].Id);
    return cameras::IdsText(ids);
  }
  std::string text;
  for (std::size_t b = 0; b < Site->Buses.size(); ++b) {
    std::vector<int> ids;
    for (int r : rows) {
      if (RowPlaces[static_cast<std::size_t>(r)].Bus == b) ids.push_back(Rows[static_cast<std::size_t>(r)].Id);
    }
    if (!ids.empty()) text += (text.empty() ? "" : "; ") + Site->Buses[b].Name + ": " + cameras::IdsText(ids);
  }
  return text;
}

// Stores the result and shows it in one step, so a saved report holds what the table shows. A
// later call for the same row replaces the earlier result. The cell has the bare file name, its
// tool tip the full path.
void CameraListDialog::ShowResult(int row, const cameras::ReportRow& result) {
  if (row < 0 || row >= Table->rowCount()) return;
  RowResults[static_cast<std::size_t>(row)] = result;
  const QString text = Text(cameras::RowText(result));
  Table->item(row, kResult)->setText(text);
  Table->item(row, kResult)->setToolTip(text);
  Table->item(row, kFile)->setText(Text(FileNameOf(result.Result.File)));
  Table->item(row, kFile)->setToolTip(Text(result.Result.File));
}

void CameraListDialog::StopClick() {
  // Run works through Batch and RunSite through Sites. Both are told, so nothing has to record
  // which of them is at work.
  Batch->Stop();
  Sites->Stop();
}

void CameraListDialog::SaveReportClick() {
  if (Running()) return;
  std::vector<cameras::ReportRow> results;
  cameras::ReportSource source;
  for (std::size_t i = 0; i < RowResults.size(); ++i) {
    // Rows that have not been through an action since the list was filled have nothing to report.
    if (!RowResults[i]) continue;
    results.push_back(*RowResults[i]);
    const std::string& action = RowActions[i];
    // Each title goes in once, in table order. When rows 1 to 3 were backed up and rows 4 and 5
    // compared later, five rows give two actions.
    if (!action.empty() && std::find(source.Actions.begin(), source.Actions.end(), action) == source.Actions.end()) {
      source.Actions.push_back(action);
    }
  }
  if (results.empty()) return;
  // "cameras-2026-05-04-093012.csv", beside the last backups when there were any.
  const std::string name =
      "cameras-" + QDateTime::currentDateTime().toString("yyyy-MM-dd-HHmmss").toStdString() + ".csv";
  const std::string proposed = LastFolder.empty() ? name : LastFolder + "/" + name;
  const std::string path = ChooseReportFile ? ChooseReportFile(proposed) : std::string();
  if (path.empty()) return;
  const std::string csv = cameras::ReportCsv(results, Site ? cameras::ReportColumns::Site : cameras::ReportColumns::OneBus);
  std::string reason;
  source.Version = QCoreApplication::applicationVersion().toStdString();
  source.When = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
  source.Port = Site ? "site " + SiteName(*Site)
                     : Comm.DeviceName() + " \u00B7 " + Comm.Line().Device(Comm.DeviceName()) + " \u00B7 " + std::to_string(Comm.BaudRate()) + " bps";
  if (!WriteDatFile(path, cameras::ReportHeading(source) + csv, reason)) {
    Messages().ShowMessage("Save File Error\n" + reason);
    return;
  }
  Status->setText(Text("Report saved: " + FileNameOf(path)));
}

void CameraListDialog::UseRow(int row) {
  // Enter can also be pressed on an empty table, so the row is checked against the list before it
  // is used as an index.
  if (Running() || row < 0 || row >= static_cast<int>(Rows.size())) return;
  const cameras::Camera& c = Rows[static_cast<std::size_t>(row)];
  if (Site) {
    // The camera is on a bus of the site, not necessarily on the tool's own port.
    const cameras::SiteBus& bus = Site->Buses[RowPlaces[static_cast<std::size_t>(row)].Bus];
    Status->setText(Text("ID " + std::to_string(c.Id) + " is on bus \"" + bus.Name + "\" (" + bus.Port +
                         "). To work on it alone, choose that port in Tools > Serial Ports."));
    return;
  }
  if (OnUse) OnUse(c.Id, c.Speed);
  Status->setText(QString("The tool now talks to camera ID %1 at %2 bps.").arg(c.Id).arg(c.Speed));
}

// Esc comes here, and so does the title bar's close button, through QDialog's closeEvent. While an
// action runs, its handler is still on the call stack and uses this dialog, so the call asks for
// the stop and leaves the window open.
void CameraListDialog::reject() {
  // Closing stops a running action first; the window closes once it has ended.
  if (Running()) {
    Batch->Stop();
    Sites->Stop();
    return;
  }
  QDialog::reject();
}

// The file is loaded in full before anything changes, so a cancel or an unreadable file leaves the
// present list, or the site already open, as it was.
void CameraListDialog::OpenSiteClick() {
  if (Running()) return;
  const std::string path = ChooseSiteFile ? ChooseSiteFile() : std::string();
  if (path.empty()) return;
  std::string error;
  std::optional<cameras::Site> site = cameras::LoadSite(path, error);
  if (!site) {
    Messages().ShowMessage("Read File Error\n" + error);
    return;
  }
  std::vector<cameras::Camera> cams;
  std::vector<Place> places;
  for (std::size_t b = 0; b < site->Buses.size(); ++b) {
    const cameras::SiteBus& bus = site->Buses[b];
    for (std::size_t k = 0; k < bus.Cameras.size(); ++k) {
      // The buses are laid out one after the other, and places keeps the way back. With 2 cameras
      // on the first bus and 3 on the second, row 3 is {1, 1}: second bus, second camera.
      cams.push_back({bus.Cameras[k].Id, bus.Speed});
      places.push_back({b, k});
    }
  }
  Ids->clear();
  AppliedIds.clear();
  SetRows(std::move(cams));
  // Site and RowPlaces change together, since a place is just a pair of indexes into this site's
  // buses and cameras.
  Site = std::move(site);
  RowPlaces = std::move(places);
  for (int r = 0; r < Table->rowCount(); ++r) {
    const Place& p = RowPlaces[static_cast<std::size_t>(r)];
    Table->item(r, kBus)->setText(Text(Site->Buses[p.Bus].Name));
    Table->item(r, kBus)->setToolTip(Text(Site->Buses[p.Bus].Port));
    Table->item(r, kLabel)->setText(Text(Site->Buses[p.Bus].Cameras[p.Camera].Label));
  }
  Table->setColumnHidden(kBus, false);
  Table->setColumnHidden(kLabel, false);
  KeepHistory->setVisible(true);
  Status->setText(Text("Site \"" + SiteName(*Site) + "\": " + std::to_string(Rows.size()) + " cameras on " +
                       std::to_string(Site->Buses.size()) + " buses."));
}

// Without a site RowPlaces is empty, so code that reads it has to test Site first. The rows
// themselves stay until the caller's SetRows.
void CameraListDialog::LeaveSite() {
  Site.reset();
  RowPlaces.clear();
  Table->setColumnHidden(kBus, true);
  Table->setColumnHidden(kLabel, true);
  KeepHistory->setVisible(false);
}

// Runs after the backup files have been written, so a failure here costs only the history entry.
// It is reported, and the empty text makes RunSite leave the history out of its status.
std::string CameraListDialog::CommitHistory(const std::string& folder, const cameras::Site& site,
                                            const cameras::SiteResult& result) {
  std::string reason;
  const std::string when = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
  const std::optional<cameras::BackupCommit> commit = cameras::CommitBackup(folder, site, result, when, reason);
  if (!commit) {
    Messages().ShowMessage("Save File Error\n" + reason);
    return {};
  }
  return cameras::CommitSummary(folder, *commit) + ".";
}

// Needs an open site. The job gets its files only when loading succeeded as a whole.
bool CameraListDialog::LoadGolden(cameras::SiteJob& job) {
  std::string reason;
  std::optional<std::map<std::string, DatBlocks>> golden = cameras::LoadGoldenFiles(*Site, reason);
  if (!golden) {
    Messages().ShowMessage("Read File Error\n" + reason);
    return false;
  }
  job.Golden = std::move(*golden);
  return true;
}

void CameraListDialog::RunSite(const std::vector<int>& rows, const std::string& title, const cameras::SiteJob& job) {
  // The site of the chosen rows only, each bus keeping its cameras' order; and where each of
  // its cameras is in the table.
  cameras::Site chosen;
  chosen.Name = Site->Name;
  chosen.Path = Site->Path;
  // Maps a bus of the site to its place in chosen, with the site's bus count as the mark for "not
  // taken yet". With three buses and rows on the first and the last, it ends as 0, 3, 1.
  std::vector<std::size_t> busOf(Site->Buses.size(), Site->Buses.size());
  std::vector<std::vector<int>> rowOf;
  for (const int r : rows) {
    const Place& p = RowPlaces[static_cast<std::size_t>(r)];
    if (busOf[p.Bus] == Site->Buses.size()) {
      busOf[p.Bus] = chosen.Buses.size();
      // Copied whole to keep the bus's name, port and other settings, then emptied, so that only
      // the chosen cameras are added back.
      cameras::SiteBus bus = Site->Buses[p.Bus];
      bus.Cameras.clear();
      chosen.Buses.push_back(std::move(bus));
      rowOf.emplace_back();
    }
    chosen.Buses[busOf[p.Bus]].Cameras.push_back(Site->Buses[p.Bus].Cameras[p.Camera]);
    rowOf[busOf[p.Bus]].push_back(r);
  }

  // The site's buses run on lines of their own, but the run takes the tool's line session
  // as a camera list action does: the main window shows it busy and sends nothing meanwhile
  // (its own port may be one of the site's buses, let go for the run).
  std::optional<LineSession::Hold> hold(std::in_place, Batch->Session(), Batch->Name, Batch->WhereToStop);
  // Tested before StartRows, so when the line is not to be had the table still shows its earlier
  // results.
  if (!*hold) {
    Status->setText(Text(Batch->Session().Text()));
    return;
  }
  const auto sayDone = [&](int done) {
    hold->Say("site " + SiteName(chosen) + ": " + std::to_string(done) + " of " + std::to_string(rows.size()) + " done");
  };
  sayDone(0);

  StartRows(rows, title);

  // The latest step of each bus, so that the status shows one line per bus. Buses that have
  // reported nothing yet are left out.
  std::vector<std::string> steps(chosen.Buses.size());
  int done = 0;
  cameras::SiteHooks hooks;
  // The hooks refer to locals of this method, and sayDone uses the hold, which is gone after the
  // run: they must not be called once Sites->Run has returned. They also touch widgets, which Qt
  // allows only in the GUI thread.
  hooks.Progress = [&](std::size_t bus, const std::string& step) {
    steps[bus] = chosen.Buses[bus].Name + ": " + step;
    std::string text = title;
    for (const std::string& line : steps) text += line.empty() ? "" : "\n" + line;
    Status->setText(Text(text));
    Progress->setAccessibleDescription(Text(text));
  };
  hooks.Done = [&](std::size_t bus, std::size_t camera, const cameras::SiteCameraResult& r) {
    // How the bus ends is not known yet, so the row is shown as if it finished; the loop after the
    // run writes it again with the real end.
    ShowResult(rowOf[bus][camera], cameras::SiteRow(chosen, r, cameras::BusEnd::Finished));
    // A count over the buses together, since their cameras may finish interleaved and an index
    // within one bus would make the bar jump.
    Progress->setValue(++done);
    sayDone(done);
  };
  if (LogBusTraffic) {
    hooks.Traffic = [&](std::size_t bus, const cameras::BusTraffic& t) { LogBusTraffic(chosen.Buses[bus].Name, t); };
  }

  // A bus on the tool's own port (the simulated cameras of scripts/run.sh, an adapter the
  // window has open): the tool lets go of its port for the action, which has the line to
  // itself anyway, and opens it again afterwards.
  const auto same = [](const std::string& a, const std::string& b) {
    // Resolves links, so two names of one device compare equal. The canonical path of something
    // that does not exist is empty, and without the test for that two different missing devices
    // would match.
    const QString ca = QFileInfo(Text(a)).canonicalFilePath();
    return a == b || (!ca.isEmpty() && ca == QFileInfo(Text(b)).canonicalFilePath());
  };
  // Taken before the run, because PortOpen() no longer tells once the port has been closed for it.
  const bool release = Comm.PortOpen() && std::any_of(chosen.Buses.begin(), chosen.Buses.end(), [&](const auto& b) {
                         return same(cameras::BusDevice(b), Comm.Line().Device(Comm.DeviceName()));
                       });
  cameras::SiteResult result;
  WhileRunning([&] {
    if (release) Comm.SetPortOpen(false);
    result = Sites->Run(chosen, job, hooks);
    // Goes by the value from before the run, so a port that was closed at the start stays closed.
    if (release) Comm.SetPortOpen(true);
    hold.reset();  // given back before the buttons are shown for a list at rest
  });
  RunningRows.clear();
  UpdateButtons();

  std::size_t unreachable = 0;
  bool stopped = false;
  for (std::size_t b = 0; b < result.Buses.size(); ++b) {
    const cameras::BusResult& bus = result.Buses[b];
    for (std::size_t k = 0; k < bus.Cameras.size(); ++k) {
      // rowOf leads from bus and camera in chosen back to the table row, so result.Buses must keep
      // the order of chosen.Buses.
      ShowResult(rowOf[b][k], cameras::SiteRow(chosen, bus.Cameras[k], bus.End));
    }
    unreachable += bus.End == cameras::BusEnd::Unreachable || bus.End == cameras::BusEnd::PortFailed ? 1 : 0;
    stopped = stopped || bus.End == cameras::BusEnd::Stopped;
  }
  // One stopped bus makes the whole action count as stopped. A run that lost one bus reads, after
  // its title, ": finished. 1 bus failed."
  std::string end = stopped ? ": stopped." : ": finished.";
  const std::string busesFailed =
      unreachable == 0 ? "" : std::to_string(unreachable) + (unreachable == 1 ? " bus" : " buses") + " failed";
  if (unreachable > 0) end += " " + busesFailed + ".";
  if (HistoryRun) {
    // Cleared first, so that the flag counts for this run alone. The commit gets the chosen rows'
    // site, not the full one, and is made after a stopped run too.
    HistoryRun = false;
    if (const std::string history = CommitHistory(job.Folder, chosen, result); !history.empty()) end += "\n" + history;
  }
  Status->setText(Text(title + end));
  if (OnEnded) {
    std::vector<cameras::CameraResult> all;
    for (const cameras::BusResult& bus : result.Buses) {
      for (const cameras::SiteCameraResult& c : bus.Cameras) all.push_back(c.Result);
    }
    std::string from = "their golden files";
    if (job.Golden.size() == 1) from = FileNameOf(job.Golden.begin()->first);
    OnEnded(ending::CameraListText(job.Action, from, "site " + SiteName(chosen),
                                   stopped ? "stopped" : busesFailed, all));
  }
  // Unlike in Run, a failed bus does not keep the bar from filling; only a stop leaves it where it
  // was.
  if (!stopped) Progress->setValue(Progress->maximum());
  // What the ports said, once the action has ended: a box per bus that failed.
  for (std::size_t b = 0; b < result.Buses.size(); ++b) {
    // Just the first message of a bus is shown, with the bus and its port added, as the text alone
    // would not tell which of the ports it came from.
    if (result.Buses[b].Messages.empty()) continue;
    Messages().ShowMessage(result.Buses[b].Messages.front() + "\nbus \"" + chosen.Buses[b].Name + "\": " +
                           chosen.Buses[b].Port);
  }
}
