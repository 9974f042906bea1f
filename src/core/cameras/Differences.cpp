#include "cameras/Differences.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "protocol/Settings.h"

namespace cameras {

namespace {

// Captions carry the page's layout blanks ("Backlight Windows ", "Backlight  Level").
std::string Tidy(std::string_view caption) {
  std::string out;
  for (char c : caption) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string BlockName(Block block) {
  switch (block) {
    case Block::Standard: return "Standard Data";
    case Block::Title: return "Camera Title Data";
    case Block::PrivacyZone: return "Privacy Zone Data";
  }
  return {};
}

// The byte list's label of a register, where it has one.
std::string Label(Block block, int index) {
  const std::vector<RegisterInfo>* rows = nullptr;
  if (block == Block::Standard) rows = &StdRegisters();
  if (block == Block::Title) rows = &TitleRegisters();
  if (rows == nullptr) return {};
  for (const RegisterInfo& r : *rows) {
    if (r.Index == index) return r.Label;
  }
  return {};
}

Difference RawByte(Block block, int index, std::uint8_t inFile, std::uint8_t onCamera) {
  Difference d;
  d.InBlock = block;
  d.Index = index;
  d.Setting = BlockName(block) + " byte " + std::to_string(index);
  if (const std::string label = Label(block, index); !label.empty()) d.Setting += " (" + label + ")";
  d.InFile = std::to_string(inFile);
  d.OnCamera = std::to_string(onCamera);
  return d;
}

}  // namespace

std::vector<Difference> Differences(Block block, const ByteArray& inFile, const ByteArray& onCamera) {
  std::vector<Difference> out;
  const int length = static_cast<int>(std::min(inFile.Length(), onCamera.Length()));
  const std::vector<std::uint8_t> file = inFile.ToVector();
  const std::vector<std::uint8_t> camera = onCamera.ToVector();
  for (int i = 0; i < length; ++i) {
    // The phase's high byte has no setting of its own: it is taken with the byte before it.
    const settings::Setting* s = block == Block::Standard ? settings::AtIndex(i) : nullptr;
    if (s == nullptr) {
      if (file[i] != camera[i]) out.push_back(RawByte(block, i, file[i], camera[i]));
      continue;
    }
    const int width = s->Type == settings::Kind::Phase ? 2 : 1;
    const int a = settings::ValueIn(*s, file.data(), length);
    const int b = settings::ValueIn(*s, camera.data(), length);
    if (a != b) {
      out.push_back({block, i, std::string(s->Name), Tidy(s->Caption), settings::ValueText(*s, a),
                     settings::ValueText(*s, b)});
    } else {
      // Equal as values, yet a byte may still differ (a phase high part of 2 counts as 0).
      for (int k = i; k < i + width && k < length; ++k) {
        if (file[k] != camera[k]) out.push_back(RawByte(block, k, file[k], camera[k]));
      }
    }
    i += width - 1;
  }
  return out;
}

std::string CompareText(const Difference& d) {
  return d.Setting + ": " + d.InFile + " in the file, " + d.OnCamera + " on the camera";
}

std::string VerifyText(const Difference& d) {
  return d.Setting + " " + d.InFile + " \u2192 " + d.OnCamera + " (camera)";
}

}  // namespace cameras
