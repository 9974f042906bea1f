// The settings table's reading and writing of values by name, as scripts and the camera list
// use it.
#include <gtest/gtest.h>

#include "protocol/Settings.h"

namespace {

using settings::ByName;

// The index is also the place in the standard block: v_phase has index 2, so its code is 0x81 and
// its low byte is block[2].
TEST(Settings, NamesAreUniqueAndCodesAreIndexPlus7F) {
  std::vector<std::string_view> names;
  for (const settings::Setting& s : settings::All()) {
    SCOPED_TRACE(std::string(s.Name));
    EXPECT_EQ(s.Code, 0x7F + s.Index);
    // Comparing each name with those before it covers every pair in one pass.
    for (std::string_view n : names) EXPECT_NE(n, s.Name);
    names.push_back(s.Name);
  }
  EXPECT_EQ(names.size(), 23u);
  // Colour killer and burst share their register; the index finds the first.
  EXPECT_EQ(settings::AtIndex(22)->Name, "color_killer");
  EXPECT_EQ(ByName("burst")->Code, 0x95);
  // Not every index has a setting, so callers must be ready for null.
  EXPECT_EQ(settings::AtIndex(16), nullptr);
}

// Scripts and saved lists name the settings; these names must not change.
TEST(Settings, StableNamesOfTheControls) {
  // The list names all 23 settings counted above, each with the control that shows it.
  const std::pair<const char*, const char*> names[] = {
      {"sync", "SYNC"},           {"v_phase", "TrackBar2"},        {"shutter", "SHUT"},
      {"aes_max", "AES_M"},       {"bright_night", "TrackBar4"},   {"bright_day", "TrackBar1"},
      {"blc", "BLC"},             {"blc_level", "TrackBar3"},      {"agc", "AGC"},
      {"aperture_h", "TrackBar5"}, {"aperture_v", "TrackBar6"},    {"gamma", "GAMMA"},
      {"pedestal", "TrackBar7"},  {"chroma", "TrackBar8"},         {"white_balance", "WB"},
      {"wb_auto", "ATW"},         {"mwb_r_gain", "TrackBar9"},     {"mwb_b_gain", "TrackBar10"},
      {"wb_push", "SET"},         {"color_killer", "CK"},          {"burst", "BURST"},
      {"ir_filter", "DN"},        {"day_night_level", "DN_L"},
  };
  for (const auto& [name, control] : names) {
    const settings::Setting* s = ByName(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->Control, control);
    // Both lookups must lead to the same table entry, not merely to an equal one.
    EXPECT_EQ(settings::ByControl(control), s);
  }
}

TEST(Settings, ValuesFromTextAndBack) {
  // The value is the one stored in the block. A choice is matched by its whole label, ignoring
  // case, so "aes" works but "1/60" and "30db" do not; its number works too. Sliders such as
  // bright_day take the number shown and store one more: "0" gives 1, "18" gives 19 and "19" is
  // refused. v_phase is stored as it stands.
  const struct {
    const char* name;
    const char* text;
    std::optional<int> value;
  } cases[] = {
      {"shutter", "AES", 9},         {"shutter", "aes", 9},          {"shutter", "1/60 (1/50)", 1},
      {"shutter", "1/60", {}},       {"shutter", "9", 9},            {"shutter", "10", {}},
      {"agc", "30 dB", 5},           {"agc", "30db", {}},            {"agc", "sens up", 9},
      {"bright_day", "8", 9},        {"bright_day", "18", 19},       {"bright_day", "19", {}},
      {"bright_day", "0", 1},        {"bright_day", "-1", {}},       {"bright_day", "high", {}},     {"v_phase", "280", 280},
      {"v_phase", "0", 0},           {"v_phase", "281", {}},         {"v_phase", "-1", {}},
      {"v_phase", "", {}},           {"v_phase", "12x", {}},         {"mwb_r_gain", "16", 17},
      {"burst", "on", 1},            {"wb_push", "0", 0},            {"wb_push", "1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.text);
    const settings::Setting* s = ByName(c.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(settings::ParseValue(*s, c.text), c.value);
  }
  EXPECT_EQ(settings::ValueText(*ByName("shutter"), 9), "AES");
  // Stored values for choices start at 1, so 0 has no label and is shown raw in brackets.
  EXPECT_EQ(settings::ValueText(*ByName("shutter"), 0), "? (0)");
  EXPECT_EQ(settings::ValueText(*ByName("bright_day"), 8), "7");
  EXPECT_EQ(settings::ValueText(*ByName("bright_day"), 0), "? (0)");
  // 20 would show as 19, one past the slider's end at 18.
  EXPECT_EQ(settings::ValueText(*ByName("bright_day"), 20), "? (20)");
  EXPECT_EQ(settings::ValueText(*ByName("v_phase"), 280), "280");
  // Choices are offered by label or stored number, a slider by its shown range.
  EXPECT_EQ(settings::AllowedText(*ByName("gamma")), "\"0.45\", \"0.8\", \"1\" or 1-3");
  EXPECT_EQ(settings::AllowedText(*ByName("pedestal")), "0-8");
}

TEST(Settings, VPhaseTravelsAsLowByteAndHighPart) {
  const settings::Setting& phase = *ByName("v_phase");
  const struct {
    int value;
    std::uint8_t low, high;
  } cases[] = {{0, 0, 0}, {255, 255, 0}, {256, 0, 1}, {280, 24, 1}};
  for (const auto& c : cases) {
    // 280 is 256 + 24, so it travels as low byte 24 and high part 1.
    const auto bytes = settings::BytesFor(phase, c.value);
    EXPECT_EQ(bytes.Value, c.low);
    EXPECT_EQ(bytes.Extension, c.high);
    std::uint8_t block[29] = {};
    block[2] = c.low;
    block[3] = c.high;
    // Reading the two bytes back must give the value that was split.
    EXPECT_EQ(settings::ValueIn(phase, block, 29), c.value);
  }
  std::uint8_t odd[29] = {};
  odd[2] = 7;
  odd[3] = 2;  // a high part other than 1 counts as 0, as the refresh reads it
  // Taken as a true high byte, the 2 would give 2 * 256 + 7 = 519.
  EXPECT_EQ(settings::ValueIn(phase, odd, 29), 7);
}

}  // namespace
