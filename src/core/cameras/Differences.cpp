#include "cameras/Differences.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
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

// A value as the window shows it; a bar's position with the file's number beside it.
std::string Shown(const settings::Setting& s, int value) {
  std::string text = settings::ValueText(s, value);
  if (s.Type == settings::Kind::Level && text.rfind('?', 0) != 0) text += " (file: " + std::to_string(value) + ")";
  return text;
}

}  // namespace

void Comparison::Add(Comparison more) {
  Settings.insert(Settings.end(), std::make_move_iterator(more.Settings.begin()),
                  std::make_move_iterator(more.Settings.end()));
  Apart.insert(Apart.end(), std::make_move_iterator(more.Apart.begin()), std::make_move_iterator(more.Apart.end()));
}

Comparison Compare(Block block, const ByteArray& inFile, const ByteArray& onCamera) {
  Comparison out;
  const int length = static_cast<int>(std::min(inFile.Length(), onCamera.Length()));
  const std::vector<std::uint8_t> file = inFile.ToVector();
  const std::vector<std::uint8_t> camera = onCamera.ToVector();
  // Outside the standard block no byte has a setting, and every one counts.
  const bool settingsBlock = block == Block::Standard;
  for (int i = 0; i < length; ++i) {
    // The phase's high byte has no setting of its own: it is taken with the byte before it.
    const settings::Setting* s = settingsBlock ? settings::AtIndex(i) : nullptr;
    if (s == nullptr) {
      if (file[i] != camera[i]) {
        (settingsBlock ? out.Apart : out.Settings).push_back(RawByte(block, i, file[i], camera[i]));
      }
      continue;
    }
    const int width = s->Type == settings::Kind::Phase ? 2 : 1;
    const int a = settings::ValueIn(*s, file.data(), length);
    const int b = settings::ValueIn(*s, camera.data(), length);
    if (a != b) {
      out.Settings.push_back(
          {block, i, std::string(s->Name), Tidy(s->Caption), Shown(*s, a), Shown(*s, b)});
    } else {
      // Equal as values, yet a byte may still differ (a phase high part of 2 counts as 0):
      // the setting is as in the file, the byte is shown apart.
      for (int k = i; k < i + width && k < length; ++k) {
        if (file[k] != camera[k]) out.Apart.push_back(RawByte(block, k, file[k], camera[k]));
      }
    }
    i += width - 1;
  }
  return out;
}

std::string CompareText(const Difference& d) {
  return d.Setting + ": " + d.InFile + (d.SiteSetting ? " in the site file, " : " in the file, ") + d.OnCamera +
         " on the camera";
}

std::string VerifyText(const Difference& d) {
  return d.Setting + " " + d.InFile + " \u2192 " + d.OnCamera + " (camera)";
}

std::string ApartText(const std::vector<Difference>& apart, std::string (*text)(const Difference&)) {
  std::string out = "also differs, not a setting: ";
  for (std::size_t i = 0; i < apart.size(); ++i) out += (i == 0 ? "" : "; ") + text(apart[i]);
  return out;
}

}  // namespace cameras
