#include "cli/Output.h"

#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "comm/Comm.h"

namespace cli {

namespace {

constexpr const char* kPrefix = "orvane-cli: ";
// Back to the start of the line and clear it.
constexpr const char* kClearLine = "\r\033[K";
// Columns of a progress line of several; terminals have at least 80.
constexpr std::size_t kProgressWidth = 79;

}  // namespace

namespace {

// The length of the well-formed UTF-8 sequence at text[i] (1 to 4), or 0 when the byte there
// starts none: a stray continuation byte, an overlong form, a surrogate, a sequence cut short.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  const auto at = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  const unsigned c = at(i);
  if (c < 0x80) return 1;
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string Printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto escape = [&out](unsigned code) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
    out += escaped;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8Length(text, i);
    if (length == 0) {
      // A byte that is no UTF-8 text (a Latin-1 file name): shown as its value, never raw.
      escape(c);
      ++i;
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      escape(c);
      ++i;
    } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // A C1 control, which arrives in UTF-8 as C2 80..C2 9F.
      escape(static_cast<unsigned char>(text[i + 1]));
      i += 2;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

bool Output::Result(const std::string& line) { return AsJson || Line(line); }

void Output::Note(const std::string& line) {
  if (!AsJson && !Quiet) Line(line);
}

void Output::Document(const QJsonObject& doc) { JsonLine(doc); }

// Whether what was just written reached standard output; the first failure's reason is kept.
bool Output::Written() {
  if (OutError != 0) return false;
  if (Streams.OutClosed) {
    OutError = EBADF;
  } else if (!Streams.Out) {
    OutError = errno != 0 ? errno : EIO;
  }
  return OutError == 0;
}

bool Output::JsonLine(const QJsonObject& line) {
  if (OutError != 0) return false;
  const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
  errno = 0;
  Streams.Out.write(text.constData(), text.size());
  Streams.Out << '\n';
  Streams.Out.flush();
  return Written();
}

bool Output::Raw(const std::string& bytes) {
  if (OutError != 0) return false;
  errno = 0;
  Streams.Out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Streams.Out.flush();
  return Written();
}

bool Output::Line(const std::string& line) {
  if (OutError != 0) return false;
  errno = 0;
  Streams.Out << Printable(line) << '\n';
  Streams.Out.flush();
  return Written();
}

void Output::Message(const std::string& text) {
  EndProgress();
  Given.push_back(text);
  std::string::size_type start = 0;
  bool first = true;
  for (;;) {
    const std::string::size_type end = text.find('\n', start);
    const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    Streams.Err << (first ? kPrefix : "  ") << Printable(part) << '\n';
    first = false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  Streams.Err.flush();
}

void Output::Progress(const std::string& text, const QJsonObject& json) {
  if (!ShowsProgress()) return;
  if (AsJson) {
    const QByteArray line = QJsonDocument(QJsonObject{{"progress", json}}).toJson(QJsonDocument::Compact);
    Streams.Err.write(line.constData(), line.size());
    Streams.Err << '\n';
  } else {
    // Its own line ends stay; anything else is escaped.
    std::string shown;
    for (std::string::size_type start = 0; start <= text.size();) {
      const std::string::size_type end = std::min(text.find('\n', start), text.size());
      shown += Printable(text.substr(start, end - start)) + (end < text.size() ? "\n" : "");
      start = end + 1;
    }
    Streams.Err << kClearLine << shown;
    ProgressShown = true;
  }
  Streams.Err.flush();
}

void Output::ProgressLines(const std::vector<std::string>& lines) {
  if (!ShowsProgress() || AsJson) return;
  EndProgress();
  for (const std::string& line : lines) {
    // A line longer than the terminal would wrap and spoil the count of lines to go back.
    std::size_t end = std::min(line.size(), kProgressWidth);
    while (end < line.size() && end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    Streams.Err << Printable(line.substr(0, end)) << '\n';
  }
  ProgressRows = lines.size();
  Streams.Err.flush();
}

void Output::EndProgress() {
  if (ProgressRows > 0) {
    // Up to the first progress line, and clear from there to the end of the screen.
    Streams.Err << "\033[" << ProgressRows << "A\r\033[J";
    Streams.Err.flush();
    ProgressRows = 0;
  }
  if (!ProgressShown) return;
  Streams.Err << kClearLine;
  Streams.Err.flush();
  ProgressShown = false;
}

void StderrMessages::ShowMessage(const std::string& message) {
  // The component's promise to reopen a lost line is the window's: the tool ends instead.
  std::string text = message;
  const std::string reopen = std::string("\n") + serial::Line::kReopenNote;
  for (std::size_t at; (at = text.find(reopen)) != std::string::npos;) text.erase(at, reopen.size());
  const std::string context = Context ? Context() : std::string();
  Out.Message(text.find('\n') == std::string::npos && !context.empty() ? text + "\n" + context : text);
}

}  // namespace cli
