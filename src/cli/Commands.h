#pragma once
// The subcommands. Each returns its exit status and, with --json, prints one document.

#include <QJsonObject>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/Output.h"
#include "cli/Session.h"
#include "files/DatFile.h"
#include "protocol/BlockTransfer.h"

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

// Prints the command's JSON document (with "command", "ok", "status" and the messages given)
// and returns `status`.
int Finish(Context& c, int status, QJsonObject doc = {});
// A usage error found by the command itself: said on standard error, status 2.
int UsageError(Context& c, const std::string& text);

// "standard,title" and the like; nullopt (with a usage error said) for anything else.
std::optional<BlockSelection> ParseBlocks(Context& c, const std::vector<std::string>& names);

// A settings file's blocks, or nullopt with "Read File Error" and the reason said.
std::optional<DatBlocks> LoadSettings(Context& c, const std::string& file);

int Ports(Context& c);
int SettingsList(Context& c);
int Get(Context& c, const std::vector<std::string>& names, bool raw);
int Set(Context& c, const std::vector<std::string>& assignments);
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

int Monitor(Context& c, bool relative, bool hex);

struct DoctorArgs {
  std::string Ids;  // empty: --id
  int Asks = 5;
};
int Doctor(Context& c, const DoctorArgs& args);

// The camera list's actions: --ids takes single IDs and ranges ("1-12,40").
int Backup(Context& c, const std::string& ids, const std::string& folder);
int Apply(Context& c, const std::string& file, const std::string& ids, const std::vector<std::string>& blocks);
int Diff(Context& c, const std::string& file);

}  // namespace cli
