#include "protocol/Registers.h"

#include "protocol/Settings.h"

namespace {

RegisterInfo Std(int index, std::string label, std::string control, std::vector<std::string> choices,
                 std::uint8_t def) {
  return {Block::Standard, index, static_cast<std::uint8_t>(0x7F + index), std::move(label),
          std::move(control), std::move(choices), def};
}

// A byte that holds a setting is described by the settings table.
RegisterInfo FromSetting(const settings::Setting& s) {
  std::vector<std::string> choices(s.Items.begin(), s.Items.end());
  const auto def = static_cast<std::uint8_t>(settings::BytesFor(s, s.Default).Value);
  return Std(s.Index, std::string(s.Label), std::string(s.Control), std::move(choices), def);
}

// The standard block's rows in index order. The bytes that are no setting of their own are
// listed here: the request byte, the camera's day/night status and two spare bytes; the
// phase's high part follows the phase.
std::vector<RegisterInfo> MakeStd() {
  const struct {
    int Index;
    const char* Label;
    std::uint8_t Default;
  } own[] = {{0, "ID Request", 0}, {16, "Day & Night Status", 3}, {25, "Reserve", 0}, {26, "Reserve", 0}};
  const settings::Setting& phase = *settings::ByName("v_phase");
  std::vector<RegisterInfo> rows;
  for (int index = 0; index <= 26; ++index) {
    if (const settings::Setting* s = settings::AtIndex(index)) {
      rows.push_back(FromSetting(*s));
    } else if (index == phase.Index + 1) {
      rows.push_back(Std(index, "V-Phase M", std::string(phase.Control), {},
                         settings::BytesFor(phase, phase.Default).Extension));
    }
    for (const auto& o : own) {
      if (o.Index == index) rows.push_back(Std(index, o.Label, "", {}, o.Default));
    }
  }
  return rows;
}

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

const std::vector<RegisterInfo>& StdRegisters() {
  static const std::vector<RegisterInfo> rows = MakeStd();
  return rows;
}

const std::vector<RegisterInfo>& TitleRegisters() {
  static const std::vector<RegisterInfo> rows = MakeTitle();
  return rows;
}

const RegisterInfo* StdRegisterAt(std::uint8_t address) {
  for (const RegisterInfo& r : StdRegisters()) {
    if (r.Address == address) return &r;
  }
  return nullptr;
}
