#pragma once
// Line errors the driver reported, by kind, counted by the port component.

#include <cstdint>
#include <string>

struct LineErrorCounts {
  std::uint32_t Frame = 0;
  std::uint32_t Parity = 0;
  std::uint32_t Overrun = 0;
  std::uint32_t Break = 0;
  bool Any() const { return Frame + Parity + Overrun + Break > 0; }
  LineErrorCounts Since(const LineErrorCounts& before) const {
    return {Frame - before.Frame, Parity - before.Parity, Overrun - before.Overrun, Break - before.Break};
  }
  bool operator==(const LineErrorCounts&) const = default;
};

// "frame 2, parity 0, overrun 0, break 0"
inline std::string LineErrorText(const LineErrorCounts& c) {
  return "frame " + std::to_string(c.Frame) + ", parity " + std::to_string(c.Parity) + ", overrun " +
         std::to_string(c.Overrun) + ", break " + std::to_string(c.Break);
}
