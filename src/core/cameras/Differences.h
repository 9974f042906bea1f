#pragma once
// Where a camera's block differs from a file's, named by setting as the user knows it:
// "AGC: 30 dB in the file, 34 dB on the camera". Bytes that no setting stands for (the
// title's text, reserved bytes, the day & night status) are named by block and byte and
// given as numbers. Plain C++; the texts come from the one settings table.

#include <string>
#include <vector>

#include "comm/ByteArray.h"
#include "protocol/Registers.h"

namespace cameras {

struct Difference {
  Block InBlock = Block::Standard;
  int Index = 0;         // the first byte of the block that differs for it
  std::string Name;      // the setting's stable name ("shutter"); empty for a byte with no setting
  std::string Setting;   // "Shutter", or "Camera Title Data byte 3 (Text 4)"
  std::string InFile;    // value texts: "AES", a bar's position, or the byte's number
  std::string OnCamera;

  bool operator==(const Difference&) const = default;
};

// Every difference between the file's bytes of `block` and the camera's, in byte order.
// A setting that spans two bytes (the vertical phase) is one difference; where two settings
// share a byte (colour killer and burst) the first is named. Blocks of unequal length are
// compared over the shorter.
std::vector<Difference> Differences(Block block, const ByteArray& inFile, const ByteArray& onCamera);

// "AGC: 30 dB in the file, 34 dB on the camera"
std::string CompareText(const Difference& d);
// "Shutter AES → 1/250 (camera)": what was written, then what the camera holds.
std::string VerifyText(const Difference& d);

}  // namespace cameras
