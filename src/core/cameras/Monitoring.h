#pragma once
// A site's check and backup where monitoring already looks: as a Nagios-style plugin (one
// status line with performance data, the plugin's exit codes) and as a file for Prometheus'
// textfile collector (node_exporter). Pure functions of the run's results and the time.
//
// The plugin's states follow the plugin guidelines: OK, every camera checked holds its golden
// settings; WARNING, drift; CRITICAL, a bus unreachable or failed, or a camera with a golden
// file that did not answer or was not reached; UNKNOWN, the check itself could not be made (a
// bad site file or command line, nothing to check).
//
// The textfile collector joins every file of its folder into one scrape and refuses a series
// that two files give, so a check's file and a backup's file never share a metric: the check
// gives the cameras' and buses' state, the backup the times of the last good backups.

#include <cstdint>
#include <string>

#include "cameras/SiteFile.h"
#include "cameras/SiteRun.h"

namespace cameras {

enum class PluginState { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };
// "OK", "WARNING", "CRITICAL", "UNKNOWN"
const char* PluginStateName(PluginState state);

struct PluginReport {
  PluginState State = PluginState::Unknown;
  // The status line ("ORVANE WARNING - Depot North: drift on 1 of 3 camera(s) checked: ... |
  // cameras=3;;;0 ..."), then one line of detail per camera or bus in trouble; each line ends
  // with a line feed.
  std::string Text;
};

// A check's results as the plugin reports them; `seconds`: how long the check took.
PluginReport PluginCheck(const Site& site, const SiteResult& result, double seconds);
// The check could not be made: "ORVANE UNKNOWN - <why>", the lines of `why` joined.
PluginReport PluginUnknown(const std::string& why);

// A label value or a help text as the exposition format writes it: \ " and line feeds escaped
// (help texts keep their quotes).
std::string MetricText(const std::string& text, bool label = true);

// The textfile of a check (`endedAt`: Unix time in seconds): orvane_camera_up,
// orvane_camera_drift_settings, orvane_camera_reply_seconds, orvane_bus_up,
// orvane_site_last_check_timestamp_seconds. A camera not asked (no golden file, a stop) is
// left out rather than given a value nobody measured.
std::string CheckMetrics(const Site& site, const SiteResult& result, std::int64_t endedAt);
// The textfile of a backup into `folder`: orvane_camera_last_backup_timestamp_seconds (a camera
// backed up now: `endedAt`; one that failed: the time its file there was last written, its last
// good backup; none there: left out) and orvane_site_last_backup_timestamp_seconds.
std::string BackupMetrics(const Site& site, const SiteResult& result, const std::string& folder,
                          std::int64_t endedAt);

}  // namespace cameras
