/*
 * Lists the machine's serial ports through Qt and gives each the name best kept between runs.
 * SystemDevices reads the by-id links afresh for each listing, and StableName matches them against
 * each port's system path. Callers that go through Lister get whichever listing function is
 * currently in place.
 */
#include "discovery/SerialDevices.h"

#include <QSerialPortInfo>

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace discovery {

namespace {

std::vector<std::pair<std::string, std::string>> ByIdLinks() {
  std::vector<std::pair<std::string, std::string>> links;
  std::error_code ec;
  const std::filesystem::path dir("/dev/serial/by-id");
  // With the error code passed, a missing directory, as on Windows, gives an empty range instead
  // of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::error_code resolved;
    const auto target = std::filesystem::canonical(entry.path(), resolved);
    // A link whose target cannot be resolved is left out.
    if (!resolved) links.emplace_back(entry.path().string(), target.string());
  }
  return links;
}

std::string Hex4(quint16 value) {
  // Four hex digits and the closing NUL; a quint16 needs no more. 0x403 gives "0403".
  char text[5];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

}  // namespace

std::string StableName(const std::string& systemPath,
                       const std::vector<std::pair<std::string, std::string>>& links) {
  for (const auto& [link, target] : links) {
    // The comparison is of exact text, and the first matching link wins.
    if (target == systemPath) return link;
  }
  // Windows gives its COM ports as \\.\COM3, the form they are opened by; users write COM3,
  // and the port opens by that too.
  constexpr std::string_view kDevicePrefix = "\\\\.\\";
  if (systemPath.rfind(kDevicePrefix, 0) == 0) return systemPath.substr(kDevicePrefix.size());
  return systemPath;
}

std::vector<SerialDevice> SystemDevices() {
  const auto links = ByIdLinks();
  std::vector<SerialDevice> devices;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    SerialDevice d;
    d.SystemPath = info.systemLocation().toStdString();
    d.Device = StableName(d.SystemPath, links);
    d.Description = info.description().toStdString();
    d.Manufacturer = info.manufacturer().toStdString();
    d.SerialNumber = info.serialNumber().toStdString();
    if (info.hasVendorIdentifier() && info.hasProductIdentifier()) {
      d.UsbId = Hex4(info.vendorIdentifier()) + ":" + Hex4(info.productIdentifier());
    }
    devices.push_back(std::move(d));
  }
  return devices;
}

DeviceLister& Lister() {
  // Returned by reference, so assigning to it replaces the lister for later callers.
  static DeviceLister lister = SystemDevices;
  return lister;
}

}  // namespace discovery
