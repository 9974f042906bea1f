/*
 * Parses typed camera IDs into a list without duplicates, and turns a list of IDs back into short
 * text. The parser cuts the text at commas, reads each part as one ID or as a range, and gives up
 * at the first part it cannot read, returning a message in place of the IDs. The text builder goes
 * the other way and folds runs of consecutive IDs into ranges.
 */
#include "cameras/IdList.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace cameras {

namespace {

constexpr int kMaxId = 999;
constexpr const char* kAllowed =
    "Camera IDs are whole numbers from 0 to 999; a range is two of them with a dash (1-12); "
    "commas separate them.";

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Digits only; nullopt for anything else, an empty text or a number above 999 (however long).
std::optional<int> Id(std::string_view s) {
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  // Drops leading zeros but keeps the last digit: "007" becomes "7", and for "000" the search
  // finds nothing, so the cut falls at size - 1 and leaves "0".
  const std::string_view digits = s.substr(std::min(s.find_first_not_of('0'), s.size() - 1));
  // Bounding the length first means the conversion below cannot overflow; a higher kMaxId would
  // need this limit raised too.
  if (digits.size() > 3) return std::nullopt;
  int value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value <= kMaxId ? std::optional<int>(value) : std::nullopt;
}

IdList Refused(std::string_view part, const std::string& why) {
  IdList out;
  out.Error = "\"" + std::string(part) + "\" " + why + "\n" + kAllowed;
  return out;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

IdList ParseIdList(std::string_view text) {
  IdList out;
  std::vector<bool> seen(kMaxId + 1, false);
  const auto add = [&](int id) {
    if (seen[static_cast<std::size_t>(id)]) return;
    seen[static_cast<std::size_t>(id)] = true;
    out.Ids.push_back(id);
  };

  std::size_t start = 0;
  // After a trailing comma start equals the size, which still gets a round with an empty part; the
  // step past the end then stops the loop.
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view part = Trim(text.substr(start, comma - start));
    start = comma + 1;
    if (part.empty()) continue;

    // Cut at the first dash, so "1-2-3" leaves "2-3" as the upper end, which Id refuses.
    const std::size_t dash = part.find('-');
    if (dash == std::string_view::npos) {
      const std::optional<int> id = Id(part);
      if (!id) return Refused(part, AllDigits(part) ? "is above 999" : "is not a camera ID or range");
      add(*id);
      continue;
    }
    const std::string_view lowText = Trim(part.substr(0, dash));
    const std::string_view highText = Trim(part.substr(dash + 1));
    const std::optional<int> low = Id(lowText);
    const std::optional<int> high = Id(highText);
    if (!low || !high) {
      // When both ends are pure digits, size is the only ground left for Id to refuse one.
      const bool digits = AllDigits(lowText) && AllDigits(highText);
      return Refused(part, digits ? "goes above 999" : "is not a camera ID or range");
    }
    if (*low > *high) return Refused(part, "runs backwards: write the lower ID first");
    for (int id = *low; id <= *high; ++id) add(id);
  }
  if (out.Ids.empty()) {
    out.Error = std::string("No camera IDs given.\n") + kAllowed;
  }
  return out;
}

std::string IdsText(const std::vector<int>& ids) {
  std::string list;
  for (std::size_t i = 0; i < ids.size();) {
    std::size_t end = i + 1;
    while (end < ids.size() && ids[end] == ids[end - 1] + 1) ++end;
    if (!list.empty()) list += ", ";
    // Runs shorter than three are listed singly: 1, 2, 3, 7, 8 gives "1-3, 7, 8".
    if (end - i >= 3) {
      list += std::to_string(ids[i]) + "-" + std::to_string(ids[end - 1]);
    } else {
      for (std::size_t k = i; k < end; ++k) list += (k > i ? ", " : "") + std::to_string(ids[k]);
    }
    i = end;
  }
  const std::string n = std::to_string(ids.size());
  if (ids.size() == 1) return "ID " + list + " \u2014 1 camera";
  return "IDs " + list + " \u2014 " + n + " cameras";
}

}  // namespace cameras
