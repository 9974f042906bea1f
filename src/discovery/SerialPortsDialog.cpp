/*
 * Shows the serial devices in a table and lets the user pick or type one for each of two ports.
 * The constructor builds the widgets and ends with Fill, which asks the lister for devices and
 * loads both the table and, through FillChoice, the drop-down lists. Refresh runs the same Fill
 * again, keeping what the boxes say. Chosen reads the boxes back, so the caller takes the result
 * from there.
 */
#include "discovery/SerialPortsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "comm/SerialNet.h"
#include "discovery/SerialDevices.h"

using discovery::PortAssignment;
using discovery::SerialDevice;

SerialPortsDialog::SerialPortsDialog(const PortAssignment& current, QWidget* parent) : QDialog(parent) {
  setObjectName("SerialPortsDialog");
  setWindowTitle("Serial Ports");
  auto* layout = new QVBoxLayout(this);

  Devices = new QTableWidget(0, 5, this);
  Devices->setObjectName("Devices");
  Devices->setAccessibleName("Serial devices");
  Devices->setHorizontalHeaderLabels({"Device", "Description", "Manufacturer", "Serial number", "USB ID"});
  Devices->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Devices->setSelectionBehavior(QAbstractItemView::SelectRows);
  Devices->verticalHeader()->hide();
  Devices->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(Devices);

  Refresh = new QPushButton("Refresh", this);
  Refresh->setObjectName("Refresh");
  auto* refreshRow = new QHBoxLayout;
  refreshRow->addWidget(Refresh);
  refreshRow->addStretch();
  layout->addLayout(refreshRow);

  auto* form = new QFormLayout;
  // Builds one editable box and its form row; the device is set as free text, so it shows even
  // when it is not among the devices present.
  const auto choice = [this, form](const char* name, const char* label, const std::string& device, int com) {
    auto* box = new QComboBox(this);
    box->setObjectName(name);
    box->setEditable(true);  // a path can be typed too
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumContentsLength(28);
    box->setAccessibleName(label);
    box->setEditText(QString::fromStdString(device));
    // A port given on the command line stays visible but cannot be changed here.
    if (discovery::FromCommandLine(com)) {
      box->setEnabled(false);
      box->setToolTip("Given on the command line for this run");
    }
    form->addRow(label, box);
    return box;
  };
  Com1 = choice("Com1", "COM1:", current.Com1, 1);
  Com2 = choice("Com2", "COM2:", current.Com2, 2);
  layout->addLayout(form);
  auto* network = new QLabel(QString::fromStdString(serial::NetworkChoiceNote()), this);
  network->setObjectName("NetworkNote");
  network->setWordWrap(true);
  layout->addWidget(network);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(Refresh, &QPushButton::clicked, this, &SerialPortsDialog::Fill);
  resize(620, 360);
  // Must come last, since Fill uses the table and reads the current text of both boxes.
  Fill();
}

void SerialPortsDialog::Fill() {
  const std::vector<SerialDevice> list = discovery::Lister()();
  Devices->setRowCount(static_cast<int>(list.size()));
  for (int r = 0; r < static_cast<int>(list.size()); ++r) {
    const SerialDevice& d = list[static_cast<std::size_t>(r)];
    const std::string cells[] = {d.Device, d.Description, d.Manufacturer, d.SerialNumber, d.UsbId};
    // The table takes ownership of each item and deletes the one it replaces, so repeated
    // refreshes do not leak.
    for (int c = 0; c < 5; ++c) Devices->setItem(r, c, new QTableWidgetItem(QString::fromStdString(cells[c])));
    // The item must already be set, as item() gives null for an empty cell.
    if (d.Device != d.SystemPath) Devices->item(r, 0)->setToolTip(QString::fromStdString(d.SystemPath));
  }
  Devices->resizeColumnToContents(0);
  FillChoice(Com1, Com1->currentText().toStdString());
  FillChoice(Com2, Com2->currentText().toStdString());
}

void SerialPortsDialog::FillChoice(QComboBox* box, const std::string& keep) {
  // Clearing the box and adding the first entry both change the edit text, so the caller passes
  // the old text in as a copy and it is put back at the end.
  box->clear();
  for (const SerialDevice& d : discovery::Lister()()) box->addItem(QString::fromStdString(d.Device));
  box->setEditText(QString::fromStdString(keep));
}

PortAssignment SerialPortsDialog::Chosen() const {
  // Blanks around a typed path are dropped; an empty box gives an empty string.
  return {Com1->currentText().trimmed().toStdString(), Com2->currentText().trimmed().toStdString()};
}
