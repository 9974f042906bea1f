#pragma once
// From a setting and its value to what goes on the wire and what the camera then holds. The
// window's controls and orvane-cli's `set` both come here, so they cannot send different bytes.
#include <cstddef>
#include <cstdint>

#include "base/ByteArray.h"
#include "protocol/Settings.h"

namespace settings {

// The standard-block bytes one setting's command changes: its own byte, and for the phase
// also the byte after it (the high part).
struct BlockChange {
  std::size_t Index = 0;
  std::uint8_t Bytes[2] = {0, 0};
  std::size_t Count = 1;
};

// Puts the command that sets `s` to `value` into `packet` (the camera ID bytes stay as they
// are) and gives the standard-block bytes that command changes.
BlockChange PutCommand(ByteArray& packet, const Setting& s, int value);

// Writes those bytes into a standard block.
void Keep(ByteArray& standardBlock, const BlockChange& change);

}  // namespace settings
