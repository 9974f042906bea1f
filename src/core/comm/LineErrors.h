#pragma once
// Line errors the driver reported, by kind, counted by the port component; an overflow is a
// receive queue that could not hold what came (the driver's, a device server's, or the
// bytes beyond what one answer's gather keeps), counted once for each time it happened.

#include <cstdint>
#include <string>

struct LineErrorCounts {
  std::uint32_t Frame = 0;
  std::uint32_t Parity = 0;
  std::uint32_t Overrun = 0;
  std::uint32_t Break = 0;
  std::uint32_t Overflow = 0;
  bool Any() const { return Frame + Parity + Overrun + Break + Overflow > 0; }
  LineErrorCounts Since(const LineErrorCounts& before) const {
    return {Frame - before.Frame, Parity - before.Parity, Overrun - before.Overrun, Break - before.Break,
            Overflow - before.Overflow};
  }
  bool operator==(const LineErrorCounts&) const = default;
};

// "frame 2, parity 0, overrun 0, break 0", and ", overflow 1" when there was one.
inline std::string LineErrorText(const LineErrorCounts& c) {
  std::string text = "frame " + std::to_string(c.Frame) + ", parity " + std::to_string(c.Parity) + ", overrun " +
                     std::to_string(c.Overrun) + ", break " + std::to_string(c.Break);
  if (c.Overflow > 0) text += ", overflow " + std::to_string(c.Overflow);
  return text;
}
