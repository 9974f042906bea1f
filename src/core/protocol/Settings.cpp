/*
 * Holds the camera's settings as one table and converts a value between its wire form, the
 * position a control shows and the text a person reads or types. Make builds the rows once through
 * small helpers, All keeps them, and the lookups scan them in table order. The conversions take a
 * row and branch on its Type. MinValue and MaxValue give the range that ValueText and ParseValue
 * check against, while PositionOf, ValueOfPosition and BytesFor trust the caller to stay inside
 * it.
 */
#include "protocol/Settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace settings {

// The switch has no default label, so a compiler that checks switches over enums can point out a
// Kind added without a name here.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Choice: return "choice";
    case Kind::Level: return "level";
    case Kind::Phase: return "phase";
    case Kind::Action: return "action";
  }
  return "";
}

namespace {

Setting Row(std::string_view name, std::string_view caption, std::string_view label, std::string_view page,
            std::string_view control, Kind type, int index) {
  // Filled by position, so the order must follow the members of Setting; two neighbours of the
  // same type could be swapped without a compile error. The code is derived from the index: 22
  // gives 0x7F + 22 = 0x95.
  return {name, caption, label, page, control, type, static_cast<std::uint8_t>(0x7F + index), index,
          {},   0,       0,     0,    {},      {},   0};
}

Setting Choice(std::string_view name, std::string_view caption, std::string_view label, std::string_view page,
               std::string_view control, int index, std::vector<std::string_view> items, int columns,
               int start, int def) {
  Setting s = Row(name, caption, label, page, control, Kind::Choice, index);
  s.Items = std::move(items);
  s.Columns = columns;
  // Start counts items from 0 and Default is a wire value counted from 1, so a row showing its
  // default has def = start + 1, as "agc" with 6 and 7.
  s.Start = start;
  s.Default = def;
  return s;
}

// A bar in a group captioned as the bar itself, or in a shared group when groupCaption is given.
Setting Level(std::string_view name, std::string_view caption, std::string_view label, std::string_view page,
              std::string_view control, int index, int maximum, int start, std::string_view group,
              std::string_view groupCaption = {}) {
  Setting s = Row(name, caption, label, page, control, Kind::Level, index);
  // A maximum of 18 means the 19 positions 0 to 18, held on the wire as 1 to 19.
  s.Maximum = maximum;
  s.Start = start;
  s.Group = group;
  s.GroupCaption = groupCaption.empty() ? caption : groupCaption;
  // The wire value is one above the position: a bar starting at 7 has the default 8.
  s.Default = start + 1;
  return s;
}

// The phase and the push button are filled in by hand because they have neither items nor a bar's
// plus-one default; their Default stays 0. Row order matters beyond the pages: "color_killer" and
// "burst" share index 22, and AtIndex gives whichever stands first.
std::vector<Setting> Make() {
  Setting phase = Row("v_phase", "V - Phase", "V-Phase L", "Sync", "TrackBar2", Kind::Phase, 2);
  phase.Maximum = 280;
  phase.Group = "GroupBox3";
  phase.GroupCaption = "V - Phase";
  Setting push = Row("wb_push", "SET", "WB-Push", "White Balance", "SET", Kind::Action, 21);
  push.Group = "PUSH";
  push.GroupCaption = "Push";
  std::vector<Setting> rows{
      Choice("sync", "Sync", "SYNC", "Sync", "SYNC", 1, {"INT", "Line Lock"}, 2, 0, 1),
      phase,
      Choice("shutter", "Shutter", "Shutter", "Shutter", "SHUT", 4,
             {"1/60 (1/50)", "1/100 (1/120)", "1/250", "1/500", "1/1k", "1/2k", "1/4k", "1/10k", "AES"}, 3, 0, 1),
      Choice("aes_max", "AES MAX", "AES MAX", "Shutter", "AES_M", 5,
             {"1/2k", "1/5k", "1/10k", "1/20k", "1/50k", "1/100k"}, 3, 4, 5),
      Level("bright_day", "Bright Level - Day", "Bright Level - Day", "Bright", "TrackBar1", 7, 18, 7, "GroupBox4"),
      Level("bright_night", "Bright Level - Night", "Bright Level - Night", "Bright", "TrackBar4", 6, 18, 18,
            "GroupBox5"),
      Choice("blc", "Backlight Windows ", "BLC", "BLC", "BLC", 8,
             {"OFF", "CENTER 1", "CENTER 2", "DOOR WAY 1", "DOOR WAY 2", "LOW HALF", "UP HALF"}, 2, 0, 1),
      Level("blc_level", "Backlight  Level", "BLC Level", "BLC", "TrackBar3", 9, 8, 4, "GroupBox6"),
      Choice("agc", "AGC", "AGC", "Configure 1", "AGC", 10,
             {"OFF", "18 dB", "22 dB", "26 dB", "30 dB", "32 dB", "34 dB", "36 dB", "SENS UP"}, 3, 6, 7),
      Choice("gamma", "Gamma", "Gamma", "Configure 1", "GAMMA", 13, {"0.45", "0.8", "1"}, 3, 0, 1),
      Level("aperture_h", "H-APT", "Aperture-H", "Configure 2", "TrackBar5", 11, 8, 4, "GroupBox7", "Aperture"),
      Level("aperture_v", "V-APT", "Aperture-V", "Configure 2", "TrackBar6", 12, 8, 4, "GroupBox7", "Aperture"),
      Level("pedestal", "Pedestal", "Pedestal", "Configure 2", "TrackBar7", 14, 8, 4, "GroupBox8"),
      Level("chroma", "Chroma", "Chroma", "Configure 2", "TrackBar8", 15, 8, 4, "GroupBox9"),
      Choice("white_balance", "White Balance", "White Balance", "White Balance", "WB", 17, {"ATW", "MWB", "PUSH"},
             3, 0, 1),
      Choice("wb_auto", "ATW", "WB-Auto", "White Balance", "ATW", 18, {"2700k ~ 9100k", "2500k ~ 15000k"}, 2, 0, 1),
      Level("mwb_r_gain", "R-Gain", "MWB R-Gain", "White Balance", "TrackBar9", 19, 16, 8, "GroupBox10", "MWB"),
      Level("mwb_b_gain", "B-Gain", "MWB B-Gain", "White Balance", "TrackBar10", 20, 16, 8, "GroupBox10", "MWB"),
      push,
      Choice("ir_filter", "DN", "IR Filiter", "Day / Night 1", "DN", 23, {"Fuzzy", "IR Pass", "IR Cut"}, 3, 0, 1),
      // The window starts at "High" while the block starts at "Low"; a refresh from the
      // defaults selects "Low".
      Choice("day_night_level", "Day / Night Level", "Day & Night Level", "Day / Night 1", "DN_L", 24,
             {"High", "Low"}, 2, 0, 2),
      Choice("color_killer", "Color Killer", "Color Killer", "Day / Night 1", "CK", 22, {"OFF", "Auto"}, 2, 1, 2),
      Choice("burst", "Burst", "Color Killer", "Day / Night 1", "BURST", 22, {"ON", "OFF"}, 2, 1, 2),
  };
  return rows;
}

bool SameText(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal reads as many characters of b as a has. The casts
  // are needed because tolower is undefined for a negative char.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

const std::vector<Setting>& All() {
  // Built on the first call and never changed afterwards, so the pointers the lookups hand out
  // stay valid until the program ends. The names in it are views of string literals, which live as
  // long.
  static const std::vector<Setting> rows = Make();
  return rows;
}

const Setting* ByName(std::string_view name) {
  for (const Setting& s : All()) {
    // The match is exact, including case, unlike the item texts in ParseValue.
    if (s.Name == name) return &s;
  }
  return nullptr;
}

const Setting* ByControl(std::string_view control) {
  for (const Setting& s : All()) {
    if (s.Control == control) return &s;
  }
  return nullptr;
}

const Setting* AtIndex(int index) {
  for (const Setting& s : All()) {
    if (s.Index == index) return &s;
  }
  return nullptr;
}

int PositionOf(const Setting& s, int value) {
  return s.Type == Kind::Choice || s.Type == Kind::Level ? value - 1 : value;
}

// The reverse of PositionOf, with no range check: item 8 of "shutter" gives 9, and position -1 of
// a choice gives 0, which lies below MinValue.
int ValueOfPosition(const Setting& s, int position) {
  switch (s.Type) {
    case Kind::Choice:
    case Kind::Level: return position + 1;
    case Kind::Phase: return position;
    case Kind::Action: return 0;
  }
  return 0;
}

int MinValue(const Setting& s) { return s.Type == Kind::Choice || s.Type == Kind::Level ? 1 : 0; }

int MaxValue(const Setting& s) {
  switch (s.Type) {
    case Kind::Choice: return static_cast<int>(s.Items.size());
    // Items count from 1, so their number is also the last wire value: nine shutter items allow 1
    // to 9.
    case Kind::Level: return s.Maximum + 1;
    case Kind::Phase: return s.Maximum;
    case Kind::Action: return 0;
  }
  return 0;
}

int ValueIn(const Setting& s, const std::uint8_t* block, int length) {
  // A block too short for the index reads as 0. For a choice or a bar that is below the range, so
  // ValueText shows it as "? (0)".
  if (s.Index >= length) return 0;
  if (s.Type == Kind::Phase) {
    // The high part counts as 0 when the block ends before it. Bytes 24 and 1 give 24 + 256 = 280,
    // the top of the phase.
    const int high = s.Index + 1 < length ? block[s.Index + 1] : 0;
    return block[s.Index] + (high == 1 ? 256 : 0);
  }
  return block[s.Index];
}

std::string ValueText(const Setting& s, int value) {
  // This check also guards the item lookup below, where a value of 0 or one past the last item
  // would index outside the list.
  const bool known = value >= MinValue(s) && value <= MaxValue(s);
  if (!known) return "? (" + std::to_string(value) + ")";
  switch (s.Type) {
    case Kind::Choice: return std::string(s.Items[value - 1]);
    case Kind::Level: return std::to_string(value - 1);
    default: return std::to_string(value);
  }
}

std::optional<int> ParseValue(const Setting& s, std::string_view text) {
  // Item texts are tried before numbers, so where an item is itself a number the text wins: "1"
  // for "gamma" is its third item, value 3.
  if (s.Type == Kind::Choice) {
    for (std::size_t i = 0; i < s.Items.size(); ++i) {
      if (SameText(text, s.Items[i])) return static_cast<int>(i) + 1;
    }
  }
  int number = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, number);
  // The whole text must be a number: from_chars stops at the first character it cannot use, so
  // "12x" leaves ptr short of the end and is refused, as is a leading blank.
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  // A bar is typed as its position. With a maximum of 18, "18" becomes 19 and passes, while "19"
  // becomes 20 and is refused below.
  const int value = s.Type == Kind::Level ? number + 1 : number;
  if (value < MinValue(s) || value > MaxValue(s)) return std::nullopt;
  return value;
}

// Names what ParseValue accepts, in typed form and not as wire values. "sync" gives "INT", "Line
// Lock" or 1-2; a bar gives its positions from 0.
std::string AllowedText(const Setting& s) {
  switch (s.Type) {
    case Kind::Choice: {
      std::string out;
      for (std::string_view item : s.Items) {
        if (!out.empty()) out += ", ";
        out += '"';
        out += item;
        out += '"';
      }
      return out + " or 1-" + std::to_string(MaxValue(s));
    }
    case Kind::Level: return "0-" + std::to_string(s.Maximum);
    case Kind::Phase: return "0-" + std::to_string(s.Maximum);
    case Kind::Action: return "0";
  }
  return {};
}

// The counterpart of ValueIn: a phase of 280 splits into 24 and 1, and 255 into 255 and 0. The
// value must already be in range, since the casts would silently drop higher bits.
ValueBytes BytesFor(const Setting& s, int value) {
  if (s.Type == Kind::Phase) {
    return {static_cast<std::uint8_t>(value % 256), static_cast<std::uint8_t>(value >= 256 ? 1 : 0)};
  }
  return {static_cast<std::uint8_t>(value), 0};
}

}  // namespace settings
