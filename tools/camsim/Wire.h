#pragma once
// The camera's side of the RS-485 protocol: byte values, packet shapes and the three
// register blocks a camera holds. camsim decodes the line on its own from these facts and
// shares no code with the application, so a mistake in one is caught by the other.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace camsim {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kStartMark = 0xA1;  // first byte of every packet, frame and reply
inline constexpr std::uint8_t kEndMark = 0x55;    // last byte of a packet and of every block
inline constexpr std::uint8_t kFrameMark = 0xFF;  // byte 3 of a block frame (a command code otherwise)
inline constexpr std::size_t kPacketSize = 9;     // A1, ID low, ID high, code, value, ext, 00, 00, 55
inline constexpr std::size_t kFrameHeaderSize = 6;  // A1, ID low, ID high, FF, count, type
inline constexpr std::uint8_t kReplyStatus = 0x00;  // byte 1 of a block reply

inline constexpr int kMaxCameraId = 999;

// A block's type byte is also the command code that asks for it.
enum class BlockType : std::uint8_t { Standard = 0x10, Title = 0x11, Privacy = 0x12 };

std::optional<BlockType> BlockTypeFromByte(std::uint8_t type);
// Bytes of the block itself, end mark included.
std::size_t BlockSize(BlockType type);
// What a camera holds at power-up and after Reset.
const Bytes& DefaultBlock(BlockType type);
// Index 0..2 for arrays kept per block type.
inline std::size_t BlockIndex(BlockType type) {
  return static_cast<std::size_t>(static_cast<std::uint8_t>(type) - 0x10);
}

namespace code {
inline constexpr std::uint8_t StartUp = 0x00;
inline constexpr std::uint8_t Reset = 0x0D;
// Register writes: the code is 0x7F + the register's index in the standard block.
inline constexpr std::uint8_t FirstRegister = 0x80;
inline constexpr std::uint8_t LastRegister = 0x97;
inline constexpr std::uint8_t RegisterBase = 0x7F;
// Vertical phase is nine bits wide: low byte in the value, high bit in the extension.
inline constexpr std::uint8_t VerticalPhase = 0x81;
}  // namespace code

// Camera ID a packet or frame is addressed to (bytes 1 and 2). Needs at least 3 bytes.
int AddressOf(const Bytes& packetOrFrame);

}  // namespace camsim
