#include "comm/PortName.h"

namespace serial {

std::optional<int> ComNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "com";
  if (name.size() <= kPrefix.size()) return std::nullopt;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    if ((name[i] | 0x20) != kPrefix[i]) return std::nullopt;
  }
  int number = 0;
  for (const char c : name.substr(kPrefix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
    // Past the last port nothing can bring it back in range; this also keeps a long run
    // of digits from overflowing.
    if (number > kComPorts) return std::nullopt;
  }
  if (number < 1) return std::nullopt;
  return number;
}

std::string ComName(int number) { return "COM" + std::to_string(number); }

bool SamePort(std::string_view a, std::string_view b) {
  const std::optional<int> na = ComNumber(a);
  const std::optional<int> nb = ComNumber(b);
  return na || nb ? na == nb : a == b;
}

}  // namespace serial
