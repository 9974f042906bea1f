/*
 * Checks a camera's own settings by name and value, writes them into a copy of a file's blocks,
 * and sorts the differences a comparison found. A setting is carried as a name and a wire value,
 * and its register is looked up again at each use. The functions share no state.
 */
#include "cameras/Templates.h"

#include "protocol/Settings.h"

namespace cameras {

std::optional<SiteSetting> TemplateSetting(std::string_view name, std::string_view value, std::string& why) {
  const settings::Setting* s = settings::ByName(name);
  if (s == nullptr) {
    why = "unknown setting (orvane-cli settings lists them)";
    return std::nullopt;
  }
  if (s->Type == settings::Kind::Action) {
    why = std::string(s->Name) + " is a button: it holds no value to keep";
    return std::nullopt;
  }
  const std::optional<int> wire = settings::ParseValue(*s, value);
  // Tests for absence, not for zero: a wire value of 0 passes.
  if (!wire) {
    why = "\"" + std::string(value) + "\" is not allowed: " + std::string(s->Name) + " takes " +
          settings::AllowedText(*s);
    return std::nullopt;
  }
  return SiteSetting{std::string(s->Name), *wire, 0};
}

DatBlocks WithSettings(const DatBlocks& base, const std::vector<SiteSetting>& settings) {
  DatBlocks out{ByteArray(base.Std.ToVector()), ByteArray(base.Title.ToVector()), ByteArray(base.PZone.ToVector())};
  // Settings are written in list order and each replaces the whole byte, so of two on one register
  // the later wins.
  for (const SiteSetting& one : settings) {
    const settings::Setting* s = settings::ByName(one.Name);
    if (s == nullptr) continue;  // refused when the site file was read
    const settings::ValueBytes bytes = settings::BytesFor(*s, one.Value);
    out.Std[static_cast<std::size_t>(s->Index)] = bytes.Value;
    // The vertical phase's high part lives in the byte after it.
    if (s->Type == settings::Kind::Phase) out.Std[static_cast<std::size_t>(s->Index) + 1] = bytes.Extension;
  }
  return out;
}

void MarkSiteSettings(std::vector<Difference>& found, const std::vector<SiteSetting>& settings) {
  for (Difference& d : found) {
    // A setting's index counts within the standard block, so a title difference with the same
    // number must not match.
    if (d.InBlock != Block::Standard || d.Name.empty()) continue;
    for (const SiteSetting& one : settings) {
      const settings::Setting* s = settings::ByName(one.Name);
      // By register, not by name: a comparison names only the first of two settings on one.
      if (s != nullptr && s->Index == d.Index) d.SiteSetting = true;
    }
  }
}

std::vector<Difference> WouldChange(const std::vector<Difference>& found, ApplyBlocks blocks) {
  std::vector<Difference> out;
  for (const Difference& d : found) {
    // A difference in neither of these blocks is dropped whatever `blocks` says.
    if ((d.InBlock == Block::Standard && blocks.Standard) || (d.InBlock == Block::Title && blocks.Title)) {
      out.push_back(d);
    }
  }
  return out;
}

std::string WouldChangeText(const Difference& d) { return ChangeText(d.Setting, d.OnCamera, d.InFile); }

}  // namespace cameras
