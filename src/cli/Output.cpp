#include "cli/Output.h"

#include <QJsonDocument>

#include <algorithm>

#include "comm/Comm.h"

namespace cli {

namespace {

constexpr const char* kPrefix = "orvane-cli: ";
// Back to the start of the line and clear it.
constexpr const char* kClearLine = "\r\033[K";
// Columns of a progress line of several; terminals have at least 80.
constexpr std::size_t kProgressWidth = 79;

}  // namespace

void Output::Result(const std::string& line) {
  if (!AsJson) Line(line);
}

void Output::Note(const std::string& line) {
  if (!AsJson && !Quiet) Line(line);
}

void Output::Document(const QJsonObject& doc) { JsonLine(doc); }

bool Output::JsonLine(const QJsonObject& line) {
  const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
  Streams.Out.write(text.constData(), text.size());
  Streams.Out << '\n';
  Streams.Out.flush();
  return static_cast<bool>(Streams.Out);
}

bool Output::Raw(const std::string& bytes) {
  Streams.Out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Streams.Out.flush();
  return static_cast<bool>(Streams.Out);
}

bool Output::Line(const std::string& line) {
  Streams.Out << line << '\n';
  Streams.Out.flush();
  return static_cast<bool>(Streams.Out);
}

void Output::Message(const std::string& text) {
  EndProgress();
  Given.push_back(text);
  std::string::size_type start = 0;
  bool first = true;
  for (;;) {
    const std::string::size_type end = text.find('\n', start);
    const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    Streams.Err << (first ? kPrefix : "  ") << part << '\n';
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
    Streams.Err << kClearLine << text;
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
    Streams.Err << line.substr(0, end) << '\n';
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
  if (OwnReplyReports && message.substr(0, message.find('\n')) == "Communication Error") return;
  // The component's promise to reopen a lost line is the window's: the tool ends instead.
  std::string text = message;
  const std::string reopen = std::string("\n") + TComm::kReopenNote;
  for (std::size_t at; (at = text.find(reopen)) != std::string::npos;) text.erase(at, reopen.size());
  ++Shown;
  const std::string context = Context ? Context() : std::string();
  Out.Message(text.find('\n') == std::string::npos && !context.empty() ? text + "\n" + context : text);
}

}  // namespace cli
