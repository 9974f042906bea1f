/*
 * Keeps the serial line's choices in the user's QSettings store: the devices for COM1 and COM2,
 * each port's direction settings, the bus hold and the reply wait. Loaders replace missing or
 * unusable values with defaults, and storers sync at once. ApplyStoredAssignment also records
 * which ports the command line named. FromCommandLine and WhereToChange read those flags, so they
 * report neither port until it has run.
 */
#include "discovery/PortSettings.h"

#include <QSettings>

#include "comm/PortName.h"
#include "comm/SerialPort.h"
#include "protocol/BlockTransfer.h"

namespace discovery {

namespace {

// Indexed by COM number, so slot 0 stays false.
bool commandLine[3] = {false, false, false};


}  // namespace

PortAssignment LoadAssignment() {
  QSettings settings("Orvane", "Orvane");
  return {settings.value("Ports/COM1").toString().toStdString(), settings.value("Ports/COM2").toString().toStdString()};
}

void StoreAssignment(const PortAssignment& assignment) {
  QSettings settings("Orvane", "Orvane");
  const auto put = [&settings](const char* key, const std::string& device) {
    // An empty device removes the key, so it loads as an empty string again and
    // ApplyStoredAssignment leaves that port's device alone.
    if (device.empty()) {
      settings.remove(key);
    } else {
      settings.setValue(key, QString::fromStdString(device));
    }
  };
  put("Ports/COM1", assignment.Com1);
  put("Ports/COM2", assignment.Com2);
  settings.sync();
}

void ApplyStoredAssignment(bool com1FromCommandLine, bool com2FromCommandLine) {
  commandLine[1] = com1FromCommandLine;
  commandLine[2] = com2FromCommandLine;
  const PortAssignment stored = LoadAssignment();
  if (!com1FromCommandLine && !stored.Com1.empty()) serial::Devices().Set(1, stored.Com1);
  if (!com2FromCommandLine && !stored.Com2.empty()) serial::Devices().Set(2, stored.Com2);
}

bool LoadHoldBus() { return QSettings("Orvane", "Orvane").value("Line/HoldBus", true).toBool(); }

void StoreHoldBus(bool hold) {
  QSettings settings("Orvane", "Orvane");
  settings.setValue("Line/HoldBus", hold);
  settings.sync();
}

namespace {

QString DirectionKey(int comNumber, const char* key) { return QString("Direction/COM%1/%2").arg(comNumber).arg(key); }

}  // namespace

// An unknown word for By becomes the tool, and any RtsActive other than exactly "low" counts as
// high.
serial::Direction LoadDirection(int comNumber) {
  const QSettings settings("Orvane", "Orvane");
  serial::Direction d;
  // What cannot be read back as written (edited by hand) is the default.
  const std::string by = settings.value(DirectionKey(comNumber, "By"), "tool").toString().toStdString();
  d.By = serial::DirectionFromWord(by).value_or(serial::DirectionBy::Tool);
  d.RtsActiveLow = settings.value(DirectionKey(comNumber, "RtsActive"), "high").toString() == "low";
  const auto ms = [&settings, comNumber](const char* key) {
    const long long v = settings.value(DirectionKey(comNumber, key), 0).toLongLong();
    // An out-of-range delay becomes 0 rather than the nearest limit: both -5 and kMaxTurnaroundMs
    // + 1 load as 0. The value is read signed and wide so that a negative one is caught before the
    // cast.
    return v >= 0 && v <= serial::kMaxTurnaroundMs ? static_cast<std::uint32_t>(v) : 0u;
  };
  d.BeforeMs = ms("RtsBeforeMs");
  d.AfterMs = ms("RtsAfterMs");
  return d;
}

void StoreDirection(int comNumber, const serial::Direction& d) {
  QSettings settings("Orvane", "Orvane");
  // Defaults are stored as absence: removing the group drops all four keys under it, and
  // LoadDirection then rebuilds the same defaults.
  if (d == serial::Direction{}) {
    settings.remove(QString("Direction/COM%1").arg(comNumber));
  } else {
    settings.setValue(DirectionKey(comNumber, "By"), serial::DirectionWord(d.By));
    settings.setValue(DirectionKey(comNumber, "RtsActive"), d.RtsActiveLow ? "low" : "high");
    settings.setValue(DirectionKey(comNumber, "RtsBeforeMs"), d.BeforeMs);
    settings.setValue(DirectionKey(comNumber, "RtsAfterMs"), d.AfterMs);
  }
  settings.sync();
}

std::uint32_t LoadReplyWait() {
  const long long ms = QSettings("Orvane", "Orvane").value("Line/ReplyWaitMs", BlockTransfer::kReplyTimeoutMs).toLongLong();
  // A stored wait outside BlockTransfer's range gives the default, not the nearest limit.
  return BlockTransfer::ReplyWaitInRange(ms) ? static_cast<std::uint32_t>(ms) : BlockTransfer::kReplyTimeoutMs;
}

void StoreReplyWait(std::uint32_t ms) {
  QSettings settings("Orvane", "Orvane");
  settings.setValue("Line/ReplyWaitMs", ms);
  settings.sync();
}

bool FromCommandLine(int comNumber) { return comNumber >= 1 && comNumber <= 2 && commandLine[comNumber]; }

std::string WhereToChange(const std::string& portName) {
  // A name that gives no COM number becomes 0, which FromCommandLine refuses, so the menu advice
  // at the end is returned.
  const int number = serial::ComNumber(portName).value_or(0);
  if (FromCommandLine(number)) {
    // The command line holds this port for the run; the other one is the window's to set.
    const int other = number == 1 ? 2 : 1;
    std::string text = "To use another device: --com" + std::to_string(number) + " on the command line";
    // With only COM1 named on the command line, the text offers --com1 or COM2 under Port; with
    // both named, only --com1.
    if (!FromCommandLine(other)) {
      text += ", or COM" + std::to_string(other) + " under Port with its device chosen under Tools > Serial Ports";
    }
    return text + ".";
  }
  return "To use another device: Tools > Serial Ports.";
}

}  // namespace discovery
