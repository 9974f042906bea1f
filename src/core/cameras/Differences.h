#pragma once
// Where a camera's block differs from a file's: the one rule every comparison of the tool
// uses (the camera list's Compare and Apply's read-back, `orvane-cli diff`, a site's drift
// check), so that they never disagree about whether a camera holds a file.
//
// Only settings count. A working camera changes some bytes of its own accord (the day & night
// status) and keeps others that no setting stands for (the ID request, reserved bytes, the end
// mark); a difference there is shown apart and never makes a camera "differ". Every byte of
// the title block counts: it is the title as the user set it.
//
// A value reads as the window shows it: an item's text, a bar's position. A bar's position is
// one less than the number the ".dat" file keeps, so that number stands beside it:
// "7 (file: 8)". Bytes no setting stands for are named by block and byte and given as
// numbers. Plain C++; the texts come from the one settings table.

#include <string>
#include <vector>

#include "base/ByteArray.h"
#include "protocol/Registers.h"

namespace cameras {

struct Difference {
  Block InBlock = Block::Standard;
  int Index = 0;         // the first byte of the block that differs for it
  std::string Name;      // the setting's stable name ("shutter"); empty for a byte with no setting
  std::string Setting;   // "Shutter", or "Camera Title Data byte 3 (Text 4)"
  std::string InFile;    // value texts: "AES", "7 (file: 8)", or the byte's number
  std::string OnCamera;
  // What the camera should hold here is a site file's own setting for it, laid on top of its
  // golden file (Templates.h), not the golden file's value.
  bool SiteSetting = false;

  bool operator==(const Difference&) const = default;
};

// "Shutter AES \u2192 1/250": a setting's value before and after a change.
inline std::string ChangeText(const std::string& setting, const std::string& from, const std::string& to) {
  return setting + " " + from + " \u2192 " + to;
}

struct Comparison {
  std::vector<Difference> Settings;  // what counts: settings and title bytes, in byte order
  std::vector<Difference> Apart;     // bytes with no setting that differ: shown, never counted

  // The camera holds what the file holds, as far as anything counts.
  bool Same() const { return Settings.empty(); }
  void Add(Comparison more);
};

// File against camera, for one block. A setting that spans two bytes (the vertical phase)
// is one difference; where two settings share a byte (colour killer and burst) the first is
// named. Blocks of unequal length are compared over the shorter.
Comparison Compare(Block block, const ByteArray& inFile, const ByteArray& onCamera);

// "AGC: 30 dB in the file, 34 dB on the camera"; a site file's own setting "Shutter: AES in
// the site file, 1/60 (1/50) on the camera".
std::string CompareText(const Difference& d);
// "Shutter AES → 1/250 (camera)": what was written, then what the camera holds.
std::string VerifyText(const Difference& d);
// "also differs, not a setting: " and the bytes given, in the form `text` gives each.
std::string ApartText(const std::vector<Difference>& apart, std::string (*text)(const Difference&));

}  // namespace cameras
