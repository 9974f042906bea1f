/*
 * Builds a command packet and fills it in place: start from NewCmdPacket, then set the command and
 * the camera ID in either order, since each setter writes only its own bytes.
 */
#include "protocol/CmdPacket.h"

#include "protocol/IntegerText.h"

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

void SetCameraId(ByteArray& packet, int id) {
  // ID 999 becomes 231 and 3, as 3 * 256 + 231 = 999.
  packet[1] = static_cast<std::uint8_t>(id % 256);
  packet[2] = static_cast<std::uint8_t>(id / 256);
}

int CameraId(const ByteArray& packet) { return packet[1] + 256 * packet[2]; }

std::optional<int> CameraIdFromText(const std::string& text) {
  const long long value = IntegerFromText(text);
  if (value < 0 || value > kMaxCameraId) return std::nullopt;
  return static_cast<int>(value);
}
