/*
 * Converts between three camera blocks and a text with one decimal number per line, and splits or
 * completes file paths. DatText writes the blocks one after another; ParseDat cuts the text into
 * lines, turns each into a byte and slices the bytes back into blocks in the same order. It yields
 * either all three blocks or nothing, with a reason if the caller wants one.
 */
#include "files/DatFile.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "protocol/Blocks.h"

// ParseDat slices by the block lengths, so they must add up to the line count it checks.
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
    // CR is tested before LF, so CR LF counts as one ending, while LF CR counts as two with an
    // empty line between.
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

// A line's value modulo 256, as its block byte; nullopt if it is not a whole number.
// Working modulo 256 throughout keeps any number of digits exact without overflow.
std::optional<std::uint8_t> ByteValue(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  // An empty line, or one with only blanks or a sign, is no number.
  if (i == line.size()) return std::nullopt;
  unsigned value = 0;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c < '0' || c > '9') return std::nullopt;
    // "300" runs through 3 and 30 to 300 % 256 = 44.
    value = (value * 10 + static_cast<unsigned>(c - '0')) % 256;
  }
  // "-1" gives 255; the second modulo turns 256 back into 0 for "-0" or "-256".
  if (negative) value = (256 - value) % 256;
  return static_cast<std::uint8_t>(value);
}

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\' || c == ':';
#else
  return c == '/';
#endif
}

std::size_t NameStart(const std::string& path) {
  // Gives the index just after the last separator: "a/b.dat" gives 2, so the folder keeps its
  // slash. Without a separator the folder is empty.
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
  // Lines past kDatLines are never looked at, so extra text at the end does no harm.
  const std::vector<std::string_view> lines = FirstLines(bytes, kDatLines);
  if (lines.size() < kDatLines) {
    if (reason) {
      *reason = "The file has " + std::to_string(lines.size()) + " lines; " +
                std::to_string(kDatLines) + " are needed.";
    }
    return std::nullopt;
  }

  std::vector<std::uint8_t> values;
  values.reserve(kDatLines);
  for (std::size_t n = 0; n < kDatLines; ++n) {
    const std::optional<std::uint8_t> v = ByteValue(lines[n]);
    if (!v) {
      if (reason) *reason = "Line " + std::to_string(n + 1) + " is not a whole number.";
      return std::nullopt;
    }
    values.push_back(*v);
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
    // The ending is compared without regard to case: "A.DAT" is kept, "a.txt" becomes "a.txt.dat".
    // The cast is needed because tolower is undefined for negative char values.
    bool same = true;
    const std::size_t at = chosen.size() - kExtension.size();
    for (std::size_t i = 0; i < kExtension.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(chosen[at + i])) == kExtension[i];
    if (same) return chosen;
  }
  return chosen + std::string(kExtension);
}
