/*
 * Holds the register tables of the standard and title blocks, one row per byte. Each table is
 * built on first use and then handed out by reference. Standard rows state their index, while
 * title rows take theirs from the order in which they are added; in both, the address follows from
 * the index.
 */
#include "protocol/Registers.h"

namespace {

// Index 1 gets address 0x80 and index 26 gets 0x99. A row inserted in the middle means renumbering
// the ones after it, which moves their addresses too.
RegisterInfo Std(int index, std::string label, std::string control, std::vector<std::string> choices,
                 std::uint8_t def) {
  return {Block::Standard, index, static_cast<std::uint8_t>(0x7F + index), std::move(label),
          std::move(control), std::move(choices), def};
}

// Where a row has choices, its default counts from 1: the 7 of AGC is "34 dB". Two rows can name
// one control, as V-Phase L and V-Phase M do with TrackBar2.
std::vector<RegisterInfo> MakeStd() {
  return {
      Std(0, "ID Request", "", {}, 0),
      Std(1, "SYNC", "SYNC", {"INT", "Line Lock"}, 1),
      Std(2, "V-Phase L", "TrackBar2", {}, 0),
      Std(3, "V-Phase M", "TrackBar2", {}, 0),
      Std(4, "Shutter", "SHUT",
          {"1/60 (1/50)", "1/100 (1/120)", "1/250", "1/500", "1/1k", "1/2k", "1/4k", "1/10k", "AES"}, 1),
      Std(5, "AES MAX", "AES_M", {"1/2k", "1/5k", "1/10k", "1/20k", "1/50k", "1/100k"}, 5),
      Std(6, "Bright Level - Night", "TrackBar4", {}, 19),
      Std(7, "Bright Level - Day", "TrackBar1", {}, 8),
      Std(8, "BLC", "BLC",
          {"OFF", "CENTER 1", "CENTER 2", "DOOR WAY 1", "DOOR WAY 2", "LOW HALF", "UP HALF"}, 1),
      Std(9, "BLC Level", "TrackBar3", {}, 5),
      Std(10, "AGC", "AGC",
          {"OFF", "18 dB", "22 dB", "26 dB", "30 dB", "32 dB", "34 dB", "36 dB", "SENS UP"}, 7),
      Std(11, "Aperture-H", "TrackBar5", {}, 5),
      Std(12, "Aperture-V", "TrackBar6", {}, 5),
      Std(13, "Gamma", "GAMMA", {"0.45", "0.8", "1"}, 1),
      Std(14, "Pedestal", "TrackBar7", {}, 5),
      Std(15, "Chroma", "TrackBar8", {}, 5),
      Std(16, "Day & Night Status", "", {}, 3),
      Std(17, "White Balance", "WB", {"ATW", "MWB", "PUSH"}, 1),
      Std(18, "WB-Auto", "ATW", {"2700k ~ 9100k", "2500k ~ 15000k"}, 1),
      Std(19, "MWB R-Gain", "TrackBar9", {}, 9),
      Std(20, "MWB B-Gain", "TrackBar10", {}, 9),
      Std(21, "WB-Push", "SET", {}, 0),
      Std(22, "Color Killer", "CK", {"OFF", "Auto"}, 2),
      Std(23, "IR Filiter", "DN", {"Fuzzy", "IR Pass", "IR Cut"}, 1),
      Std(24, "Day & Night Level", "DN_L", {"High", "Low"}, 2),
      Std(25, "Reserve", "", {}, 0),
      Std(26, "Reserve", "", {}, 0),
  };
}

// The order of the add calls sets the addresses: "Text 1" gets 0x99, "Text X" at index 16 gets
// 0xA9 and "Text SW" at index 19 gets 0xAC.
std::vector<RegisterInfo> MakeTitle() {
  std::vector<RegisterInfo> rows;
  const auto add = [&rows](std::string label, std::uint8_t def) {
    const int index = static_cast<int>(rows.size());
    // The title addresses start at 0x99 again, the address of the standard block's last row.
    rows.push_back({Block::Title, index, static_cast<std::uint8_t>(0x99 + index), std::move(label), "",
                    {}, def});
  };
  for (int n = 1; n <= 16; ++n) add("Text " + std::to_string(n), 0);
  add("Text X", 32);
  add("Text Y", 0);
  add("Text Length", 0);
  add("Text SW", 1);
  return rows;
}

}  // namespace

// The table lives until the program ends, so references and row pointers taken from it stay valid.
const std::vector<RegisterInfo>& StdRegisters() {
  static const std::vector<RegisterInfo> rows = MakeStd();
  return rows;
}

const std::vector<RegisterInfo>& TitleRegisters() {
  static const std::vector<RegisterInfo> rows = MakeTitle();
  return rows;
}

// Searches the standard table only: 0x99 finds its last row, not "Text 1", and 0x9A gives null.
const RegisterInfo* StdRegisterAt(std::uint8_t address) {
  for (const RegisterInfo& r : StdRegisters()) {
    if (r.Address == address) return &r;
  }
  return nullptr;
}
