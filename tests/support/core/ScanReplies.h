#pragma once
// What a camera sends back to a standard-block request, for the scan's tests.
#include <cstdint>
#include <vector>

#include "protocol/Blocks.h"

// A1, a status byte and the default standard block: a complete reply.
inline std::vector<std::uint8_t> CompleteReply() {
  std::vector<std::uint8_t> reply{0xA1, 0x00};
  const std::vector<std::uint8_t> block = DefaultStdData().ToVector();
  reply.insert(reply.end(), block.begin(), block.end());
  return reply;
}
