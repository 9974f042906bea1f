/*
 * Turns bytes into hex text, looking up each half byte in one digit table shared by the log and
 * the cells.
 */
#include "windows/LogFormat.h"

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";
}

std::string HexLogText(const ByteArray& bytes) {
  std::string text;
  // Two digits and two line feeds: four characters per byte.
  text.reserve(bytes.Length() * 4);
  for (std::size_t i = 0; i < bytes.Length(); ++i) {
    const std::uint8_t b = bytes[i];
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
    text += "\n\n";
  }
  return text;
}

std::string HexCellText(std::uint8_t value) {
  return {kDigits[value >> 4], kDigits[value & 0x0F], ' ', 'h'};
}
