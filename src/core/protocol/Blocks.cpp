#include "protocol/Blocks.h"

#include "protocol/Registers.h"

namespace {

// Registers take their defaults from the register map; the bytes after them (a spare byte
// and the end mark) are fixed.
ByteArray FromRegisters(const std::vector<RegisterInfo>& registers, std::size_t length) {
  ByteArray block;
  block.SetLength(length);
  for (const RegisterInfo& r : registers) block[static_cast<std::size_t>(r.Index)] = r.Default;
  block[length - 1] = kEndMark;
  return block;
}

}  // namespace

ByteArray DefaultStdData() { return FromRegisters(StdRegisters(), kStdLength); }

ByteArray DefaultTitleData() { return FromRegisters(TitleRegisters(), kTitleLength); }

ByteArray DefaultPZoneData() {
  ByteArray block;
  block.SetLength(kPZoneLength);
  for (std::size_t i = 12; i <= 15; ++i) block[i] = 1;
  block[kPZoneLength - 1] = kEndMark;
  return block;
}

void InitData(ByteArray& StdData, ByteArray& TitleData, ByteArray& PZoneData) {
  StdData = DefaultStdData();
  TitleData = DefaultTitleData();
  PZoneData = DefaultPZoneData();
}
