#pragma once
// The arithmetic behind the setting controls, kept apart from the widgets.
#include <cstdint>

namespace settings {

// Track bars send on every second change event, counted over all of them together: an event
// that finds the counter at 2 sends and restarts it; every event then adds 1.
struct ThinStep {
  bool Sends;
  int CountAfter;
};
constexpr ThinStep Thin(int changeCount) {
  const bool sends = changeCount == 2;
  return {sends, (sends ? 0 : changeCount) + 1};
}

// The vertical phase 0..280 travels as its low byte and a high part of 0 or 1.
inline constexpr int kVPhaseMax = 280;
struct VPhaseBytes {
  std::uint8_t Value;
  std::uint8_t Extension;
};
constexpr VPhaseBytes ToVPhaseBytes(int position) {
  return {static_cast<std::uint8_t>(position % 256), static_cast<std::uint8_t>(position >= 256 ? 1 : 0)};
}
// From the block's two bytes: a high part other than 1 counts as 0.
constexpr int VPhaseFromBlock(std::uint8_t low, std::uint8_t high) { return low + (high == 1 ? 256 : 0); }

// Values travel as the item number or position counted from 1; a stored byte shows as the
// item or position one below it (0 gives -1: no item, or the bar's lowest position).
constexpr std::uint8_t ValueOf(int itemOrPosition) { return static_cast<std::uint8_t>(itemOrPosition + 1); }
constexpr int FromValue(std::uint8_t value) { return static_cast<int>(value) - 1; }

}  // namespace settings
