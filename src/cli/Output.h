#pragma once
// Where orvane-cli's words go. Results go to standard output, as text for people or, with
// --json, as one JSON document per command (one object per line for monitor). Messages go to
// standard error: the fixed text first, detail (device or file, the system's reason) on a
// second line. Progress goes to standard error only when it is a terminal.

#include <QJsonObject>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/MessageService.h"

namespace cli {

// Exit statuses.
enum Status : int {
  kDone = 0,
  kCamera = 1,  // the camera did not answer or answered wrongly
  kUsage = 2,   // bad option, name, value or ID list
  kPort = 3,    // the port cannot be opened or went away
  kFile = 4,    // a file cannot be read, is no settings file, or cannot be written
};

struct Io {
  std::ostream& Out;
  std::ostream& Err;
  bool ErrIsTerminal = false;
  bool OutClosed = false;  // the program was started with standard output closed
};

// A text with its control characters (C0 but the tab, DEL, C1) written as \x1B, so that a
// name from the command line or a device cannot move the cursor or retitle the terminal, and
// each byte that is no UTF-8 text (a Latin-1 file name's \xE9) written the same way, so that
// the terminal is never handed a byte it would show as something else.
std::string Printable(const std::string& text);

class Output {
public:
  Output(Io io, bool json, bool quiet) : Streams(io), AsJson(json), Quiet(quiet) {}

  bool Json() const { return AsJson; }

  // A result line for people (not with --json); false once standard output failed.
  bool Result(const std::string& line);
  // A line that only confirms what was done; --quiet leaves it out.
  void Note(const std::string& line);
  // The command's JSON document, one line.
  void Document(const QJsonObject& doc);
  // One JSON object on its own line (monitor's items); false once standard output is gone
  // (the reader of a pipe has ended, a full disk).
  bool JsonLine(const QJsonObject& line);
  bool Line(const std::string& line);
  // Bytes as they are (a settings file written to standard output).
  bool Raw(const std::string& bytes);
  // Why standard output failed (errno: ENOSPC, EPIPE, EBADF); 0 while it works.
  int OutputError() const { return OutError; }

  // "orvane-cli: <text>", and its further lines below it, indented. Control characters
  // (from a name typed or a device's description) are shown escaped, never sent raw.
  void Message(const std::string& text);
  // The messages given so far, for the JSON document of a failed command.
  const std::vector<std::string>& Messages() const { return Given; }

  // Progress on a terminal: one line rewritten in place, or JSON objects one per line.
  // Nothing when standard error is no terminal or with --quiet.
  bool ShowsProgress() const { return Streams.ErrIsTerminal && !Quiet; }
  void Progress(const std::string& text, const QJsonObject& json);
  // Progress of several things at once (the buses of a site), one line each, rewritten in
  // place; text only (with --json, Progress per item).
  void ProgressLines(const std::vector<std::string>& lines);
  void EndProgress();

private:
  Io Streams;
  bool AsJson;
  bool Quiet;
  bool ProgressShown = false;
  int OutError = 0;
  std::size_t ProgressRows = 0;  // lines of ProgressLines on the terminal now
  std::vector<std::string> Given;

  bool Written();
};

// The serial component and the transfers report through the message seam; here that becomes
// text on standard error. A message of one line gets the context of the moment (which camera
// on which device) as its detail line.
class StderrMessages final : public MessageService {
public:
  explicit StderrMessages(Output& out) : Out(out) { SetMessageService(this); }
  ~StderrMessages() override { SetMessageService(nullptr); }
  StderrMessages(const StderrMessages&) = delete;
  StderrMessages& operator=(const StderrMessages&) = delete;

  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override { ShowMessage(text); }

  std::function<std::string()> Context;

private:
  Output& Out;
};

}  // namespace cli
