// Any text typed as a camera ID or a vertical phase. A text of the form
//   blanks, optional sign, digits, blanks
// gives its value, or +/- the limit when the value is larger; any other text throws
// std::invalid_argument naming the text, and nothing else is thrown. The camera ID is that
// value when it lies in 0..999 and nothing otherwise.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Check.h"
#include "protocol/CmdPacket.h"
#include "protocol/IntegerText.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value the text stands for, worked out separately from the code under test.
std::optional<long long> Expected(std::string_view t) {
  while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (c < '0' || c > '9') return std::nullopt;
  while (t.size() > 1 && t.front() == '0') t.remove_prefix(1);
  long long value = kIntegerTextLimit;
  if (t.size() <= 13) {
    std::from_chars(t.data(), t.data() + t.size(), value);
    if (value > kIntegerTextLimit) value = kIntegerTextLimit;
  }
  return negative ? -value : value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<long long> expected = Expected(text);

  std::optional<long long> value;
  try {
    value = IntegerFromText(text);
  } catch (const std::invalid_argument& e) {
    FUZZ_CHECK(!expected.has_value());
    // The message is a C string: a NUL typed into the text ends it there.
    const std::string message = "'" + text + "' is not a valid integer value";
    FUZZ_CHECK(e.what() == message.substr(0, message.find('\0')));
  }
  if (value) {
    FUZZ_CHECK(expected.has_value());
    FUZZ_CHECK(*value == *expected);
    FUZZ_CHECK(*value >= -kIntegerTextLimit && *value <= kIntegerTextLimit);
  }

  std::optional<int> id;
  bool thrown = false;
  try {
    id = CameraIdFromText(text);
  } catch (const std::invalid_argument&) {
    thrown = true;
  }
  FUZZ_CHECK(thrown == !expected.has_value());
  if (expected && *expected >= 0 && *expected <= kMaxCameraId) {
    FUZZ_CHECK(id.has_value() && *id == *expected);
  } else {
    FUZZ_CHECK(!id.has_value());
  }
  return 0;
}
