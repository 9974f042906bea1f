#pragma once
// site check and site backup where monitoring looks: --nagios (a Nagios-style plugin's line
// and exit codes), --prometheus FILE (node_exporter's textfile collector), and the hooks
// --on-drift CMD and --on-failure CMD, run without a shell with the JSON result on their
// standard input, each within --hook-timeout.

#include <QJsonObject>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "cameras/SiteFile.h"
#include "cameras/SiteRun.h"
#include "cli/Commands.h"

namespace CLI {
class App;
}

namespace cli {

struct MonitoringArgs {
  bool Nagios = false;      // check only
  std::string Prometheus;   // the textfile to write
  std::string OnDrift;      // check only
  std::string OnFailure;
  int HookTimeoutS = 30;
  // Set by the command as it runs.
  mutable std::chrono::steady_clock::time_point Started;
  mutable bool PluginSaid = false;  // the plugin's line is out
};

enum class SiteKind { Check, Backup };

// The options of `check` and `backup`, their values into `args`.
void AddMonitoringOptions(CLI::App* check, CLI::App* backup, MonitoringArgs& args);

// Before any camera is asked: the hooks' programs found, the textfile's folder taking files.
// kDone, or the status of what was said (a usage error, a file).
int PrepareMonitoring(Context& c, const MonitoringArgs& m);

// After the run (not after a stop): the textfile written, the hooks run, the plugin's line
// printed; `doc` gains "prometheus" and "hooks". Returns the status to exit with: `status`,
// kFile when the textfile could not be written, and with --nagios the plugin's exit code.
// `folder`: the backup's folder (Backup).
int AfterSiteRun(Context& c, const MonitoringArgs& m, SiteKind kind, const cameras::Site& site,
                 const cameras::SiteResult& result, const std::string& folder, QJsonObject& doc, int status);

// site check with --nagios around it: whatever ends the command before the plugin's line is out
// (a bad site file, a usage error, a stop) is said as UNKNOWN, exit code 3.
int AsPlugin(Context& c, const MonitoringArgs& m, const std::function<int()>& run);

// A hook's command line as an argument vector, with no shell: words split at blanks; a word
// with blanks in double quotes; three double quotes for a quote itself (QProcess's rule).
std::vector<std::string> HookWords(const std::string& command);

struct HookEnd {
  bool Started = false;
  bool TimedOut = false;  // still running at the time limit: ended (with what it started)
  int ExitStatus = -1;    // its exit status, when it ended by itself
  std::string Failure;    // why it could not start
};
// Runs `words` with `input` on its standard input, its standard output dropped and its standard
// error on ours, for at most `limit`; a stop request (Ctrl+C) ends it too.
HookEnd RunHook(const std::vector<std::string>& words, const std::string& input, std::chrono::milliseconds limit);

}  // namespace cli
