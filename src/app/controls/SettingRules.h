#pragma once
// The arithmetic behind the setting controls, kept apart from the widgets.
#include <stdexcept>
#include <string>
#include <string_view>

#include "protocol/Settings.h"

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

// A setting the controls know by name; a name missing from the table is a fault of the program.
inline const Setting& Named(std::string_view name) {
  const Setting* s = ByName(name);
  if (s == nullptr) throw std::logic_error("no setting \"" + std::string(name) + "\"");
  return *s;
}

}  // namespace settings
