#pragma once
// A site's backups over time (cameras/History.h): site backup --history, site history and
// site diff.

#include <functional>
#include <string>

#include <QJsonObject>

#include "cameras/SiteFile.h"
#include "cameras/SiteRun.h"
#include "cli/Commands.h"

namespace CLI {
class App;
}

namespace cli {

struct HistoryArgs {
  bool Keep = false;  // backup --history
  std::string Bus;    // history, diff: --bus
  int Id = -1;        //                --id
  std::string From;   // diff
  std::string To;
};

// backup --history, before anything is made: kDone, or kUsage (said) in a build without history.
int HistoryBuilt(Context& c);
// backup --history, before any camera is asked: the folder opened or made a repository.
// kDone, or the status after saying why not.
int StartHistory(Context& c, const std::string& folder);
// After the run: its commit (or why there is none) said, and "history" in `doc`. kDone, or
// kFile when the commit could not be made.
int EndHistory(Context& c, const std::string& folder, const cameras::Site& site, const cameras::SiteResult& result,
               QJsonObject& doc);

// "history" and "diff" under `site`; `file` and `folder` are the site commands' SITE and --dir.
void AddHistoryCommands(CLI::App& site, std::function<int(Context&)>& command, std::string& file,
                        std::string& folder, HistoryArgs& args);

}  // namespace cli
