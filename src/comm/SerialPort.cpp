/*
 * Maps "COMn" names to device paths and picks the services that open ports; TComm asks
 * CurrentServices() at each open unless it was given its own.
 */
#include "comm/SerialPort.h"

#include <charconv>

#include "comm/SerialPosix.h"

namespace serial {

HintFor& OpenFailureHint() {
  static HintFor hint;
  return hint;
}

std::string DeviceMap::DeviceFor(const std::string& name) const {
  // Anything but "COMn" is taken to be a device path already.
  if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return name;
  int number = 0;
  const char* first = name.data() + 3;
  const char* last = name.data() + name.size();
  auto [end, ec] = std::from_chars(first, last, number);
  // The whole tail must be a positive int: "COM3x" stops early, "COM0" is below 1 and an
  // overflowing number sets ec, so each comes back unchanged.
  if (ec != std::errc() || end != last || number < 1) return name;
  if (auto it = Overrides.find(number); it != Overrides.end()) return it->second;
  return DefaultDevice(number);
}

DeviceMap& Devices() {
  static DeviceMap map;
  return map;
}

Services& PlatformServices() {
  static PosixServices services;
  return services;
}

namespace {
// Not owned: it must outlive its use here; null selects the platform's services.
Services* installed = nullptr;
}

void SetServices(Services* services) { installed = services; }

Services& CurrentServices() { return installed ? *installed : PlatformServices(); }

}  // namespace serial
