#pragma once
// The nine-byte command packet: A1, ID low, ID high, code, value, extension, 00, 00, 55.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/ByteArray.h"

inline constexpr std::size_t kPacketLength = 9;
inline constexpr std::uint8_t kStartMark = 0xA1;
inline constexpr int kMaxCameraId = 999;

// Command codes of the keys and commands.
namespace cmd {
inline constexpr std::uint8_t Startup = 0x00;
inline constexpr std::uint8_t Title = 0x05;
inline constexpr std::uint8_t PZone = 0x06;
inline constexpr std::uint8_t Menu = 0x07;
inline constexpr std::uint8_t Centre = 0x08;
inline constexpr std::uint8_t Up = 0x09;
inline constexpr std::uint8_t Down = 0x0A;
inline constexpr std::uint8_t Right = 0x0B;
inline constexpr std::uint8_t Left = 0x0C;
inline constexpr std::uint8_t Reset = 0x0D;
inline constexpr std::uint8_t Cancel = 0x0E;
inline constexpr std::uint8_t ExitSave = 0x0F;
}  // namespace cmd

// The start-up packet A1 00 00 00 00 00 00 00 55, in fresh storage of nine bytes.
ByteArray NewCmdPacket();

// Bytes 3 to 6: code, value, extension, and the reserved byte 0 again.
void SetCommand(ByteArray& packet, std::uint8_t code, std::uint8_t value = 0, std::uint8_t extension = 0);

// Bytes 1 and 2; id must be 0..999.
void SetCameraId(ByteArray& packet, int id);
int CameraId(const ByteArray& packet);

// The camera ID typed into the ID box. Blanks around the number and a sign are allowed.
// A text that is not a whole number throws std::invalid_argument with the message the user
// sees; a whole number outside 0..999 (however large) gives nullopt.
std::optional<int> CameraIdFromText(const std::string& text);
