/*
 * Formats received items as text lines, with Hex shared by the state file's text.
 */
#include "camsim/Trace.h"

namespace camsim {

std::string Hex(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(bytes.size() * 3);
  for (std::uint8_t b : bytes) {
    if (!s.empty()) s += ' ';
    // High digit first: 0xA1 gives digits[10], then digits[1].
    s += digits[b >> 4];
    s += digits[b & 0x0F];
  }
  return s;
}

std::string TraceLine(const Item& item) {
  switch (item.kind) {
    case Item::Kind::Packet:
      return "id=" + std::to_string(AddressOf(item.bytes)) + " packet " + Hex(item.bytes);
    case Item::Kind::Frame:
      return "id=" + std::to_string(AddressOf(item.bytes)) + " frame " + Hex(item.bytes);
    // No ID here: a skipped run can be under three bytes, where AddressOf would throw.
    case Item::Kind::Skipped:
      return "skip " + Hex(item.bytes);
  }
  return {};
}

}  // namespace camsim
