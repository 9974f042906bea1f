/*
 * Shows the serial devices present and lets the user choose which of them stand for COM1 and COM2,
 * along with the bus and RS-485 settings. Fill reads the device list into Listed, and the table,
 * the two choices and the "(not present)" notes are all derived from it. A table row is an index
 * into Listed, and AssignRow copies that device into the choice that last had the focus. A choice
 * held by the command line is a disabled box, and the other methods go by that state. The dialog
 * applies nothing itself: the settings are read from its controls, through Chosen and
 * ChosenDirection for the ports and directions.
 */
#include "windows/SerialPortsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "comm/PortKinds.h"
#include "discovery/SerialDevices.h"
#include "protocol/BlockTransfer.h"
#include "ui/TableFocus.h"
#include "ui/TableRows.h"

using discovery::PortAssignment;
using discovery::SerialDevice;

SerialPortsDialog::SerialPortsDialog(const PortAssignment& current, QWidget* parent) : QDialog(parent) {
  setObjectName("SerialPortsDialog");
  setWindowTitle("Serial Ports");
  auto* layout = new QVBoxLayout(this);

  Devices = new QTableWidget(0, 5, this);
  KeepFocusInTable(Devices);
  AnnounceRowRemovals(Devices);
  // The arrow keys move inside the table; Tab goes on to the next control.
  Devices->setTabKeyNavigation(false);
  Devices->setObjectName("Devices");
  Devices->setAccessibleName("Serial devices");
  Devices->setHorizontalHeaderLabels({"Device", "Description", "Manufacturer", "Serial number", "USB ID"});
  Devices->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Devices->setSelectionBehavior(QAbstractItemView::SelectRows);
  Devices->verticalHeader()->hide();
  Devices->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(Devices);
  // Enter on a row assigns it, rather than closing the dialog with OK.
  Devices->installEventFilter(this);
  connect(Devices, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { AssignRow(row); });

  Refresh = new QPushButton("Refresh", this);
  Refresh->setObjectName("Refresh");
  auto* refreshRow = new QHBoxLayout;
  refreshRow->addWidget(Refresh);
  refreshRow->addStretch();
  layout->addLayout(refreshRow);

  auto* form = new QFormLayout;
  // Builds one COM row. `note` is a reference to the pointer member, so the label is stored there
  // while the box is returned.
  const auto choice = [this, form](const char* name, const char* label, const std::string& device, int com,
                                   QLabel*& note) {
    auto* box = new QComboBox(this);
    box->setObjectName(name);
    box->setEditable(true);  // a path can be typed too
    // Pressing Enter on a typed path must not add it to the list, which holds the devices found.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumContentsLength(28);
    box->setAccessibleName(label);
    box->setEditText(QString::fromStdString(device));
    note = new QLabel(this);
    note->setObjectName(QString(name) + "Note");
    if (discovery::FromCommandLine(com)) {
      // Shown as given, and kept: the command line decides for this run.
      box->setEnabled(false);
      note->setText(QString("(from --com%1 for this run)").arg(com));
      box->setAccessibleDescription(note->text());
    }
    auto* row = new QHBoxLayout;
    row->addWidget(box, 1);
    row->addWidget(note);
    form->addRow(label, row);
    return box;
  };
  Com1 = choice("Com1", "COM1:", current.Com1, 1, Com1Note);
  Com2 = choice("Com2", "COM2:", current.Com2, 2, Com2Note);
  layout->addLayout(form);
  auto* network = new QLabel(QString::fromStdString(serial::NetworkChoiceNote()), this);
  network->setObjectName("NetworkNote");
  network->setWordWrap(true);
  layout->addWidget(network);
  // UpdateNotes reads both boxes and both labels, so the signals are connected only now that all
  // four exist; the setEditText calls above would otherwise have reached it too early.
  for (QComboBox* box : {Com1, Com2}) connect(box, &QComboBox::editTextChanged, this, [this] { UpdateNotes(); });
  // A row of the list goes to the choice that had the focus last: COM1 until then, unless
  // the command line holds it.
  ChoiceInFocus = Com1->isEnabled() ? Com1 : Com2;
  FocusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // In an editable box the focus usually sits on the line edit inside it, hence the ancestor
    // test. Focus going to the table, or out of the application (`now` is null), matches neither
    // box and leaves the last choice standing.
    for (QComboBox* box : {Com1, Com2}) {
      if (now != nullptr && (now == box || box->isAncestorOf(now))) ChoiceInFocus = box;
    }
  });

  HoldBus = new QCheckBox("Hold the bus while idle", this);
  HoldBus->setObjectName("HoldBus");
  HoldBus->setAccessibleName(HoldBus->text());
  HoldBus->setChecked(true);
  HoldBus->setToolTip("Ticked: RTS stays on between commands, so an RTS-keyed converter keeps driving the bus.\n"
                      "Not ticked: RTS is on only while a command goes out, so a recorder or keyboard on the same "
                      "bus can be heard in between.");
  layout->addWidget(HoldBus);

  auto* waitRow = new QHBoxLayout;
  auto* waitLabel = new QLabel("Wait for each answer:", this);
  ReplyWait = new QSpinBox(this);
  ReplyWait->setObjectName("ReplyWait");
  ReplyWait->setAccessibleName("Wait for each answer");
  // The range is set before the value: a spin box starts with 0 to 99 and would cut a longer wait
  // down to 99.
  ReplyWait->setRange(static_cast<int>(BlockTransfer::kMinReplyWaitMs), static_cast<int>(BlockTransfer::kMaxReplyWaitMs));
  ReplyWait->setSingleStep(100);
  ReplyWait->setSuffix(" ms");
  ReplyWait->setValue(static_cast<int>(BlockTransfer::kReplyTimeoutMs));
  ReplyWait->setToolTip("How long Read Data, the camera list and Check Bus wait for each answer. More for a camera "
                        "behind a slow device server or a radio link; 800 ms by default.");
  waitLabel->setBuddy(ReplyWait);
  waitRow->addWidget(waitLabel);
  waitRow->addWidget(ReplyWait);
  waitRow->addStretch();
  layout->addLayout(waitRow);

  auto* direction = new QGroupBox("RS-485 direction", this);
  direction->setObjectName("DirectionGroup");
  auto* grid = new QGridLayout(direction);
  const char* heads[] = {"Direction", "RTS active", "Before sending", "After sending"};
  // Row 0 holds the headings and column 0 the port labels, so the headings start at column 1.
  for (int c = 0; c < 4; ++c) grid->addWidget(new QLabel(heads[c], direction), 0, c + 1);
  // Builds one port's controls. `com` is also the grid row: COM1 goes in row 1, COM2 in row 2,
  // below the headings.
  const auto controls = [this, direction, grid](int com) {
    const QString port = QString("COM%1").arg(com);
    DirectionControls d;
    d.By = new QComboBox(direction);
    d.By->setObjectName(port + "Direction");
    for (const serial::DirectionBy by : {serial::DirectionBy::Tool, serial::DirectionBy::Driver,
                                         serial::DirectionBy::Adapter, serial::DirectionBy::Auto}) {
      // The enum value is stored with each entry, so SetDirection and ChosenDirection do not
      // depend on the order of the list.
      d.By->addItem(serial::DirectionCaption(by), static_cast<int>(by));
    }
    d.By->setAccessibleName(port + " direction");
    d.By->setToolTip("Who turns the line round between sending and listening: the tool switching RTS around each "
                     "command; the driver's RS-485 mode (boards and gateways whose UART drives the direction); the "
                     "adapter by itself; or auto: the driver's mode where the driver has one, else the tool.");
    d.RtsActive = new QComboBox(direction);
    d.RtsActive->setObjectName(port + "RtsActive");
    // The order counts here: SetDirection and ChosenDirection take index 1 to mean RTS active low.
    d.RtsActive->addItems({"high", "low"});
    d.RtsActive->setAccessibleName(port + " RTS active");
    d.RtsActive->setToolTip("The RTS level at which the converter sends: high for most; low for converters that "
                            "transmit with RTS low (every switch is then inverted, the idle state included).");
    const auto delay = [direction, &port](const char* name, const QString& what, const QString& tip) {
      auto* box = new QSpinBox(direction);
      box->setObjectName(port + name);
      box->setRange(0, static_cast<int>(serial::kMaxTurnaroundMs));
      box->setSuffix(" ms");
      box->setAccessibleName(port + " " + what);
      box->setToolTip(tip);
      return box;
    };
    d.Before = delay("RtsBefore", "delay before sending",
                     "From RTS going active to the first byte: for a converter slow to turn its transmitter on.");
    d.After = delay("RtsAfter", "hold after sending",
                    "RTS held this long after the last byte has left the line: for an adapter that would cut the "
                    "end of a request. The protocol's own waits stay the least.");
    auto* label = new QLabel(port + ":", direction);
    label->setBuddy(d.By);
    grid->addWidget(label, com, 0);
    grid->addWidget(d.By, com, 1);
    grid->addWidget(d.RtsActive, com, 2);
    grid->addWidget(d.Before, com, 3);
    grid->addWidget(d.After, com, 4);
    return d;
  };
  Direction1 = controls(1);
  Direction2 = controls(2);
  layout->addWidget(direction);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(Refresh, &QPushButton::clicked, this, &SerialPortsDialog::Fill);
  resize(620, 460);
  // Fill comes last, since it needs the table, both choices and their notes.
  Fill();
}

// Qt would drop the connection by itself only in QObject's destructor, which runs after this
// class's own members are gone.
SerialPortsDialog::~SerialPortsDialog() { disconnect(FocusWatch); }

// Reads the devices afresh and rebuilds everything shown from them. What is chosen or typed for
// COM1 and COM2 survives, even if that device has gone from the list.
void SerialPortsDialog::Fill() {
  // Lister() gives a function, and the second pair of brackets calls it.
  Listed = discovery::Lister()();
  const std::vector<SerialDevice>& list = Listed;
  Devices->setRowCount(static_cast<int>(list.size()));
  for (int r = 0; r < static_cast<int>(list.size()); ++r) {
    const SerialDevice& d = list[static_cast<std::size_t>(r)];
    const std::string cells[] = {d.Device, d.Description, d.Manufacturer, d.SerialNumber, d.UsbId};
    // setItem deletes the item that was in the cell, so a refresh also removes old tooltips and
    // leaves nothing behind.
    for (int c = 0; c < 5; ++c) Devices->setItem(r, c, new QTableWidgetItem(QString::fromStdString(cells[c])));
    // The system path is shown only where it differs from the name in the first column.
    if (d.Device != d.SystemPath) Devices->item(r, 0)->setToolTip(QString::fromStdString(d.SystemPath));
  }
  Devices->resizeColumnToContents(0);
  // The text is copied into a string before the call, so it outlives the clear() inside
  // FillChoice.
  FillChoice(Com1, Com1->currentText().toStdString());
  FillChoice(Com2, Com2->currentText().toStdString());
  // The notes depend on Listed as well as on the text, so they are judged again even where the
  // text stayed the same.
  UpdateNotes();
}

void SerialPortsDialog::FillChoice(QComboBox* box, const std::string& keep) {
  box->clear();
  for (const SerialDevice& d : Listed) box->addItem(QString::fromStdString(d.Device));
  // This has to come last: clear() empties the edit field, and the first entry added to an empty
  // box becomes the current one. With "/dev/ttyS0" first in the list, a kept "/dev/ttyUSB1" would
  // otherwise turn into "/dev/ttyS0".
  box->setEditText(QString::fromStdString(keep));
}

void SerialPortsDialog::AssignRow(int row) {
  // A negative row means that no row is current. The disabled box is tested because setEditText
  // would change it all the same, and the command line's device must stay.
  if (row < 0 || row >= static_cast<int>(Listed.size()) || !ChoiceInFocus->isEnabled()) return;
  // The changed text triggers UpdateNotes through editTextChanged, so the note needs no update
  // here.
  ChoiceInFocus->setEditText(QString::fromStdString(Listed[static_cast<std::size_t>(row)].Device));
}

bool SerialPortsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Devices && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      AssignRow(CurrentRow(Devices));
      // Enter is used up even if AssignRow had nothing to do, so it never reaches the OK button
      // from the table.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// A device chosen for a port that is not on the list and not on the disk is marked: a
// remembered USB adapter that is unplugged, a path mistyped. Kinds of port the platform does
// not list (network addresses) are not judged.
void SerialPortsDialog::UpdateNotes() {
  const auto note = [this](QComboBox* box, QLabel* label) {
    // A disabled box carries the command-line note, which must not be overwritten.
    if (!box->isEnabled()) return;
    const std::string device = box->currentText().trimmed().toStdString();
    // A device counts as listed under either of its names, as the user may type the system path
    // instead of the name shown.
    const bool listed = std::any_of(Listed.begin(), Listed.end(), [&device](const SerialDevice& d) {
      return d.Device == device || d.SystemPath == device;
    });
    // An empty choice counts as present, since there is nothing to look for. The disk is asked
    // last, only when the other three tests have failed; this accepts a path that exists but is
    // not in the list.
    const bool present = device.empty() || !serial::KindOf(device).Listed || listed ||
                         QFileInfo::exists(QString::fromStdString(device));
    label->setText(present ? QString() : "(not present)");
    box->setAccessibleDescription(label->text());
  };
  note(Com1, Com1Note);
  note(Com2, Com2Note);
}

PortAssignment SerialPortsDialog::Chosen() const {
  // Blanks around a typed or pasted path are dropped, as UpdateNotes does before judging it. The
  // order matches PortAssignment: COM1, then COM2.
  return {Com1->currentText().trimmed().toStdString(), Com2->currentText().trimmed().toStdString()};
}

void SerialPortsDialog::SetDirection(int comNumber, const serial::Direction& d) {
  // Any number other than 2 means COM1, here and in ChosenDirection.
  const DirectionControls& c = comNumber == 2 ? Direction2 : Direction1;
  // The entry is looked up by its stored enum value, not by its position.
  c.By->setCurrentIndex(c.By->findData(static_cast<int>(d.By)));
  c.RtsActive->setCurrentIndex(d.RtsActiveLow ? 1 : 0);
  // The delay boxes run from 0 to kMaxTurnaroundMs and cut a longer delay to that limit, so
  // ChosenDirection may return less than was set here.
  c.Before->setValue(static_cast<int>(d.BeforeMs));
  c.After->setValue(static_cast<int>(d.AfterMs));
}

serial::Direction SerialPortsDialog::ChosenDirection(int comNumber) const {
  const DirectionControls& c = comNumber == 2 ? Direction2 : Direction1;
  serial::Direction d;
  // Reads back the enum value that was stored with the entry when the box was filled.
  d.By = static_cast<serial::DirectionBy>(c.By->currentData().toInt());
  d.RtsActiveLow = c.RtsActive->currentIndex() == 1;
  // The boxes cannot go below 0, so the conversion to unsigned cannot wrap round to a huge delay.
  d.BeforeMs = static_cast<std::uint32_t>(c.Before->value());
  d.AfterMs = static_cast<std::uint32_t>(c.After->value());
  return d;
}
