// site check --nagios, --prometheus FILE, --on-drift and --on-failure (Monitoring.h).
#include "cli/Monitoring.h"

#include <CLI/CLI.hpp>

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "cameras/CameraBatch.h"
#include "cameras/Monitoring.h"
#include "cli/Platform.h"
#include "cli/Session.h"
#include "files/DatFileIo.h"

namespace cli {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

bool Drift(const cameras::SiteResult& result) {
  for (const cameras::BusResult& bus : result.Buses) {
    for (const cameras::SiteCameraResult& r : bus.Cameras) {
      if (!r.NoGolden && r.Result.State == cameras::Status::Different) return true;
    }
  }
  return false;
}

// A bus down, or a camera the run was for that gave no result of its own.
bool Failure(SiteKind kind, const cameras::SiteResult& result) {
  for (const cameras::BusResult& bus : result.Buses) {
    // A lost bus counts by itself, so one with an empty camera list still reports a failure.
    if (bus.End == cameras::BusEnd::Unreachable || bus.End == cameras::BusEnd::PortFailed) return true;
    for (const cameras::SiteCameraResult& r : bus.Cameras) {
      if (r.NoGolden) continue;
      const cameras::Status s = r.Result.State;
      // Different passes for a check because the camera did answer and drift has its own hook: one
      // camera Same and one Different make Drift true and this false. For a backup only BackedUp
      // passes.
      const bool ok = kind == SiteKind::Backup ? s == cameras::Status::BackedUp
                                               : s == cameras::Status::Same || s == cameras::Status::Different;
      if (!ok) return true;
    }
  }
  return false;
}

QJsonArray Words(const std::vector<std::string>& words) {
  QJsonArray out;
  for (const std::string& w : words) out.append(Q(w));
  return out;
}

}  // namespace

// PrepareMonitoring and AfterSiteRun both split through here, so the program looked up beforehand
// is the one run later. For example, notify "two words" x gives three words: notify, two words, x.
// A blank command gives an empty list, so test for that before taking front().
std::vector<std::string> HookWords(const std::string& command) {
  std::vector<std::string> out;
  for (const QString& w : QProcess::splitCommand(Q(command))) out.push_back(w.toStdString());
  return out;
}

// The parser writes straight into args, so args must outlive the parsing. Both subcommands share
// its fields; --nagios and --on-drift exist on check alone, so for a backup Nagios stays false and
// OnDrift empty.
void AddMonitoringOptions(CLI::App* check, CLI::App* backup, MonitoringArgs& args) {
  check->add_flag("--nagios", args.Nagios,
                  "Print one Nagios plugin line with performance data; exit 0 OK, 1 WARNING (drift), "
                  "2 CRITICAL (a bus or camera not reached), 3 UNKNOWN");
  check->add_option("--on-drift", args.OnDrift,
                    "When a camera drifted, run CMD (no shell: words split at blanks, \"double quotes\" "
                    "hold one) with the JSON result on its standard input")
      ->type_name("CMD");
  for (CLI::App* s : {check, backup}) {
    s->add_option("--prometheus", args.Prometheus,
                  "Write the results for node_exporter's textfile collector into FILE (replaced whole)")
        ->type_name("FILE");
    s->add_option("--on-failure", args.OnFailure,
                  "When a bus or a camera failed, run CMD (as --on-drift) with the JSON result on its "
                  "standard input")
        ->type_name("CMD");
    s->add_option("--hook-timeout", args.HookTimeoutS,
                  "End a hook still running after S seconds (1-3600, default 30)")
        ->check(CLI::Range(1, 3600))
        ->type_name("S");
  }
}

int PrepareMonitoring(Context& c, const MonitoringArgs& m) {
  // AfterSiteRun measures the plugin's run time from here, so this has to be called before the
  // run. The field is mutable because m is const.
  m.Started = std::chrono::steady_clock::now();
  // Said without a JSON document: the plugin's line is the only output.
  if (m.Nagios && c.Out.Json()) {
    c.Out.Message("--nagios and --json are two outputs\ngive one of them");
    return kUsage;
  }
  for (const auto& [option, command] : {std::pair{"--on-drift", &m.OnDrift}, std::pair{"--on-failure", &m.OnFailure}}) {
    if (command->empty()) continue;
    const std::vector<std::string> words = HookWords(*command);
    if (words.empty()) return UsageError(c, std::string(option) + " takes a command\nnone given");
    // Found now, so that a typo is said before any camera is asked, not after a night's check.
    const QString program = Q(words.front());
    // A name with a slash is taken as a path, a relative one from the current folder; a bare name
    // is looked up on PATH.
    const bool found = program.contains('/') ? QFileInfo(program).isExecutable()
                                             : !QStandardPaths::findExecutable(program).isEmpty();
    if (!found) {
      return UsageError(c, std::string(option) + ": no such program\n" + words.front() +
                               (program.contains('/') ? ": not an executable file" : ": not found on PATH"));
    }
  }
  if (!m.Prometheus.empty()) {
    std::string reason;
    // The folder is tested too because the textfile is renamed into place, which needs room for a
    // new file beside the target. A bare name such as site.prom gives the current folder through
    // absolutePath().
    if (!WritableTarget(m.Prometheus, reason) ||
        !cameras::FolderWritable(QFileInfo(Q(m.Prometheus)).absolutePath().toStdString(), reason)) {
      c.Out.Message("Save File Error\n" + reason);
      return Finish(c, kFile);
    }
  }
  return kDone;
}

int AfterSiteRun(Context& c, const MonitoringArgs& m, SiteKind kind, const cameras::Site& site,
                 const cameras::SiteResult& result, const std::string& folder, QJsonObject& doc, int status) {
  const std::int64_t now = QDateTime::currentSecsSinceEpoch();
  if (!m.Prometheus.empty()) {
    const std::string text = kind == SiteKind::Check ? cameras::CheckMetrics(site, result, now)
                                                     : cameras::BackupMetrics(site, result, folder, now);
    std::string reason;
    // Written whole and renamed into place: the collector never reads half a file.
    if (WriteDatFile(m.Prometheus, text, reason)) {
      doc["prometheus"] = Q(m.Prometheus);
    } else {
      c.Out.Message("Save File Error\n" + reason);
      // Replaces the run's status from here on: the hooks get it in their JSON, and with --nagios
      // it holds back the plugin's line.
      status = kFile;
    }
  }

  struct Hook {
    const char* On;
    const char* Option;
    const std::string* Command;
    // Worked out from the run's result, not from status, so a textfile that could not be written
    // sets off no hook.
    bool Due;
  };
  // Both may be due in one run: with one camera Different and another bus Unreachable, the drift
  // hook runs first, and the failure hook starts once it has ended.
  const Hook hooks[] = {{"drift", "--on-drift", &m.OnDrift, kind == SiteKind::Check && Drift(result)},
                        {"failure", "--on-failure", &m.OnFailure, Failure(kind, result)}};
  QJsonArray ran;
  for (const Hook& h : hooks) {
    if (h.Command->empty() || !h.Due) continue;
    const std::vector<std::string> words = HookWords(*h.Command);
    // Built afresh for each hook from the current status. doc gets "hooks" only after the loop, so
    // no hook reads about another's outcome.
    const QJsonObject input = StatusDocument(c, status, doc);
    const HookEnd end = RunHook(words, QJsonDocument(input).toJson(QJsonDocument::Compact).toStdString() + "\n",
                                std::chrono::seconds(m.HookTimeoutS));
    QJsonObject item{{"on", h.On}, {"command", Words(words)}, {"timed_out", end.TimedOut}};
    // ExitStatus stays -1 when the hook did not start, ran out of time, was stopped or crashed;
    // "status" is then left out.
    if (end.ExitStatus >= 0) item["status"] = end.ExitStatus;
    if (!end.Failure.empty()) item["error"] = Q(end.Failure);
    ran.append(item);
    // Said, never in place of the run's own status: the hook is only the messenger.
    if (end.TimedOut) {
      c.Out.Message("Hook ended\n" + std::string(h.Option) + " " + *h.Command + ": still running after " +
                    std::to_string(m.HookTimeoutS) + " s, ended");
    } else if (!end.Started) {
      c.Out.Message("Hook failed\n" + std::string(h.Option) + " " + *h.Command + ": " + end.Failure);
    } else if (end.ExitStatus != 0) {
      // A hook ended by Ctrl+C also comes here: Started is true, TimedOut false and ExitStatus -1,
      // so the message closes with Failure, "stopped", instead of a number.
      c.Out.Message("Hook failed\n" + std::string(h.Option) + " " + *h.Command + ": " +
                    (end.ExitStatus >= 0 ? "exit status " + std::to_string(end.ExitStatus) : end.Failure));
    }
  }
  if (!ran.isEmpty()) doc["hooks"] = ran;

  if (!m.Nagios) return status;
  // The check could not do all it was asked (its report, its textfile): the plugin cannot vouch.
  if (status == kFile || status == kUsage) return status;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m.Started).count();
  const cameras::PluginReport report = cameras::PluginCheck(site, result, seconds);
  c.Out.Raw(report.Text);
  // Tells AsPlugin that the line is out. The early return above leaves this false, so a kFile
  // status ends there as an UNKNOWN line with exit code 3.
  m.PluginSaid = true;
  return static_cast<int>(report.State);
}

// run must work on this same m, since its PluginSaid decides whether the UNKNOWN line is still
// owed. Without --nagios, run's status passes through untouched.
int AsPlugin(Context& c, const MonitoringArgs& m, const std::function<int()>& run) {
  if (!m.Nagios) return run();
  const int status = run();
  if (m.PluginSaid) return status;
  const std::vector<std::string>& said = c.Out.Messages();
  const std::string why = said.empty() ? "the check ended with status " + std::to_string(status) : said.back();
  c.Out.Raw(cameras::PluginUnknown(why).Text);
  return static_cast<int>(cameras::PluginState::Unknown);
}

HookEnd RunHook(const std::vector<std::string>& words, const std::string& input, std::chrono::milliseconds limit) {
  HookEnd end;
  if (words.empty()) {
    end.Failure = "no command";
    return end;
  }
  QProcess process;
  QStringList arguments;
  for (std::size_t i = 1; i < words.size(); ++i) arguments << Q(words[i]);
  process.setProgram(Q(words.front()));
  process.setArguments(arguments);
  // Its standard output would mix with ours (a plugin's line, a JSON document); its messages
  // are worth seeing where ours go.
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Must come before start(), since the process group that EndHookProcess relies on is set up as
  // the process is launched.
  PrepareHookProcess(process);
  process.start();
  if (!process.waitForStarted(5000)) {
    end.Failure = "cannot start: " + process.errorString().toStdString();
    return end;
  }
  end.Started = true;
  // write() only queues the bytes; they go out while the process is waited for below. Closing the
  // channel lets the queue drain and then gives the hook its end of input, without which one that
  // reads to the end would hang until the limit.
  process.write(input.data(), static_cast<qint64>(input.size()));
  process.closeWriteChannel();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // In slices, so that Ctrl+C ends the hook too rather than waiting out its time.
  while (!process.waitForFinished(100)) {
    // waitForFinished also returns false for a process that has already ended; without this test
    // such a hook would be held until the deadline and reported as timed out.
    if (process.state() == QProcess::NotRunning) break;
    if (std::chrono::steady_clock::now() >= deadline || StopSignal() != 0) {
      // A stop request wins when the deadline has passed as well: TimedOut stays false and Failure
      // says "stopped".
      end.TimedOut = StopSignal() == 0;
      EndHookProcess(process);
      if (!end.TimedOut) end.Failure = "stopped";
      return end;
    }
  }
  if (process.exitStatus() == QProcess::CrashExit) {
    end.Failure = "ended by a signal";
  } else {
    end.ExitStatus = process.exitCode();
  }
  return end;
}

}  // namespace cli
