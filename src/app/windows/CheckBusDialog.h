#pragma once
// "Check Bus": asks the given cameras several times, looks at what the adapter does, and shows
// a verdict with the likely causes, likeliest first. Nothing in the tool changes.
#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "discovery/BusCheck.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

class CheckBusDialog : public QDialog {
  Q_OBJECT

public:
  // `ids`: the cameras at start ("5" or "1-12,40"); `hooks` may leave Wait empty for the real one.
  CheckBusDialog(TComm& comm, const QString& ids, check::Hooks hooks, QWidget* parent = nullptr,
                 LineSession* line = nullptr);
  ~CheckBusDialog() override;

  void StartClick();
  void StopClick();
  // What a check found, once it has ended (for the main window's last action).
  std::function<void(const std::string&)> OnEnded;
  // "Apply Setting": the direction the check found to work goes into the port's settings.
  std::function<void(const serial::Direction&)> OnApplyDirection;
  void ApplyDirectionClick();
  // The last report, once a check has run.
  const check::Report& LastReport() const { return Last; }

  QLineEdit* Ids;
  QSpinBox* Asks;
  QPushButton* Start;
  QPushButton* Stop;
  QPushButton* Close;
  QPushButton* ApplyDirection;  // enabled once a check has found a direction to choose
  QLabel* Status;
  QPlainTextEdit* Findings;

protected:
  void reject() override;

private:
  void UpdateButtons();

  std::unique_ptr<check::BusCheck> Check;
  check::Report Last;
};
