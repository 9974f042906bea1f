/*
 * Maps type bytes to blocks and supplies their default contents, from which BlockSize takes its
 * lengths, so the two cannot disagree.
 */
#include "camsim/Wire.h"

namespace camsim {

std::optional<BlockType> BlockTypeFromByte(std::uint8_t type) {
  switch (type) {
    case 0x10: return BlockType::Standard;
    case 0x11: return BlockType::Title;
    case 0x12: return BlockType::Privacy;
    default: return std::nullopt;
  }
}

std::size_t BlockSize(BlockType type) {
  return DefaultBlock(type).size();
}

const Bytes& DefaultBlock(BlockType type) {
  // Position matters: write code 0x86 less 0x7F is index 7, the 8 here.
  static const Bytes standard{0, 1, 0, 0, 1, 5, 19, 8, 1, 5, 7, 5, 5, 1, 5,
                              5, 3, 1, 1, 9, 9, 0, 2, 1, 2, 0, 0, 0, kEndMark};
  static const Bytes title{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 0, 0, 32, 0, 0, 1, 0, kEndMark};
  static const Bytes privacy{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, kEndMark};
  switch (type) {
    case BlockType::Standard: return standard;
    case BlockType::Title: return title;
    case BlockType::Privacy: return privacy;
  }
  return standard;
}

int AddressOf(const Bytes& packetOrFrame) {
  // Low byte first: E7 03 is 231 + 256 * 3 = 999. Under three bytes, at() throws.
  return packetOrFrame.at(1) + 256 * packetOrFrame.at(2);
}

}  // namespace camsim
