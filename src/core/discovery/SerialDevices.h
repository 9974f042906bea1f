#pragma once
// The serial devices present on this machine, for choosing which one stands for COM1 and COM2.
#include <functional>
#include <string>
#include <vector>

namespace discovery {

struct SerialDevice {
  std::string Device;        // the path to open: the stable /dev/serial/by-id name where there is one
  std::string SystemPath;    // what the system calls it now, e.g. /dev/ttyUSB0
  std::string Description;
  std::string Manufacturer;
  std::string SerialNumber;
  std::string UsbId;         // "0403:6001", empty when not a USB device
};

// Lists the devices; tests put a fixed list in place.
using DeviceLister = std::function<std::vector<SerialDevice>()>;
DeviceLister& Lister();
std::vector<SerialDevice> SystemDevices();

// A USB adapter's name under /dev/serial/by-id survives replugging; ttyUSB numbers do not.
// `links` maps by-id link paths to the device each points to. A Windows device path
// (\\.\COM3) is given as users write it (COM3).
std::string StableName(const std::string& systemPath, const std::vector<std::pair<std::string, std::string>>& links);

}  // namespace discovery
