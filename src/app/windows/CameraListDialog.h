#pragma once
// "Camera List": the cameras of the bus in a table, and actions over them: back each one up
// into its own file, apply a settings file to them with a read back, compare them with a
// file, save the results as a report. Modeless; while an action runs it has the line to
// itself as a transfer does: no input reaches another window (so nothing else can be sent),
// every window goes on painting, and Stop ends the action.
//
// A site file can be opened instead: its cameras fill the table with their bus and label, and
// the actions run every bus side by side (SiteRun, as orvane-cli site does), each camera with
// its own golden file for Apply and Compare.
//
// A list of the tool's own port is a site of one bus: every action asks the same questions of
// both (the folder, and the files it would replace, listed with Cancel the default; what Apply
// and Compare work from), and every result reaches the table and the report as the same row
// (cameras::ReportRow). Underneath, the tool's own port runs CameraBatch on the window's port
// (its traffic in the window's logs, each camera at its own speed), a site SiteRun.
#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cameras/CameraBatch.h"
#include "cameras/CameraResult.h"
#include "cameras/Report.h"
#include "cameras/SiteRun.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class PlatformFileDialog;
class TComm;

class CameraListDialog : public QDialog {
  Q_OBJECT

public:
  // `hooks` log what goes over the line; the dialog adds progress and results to them.
  // `line`: the main window's line session, which each action takes while it runs; null: its own.
  CameraListDialog(TComm& comm, cameras::BatchHooks hooks, QWidget* parent = nullptr, LineSession* line = nullptr);
  ~CameraListDialog() override;

  // What the dialog needs of the tool.
  std::function<std::vector<cameras::Camera>()> LastScan;  // the cameras Find Cameras found last
  std::function<ByteArray()> ToolPZone;                    // the tool's privacy zone block
  std::function<void(int id, int speed)> OnUse;            // a double-clicked row
  std::function<void(const std::string&)> OnEnded;        // what an action did, once it has ended
  // What crossed a site's bus (by its name), as it comes from the bus's thread; the tool's
  // own port logs through the hooks.
  std::function<void(const std::string& bus, const cameras::BusTraffic&)> LogBusTraffic;

  // How it asks the user; tests put answers in their place. An empty string is Cancel.
  // The settings file is asked for starting in `folder` (the last Back Up's, or empty), the
  // report under the `proposed` name (in that folder).
  std::function<std::string()> ChooseFolder;
  std::function<std::string(const std::string& folder)> ChooseSettingsFile;
  std::function<std::string(const std::string& proposed)> ChooseReportFile;
  std::function<std::string()> ChooseSiteFile;
  std::function<bool(const std::string& question)> Confirm;  // Yes / No

  // The cameras of the table, in its order, and each one's result of the last action.
  std::vector<cameras::Camera> Cameras() const { return Rows; }
  const std::vector<std::optional<cameras::ReportRow>>& Results() const { return RowResults; }
  bool Running() const { return Batch->Running() || Sites->Running(); }
  // The site file open in the table, if one is.
  const std::optional<cameras::Site>& OpenedSite() const { return Site; }

  void IdsEntered();
  void FromLastScanClick();
  void OpenSiteClick();
  void BackUpClick();
  void ApplyFileClick();
  void CompareWithFileClick();
  void StopClick();
  void SaveReportClick();
  void UseRow(int row);

  QLineEdit* Ids;
  QPushButton* FromLastScan;
  QPushButton* OpenSite;
  QTableWidget* Table;
  QCheckBox* StandardData;
  QCheckBox* CameraTitleData;
  QPushButton* BackUp;
  // A site's Back Up keeps its folder as a git repository, a commit per run (shown with a site
  // open; kept in the settings).
  QCheckBox* KeepHistory;
  QPushButton* ApplyFile;
  QPushButton* CompareWithFile;
  QPushButton* SaveReport;
  QProgressBar* Progress;
  QLabel* Status;
  QPushButton* Stop;

protected:
  void reject() override;

private:
  void SetRows(std::vector<cameras::Camera> cameras);
  // The IDs box's text in the table when it was changed since; false (after telling the user)
  // when it is no list.
  bool TakeIds(const char* action);  // `action` names the one that then did not start
  // The rows an action works on: the selected ones, or all when none is; empty after telling
  // the user there are none. `which` says which, for the texts.
  std::vector<int> ChosenRows(std::string& which);
  // "IDs 5, 7, 40 — 3 cameras", on a site bus by bus ("gate: IDs 5, 7 — 2 cameras; yard: ID 1
  // — 1 camera"): the cameras of these rows, for the questions.
  std::string CamerasText(const std::vector<int>& rows) const;
  // Every action: its checks and questions, then the run.
  void Act(cameras::SiteAction action);
  // Back Up's folder and questions into `job`; false when it does not go ahead (said, or cancelled).
  bool AskBackUp(const std::vector<int>& rows, cameras::SiteJob& job);
  // What Apply or Compare works from, read into `job`, and the question naming it; false as above.
  bool AskFrom(const std::vector<int>& rows, cameras::SiteJob& job);
  // The folder a row's backup goes into: `folder`, on a site `folder`/<bus name>.
  std::string BackUpFolder(int row, const std::string& folder) const;
  std::optional<DatBlocks> ChooseAndLoadFile(std::string& path);
  void StartRows(const std::vector<int>& rows, const std::string& title);
  // Runs an action with the list's input held off and its buttons following the run.
  void WhileRunning(const std::function<void()>& action);
  // The run: on the tool's own port one CameraBatch action on the window's port (`job`'s one
  // golden file is the file chosen), on a site SiteRun over the chosen rows.
  void Run(const std::vector<int>& rows, const std::string& title, const cameras::SiteJob& job);
  void RunSite(const std::vector<int>& rows, const std::string& title, const cameras::SiteJob& job);
  // The site's golden files into `job`; false (the user told) when one does not read.
  bool LoadGolden(cameras::SiteJob& job);
  // A row's result into the table and the report, however the action ran.
  void ShowResult(int row, const cameras::ReportRow& result);
  // Back to the one bus: the site's rows and columns go.
  void LeaveSite();
  // After a site's Back Up with history: the run committed; the line for the status, or empty
  // (a failure is said in a box).
  std::string CommitHistory(const std::string& folder, const cameras::Site& site, const cameras::SiteResult& result);
  void UpdateButtons();

  TComm& Comm;
  std::unique_ptr<cameras::CameraBatch> Batch;
  std::unique_ptr<PlatformFileDialog> SettingsFileDialog;
  std::vector<cameras::Camera> Rows;
  std::vector<std::optional<cameras::ReportRow>> RowResults;
  std::vector<std::string> RowActions;  // the action that gave each row its result
  std::vector<int> RunningRows;  // table rows of the running action's cameras
  QString AppliedIds;            // the IDs box's text last put into the table
  std::string LastFolder;        // where the last Back Up went: Apply File and Save Report start there
  bool HistoryRun = false;       // the site's Back Up under way keeps history

  std::unique_ptr<cameras::SiteRun> Sites;
  std::optional<cameras::Site> Site;
  struct Place {
    std::size_t Bus;
    std::size_t Camera;
  };
  std::vector<Place> RowPlaces;  // with a site open: each row's bus and camera in it
};
