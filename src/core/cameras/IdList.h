#pragma once
// The camera IDs a user types for the camera list: single IDs and ranges separated by
// commas ("1-12, 40, 7"). Plain C++, shared by the window and the command-line tool.

#include <string>
#include <string_view>
#include <vector>

namespace cameras {

struct IdList {
  std::vector<int> Ids;  // in the order first given, each once
  // Empty when the text is a list. Otherwise the message for the user: its first line names
  // the part at fault, its second says what is allowed.
  std::string Error;

  bool Ok() const { return Error.empty(); }
};

// Blanks around IDs, dashes and commas are allowed, so are empty parts ("1,,2" or a trailing
// comma). An ID is 0..999 (leading zeros allowed, as the ID box's "000" has them); a range
// goes from its lower ID to its higher, both included. A text with no ID at all is refused.
IdList ParseIdList(std::string_view text);

// The cameras an action touches, as a question names them: "ID 5 — 1 camera", "IDs 5, 7,
// 40 — 3 cameras"; three or more IDs in a row as a range ("IDs 1-12, 40 — 13 cameras").
// In the order given.
std::string IdsText(const std::vector<int>& ids);

}  // namespace cameras
