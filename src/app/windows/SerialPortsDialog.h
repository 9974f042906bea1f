#pragma once
// "Serial Ports": the serial devices present, and which of them stand for COM1 and COM2.
#include <QDialog>

#include <vector>

#include "discovery/PortSettings.h"
#include "discovery/SerialDevices.h"

class QSpinBox;

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

class SerialPortsDialog : public QDialog {
  Q_OBJECT

public:
  // `current`: the devices COM1 and COM2 stand for now.
  SerialPortsDialog(const discovery::PortAssignment& current, QWidget* parent = nullptr);
  ~SerialPortsDialog() override;

  // Lists the devices again (the Refresh button).
  void Fill();
  // The devices chosen or typed for COM1 and COM2.
  discovery::PortAssignment Chosen() const;

  // The listed device in `row` becomes the COM choice that had the focus last (a double-click
  // or Enter on the row).
  void AssignRow(int row);

  QTableWidget* Devices;
  QPushButton* Refresh;
  QComboBox* Com1;
  QComboBox* Com2;
  // Beside each choice: "(from --com1 for this run)", "(not present)" or nothing.
  QLabel* Com1Note;
  QLabel* Com2Note;
  // "Hold the bus while idle": RTS on between commands (ticked), or only while sending.
  QCheckBox* HoldBus;
  // "Wait for each answer": ms, for a slow line (a device server far away, a radio link).
  QSpinBox* ReplyWait;

  // Who turns each port's line round, and how RTS is driven: "Direction" (by the tool, the
  // driver, the adapter, auto), "RTS active" (high, low), the delays before and after sending.
  struct DirectionControls {
    QComboBox* By;
    QComboBox* RtsActive;
    QSpinBox* Before;
    QSpinBox* After;
  };
  DirectionControls Direction1;
  DirectionControls Direction2;
  // COM1's (1) or COM2's (2) controls set to `direction`, or read back.
  void SetDirection(int comNumber, const serial::Direction& direction);
  serial::Direction ChosenDirection(int comNumber) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FillChoice(QComboBox* box, const std::string& keep);
  void UpdateNotes();

  QComboBox* ChoiceInFocus;
  // The application's focus signal, let go before the dialog's own parts are: hiding the
  // dialog in QDialog's destructor moves the focus, and the handler reads those parts.
  QMetaObject::Connection FocusWatch;
  std::vector<discovery::SerialDevice> Listed;
};
