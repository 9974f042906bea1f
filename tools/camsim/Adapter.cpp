/*
 * Reads the adapter's description into a model, then decides from that model, the current RTS and
 * the time of the last driver switch-off which bytes get through in each direction.
 */
#include "camsim/Adapter.h"

#include <charconv>

namespace camsim {

// Parses into a local model, so the caller's stays untouched on an error. Empty text or a trailing
// comma yields an empty item, which is refused as unknown.
std::string ParseAdapter(const std::string& text, AdapterModel& model) {
  AdapterModel m;
  m.FollowsRts = true;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, comma - start);
    start = comma + 1;
    if (item == "rts-high") {
      m.ActiveLow = false;
    } else if (item == "rts-low") {
      m.ActiveLow = true;
    } else if (item.rfind("turnaround=", 0) == 0) {
      const std::string ms = item.substr(11);
      int v = -1;
      const auto [p, ec] = std::from_chars(ms.data(), ms.data() + ms.size(), v);
      // The whole text must be a number: "5x" stops before the end and is refused.
      if (ms.empty() || ec != std::errc() || p != ms.data() + ms.size() || v < 0 || v > 10000)
        return "adapter turnaround needs milliseconds 0..10000, got '" + ms + "'";
      m.TurnaroundMs = v;
    } else {
      return "unknown adapter '" + item + "' (rts-high, rts-low, turnaround=MS)";
    }
  }
  model = m;
  return {};
}

void Adapter::SetRts(bool on, Nanos at) {
  const bool wasOn = DriverOn();
  rts_ = on;
  // Only a change from on to off starts the turnaround; repeating RTS off does not restart it.
  if (wasOn && !DriverOn()) driverOffSince_ = at;
}

bool Adapter::Sends(Nanos) const { return !model_.FollowsRts || DriverOn(); }

bool Adapter::Hears(Nanos at) const {
  if (!model_.FollowsRts) return true;
  if (DriverOn()) return false;
  // With a turnaround of 5 and the driver off at 100 ms, a byte at 104 ms is lost and one at 105
  // ms is heard.
  return !driverOffSince_ || at - *driverOffSince_ >= std::chrono::milliseconds(model_.TurnaroundMs);
}

}  // namespace camsim
