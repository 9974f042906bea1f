// ports and settings: what is there, without talking to a camera.
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "comm/PortName.h"
#include "comm/SerialPort.h"
#include "discovery/PortSettings.h"
#include "discovery/SerialDevices.h"
#include "protocol/Settings.h"

namespace cli {

namespace {

// Passes the length along because a string_view need not end in a null character.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Rows as columns padded to the widest cell, two blanks apart.
std::vector<std::string> Columns(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width;
  for (const auto& row : rows) {
    // Grows the list to the longest row so far and never shrinks it; a short row after a long one
    // would otherwise drop widths already found.
    width.resize(std::max(width.size(), row.size()));
    for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  }
  std::vector<std::string> lines;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // The last cell gets no padding, so lines have no trailing blanks. In a column 6 wide, a
      // cell of 4 characters is followed by 6 - 4 + 2 = 4 blanks.
      if (i + 1 < row.size()) line += std::string(width[i] - row[i].size() + 2, ' ');
    }
    lines.push_back(line);
  }
  return lines;
}

std::string Values(const settings::Setting& s) {
  switch (s.Type) {
    case settings::Kind::Choice: {
      std::string text;
      // The first item brings only its opening quote, later ones the comma as well: two items read
      // "A", "B".
      for (std::string_view item : s.Items) text += (text.empty() ? "\"" : ", \"") + std::string(item) + "\"";
      return text;
    }
    case settings::Kind::Level:
    case settings::Kind::Phase: return "0-" + std::to_string(s.Maximum);
    case settings::Kind::Action: return "(no value)";
  }
  return {};
}

// At least two digits, so 5 gives 0x05 and 26 gives 0x1A. The buffer has room for five digits and
// the closing null; snprintf cuts anything longer instead of writing past it.
std::string Hex(int code) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(code));
  return text;
}

}  // namespace

int Ports(Context& c) {
  const std::vector<discovery::SerialDevice> devices = discovery::Lister()();
  const discovery::PortAssignment saved = discovery::LoadAssignment();

  QJsonArray list;
  std::vector<std::vector<std::string>> rows{{"DEVICE", "DESCRIPTION", "MANUFACTURER", "SERIAL NUMBER", "USB ID"}};
  for (const discovery::SerialDevice& d : devices) {
    list.append(QJsonObject{{"device", Q(d.Device)},
                            {"system_path", Q(d.SystemPath)},
                            {"description", Q(d.Description)},
                            {"manufacturer", Q(d.Manufacturer)},
                            {"serial_number", Q(d.SerialNumber)},
                            {"usb_id", Q(d.UsbId)}});
    // Both names are shown only when they differ; the JSON keeps them as separate keys.
    const std::string device = d.Device == d.SystemPath ? d.Device : d.Device + " (" + d.SystemPath + ")";
    rows.push_back({device, d.Description, d.Manufacturer, d.SerialNumber, d.UsbId});
  }
  // Without this test the table would be a lone heading row. The JSON still gets its empty
  // "devices" array, and the COM lines below are printed either way.
  if (devices.empty()) {
    c.Out.Result("No serial devices found.");
  } else {
    for (const std::string& line : Columns(rows)) c.Out.Result(line);
  }

  QJsonObject doc{{"devices", list}};
  const auto com = [&](int n, const std::string& stored) {
    // An empty stored name means nothing was saved for this port, so the device mapped to its COM
    // name is shown and marked "(default)". The JSON says the same with "saved" false.
    const std::string device = stored.empty() ? serial::Devices().DeviceFor(serial::ComName(n)) : stored;
    c.Out.Result(serial::ComName(n) + ": " + device + (stored.empty() ? " (default)" : " (saved)"));
    doc["com" + QString::number(n)] = QJsonObject{{"device", Q(device)}, {"saved", !stored.empty()}};
  };
  com(1, saved.Com1);
  com(2, saved.Com2);
  return Finish(c, kDone, doc);
}

int SettingsList(Context& c) {
  QJsonArray list;
  std::vector<std::vector<std::string>> rows{{"NAME", "CAPTION", "CODE", "INDEX", "VALUES"}};
  for (const settings::Setting& s : settings::All()) {
    QJsonObject row{{"name", Q(s.Name)},       {"caption", Q(s.Caption)},   {"label", Q(s.Label)},
                    {"page", Q(s.Page)},       {"kind", settings::KindName(s.Type)}, {"code", s.Code},
                    {"index", s.Index}};
    // A choice lists its items and a level or phase its range from 0; an action takes no value and
    // gets neither, so readers should go by "kind". The code is a plain number here but
    // hexadecimal in the table.
    if (s.Type == settings::Kind::Choice) {
      QJsonArray items;
      for (std::string_view item : s.Items) items.append(Q(item));
      row["items"] = items;
    } else if (s.Type != settings::Kind::Action) {
      row["min"] = 0;
      row["max"] = s.Maximum;
    }
    list.append(row);
    rows.push_back({std::string(s.Name), std::string(s.Caption), Hex(s.Code), std::to_string(s.Index), Values(s)});
  }
  for (const std::string& line : Columns(rows)) c.Out.Result(line);
  return Finish(c, kDone, QJsonObject{{"settings", list}});
}

}  // namespace cli
