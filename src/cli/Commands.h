#pragma once
// The subcommands. Each returns its exit status and, with --json, prints one document.

#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cameras/CameraResult.h"
#include "cli/Output.h"
#include "cli/Session.h"
#include "files/DatFile.h"
#include "protocol/BlockTransfer.h"

namespace CLI {
class App;
}

namespace cli {

struct Context {
  const Common& Options;
  Output& Out;
  StderrMessages& Messages;
  std::string Command;  // the subcommand's name, for the JSON document
  // What a stopped command had done so far: the detail line of "Stopped", and the keys it
  // adds to the JSON document.
  std::string DoneSoFar;
  QJsonObject PartialResult;
};

// The command's JSON document as --json prints it: `doc` with "command", "ok", "status" and the
// messages given so far.
QJsonObject StatusDocument(const Context& c, int status, QJsonObject doc);
// Prints the command's JSON document (with "command", "ok", "status" and the messages given)
// and returns `status`.
int Finish(Context& c, int status, QJsonObject doc = {});
// A usage error found by the command itself: said on standard error, status 2.
int UsageError(Context& c, const std::string& text);

// "standard,title" and the like; nullopt (with a usage error said) for anything else.
std::optional<BlockSelection> ParseBlocks(Context& c, const std::vector<std::string>& names);

// A settings file's blocks, or nullopt with "Read File Error" and the reason said. "-" is
// standard input.
std::optional<DatBlocks> LoadSettings(Context& c, const std::string& file);
// The bytes of an input file, or of standard input for "-" (up to 1 MiB either way); nullopt
// with the reason ("<file>: <why>").
std::optional<std::string> ReadInput(const std::string& file, std::string& reason);
// "Unknown setting", with every name on the line below; status 2.
int UnknownSetting(Context& c, const std::string& name);
// "did you mean shutter?" for a name one letter (or only the case) off a setting's; empty when
// none is that near.
std::string DidYouMean(const std::string& name);

int Ports(Context& c);
int SettingsList(Context& c);
int Get(Context& c, const std::vector<std::string>& names, bool raw);
struct SetArgs {
  std::vector<std::string> Assignments;  // NAME=VALUE
  std::string FromFile;                  // get's output; "-" for standard input
  bool Verify = false;
  int Retries = 0;
  // The pause after each packet has left the line. The window's own fastest sending, a track
  // bar dragged with the mouse, gives the camera a packet about every 30 ms (every second
  // change event); 50 ms stays above that, and 22 settings still take about a second.
  int GapMs = 50;
  bool DryRun = false;
};
int Set(Context& c, const SetArgs& args);
int Key(Context& c, const std::string& name);
int Read(Context& c, const std::string& file);
int Write(Context& c, const std::string& file, const std::vector<std::string>& blocks);

struct ScanArgs {
  int From = 0;
  int To = 999;
  std::vector<int> Speeds;  // empty: the --baud speed
  int WaitMs = 150;
};
int Scan(Context& c, const ScanArgs& args);

struct MonitorArgs {
  bool Relative = false;
  bool Hex = false;
  long long Count = 0;    // end after this many lines; 0 never
  double DurationS = 0;   // end after this long; 0 never
};
int Monitor(Context& c, const MonitorArgs& args);

// A capture (--capture) read back: the decoded view's lines.
int Replay(Context& c, const std::string& file);

// The completion script for `shell` (bash, zsh or fish), from the command line's own options
// and the settings table.
int Completion(Context& c, const CLI::App& app, const std::string& shell);
std::string CompletionScript(const CLI::App& app, const std::string& shell);

struct DoctorArgs {
  std::string Ids;  // empty: --id
  int Asks = 5;
};
int Doctor(Context& c, const DoctorArgs& args);

// The camera list's actions: --ids takes single IDs and ranges ("1-12,40").
int Backup(Context& c, const std::string& ids, const std::string& folder);
int Apply(Context& c, const std::string& file, const std::string& ids, const std::vector<std::string>& blocks);
// exitCode: status 1 when the camera differs, as diff(1) has it.
int Diff(Context& c, const std::string& file, bool exitCode = false);

// A camera's result in JSON documents: "result" (a key such as "backed_up"), "text", "file",
// "reason", "differences".
const char* StateKey(cameras::Status state);
QJsonArray DifferencesJson(const std::vector<cameras::Difference>& found);
QJsonObject ResultJson(const cameras::CameraResult& r);

}  // namespace cli
