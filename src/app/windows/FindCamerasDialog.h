#pragma once
// "Find Cameras": asks a range of camera IDs at the chosen speeds for their settings and lists
// who answered. Only "Use" (or a double-click on a row) changes anything in the tool.
#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "discovery/BusScan.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

class FindCamerasDialog : public QDialog {
  Q_OBJECT

public:
  // `currentSpeed` is ticked at start; `hooks` log what goes over the line (their Wait may be
  // left empty for the real one).
  // `line`: the main window's line session, which the scan takes while it runs; null: its own.
  FindCamerasDialog(TComm& comm, TBaudRate currentSpeed, scan::Hooks hooks, QWidget* parent = nullptr,
                    LineSession* line = nullptr);
  ~FindCamerasDialog() override;

  // Called by "Use" with the chosen row's ID and speed.
  std::function<void(int id, TBaudRate speed)> OnUse;
  // What a scan found, once it has ended (for the main window's last action).
  std::function<void(const std::string&)> OnEnded;
  // Whether a scan ran in this dialog, and what it found.
  bool Scanned() const { return HasScanned; }
  const std::vector<scan::Hit>& Found() const { return Rows; }

  void StartClick();
  void StopClick();
  void UseClick();

  QSpinBox* FromId;
  QSpinBox* ToId;
  QCheckBox* Speed4800;
  QCheckBox* Speed9600;
  QSpinBox* WaitMs;
  QPushButton* Start;
  QPushButton* Stop;
  QPushButton* Use;
  QPushButton* Close;
  QProgressBar* Progress;
  QLabel* Status;
  QTableWidget* Results;

protected:
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void UpdateButtons();
  void AddRow(const scan::Hit& hit);

  TComm& Comm;
  std::unique_ptr<scan::BusScan> Scan;
  std::vector<scan::Hit> Rows;
  bool HasScanned = false;
};
