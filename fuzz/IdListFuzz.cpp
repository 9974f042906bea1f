// Any text typed into the camera list's "IDs" box or given to --ids. A list gives each ID
// 0..999 once, in the order first given; anything else says why in two lines. The question's
// text for the IDs read back as a list gives the same IDs in the same order. Nothing throws.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "Check.h"
#include "cameras/IdList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const cameras::IdList list = cameras::ParseIdList(text);
  if (!list.Ok()) {
    const std::size_t newline = list.Error.find('\n');
    FUZZ_CHECK(newline != std::string::npos && newline > 0 && newline + 1 < list.Error.size());
    return 0;
  }
  FUZZ_CHECK(!list.Ids.empty());
  std::set<int> seen;
  for (const int id : list.Ids) {
    FUZZ_CHECK(id >= 0 && id <= 999);
    FUZZ_CHECK(seen.insert(id).second);
  }

  // "IDs 1-12, 40 — 13 cameras": the list between the first blank and the dash.
  const std::string said = cameras::IdsText(list.Ids);
  const std::string dash = " \u2014 ";
  const std::size_t start = said.find(' ') + 1;
  const std::size_t end = said.rfind(dash);
  FUZZ_CHECK(end != std::string::npos && end > start);
  FUZZ_CHECK(said.substr(end + dash.size()) ==
             std::to_string(list.Ids.size()) + (list.Ids.size() == 1 ? " camera" : " cameras"));
  const cameras::IdList again = cameras::ParseIdList(said.substr(start, end - start));
  FUZZ_CHECK(again.Ok());
  FUZZ_CHECK(again.Ids == list.Ids);
  return 0;
}
