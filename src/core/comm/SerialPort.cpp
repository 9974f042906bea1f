#include "comm/SerialPort.h"

#include <algorithm>

#include <charconv>

#include "comm/net/SerialNet.h"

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
  if (ec != std::errc() || end != last || number < 1) return name;
  if (auto it = Overrides.find(number); it != Overrides.end()) return it->second;
  return DefaultDevice(number);
}

DeviceMap& Devices() {
  static DeviceMap map;
  return map;
}

namespace {

// Each kind of line has its backend, chosen by the device the name stands for: a network
// address, or else a device path for the platform's own serial ports.
class LineServices final : public Services {
public:
  std::unique_ptr<Port> Open(const std::string& name, std::string& reason) override {
    const std::string device = Devices().DeviceFor(name);
    if (IsNetworkDevice(device)) return OpenNetworkPort(device, reason);
    return LocalServices().Open(name, reason);  // maps the name itself, as it always has
  }
  bool MayWait(const std::string& name) const override { return IsNetworkDevice(Devices().DeviceFor(name)); }
};

Services* installed = nullptr;

}  // namespace

Services& PlatformServices() {
  static LineServices services;
  return services;
}

void SetServices(Services* services) { installed = services; }

Services& CurrentServices() { return installed ? *installed : PlatformServices(); }

namespace {
// Zero: no limit set on this thread.
thread_local std::chrono::milliseconds openLimit{0};
}  // namespace

OpenTimeLimit::OpenTimeLimit(std::chrono::milliseconds limit) : Previous(openLimit) {
  openLimit = Previous.count() > 0 ? std::min(Previous, limit) : limit;
}

OpenTimeLimit::~OpenTimeLimit() { openLimit = Previous; }

std::chrono::milliseconds OpenTimeLimit::Within(std::chrono::milliseconds fallback) {
  return openLimit.count() > 0 ? std::min(openLimit, fallback) : fallback;
}

}  // namespace serial
