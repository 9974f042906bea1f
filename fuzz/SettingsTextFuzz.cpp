// Any text as set's --from-file input: get's name=value lines or its --json document, read
// with --dry-run (the packets shown, no port). The status is 0, 2 (a bad name or value) or 4
// (no settings text); nothing throws. Settings taken are shown as "PACKET  name=value" lines,
// and those name=value lines read back give the same packets. Line ends written as CR LF
// change nothing.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "Check.h"
#include "cli/Commands.h"

namespace {

struct Outcome {
  int Status = 0;
  std::string Out, Err;
};

Outcome DryRun(const std::string& text) {
  std::istringstream in(text);
  std::streambuf* const before = std::cin.rdbuf(in.rdbuf());
  std::cin.clear();
  std::ostringstream out, err;
  cli::Common options;
  options.Id = 5;
  cli::Output output(cli::Io{out, err}, false, false);
  cli::StderrMessages messages(output);
  cli::Context c{options, output, messages, "set", {}, {}};
  cli::SetArgs args;
  args.FromFile = "-";
  args.DryRun = true;
  Outcome o;
  o.Status = cli::Set(c, args);
  std::cin.rdbuf(before);
  o.Out = out.str();
  o.Err = err.str();
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Outcome o = DryRun(text);
  FUZZ_CHECK(o.Status == cli::kDone || o.Status == cli::kUsage || o.Status == cli::kFile);
  FUZZ_CHECK((o.Status == cli::kDone) == o.Err.empty());

  if (o.Status == cli::kDone) {
    // "A1 05 00 83 09 00 00 00 55  shutter=AES": the packet, two blanks, what it sets.
    std::istringstream lines(o.Out);
    std::string line, shown;
    while (std::getline(lines, line)) {
      FUZZ_CHECK(line.size() > 28 && line.compare(26, 2, "  ") == 0 && line[0] == 'A' && line[1] == '1');
      shown += line.substr(28) + "\n";
    }
    FUZZ_CHECK(!shown.empty());
    const Outcome again = DryRun(shown);
    FUZZ_CHECK(again.Status == cli::kDone);
    FUZZ_CHECK(again.Out == o.Out);
  }

  if (text.find('\r') == std::string::npos && text.find('\n') != std::string::npos) {
    std::string crlf;
    for (const char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    const Outcome windows = DryRun(crlf);
    FUZZ_CHECK(windows.Status == o.Status);
    FUZZ_CHECK(windows.Out == o.Out);
  }
  return 0;
}
