/*
 * Turns the results of a site run into text for monitoring, without touching a port. PluginCheck
 * sorts each camera into counters and name lists in one pass, then derives the summary, the state
 * and the performance data from those same lists, so the three agree. CheckMetrics and
 * BackupMetrics walk the same results but fill Family objects, whose texts are joined at the end.
 * Results and site are matched by bus index, so both must come from the same site file.
 * BackupMetrics also looks at the files on disk.
 */
#include "cameras/Monitoring.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <vector>

#include "cameras/CameraBatch.h"

namespace cameras {

namespace {

// A status line is one line, and "|" starts its performance data.
std::string OneLine(const std::string& text) {
  // A run of control characters becomes one space and trailing spaces go: "a\r\nb|c" gives "a
  // b/c". The cast to unsigned keeps UTF-8 bytes, negative where char is signed, from counting as
  // below 0x20.
  std::string out;
  for (const char c : text) {
    if (c == '|') {
      out += '/';
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      if (out.empty() || out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string SiteName(const Site& site) { return site.Name.empty() ? site.Path : site.Name; }

// "gate ID 5 (Gate 3 east)"
std::string CameraName(const Site& site, const SiteCameraResult& r) {
  // r.Bus indexes site.Buses unchecked, so the result must belong to this site.
  std::string text = site.Buses[r.Bus].Name + " ID " + std::to_string(r.Result.Cam.Id);
  if (!r.Label.empty()) text += " (" + r.Label + ")";
  return text;
}

// Any other end, a stop included, counts as a bus that held; the plugin state and the metrics both
// rely on this one test.
bool BusDown(BusEnd end) { return end == BusEnd::Unreachable || end == BusEnd::PortFailed; }

// "gate ID 9, yard ID 3 and 2 more"
std::string Some(const std::vector<std::string>& names) {
  constexpr std::size_t kNamed = 3;
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kNamed; ++i) text += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > kNamed) text += " and " + std::to_string(names.size() - kNamed) + " more";
  return text;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// The message a bus's port gave, on one line.
std::string PortSaid(const BusResult& bus) {
  std::string text;
  for (const std::string& m : bus.Messages) text += (text.empty() ? "" : "; ") + m;
  return text;
}

}  // namespace

const char* PluginStateName(PluginState state) {
  switch (state) {
    case PluginState::Ok: return "OK";
    case PluginState::Warning: return "WARNING";
    case PluginState::Critical: return "CRITICAL";
    case PluginState::Unknown: return "UNKNOWN";
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new state is not handled.
  return "UNKNOWN";
}

// The lists filled in the loop decide everything after it: their sizes are the counts in the
// summary and the performance data, and whether they are empty decides the state. A new kind of
// trouble needs its list in all three places.
PluginReport PluginCheck(const Site& site, const SiteResult& result, double seconds) {
  std::size_t cameras = 0;
  std::size_t checked = 0;
  std::size_t noGolden = 0;
  std::vector<std::string> drift;        // "gate ID 7 (Gate 3 west): AGC, Shutter"
  std::vector<std::string> notAnswering;
  std::vector<std::string> notReached;
  std::vector<std::string> busesDown;
  std::vector<std::string> detail;
  // Stops at the shorter list, so a run with fewer bus results than the site has buses is reported
  // as far as it goes.
  for (std::size_t b = 0; b < result.Buses.size() && b < site.Buses.size(); ++b) {
    const BusResult& bus = result.Buses[b];
    if (BusDown(bus.End)) {
      busesDown.push_back(site.Buses[b].Name);
      const std::string said = PortSaid(bus);
      detail.push_back("bus " + site.Buses[b].Name + ": " +
                       (bus.End == BusEnd::Unreachable ? "unreachable" : "the port failed on the way") +
                       (said.empty() ? "" : ": " + said));
    }
    for (const SiteCameraResult& r : bus.Cameras) {
      ++cameras;
      const std::string who = CameraName(site, r);
      // Such a camera counts in cameras and no_golden only. It must leave before the switch, or
      // its state would be taken for a failure to answer.
      if (r.NoGolden) {
        ++noGolden;
        continue;
      }
      switch (r.Result.State) {
        case Status::Same: ++checked; break;
        case Status::Different: {
          // A camera with drift did answer, so it counts as checked too; this makes "drift on 1 of
          // 3" a share of the cameras compared.
          ++checked;
          std::string names;
          for (const Difference& d : r.Result.Found) {
            if (names.find(d.Setting) == std::string::npos) names += (names.empty() ? "" : ", ") + d.Setting;
          }
          drift.push_back(who + ": " + names);
          detail.push_back(who + ": " + SiteResultText(r, bus.End));
          break;
        }
        case Status::NotDone:
          // A camera of a bus that did not open was never asked; the bus is said above.
          notReached.push_back(who);
          // When the port failed on the way, each camera left over gets its own line, as some of
          // that bus may have been checked before.
          if (bus.End != BusEnd::Unreachable) detail.push_back(who + ": not reached");
          break;
        default:
          // Every status not named above lands here and makes the check critical, so a new Status
          // value is reported as trouble until it gets a case.
          notAnswering.push_back(who);
          detail.push_back(who + ": " + SiteResultText(r, bus.End));
          break;
      }
    }
  }

  PluginReport report;
  std::vector<std::string> parts;
  // The parts go from worst to mildest, so a status line cut short by a display still starts with
  // the gravest trouble.
  if (!busesDown.empty()) parts.push_back(std::to_string(busesDown.size()) + " bus(es) down: " + Some(busesDown));
  if (!notAnswering.empty()) {
    parts.push_back(std::to_string(notAnswering.size()) + " camera(s) not answering: " + Some(notAnswering));
  }
  if (!notReached.empty()) parts.push_back(std::to_string(notReached.size()) + " camera(s) not reached");
  if (!drift.empty()) {
    parts.push_back("drift on " + std::to_string(drift.size()) + " of " + std::to_string(checked) +
                    " camera(s) checked: " + Some(drift));
  } else if (checked > 0) {
    // The same number twice is right here: without drift, all cameras checked hold their settings.
    parts.push_back(std::to_string(checked) + " of " + std::to_string(checked) +
                    " camera(s) checked hold their golden settings");
  }
  if (noGolden > 0) parts.push_back(std::to_string(noGolden) + " without a golden file");

  // The order of the tests is the rank of the states: with one camera silent and two drifted the
  // state is critical, and the drift is still told in the summary.
  if (!busesDown.empty() || !notAnswering.empty() || !notReached.empty()) {
    report.State = PluginState::Critical;
  } else if (!drift.empty()) {
    report.State = PluginState::Warning;
  } else if (checked > 0) {
    report.State = PluginState::Ok;
  } else {
    // Green for a check that looked at nothing would hide a site file that lost its golden files.
    report.State = PluginState::Unknown;
    // Put in front of the count added above: with four cameras and no golden file the summary
    // reads "nothing to check: no camera has a golden file; 4 without a golden file".
    parts.insert(parts.begin(), "nothing to check: no camera has a golden file");
  }
  std::string summary;
  for (const std::string& p : parts) summary += (summary.empty() ? "" : "; ") + p;

  // Thresholds as the guidelines write them: "0" alerts above 0.
  const std::string perf = "cameras=" + std::to_string(cameras) + ";;;0 checked=" + std::to_string(checked) +
                           ";;;0 drift=" + std::to_string(drift.size()) + ";0;;0 not_answering=" +
                           std::to_string(notAnswering.size()) + ";;0;0 not_reached=" +
                           std::to_string(notReached.size()) + ";;0;0 no_golden=" + std::to_string(noGolden) +
                           ";;;0 buses_down=" + std::to_string(busesDown.size()) + ";;0;0 time=" + Seconds(seconds) +
                           "s;;;0";
  // Only the name and summary pass through OneLine. The bar before perf is added afterwards, so it
  // stays the only one in the line and marks where the performance data starts.
  report.Text = "ORVANE " + std::string(PluginStateName(report.State)) + " - " + OneLine(SiteName(site) + ": " + summary) +
                " | " + perf + "\n";
  for (const std::string& line : detail) report.Text += OneLine(line) + "\n";
  return report;
}

PluginReport PluginUnknown(const std::string& why) {
  std::string joined;
  std::size_t start = 0;
  while (start <= why.size()) {
    std::size_t end = why.find('\n', start);
    if (end == std::string::npos) end = why.size();
    std::string line = why.substr(start, end - start);
    while (!line.empty() && line.front() == ' ') line.erase(0, 1);
    if (!line.empty()) joined += (joined.empty() ? "" : ": ") + line;
    start = end + 1;
  }
  return {PluginState::Unknown, "ORVANE UNKNOWN - " + OneLine(joined) + "\n"};
}

// One pass over the input, so a backslash added for an escape is never escaped again. In a label
// a"b becomes a\"b, in a help text it stays as it is.
std::string MetricText(const std::string& text, bool label) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' && label) {
      out += "\\\"";
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// One metric family: its help, its type and its samples, in the order given.
class Family {
public:
  Family(std::string name, const std::string& help) : Name(std::move(name)) {
    // The header is written at once, so a family without samples still gives its HELP and TYPE
    // lines.
    Text = "# HELP " + Name + " " + MetricText(help, false) + "\n# TYPE " + Name + " gauge\n";
  }
  void Add(const std::vector<std::pair<const char*, std::string>>& labels, const std::string& value) {
    std::string set;
    // Label texts are escaped here, so callers pass them raw; keys and the sample's value are
    // written as given.
    for (const auto& [key, text] : labels) set += (set.empty() ? "" : ",") + std::string(key) + "=\"" + MetricText(text) + "\"";
    Text += Name + "{" + set + "} " + value + "\n";
  }
  const std::string& Written() const { return Text; }

private:
  std::string Name;
  std::string Text;
};

// The per-camera metrics of check and backup all take their labels from here, so their series can
// be matched with each other. A changed key or value starts new series.
std::vector<std::pair<const char*, std::string>> CameraLabels(const Site& site, const SiteCameraResult& r) {
  return {{"site", SiteName(site)},
          {"bus", site.Buses[r.Bus].Name},
          {"id", std::to_string(r.Result.Cam.Id)},
          {"label", r.Label}};
}

std::string MsAsSeconds(int ms) {
  char text[32];
  // Whole numbers only: 1234 gives "1.234" and 45 gives "0.045". ms must not be negative, as the
  // remainder would carry its own sign; the caller tests for that.
  std::snprintf(text, sizeof text, "%d.%03d", ms / 1000, ms % 1000);
  return text;
}

}  // namespace

std::string CheckMetrics(const Site& site, const SiteResult& result, std::int64_t endedAt) {
  Family up("orvane_camera_up", "Whether the camera answered the last site check (1) or not (0).");
  Family drift("orvane_camera_drift_settings",
               "Settings (and title bytes) of the camera that differ from its golden settings at the last site check.");
  Family reply("orvane_camera_reply_seconds",
               "Time from the request for the camera's standard block to its whole answer at the last site check (the tool listens from 100 ms after the request).");
  Family busUp("orvane_bus_up", "Whether the bus's port opened and held through the last site check (1) or not (0).");
  Family checkedAt("orvane_site_last_check_timestamp_seconds", "When the last site check ended, in Unix time.");
  for (std::size_t b = 0; b < result.Buses.size() && b < site.Buses.size(); ++b) {
    const BusResult& bus = result.Buses[b];
    // Added before the cameras are looked at, so a bus without any camera has its sample too.
    busUp.Add({{"site", SiteName(site)}, {"bus", site.Buses[b].Name}}, BusDown(bus.End) ? "0" : "1");
    for (const SiteCameraResult& r : bus.Cameras) {
      if (r.NoGolden) continue;  // not asked
      const Status s = r.Result.State;
      // Not reached for a stop says nothing of the camera; for a bus that went down it is down.
      if (s == Status::NotDone && !BusDown(bus.End)) continue;
      // Drift is still an answer, so up is 1 for it. A camera that gave none gets up 0 and no
      // drift or reply sample, since a drift of 0 would read as correct settings.
      const bool answered = s == Status::Same || s == Status::Different;
      up.Add(CameraLabels(site, r), answered ? "1" : "0");
      if (answered) drift.Add(CameraLabels(site, r), std::to_string(r.Result.Found.size()));
      if (answered && r.Result.ReplyMs >= 0) reply.Add(CameraLabels(site, r), MsAsSeconds(r.Result.ReplyMs));
    }
  }
  checkedAt.Add({{"site", SiteName(site)}}, std::to_string(endedAt));
  // Each family is collected apart and joined here because the exposition format wants all lines
  // of one metric together, while the loop meets the metrics mixed.
  return up.Written() + drift.Written() + reply.Written() + busUp.Written() + checkedAt.Written();
}

std::string BackupMetrics(const Site& site, const SiteResult& result, const std::string& folder,
                          std::int64_t endedAt) {
  Family last("orvane_camera_last_backup_timestamp_seconds",
              "When the camera's settings were last backed up whole, in Unix time.");
  Family ran("orvane_site_last_backup_timestamp_seconds", "When the last site backup ended, in Unix time.");
  for (std::size_t b = 0; b < result.Buses.size() && b < site.Buses.size(); ++b) {
    // The folder must be built as the backup builds it, the bus's name below the backup folder, or
    // the older files would not be found.
    const QString busFolder = QDir(QString::fromStdString(folder)).filePath(QString::fromStdString(site.Buses[b].Name));
    for (const SiteCameraResult& r : result.Buses[b].Cameras) {
      if (r.Result.State == Status::BackedUp) {
        // All cameras backed up in this run share the run's end time, not the moment each file was
        // written.
        last.Add(CameraLabels(site, r), std::to_string(endedAt));
        continue;
      }
      // A failed backup leaves the last good file as it was: its time is that backup's.
      const QFileInfo file(QString::fromStdString(BackupPath(busFolder.toStdString(), r.Result.Cam.Id)));
      if (file.isFile()) last.Add(CameraLabels(site, r), std::to_string(file.lastModified().toSecsSinceEpoch()));
    }
  }
  // Written even when cameras failed: it tells that a backup ran, the metric above how old each
  // camera's copy is.
  ran.Add({{"site", SiteName(site)}}, std::to_string(endedAt));
  return last.Written() + ran.Written();
}

}  // namespace cameras
