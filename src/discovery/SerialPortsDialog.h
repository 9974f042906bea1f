#pragma once
// "Serial Ports": the serial devices present, and which of them stand for COM1 and COM2.
#include <QDialog>

#include "discovery/PortSettings.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

class SerialPortsDialog : public QDialog {
  Q_OBJECT

public:
  // `current`: the devices COM1 and COM2 stand for now.
  SerialPortsDialog(const discovery::PortAssignment& current, QWidget* parent = nullptr);

  // Lists the devices again (the Refresh button).
  void Fill();
  // The devices chosen or typed for COM1 and COM2.
  discovery::PortAssignment Chosen() const;

  QTableWidget* Devices;
  QPushButton* Refresh;
  QComboBox* Com1;
  QComboBox* Com2;

private:
  void FillChoice(QComboBox* box, const std::string& keep);
};
