#pragma once
// Builders for what the tool puts on the line, shared by camsim's tests.

#include <initializer_list>

#include "camsim/Wire.h"

namespace camsim::test {

inline Bytes Packet(int id, std::uint8_t code, std::uint8_t value = 0, std::uint8_t ext = 0) {
  return {kStartMark, static_cast<std::uint8_t>(id % 256), static_cast<std::uint8_t>(id / 256),
          code, value, ext, 0x00, 0x00, kEndMark};
}

// A block frame carrying `block` (its end mark included) as a block of `type`.
inline Bytes Frame(int id, BlockType type, const Bytes& block, std::uint8_t count) {
  Bytes f{kStartMark, static_cast<std::uint8_t>(id % 256), static_cast<std::uint8_t>(id / 256),
          kFrameMark, count, static_cast<std::uint8_t>(type)};
  f.insert(f.end(), block.begin(), block.end());
  return f;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The reply a camera sends with this block.
inline Bytes ReplyWith(const Bytes& block) {
  return Cat({{kStartMark, kReplyStatus}, block});
}

inline Bytes With(Bytes block, std::size_t index, std::uint8_t value) {
  block.at(index) = value;
  return block;
}

}  // namespace camsim::test
