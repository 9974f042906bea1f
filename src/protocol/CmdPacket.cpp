/*
 * Builds and edits the command packet in place, and turns a typed camera ID into a number.
 * SetCommand and SetCameraId write separate bytes, so either can be changed while the other stays.
 * Both write to fixed positions and need a packet that already has its length.
 */
#include "protocol/CmdPacket.h"

#include <cctype>
#include <stdexcept>

ByteArray NewCmdPacket() {
  ByteArray packet;
  packet.SetLength(kPacketLength);
  packet[0] = kStartMark;
  packet[8] = 0x55;
  return packet;
}

void SetCommand(ByteArray& packet, std::uint8_t code, std::uint8_t value, std::uint8_t extension) {
  packet[3] = code;
  packet[4] = value;
  packet[5] = extension;
  packet[6] = 0;
}

// Low byte first: ID 300 is stored as 44 and 1, and CameraId gives back 44 + 256 * 1.
void SetCameraId(ByteArray& packet, int id) {
  packet[1] = static_cast<std::uint8_t>(id % 256);
  packet[2] = static_cast<std::uint8_t>(id / 256);
}

int CameraId(const ByteArray& packet) { return packet[1] + 256 * packet[2]; }

// Throws for text that is no whole number, also for an empty text or a lone sign; returns nullopt
// for a whole number out of range.
std::optional<int> CameraIdFromText(const std::string& text) {
  const auto invalid = [&text] {
    return std::invalid_argument("'" + text + "' is not a valid integer value");
  };
  std::size_t i = 0;
  std::size_t end = text.size();
  while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  bool negative = false;
  if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == end) throw invalid();
  // Digits only; a long run of digits is still a whole number, just out of range.
  bool tooLarge = false;
  long value = 0;
  for (; i < end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') throw invalid();
    // Past the limit the value stops growing and cannot overflow, but a later non-digit still
    // throws.
    if (!tooLarge) {
      value = value * 10 + (c - '0');
      tooLarge = value > kMaxCameraId;
    }
  }
  // "-0" passes as 0, "-5" does not.
  if (tooLarge || (negative && value != 0)) return std::nullopt;
  return static_cast<int>(value);
}
