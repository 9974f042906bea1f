// Any bytes as a settings file. A file is either refused with a reason, or it gives three
// blocks of 29, 22 and 18 bytes whose file text reads back to the same blocks; text after a
// NUL never matters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Check.h"
#include "files/DatFile.h"

namespace {

bool SameBlocks(const DatBlocks& a, const DatBlocks& b) {
  return a.Std == b.Std && a.Title == b.Title && a.PZone == b.PZone;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string reason;
  const std::optional<DatBlocks> blocks = ParseDat(bytes, &reason);

  std::string afterNul(bytes);
  afterNul += '\0';
  afterNul += "1\r\n2\r\nx\r\n";
  const std::optional<DatBlocks> again = ParseDat(afterNul);
  FUZZ_CHECK(blocks.has_value() == again.has_value());

  if (!blocks) {
    FUZZ_CHECK(!reason.empty());
    return 0;
  }
  FUZZ_CHECK(SameBlocks(*blocks, *again));
  FUZZ_CHECK(blocks->Std.Length() == 29);
  FUZZ_CHECK(blocks->Title.Length() == 22);
  FUZZ_CHECK(blocks->PZone.Length() == 18);

  const std::string text = DatText(blocks->Std, blocks->Title, blocks->PZone);
  const std::optional<DatBlocks> back = ParseDat(text);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(SameBlocks(*blocks, *back));
  // Written text is the strict form: written again it is the same text.
  FUZZ_CHECK(DatText(back->Std, back->Title, back->PZone) == text);
  return 0;
}
