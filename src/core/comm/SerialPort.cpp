#include "comm/SerialPort.h"

#include <algorithm>

#include "comm/PortKinds.h"
#include "comm/PortName.h"

namespace serial {

HintFor& OpenFailureHint() {
  static HintFor hint;
  return hint;
}

std::string DeviceMap::DeviceFor(const std::string& name) const {
  // Anything but a port name is taken to be a device already.
  const std::optional<int> number = ComNumber(name);
  if (!number) return name;
  if (auto it = Overrides.find(*number); it != Overrides.end()) return it->second;
  return DefaultDevice(*number);
}

DeviceMap& Devices() {
  static DeviceMap map;
  return map;
}

namespace {

// Each kind of line has its backend, chosen by the device the name stands for (PortKinds).
class LineServices final : public Services {
public:
  std::unique_ptr<Port> Open(const std::string& name, std::string& reason) override {
    const std::string device = Devices().DeviceFor(name);
    return KindOf(device).Open(name, device, reason);
  }
  bool MayWait(const std::string& name) const override { return KindOf(Devices().DeviceFor(name)).MayWait; }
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
