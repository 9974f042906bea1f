#pragma once
// orvane-cli site scan|backup|apply|check|history|diff SITE: every bus of a site file at once.

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/Commands.h"
#include "cli/HistoryCommands.h"
#include "cli/Monitoring.h"

namespace cli {

struct SiteArgs {
  std::string File;
  std::string Folder;  // backup --dir
  std::string Report;  // apply, check --report
  std::vector<std::string> Blocks;
  bool AllBytes = false;
  int From = 0;  // scan
  int To = 999;
  int WaitMs = 150;
  std::string CaptureDir;  // --capture: one DIR/<bus name>.pcapng per bus
  HistoryArgs History;     // backup --history; history and diff
  bool DryRun = false;     // apply: list what would change, write nothing
  MonitoringArgs Watch;    // check, backup: --nagios, --prometheus, the hooks
};

// Adds "site" and its subcommands to `app`, their values going into `args`; the one chosen is
// put into `command`.
void AddSiteCommands(CLI::App& app, std::function<int(Context&)>& command, SiteArgs& args);

}  // namespace cli
