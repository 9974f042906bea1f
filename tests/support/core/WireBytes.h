#pragma once
// Builders for the bytes other controllers and cameras put on the bus, written from the wire
// format (not from the program's own builders), for tests of what a listener makes of them.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace wire {

using Bytes = std::vector<std::uint8_t>;

// A 9-byte command packet to camera `id`.
inline Bytes Packet(int id, std::uint8_t code, std::uint8_t value = 0, std::uint8_t ext = 0) {
  return {0xA1, static_cast<std::uint8_t>(id % 256), static_cast<std::uint8_t>(id / 256), code, value, ext, 0, 0, 0x55};
}

// A camera's reply carrying `block` (its end mark included); `keep` > 0 cuts it to that length.
inline Bytes Reply(const Bytes& block, std::size_t keep = 0) {
  Bytes r{0xA1, 0x00};
  r.insert(r.end(), block.begin(), block.end());
  if (keep) r.resize(keep);
  return r;
}

// A block frame to camera `id`.
inline Bytes Frame(int id, std::uint8_t count, std::uint8_t type, const Bytes& block) {
  Bytes f{0xA1, static_cast<std::uint8_t>(id % 256), static_cast<std::uint8_t>(id / 256), 0xFF, count, type};
  f.insert(f.end(), block.begin(), block.end());
  return f;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace wire
