#pragma once
// The camera's settings, one row each: the one table from which the setting pages build their
// groups and bars, the handlers take their command code and block index, the refresh its
// conversions, the byte list its labels, and the command-line tool and the camera list decode
// and set settings by name. Widget-free, so every part of the program can read it.
//
// Values on the wire are the bytes the camera holds: a choice travels as its item number
// counted from 1, a bar as its position plus 1, the vertical phase as the number itself
// (0..280, low byte at the index and the high part 0/1 in the byte after it), the push button
// as 0. People see and type the item's text, the bar's position (0..its maximum, as the
// control shows it) or the phase.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

enum class Kind : std::uint8_t {
  Choice,  // radio group: value = item + 1
  Level,   // track bar: value = position + 1, thinned
  Phase,   // the vertical phase: value 0..280 over two bytes, sent by its OK button
  Action,  // a button that sends 0 (white balance push)
};
// "choice", "level", "phase", "action": the kind as lists, JSON and the dissector name it.
const char* KindName(Kind kind);

struct Setting {
  std::string_view Name;     // stable lower-case name for scripts and JSON ("shutter")
  std::string_view Caption;  // the caption the user sees on the control's group or row ("Shutter")
  std::string_view Label;    // the byte list's "Function" text for its register ("Shutter")
  std::string_view Page;     // the tab caption of the page it sits on ("Shutter")
  std::string_view Control;  // the control's object name ("SHUT", "TrackBar1")
  Kind Type;
  std::uint8_t Code;         // command code; also 0x7F + Index
  int Index;                 // byte index in the standard block
  std::vector<std::string_view> Items;  // Choice: the items in order
  int Columns = 0;           // Choice: columns of the radio group
  int Maximum = 0;           // Level and Phase: the highest position (lowest is 0)
  int Start = 0;             // the item index or position the control shows at start
  // Bars and buttons sit in a captioned group of their own or share one ("Aperture" holds
  // H-APT and V-APT, each then captioned by its row label); choices are their own group.
  std::string_view Group;         // the group's object name ("GroupBox7"); empty for a choice
  std::string_view GroupCaption;  // its caption ("Aperture")
  int Default = 0;           // the wire value the block holds at start (and after New or Reset)
};

// Every setting, in the order of the pages and, on a page, from top to bottom.
const std::vector<Setting>& All();

// By stable name or by control name; null when there is none.
const Setting* ByName(std::string_view name);
const Setting* ByControl(std::string_view control);
// The setting whose value lives at this standard block index (0x95 / index 22 belongs to
// both "color_killer" and "burst"; the first, "color_killer", is given). Null for indices
// without a setting (0, 3, 16, 25..28).
const Setting* AtIndex(int index);

// The item index or bar position a control shows for a wire value (value - 1; 0 gives -1,
// no item, or below the bar's range), the phase itself for the phase; and back.
int PositionOf(const Setting& s, int value);
int ValueOfPosition(const Setting& s, int position);

// Lowest and highest value the camera can be given for this setting (wire values).
int MinValue(const Setting& s);
int MaxValue(const Setting& s);

// The wire value held in a standard block (bytes of at least 29): for Phase the two bytes
// combined as the window's refresh does (a high part other than 1 counts as 0).
int ValueIn(const Setting& s, const std::uint8_t* block, int length);

// The text of a wire value as the user sees it: the item's text for a choice ("AES"), the
// position for a bar (byte 8 shows as "7"), the number for the phase. A value that is no item
// or position shows as "? (12)", the byte in brackets.
std::string ValueText(const Setting& s, int value);

// Reads a value typed by a user and gives the wire value: an item's text (without regard to
// case, blanks as in the caption) or its number from 1; a bar's position; the phase. Empty
// when it is none of these; AllowedText() then says what is allowed.
std::optional<int> ParseValue(const Setting& s, std::string_view text);
std::string AllowedText(const Setting& s);

// The command packet's value and extension bytes that send this value (V-Phase split into
// its low byte and high part).
struct ValueBytes {
  std::uint8_t Value;
  std::uint8_t Extension;
};
ValueBytes BytesFor(const Setting& s, int value);

}  // namespace settings
