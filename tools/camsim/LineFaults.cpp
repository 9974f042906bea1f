#include "camsim/LineFaults.h"

#include <algorithm>
#include <cmath>

namespace camsim {

namespace {

// The line's level at `t` seconds while `bytes` go out at `bps`: start bit low, eight data
// bits from the lowest, stop bit high, and high (idle) after the last.
int Level(const Bytes& bytes, int bps, double t) {
  if (t < 0) return 1;
  const auto bit = static_cast<std::size_t>(std::floor(t * bps));
  const std::size_t byte = bit / 10;
  const std::size_t pos = bit % 10;
  if (byte >= bytes.size()) return 1;
  if (pos == 0) return 0;
  if (pos == 9) return 1;
  return (bytes[byte] >> (pos - 1)) & 1;
}

}  // namespace

Bytes Resample(const Bytes& bytes, int sendBps, int receiveBps) {
  if (sendBps == receiveBps || sendBps <= 0 || receiveBps <= 0) return bytes;
  const double end = static_cast<double>(bytes.size()) * 10.0 / sendBps;
  const double rx = 1.0 / receiveBps;
  const double tx = 1.0 / sendBps;
  Bytes out;
  double t = 0;
  while (t < end) {
    // The next low level: a start bit as the receiver sees it.
    while (t < end && Level(bytes, sendBps, t) != 0) t = (std::floor(t / tx + 1e-9) + 1) * tx;
    if (t >= end) break;
    if (Level(bytes, sendBps, t + 0.5 * rx) != 0) {  // a glitch, not a start bit
      t += 0.5 * rx;
      continue;
    }
    std::uint8_t value = 0;
    for (int i = 0; i < 8; ++i) value |= static_cast<std::uint8_t>(Level(bytes, sendBps, t + (1.5 + i) * rx) << i);
    out.push_back(value);  // a framing error still delivers the byte
    t += 9.5 * rx;
  }
  return out;
}

Bytes Overlap(const Bytes& first, const Bytes& second, std::size_t offset) {
  const std::size_t length = std::max(first.size(), second.size() + offset);
  Bytes out(length, 0xFF);
  for (std::size_t i = 0; i < length; ++i) {
    if (i < first.size()) out[i] &= first[i];
    if (i >= offset && i - offset < second.size()) out[i] &= second[i - offset];
  }
  return out;
}

Bytes AfterLateTurnaround(const Bytes& answer, int delayMs, int holdMs, int bps) {
  if (holdMs <= delayMs || bps <= 0) return answer;
  const double byteMs = 10000.0 / bps;
  const auto lost = static_cast<std::size_t>(std::ceil((holdMs - delayMs) / byteMs));
  if (lost >= answer.size()) return {};
  return Bytes(answer.begin() + static_cast<std::ptrdiff_t>(lost), answer.end());
}

}  // namespace camsim
