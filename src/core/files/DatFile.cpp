#include "files/DatFile.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "protocol/Blocks.h"

static_assert(kDatLines == kStdLength + kTitleLength + kPZoneLength);

namespace {

void AppendLines(std::string& text, const ByteArray& block) {
  for (std::size_t i = 0; i < block.Length(); ++i) {
    text += std::to_string(block[i]);
    text += "\r\n";
  }
}

// The first `count` lines of the text (fewer if it has fewer). A line ends at CR, LF or
// CR LF; a NUL ends the text.
std::vector<std::string_view> FirstLines(std::string_view text, std::size_t count) {
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size() && lines.size() < count) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end;
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A byte no text of numbers holds: control characters other than the tab.
bool IsControl(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b < 0x20 && c != '\t') || b == 0x7F;
}

std::string HexByte(char c) {
  static const char digits[] = "0123456789ABCDEF";
  const auto b = static_cast<unsigned char>(c);
  return {digits[b >> 4], digits[b & 0x0F]};
}

std::string LineName(std::size_t n) { return "line " + std::to_string(n); }

// Enough of a line to show it in a message.
std::string Shortened(std::string_view text) {
  constexpr std::size_t kShown = 16;
  std::string shown(text.substr(0, kShown));
  if (text.size() > kShown) shown += "\u2026";
  return shown;
}

bool IsPrintableAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
  return true;
}

// Line `n` as a byte value, or nullopt with the reason. Blanks and a sign may come before
// the digits; the value must be 0 to 255.
std::optional<std::uint8_t> ByteValue(std::string_view line, std::size_t n, std::string& reason) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  const std::string_view token = line.substr(i);
  if (token.empty()) {
    reason = LineName(n) + " is empty";
    return std::nullopt;
  }
  bool negative = false;
  if (line[i] == '+' || line[i] == '-') negative = line[i++] == '-';
  // Held at 256 once past it, so that any number of digits neither overflows nor wraps.
  unsigned value = 0;
  bool digits = false;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c < '0' || c > '9') {
      digits = false;
      break;
    }
    digits = true;
    value = std::min(value * 10 + static_cast<unsigned>(c - '0'), 256u);
  }
  if (!digits) {
    reason = IsPrintableAscii(token) ? LineName(n) + ": \"" + Shortened(token) + "\" is not a whole number"
                                     : LineName(n) + " is not a whole number";
    return std::nullopt;
  }
  if (value > 255 || (negative && value > 0)) {
    reason = LineName(n) + ": " + Shortened(token) + " is not a byte value (0\u2013255)";
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

// Text that is plainly not a file of numbers in 8-bit characters, told at its first bytes.
std::optional<std::string> NotNumbersText(std::string_view bytes) {
  const auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const auto printable = [&](std::size_t i) { return at(i) >= 0x20 && at(i) < 0x7F; };
  if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
    return "not a text file of numbers: it starts with a UTF-8 byte-order mark";
  if (bytes.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF)))
    return "not a text file of numbers: it is UTF-16 text";
  // UTF-16 without a byte-order mark: every second byte of ASCII text is 0.
  if (bytes.size() >= 2 && ((printable(0) && at(1) == 0) || (at(0) == 0 && printable(1))))
    return "not a text file of numbers: it is UTF-16 text";
  return std::nullopt;
}

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\' || c == ':';
#else
  return c == '/';
#endif
}

std::size_t NameStart(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return i;
  return 0;
}

}  // namespace

std::string DatText(const ByteArray& stdData, const ByteArray& titleData, const ByteArray& pzoneData) {
  std::string text;
  AppendLines(text, stdData);
  AppendLines(text, titleData);
  AppendLines(text, pzoneData);
  return text;
}

std::optional<DatBlocks> ParseDat(std::string_view bytes, std::string* reason) {
  std::string why;
  const auto refuse = [&](std::string text) -> std::optional<DatBlocks> {
    if (reason) *reason = std::move(text);
    return std::nullopt;
  };
  if (bytes.empty()) return refuse("the file is empty; " + std::to_string(kDatLines) + " lines are needed");
  if (std::optional<std::string> what = NotNumbersText(bytes)) return refuse(*what);

  const std::vector<std::string_view> lines = FirstLines(bytes, kDatLines);
  std::vector<std::uint8_t> values;
  values.reserve(kDatLines);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    for (char c : lines[n]) {
      if (IsControl(c))
        return refuse("not a text file of numbers: " + LineName(n + 1) + " holds the control character " +
                      HexByte(c) + " (hex)");
    }
    const std::optional<std::uint8_t> v = ByteValue(lines[n], n + 1, why);
    if (!v) return refuse(why);
    values.push_back(*v);
  }

  if (lines.size() < kDatLines) {
    if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
      // The line the NUL stands in: after a line end it starts a line of its own.
      const bool lineStart = nul > 0 && (bytes[nul - 1] == '\r' || bytes[nul - 1] == '\n');
      const std::size_t at = lines.size() + (lineStart || nul == 0 ? 1 : 0);
      return refuse(LineName(at) + " ends the text early (a NUL character); " + std::to_string(kDatLines) +
                    " lines are needed");
    }
    const std::string count = std::to_string(lines.size()) + (lines.size() == 1 ? " line" : " lines");
    return refuse("the file has " + count + "; " + std::to_string(kDatLines) + " are needed");
  }

  const auto take = [&values](std::size_t from, std::size_t count) {
    return ByteArray(values.data() + from, count);
  };
  return DatBlocks{take(0, kStdLength), take(kStdLength, kTitleLength),
                   take(kStdLength + kTitleLength, kPZoneLength)};
}

std::string FolderOf(const std::string& path) { return path.substr(0, NameStart(path)); }

std::string FileNameOf(const std::string& path) { return path.substr(NameStart(path)); }

std::string SaveAsTarget(const std::string& chosen) {
  static constexpr std::string_view kExtension = ".dat";
  if (chosen.size() >= kExtension.size()) {
    bool same = true;
    const std::size_t at = chosen.size() - kExtension.size();
    for (std::size_t i = 0; i < kExtension.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(chosen[at + i])) == kExtension[i];
    if (same) return chosen;
  }
  return chosen + std::string(kExtension);
}
