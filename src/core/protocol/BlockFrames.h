#pragma once
// What a block transfer puts on the line and takes from it: the frame that writes a block,
// the request that asks for one, and the checks a reply passes before it replaces a block.

#include <cstddef>
#include <cstdint>

#include "base/ByteArray.h"
#include "protocol/Registers.h"

struct BlockLayout {
  std::uint8_t Type;     // frame byte 5 and request code
  std::size_t Length;    // bytes of the block, end mark included
  std::uint8_t Count;    // frame byte 4, sent as the camera expects it
  std::size_t EndIndex;  // where the block's end mark sits in a reply
  const char* Name;      // for progress texts
};

const BlockLayout& LayoutOf(Block block);

inline constexpr std::uint8_t kBlockWriteMark = 0xFF;
inline constexpr std::size_t kFrameHeaderLength = 6;
// Longest reply that is looked at; anything after it is dropped.
inline constexpr std::size_t kRxFrameLength = 33;

// The frame for `block` addressed to the camera ID in bytes 1 and 2 of `cmdPacket`:
// A1, ID low, ID high, FF, count, type, then the block's bytes. Fresh storage.
ByteArray BuildBlockFrame(const ByteArray& cmdPacket, Block kind, const ByteArray& block);

// Turns the command packet into the request for `kind`: byte 3 the type, bytes 4 to 6 zero.
void SetBlockRequest(ByteArray& cmdPacket, Block kind);

enum class ReplyCheck : std::uint8_t {
  CommunicationError,  // nothing, or not starting with A1: the user is told
  Incomplete,          // starts with A1 but too short or without the end mark: silently dropped
  Taken,               // the block now holds the reply's bytes
};

// Checks the bytes of one read against the block asked for. A reply that starts with A1 is
// copied (its first 33 bytes at most) over the front of `rxFrame`, which must hold 33 bytes;
// if it is long enough and carries the end mark where the block's ends, its bytes 2 to E
// are copied into `block` in place.
ReplyCheck CheckReply(const ByteArray& reply, Block kind, ByteArray& rxFrame, ByteArray& block);
