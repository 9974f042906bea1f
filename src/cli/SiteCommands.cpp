// site scan, backup, apply and check: every bus of a site file at once (cameras::SiteRun).
#include "cli/SiteCommands.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cameras/Report.h"
#include "cameras/SiteFile.h"
#include "cameras/SiteRun.h"
#include "cameras/Templates.h"
#include "comm/SerialPort.h"
#include "discovery/PortSettings.h"
#include "files/DatFileIo.h"

namespace cli {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }


// These words are the "result" of a bus in the JSON document. The switch has no default, so a
// compiler that checks enum switches can point out a BusEnd without a case; a value outside the
// four gives an empty string.
const char* EndKey(cameras::BusEnd end) {
  switch (end) {
    case cameras::BusEnd::Finished: return "finished";
    case cameras::BusEnd::Stopped: return "stopped";
    case cameras::BusEnd::Unreachable: return "unreachable";
    case cameras::BusEnd::PortFailed: return "port_failed";
  }
  return "";
}

// "gate ID 5 (Gate 3 east)"
std::string Who(const cameras::Site& site, const cameras::SiteCameraResult& r) {
  std::string text = site.Buses[r.Bus].Name + " ID " + std::to_string(r.Result.Cam.Id);
  if (!r.Label.empty()) text += " (" + r.Label + ")";
  return text;
}

// The progress block: one line per bus, "gate: Camera 2 of 30 (ID 5): reading the title block".
class BusLines {
public:
  // Steps gets one entry per bus, so an index into site.Buses is also an index into Steps. Out and
  // Site are kept as references and must outlive this object.
  BusLines(Output& out, const cameras::Site& site) : Out(out), Site(site), Steps(site.Buses.size(), "waiting") {}

  // The step is stored in both modes. In JSON mode each change goes out as an object of its own
  // and no block is drawn; otherwise one changed step redraws the whole block.
  void Set(std::size_t bus, const std::string& step) {
    Steps[bus] = step;
    if (Out.Json()) {
      Out.Progress({}, QJsonObject{{"bus", Q(Site.Buses[bus].Name)}, {"step", Q(step)}});
      return;
    }
    Draw();
  }
  // A line of results or a message goes above the block, which is drawn again below it.
  template <typename F>
  void Above(F&& say) {
    // The block has to be ended before `say` prints, or the new line would land among the progress
    // lines; Draw then puts the block back with the latest steps.
    Out.EndProgress();
    say();
    Draw();
  }
  void End() { Out.EndProgress(); }

private:
  void Draw() {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < Steps.size(); ++i) lines.push_back(Site.Buses[i].Name + ": " + Steps[i]);
    Out.ProgressLines(lines);
  }

  Output& Out;
  const cameras::Site& Site;
  std::vector<std::string> Steps;
};

QJsonObject CameraJson(const cameras::Site& site, const cameras::SiteCameraResult& r, bool allBytes) {
  QJsonObject o = ResultJson(r.Result);
  o["bus"] = Q(site.Buses[r.Bus].Name);
  o["label"] = Q(r.Label);
  // Without a golden file there was nothing to compare or write, so these two values replace what
  // ResultJson put under the same keys.
  if (r.NoGolden) {
    o["result"] = "no_golden";
    o["text"] = "no golden file";
  }
  if (allBytes) o["other_bytes"] = DifferencesJson(r.OtherBytes);
  return o;
}

// Every camera's golden file into the job; false (said) when one cannot be read.
bool LoadGolden(Context& c, const cameras::Site& site, cameras::SiteJob& job) {
  std::string reason;
  // Golden files are loaded in one go before RunSite, so one that cannot be read ends the command
  // before a camera is asked or written. On failure job.Golden stays as it was.
  std::optional<std::map<std::string, DatBlocks>> golden = cameras::LoadGoldenFiles(site, reason);
  if (!golden) {
    c.Out.Message("Read File Error\n" + reason);
    return false;
  }
  job.Golden = std::move(*golden);
  return true;
}

// The site file read, and the COMn names in it mapped as the window maps them.
std::optional<cameras::Site> ReadSite(Context& c, const std::string& file) {
  // Mapped first, so that a bus on COM1 and one on the device COM1 stands for are one port.
  discovery::ApplyStoredAssignment(false, false);
  std::string error;
  std::optional<cameras::Site> site = cameras::LoadSite(file, error);
  if (!site) {
    c.Out.Message("Read File Error\n" + error);
    return std::nullopt;
  }
  // The hint of a failed open speaks of --port, which a site does not take.
  serial::OpenFailureHint() = [](const std::string&) { return std::string(); };
  return site;
}

struct Outcome {
  cameras::SiteResult Result;
  QJsonArray Buses;
  bool Unreachable = false;  // a bus could not be opened or failed
  bool Stopped = false;
  std::size_t Done = 0;      // cameras with a result
  std::size_t Cameras = 0;
};

// Runs the job with hooks that print while it goes on, then tallies the result. When `onDone` is
// given it takes the place of the standard result lines, so an `onDone` that does nothing silences
// them; messages and the progress block are not affected.
Outcome RunSite(Context& c, const cameras::Site& site, const cameras::SiteJob& job, bool allBytes,
                const std::function<void(const cameras::SiteCameraResult&)>& onDone = {}) {
  // The hooks refer to this object, to `site` and to `onDone`, which all live until run.Run has
  // returned.
  BusLines lines(c.Out, site);
  cameras::SiteHooks hooks;
  hooks.Progress = [&](std::size_t bus, const std::string& step) { lines.Set(bus, step); };
  hooks.Message = [&](std::size_t bus, const std::string& text) {
    lines.Above([&] { c.Out.Message(text + "\nbus \"" + site.Buses[bus].Name + "\": " + site.Buses[bus].Port); });
  };
  hooks.Done = [&](std::size_t, std::size_t, const cameras::SiteCameraResult& r) {
    lines.Above([&] {
      // This runs inside Above, so whatever `onDone` prints also lands over the progress block.
      if (onDone) {
        onDone(r);
        return;
      }
      const bool saved = r.Result.State == cameras::Status::BackedUp;
      c.Out.Result(Who(site, r) + ": " + cameras::SiteResultText(r, cameras::BusEnd::Finished) + (saved ? " to " + r.Result.File : ""));
      if (allBytes) {
        for (const cameras::Difference& d : r.OtherBytes) {
          c.Out.Result(Who(site, r) + ": also differs, not a setting: " + cameras::CompareText(d));
        }
      }
    });
  };
  hooks.BusDone = [&](std::size_t bus, const cameras::BusResult& r) {
    lines.Set(bus, r.End == cameras::BusEnd::Unreachable ? "unreachable"
                   : r.End == cameras::BusEnd::Stopped   ? "stopped"
                   : r.End == cameras::BusEnd::PortFailed ? "port failed"
                                                         : "done");
  };
  // The run learns of a stop by asking this hook; no Stopped exception is used here, so the
  // cameras done before the stop still reach the tally, the report and the JSON document.
  hooks.StopAsked = [] { return StopSignal() != 0; };

  Outcome out;
  cameras::SiteRun run;
  out.Result = run.Run(site, job, hooks);
  // The block is closed before the callers print their summaries and messages, which would
  // otherwise mix with it.
  lines.End();
  for (std::size_t b = 0; b < out.Result.Buses.size(); ++b) {
    const cameras::BusResult& bus = out.Result.Buses[b];
    // One bus is enough to set this flag, and later buses that went well do not clear it. A bus
    // that opened and then failed counts like one that never opened.
    out.Unreachable = out.Unreachable || bus.End == cameras::BusEnd::Unreachable ||
                      bus.End == cameras::BusEnd::PortFailed;
    out.Stopped = out.Stopped || bus.End == cameras::BusEnd::Stopped;
    QJsonArray cams;
    for (const cameras::SiteCameraResult& r : bus.Cameras) {
      cams.append(CameraJson(site, r, allBytes));
      ++out.Cameras;
      // The condition groups as (State != NotDone || NoGolden) ? 1 : 0. A camera without a golden
      // file therefore counts as done even when its state is still NotDone, since there was
      // nothing to do for it.
      out.Done += r.Result.State != cameras::Status::NotDone || r.NoGolden ? 1 : 0;
    }
    QJsonArray messages;
    for (const std::string& m : bus.Messages) messages.append(Q(m));
    out.Buses.append(QJsonObject{{"name", Q(site.Buses[b].Name)},
                                 {"port", Q(site.Buses[b].Port)},
                                 {"speed", site.Buses[b].Speed},
                                 {"result", EndKey(bus.End)},
                                 {"messages", messages},
                                 {"cameras", cams}});
  }
  return out;
}

// A stop first, then an unreachable bus, then `worst` of the cameras.
int SiteStatus(Context& c, const Outcome& o, int cameras) {
  // Both tests are needed: a signal that came after the buses had finished leaves Stopped false,
  // and the command then ends with its ordinary status. With signal 2 the status is 128 + 2 = 130,
  // and the message reads for example "12 of 30 camera(s) done".
  if (o.Stopped && StopSignal() != 0) {
    c.Out.Message("Stopped\n" + std::to_string(o.Done) + " of " + std::to_string(o.Cameras) + " camera(s) done");
    return StoppedStatus(StopSignal());
  }
  // An unreachable bus hides the camera status, even a kFile a caller put there for a report that
  // could not be written; that failure has by then been said in a message.
  if (o.Unreachable) return kPort;
  return cameras;
}

QJsonObject Document(const cameras::Site& site, const Outcome& o) {
  return QJsonObject{{"site", Q(site.Name)}, {"file", Q(site.Path)}, {"buses", o.Buses}, {"stopped", o.Stopped}};
}

// The camera list's report of a site, the bytes with no setting included whatever --all-bytes
// says, under the first line the window's Save Report writes: the tool, the time, the site and
// what was done ("# Orvane 1.2 · 2026-05-04 09:30:12 · site Depot North · site check of all 3
// cameras").
bool WriteReport(Context& c, const std::string& path, const cameras::Site& site, const Outcome& o) {
  // No path means no report was asked for, which counts as success.
  if (path.empty()) return true;
  std::string reason;
  cameras::ReportSource source;
  source.Version = QCoreApplication::applicationVersion().toStdString();
  source.When = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
  source.Port = "site " + (site.Name.empty() ? site.Path : site.Name);
  // c.Command was set when the subcommand was started, such as "site check". One camera gives
  // "site check of 1 camera", three give "site check of all 3 cameras". The count is of the
  // cameras in the result, done or not.
  source.Actions = {c.Command + " of " + (o.Cameras == 1 ? std::string("1 camera") : "all " + std::to_string(o.Cameras) + " cameras")};
  const std::string csv = cameras::ReportHeading(source) +
                          cameras::ReportCsv(cameras::SiteRows(site, o.Result), cameras::ReportColumns::Site);
  if (!WriteDatFile(path, csv, reason)) {
    c.Out.Message("Save File Error\n" + reason);
    return false;
  }
  return true;
}

// --capture DIR: the folder is there before any bus starts.
bool CaptureInto(Context& c, const SiteArgs& a, cameras::SiteJob& job) {
  job.CaptureFolder = a.CaptureDir;
  if (a.CaptureDir.empty()) return true;
  std::string reason;
  // mkpath also succeeds when the folder is already there, so only a real failure gets this text;
  // otherwise FolderWritable is asked and supplies the reason itself.
  if (!QDir().mkpath(Q(a.CaptureDir))) {
    reason = a.CaptureDir + ": cannot make the folder";
  } else if (cameras::FolderWritable(a.CaptureDir, reason)) {
    return true;
  }
  c.Out.Message("Save File Error\n" + reason);
  return false;
}

// Checks and folders come first, so that a bad option, site file or folder ends the command before
// a bus is opened. After the run come the report, the history and the monitoring step, each of
// which can still change the exit status.
int SiteBackup(Context& c, const SiteArgs& a) {
  if (a.History.Keep && HistoryBuilt(c) != kDone) return Finish(c, kUsage);
  if (const int ready = PrepareMonitoring(c, a.Watch); ready != kDone) return ready;
  const std::optional<cameras::Site> site = ReadSite(c, a.File);
  if (!site) return Finish(c, kFile);
  std::string reason;
  // A folder that is not there yet is made, as mkdir -p would (a name that is no UTF-8 text is
  // refused first, before anything is made under another name).
  if (NameAsGiven(a.Folder, reason) && !a.Folder.empty() && !QFileInfo::exists(Q(a.Folder)) &&
      !QFileInfo(Q(a.Folder)).isSymLink()) {
    if (!QDir().mkpath(Q(a.Folder))) {
      c.Out.Message("Save File Error\n" + a.Folder + ": cannot make the folder");
      return Finish(c, kFile);
    }
    c.Out.Note(a.Folder + ": folder made");
  }
  if (!cameras::FolderWritable(a.Folder, reason)) {
    c.Out.Message("Save File Error\n" + reason);
    return Finish(c, kFile);
  }
  // Every bus's folder is there before the first camera is asked.
  for (const cameras::SiteBus& bus : site->Buses) {
    const QString folder = QDir(Q(a.Folder)).filePath(Q(bus.Name));
    if (!QDir().mkpath(folder) || !cameras::FolderWritable(folder.toStdString(), reason)) {
      // The condition above fails in two ways. Asking mkpath again tells them apart: if the folder
      // cannot be made, that is the reason; if it can, the reason FolderWritable gave stands.
      if (!QDir().mkpath(folder)) reason = folder.toStdString() + ": cannot make the folder";
      c.Out.Message("Save File Error\n" + reason);
      return Finish(c, kFile);
    }
  }
  // History starts once the folders are known to be writable and before the first camera file of
  // this run is written; EndHistory closes it after the report.
  if (a.History.Keep) {
    if (const int status = StartHistory(c, a.Folder); status != kDone) return Finish(c, status);
  }
  cameras::SiteJob job;
  job.ReplyWaitMs = static_cast<std::uint32_t>(c.Options.WaitMs);
  // There is no stored per-port choice to start from here, so the command line's direction options
  // are laid over an empty one.
  job.Direction = c.Options.Direction.Over({});
  job.Action = cameras::SiteAction::BackUp;
  job.Folder = a.Folder;
  if (!CaptureInto(c, a, job)) return Finish(c, kFile);
  const Outcome o = RunSite(c, *site, job, false);
  int cams = kDone;
  for (const cameras::BusResult& bus : o.Result.Buses) {
    for (const cameras::SiteCameraResult& r : bus.Cameras) {
      // rfind with position 0 tests whether the reason begins with this camera's own backup path
      // and a colon. Such a failure is about the file and not the camera, so it gives kFile. The
      // path built here must match the one the run puts in its reason, or a full disk would be
      // reported as a camera that failed.
      if (r.Result.State == cameras::Status::Failed &&
          r.Result.Reason.rfind(cameras::BackupPath(QDir(Q(a.Folder)).filePath(Q(site->Buses[r.Bus].Name)).toStdString(),
                                                    r.Result.Cam.Id) + ":", 0) == 0) {
        // kFile is set whatever was there before, and the next branch needs cams == kDone, so once
        // a file has failed no later camera lowers it to kCamera. That branch also leaves out
        // buses that did not finish, as SiteStatus reports those.
        cams = kFile;
      } else if (r.Result.State != cameras::Status::BackedUp && bus.End == cameras::BusEnd::Finished && cams == kDone) {
        cams = kCamera;
      }
    }
  }
  const std::string report = QDir(Q(a.Folder)).filePath("report.csv").toStdString();
  // The report is written after a stop or a lost bus too, so it shows how far the run came.
  if (!WriteReport(c, report, *site, o)) cams = kFile;
  QJsonObject doc = Document(*site, o);
  doc["folder"] = Q(a.Folder);
  doc["report"] = Q(report);
  if (a.History.Keep && EndHistory(c, a.Folder, *site, o.Result, doc) != kDone) cams = kFile;
  int status = SiteStatus(c, o, cams);
  // After a stop this step is skipped and the stop's status stands. Otherwise its return value
  // replaces the status, so it must be given the status reached so far.
  if (StopSignal() == 0) status = AfterSiteRun(c, a.Watch, SiteKind::Backup, *site, o.Result, a.Folder, doc, status);
  return Finish(c, status, doc);
}

// apply --dry-run: each camera read and compared with what apply would write (its golden file,
// its own settings on top), and what would change listed; nothing is written.
int SiteApplyDryRun(Context& c, const cameras::Site& site, cameras::SiteJob job) {
  // `job` is a copy, so turning it into a Check here leaves the caller's job alone. It is this
  // change of action that keeps the dry run from writing; the chosen blocks are set aside to
  // filter the differences afterwards.
  const cameras::ApplyBlocks blocks = job.Blocks;
  job.Action = cameras::SiteAction::Check;
  const Outcome o = RunSite(c, site, job, false, [&](const cameras::SiteCameraResult& r) {
    const cameras::Status s = r.Result.State;
    // Only Same and Different mean the camera was read and compared. For the rest there is no list
    // of differences to go by, so the plain result text is shown.
    if (r.NoGolden || (s != cameras::Status::Same && s != cameras::Status::Different)) {
      c.Out.Result(Who(site, r) + ": " + cameras::SiteResultText(r, cameras::BusEnd::Finished));
      return;
    }
    // The answer comes from the differences within the chosen blocks and not from the status, so a
    // camera that is Different elsewhere can still have nothing to change.
    const std::vector<cameras::Difference> changes = cameras::WouldChange(r.Result.Found, blocks);
    std::string text;
    for (const cameras::Difference& d : changes) text += (text.empty() ? "" : "; ") + cameras::WouldChangeText(d);
    c.Out.Result(Who(site, r) + ": " + (changes.empty() ? "nothing to change" : "would change " + text));
  });
  int cams = kDone;
  QJsonArray buses;
  // RunSite appended one JSON bus per result bus and one JSON camera per result camera, in order,
  // so b and i point at the same item on both sides.
  for (qsizetype b = 0; b < o.Buses.size(); ++b) {
    QJsonObject bus = o.Buses[b].toObject();
    QJsonArray cameraDocs = bus["cameras"].toArray();
    const cameras::BusResult& result = o.Result.Buses[static_cast<std::size_t>(b)];
    for (qsizetype i = 0; i < cameraDocs.size(); ++i) {
      const cameras::SiteCameraResult& r = result.Cameras[static_cast<std::size_t>(i)];
      const cameras::Status s = r.Result.State;
      QJsonObject doc = cameraDocs[i].toObject();
      // Settings that would change are the expected outcome of a dry run and leave the status at
      // kDone. Only a camera that could not be compared, on a bus that finished, makes it kCamera.
      if (s == cameras::Status::Same || s == cameras::Status::Different) {
        doc["changes"] = DifferencesJson(cameras::WouldChange(r.Result.Found, blocks));
      } else if (!r.NoGolden && result.End == cameras::BusEnd::Finished) {
        cams = kCamera;
      }
      // toObject and toArray give copies, so the changed camera, its array and its bus each have
      // to be put back, here and just below.
      cameraDocs[i] = doc;
    }
    bus["cameras"] = cameraDocs;
    buses.append(bus);
  }
  QJsonObject doc = Document(site, o);
  // This replaces the buses Document took from the outcome, which have no "changes".
  doc["buses"] = buses;
  doc["dry_run"] = true;
  return Finish(c, SiteStatus(c, o, cams), doc);
}

// Unlike the other site commands, this one writes to cameras, so the block list, the site file,
// the golden files and the capture folder are all settled before RunSite.
int SiteApply(Context& c, const SiteArgs& a) {
  const std::optional<BlockSelection> chosen = ParseBlocks(c, a.Blocks);
  if (!chosen) return kUsage;
  const std::optional<cameras::Site> site = ReadSite(c, a.File);
  if (!site) return Finish(c, kFile);
  cameras::SiteJob job;
  job.ReplyWaitMs = static_cast<std::uint32_t>(c.Options.WaitMs);
  job.Direction = c.Options.Direction.Over({});
  job.Action = cameras::SiteAction::Apply;
  job.Blocks = {chosen->Standard, chosen->Title};
  if (!LoadGolden(c, *site, job)) return Finish(c, kFile);
  if (!CaptureInto(c, a, job)) return Finish(c, kFile);
  if (a.DryRun) return SiteApplyDryRun(c, *site, job);
  const Outcome o = RunSite(c, *site, job, false);
  int cams = kDone;
  for (const cameras::BusResult& bus : o.Result.Buses) {
    for (const cameras::SiteCameraResult& r : bus.Cameras) {
      // For apply only Verified is good: a write that was not confirmed by reading back counts
      // against the camera. Cameras without a golden file are passed over. One never reached also
      // sets kCamera, but SiteStatus puts a stop or an unreachable bus first.
      if (!r.NoGolden && r.Result.State != cameras::Status::Verified) cams = kCamera;
    }
  }
  if (!WriteReport(c, a.Report, *site, o)) cams = kFile;
  return Finish(c, SiteStatus(c, o, cams), Document(*site, o));
}

// Each camera falls into exactly one of the counts below, and the note gives the matches out of
// the checked ones, with the others named apart.
int SiteCheck(Context& c, const SiteArgs& a) {
  if (const int ready = PrepareMonitoring(c, a.Watch); ready != kDone) return ready;
  const std::optional<cameras::Site> site = ReadSite(c, a.File);
  if (!site) return Finish(c, kFile);
  cameras::SiteJob job;
  job.ReplyWaitMs = static_cast<std::uint32_t>(c.Options.WaitMs);
  job.Direction = c.Options.Direction.Over({});
  job.Action = cameras::SiteAction::Check;
  if (!LoadGolden(c, *site, job)) return Finish(c, kFile);
  if (!CaptureInto(c, a, job)) return Finish(c, kFile);
  // A plugin prints its one line and nothing else.
  const Outcome o = a.Watch.Nagios ? RunSite(c, *site, job, false, [](const cameras::SiteCameraResult&) {})
                                   : RunSite(c, *site, job, a.AllBytes);
  int cams = kDone;
  // Checked: compared with its golden file. A camera without one, one that did not answer and
  // one never reached (its bus unreachable, a stop) are counted apart, never as checked.
  std::size_t same = 0;
  std::size_t checked = 0;
  std::size_t noGolden = 0;
  std::size_t notAnswered = 0;
  std::size_t notReached = 0;
  for (const cameras::BusResult& bus : o.Result.Buses) {
    for (const cameras::SiteCameraResult& r : bus.Cameras) {
      // This test has to come first: a camera without a golden file may carry any state, and
      // tested later it could be counted as not reached.
      if (r.NoGolden) {
        ++noGolden;
      } else if (r.Result.State == cameras::Status::NotDone) {
        ++notReached;
      } else if (r.Result.State == cameras::Status::Same || r.Result.State == cameras::Status::Different) {
        ++checked;
        same += r.Result.State == cameras::Status::Same ? 1 : 0;
      } else {
        ++notAnswered;
      }
      // This covers the cameras that differ and those that were not read. A missing golden file is
      // told in the note but does not change the exit status.
      if (!r.NoGolden && r.Result.State != cameras::Status::NotDone && r.Result.State != cameras::Status::Same) {
        cams = kCamera;
      }
    }
  }
  int status = cams;
  if (!WriteReport(c, a.Report, *site, o)) status = kFile;
  std::vector<std::string> apart;
  if (notAnswered > 0) apart.push_back(std::to_string(notAnswered) + " not read (no answer or a failure)");
  if (noGolden > 0) apart.push_back(std::to_string(noGolden) + " without a golden file");
  if (notReached > 0) apart.push_back(std::to_string(notReached) + " not reached");
  std::string notChecked;
  // The first part brings the lead-in and later ones a comma. With 2 not read and 1 without a
  // golden file the note ends "; not checked: 2 not read (no answer or a failure), 1 without a
  // golden file"; with none it adds nothing.
  for (const std::string& part : apart) notChecked += (notChecked.empty() ? "; not checked: " : ", ") + part;
  if (!a.Watch.Nagios) {
    c.Out.Note((site->Name.empty() ? a.File : site->Name) + ": " + std::to_string(same) + " of " +
               std::to_string(checked) + " camera(s) checked hold their golden settings" + notChecked);
  }
  QJsonObject doc = Document(*site, o);
  status = SiteStatus(c, o, status);
  if (StopSignal() == 0) status = AfterSiteRun(c, a.Watch, SiteKind::Check, *site, o.Result, {}, doc, status);
  return Finish(c, status, doc);
}

int SiteScan(Context& c, const SiteArgs& a) {
  // Each option's own range check sees one number at a time, so the order of the two is checked
  // here. Equal values are allowed and scan a single ID.
  if (a.From > a.To) {
    return UsageError(c, "--from " + std::to_string(a.From) + " is above --to " + std::to_string(a.To));
  }
  const std::optional<cameras::Site> site = ReadSite(c, a.File);
  if (!site) return Finish(c, kFile);
  cameras::SiteJob job;
  job.Action = cameras::SiteAction::Scan;
  job.FromId = a.From;
  job.ToId = a.To;
  job.ScanWaitMs = static_cast<std::uint32_t>(a.WaitMs);
  job.Direction = c.Options.Direction.Over({});
  if (!CaptureInto(c, a, job)) return Finish(c, kFile);
  // Not const, as the loop below rewrites each bus's JSON with what the scan found.
  Outcome o = RunSite(c, *site, job, false);

  // What the buses hold that the file lacks, and what it names that did not answer.
  bool differs = false;
  for (std::size_t b = 0; b < o.Result.Buses.size(); ++b) {
    const cameras::BusResult& bus = o.Result.Buses[b];
    const cameras::SiteBus& inFile = site->Buses[b];
    // A bus that never opened says nothing about its cameras, so none is called missing and its
    // JSON entry stays as RunSite made it. Stopped and failed buses go on, since their hits so far
    // are real.
    if (bus.End == cameras::BusEnd::Unreachable) continue;
    // A set, so that an ID counts once in the summary however many hits carry it.
    std::set<int> answered;
    QJsonArray found;
    QJsonArray missing;
    for (const scan::Hit& hit : bus.Hits) {
      answered.insert(hit.Id);
      const bool known = std::any_of(inFile.Cameras.begin(), inFile.Cameras.end(),
                                     [&](const cameras::SiteCamera& cam) { return cam.Id == hit.Id; });
      found.append(QJsonObject{{"id", hit.Id}, {"answer", scan::AnswerText(hit.Reply)}, {"in_site", known}});
      if (!known) {
        differs = true;
        c.Out.Result(inFile.Name + " ID " + std::to_string(hit.Id) + ": found (" + scan::AnswerText(hit.Reply) +
                     "), not in the site file");
      }
    }
    std::size_t expected = 0;
    std::size_t expectedFound = 0;
    for (const cameras::SiteCamera& cam : inFile.Cameras) {
      // A camera outside --from and --to was not asked, so it is neither expected nor missing.
      // With --from 0 --to 9 a file listing IDs 3, 5 and 40 expects two.
      if (cam.Id < a.From || cam.Id > a.To) continue;
      ++expected;
      expectedFound += answered.count(cam.Id);
    }
    for (const cameras::SiteCamera& cam : inFile.Cameras) {
      if (cam.Id < a.From || cam.Id > a.To || answered.count(cam.Id) != 0) continue;
      if (bus.End != cameras::BusEnd::Finished) continue;  // not asked, said nothing
      differs = true;
      missing.append(cam.Id);
      c.Out.Result(inFile.Name + " ID " + std::to_string(cam.Id) + (cam.Label.empty() ? "" : " (" + cam.Label + ")") +
                   ": in the site file, not found");
    }
    // Each bus that was scanned to its end says what it holds, also when all is as expected.
    if (bus.End == cameras::BusEnd::Finished) {
      // If the file lists IDs 1, 2 and 3 and IDs 1, 2 and 7 answer, expected is 3, expectedFound
      // is 2 and others is 3 - 2 = 1, giving "2 of 3 camera(s) of the site file found, 1 not in
      // it".
      const std::size_t others = answered.size() - expectedFound;
      c.Out.Result(inFile.Name + ": " + std::to_string(expectedFound) + " of " + std::to_string(expected) +
                   " camera(s) of the site file found" +
                   (others > 0 ? ", " + std::to_string(others) + " not in it" : ", no other"));
    }
    QJsonObject busDoc = o.Buses[static_cast<qsizetype>(b)].toObject();
    busDoc.remove("cameras");
    busDoc["found"] = found;
    busDoc["missing"] = missing;
    o.Buses[static_cast<qsizetype>(b)] = busDoc;
  }
  // A stopped or unreachable bus leaves `differs` false for cameras it could not ask about, so
  // both flags must be clear before this can be claimed.
  if (!differs && !o.Unreachable && !o.Stopped) c.Out.Note("Every bus holds the cameras of the site file");
  QJsonObject doc = Document(*site, o);
  doc["from"] = a.From;
  doc["to"] = a.To;
  return Finish(c, SiteStatus(c, o, differs ? kCamera : kDone), doc);
}

}  // namespace

// Parsing fills `args` and stores the chosen work in `command`; nothing runs here. The callbacks
// keep references to both, so they must outlive the parse and the later call of `command`.
void AddSiteCommands(CLI::App& app, std::function<int(Context&)>& command, SiteArgs& args) {
  CLI::App* site = app.add_subcommand("site", "Work on every bus of a site file at once: scan, backup, apply, check; a backup's history, diff");
  site->require_subcommand(1);
  const auto sub = [site, &args](const char* name, const char* help) {
    CLI::App* s = site->add_subcommand(name, help);
    s->add_option("SITE", args.File, "The site file (TOML)")->required();
    return s;
  };
  // The callback fires while the command line is parsed and only stores a function; the caller
  // runs it later with a Context. c.Command is set just before `run`, as the report's heading
  // reads it. `name` is kept as a pointer, so it must be a string literal or live as long.
  const auto use = [&command, &args](CLI::App* s, const char* name, int (*run)(Context&, const SiteArgs&)) {
    s->callback([&command, &args, name, run] {
      command = [name, run, &args](Context& c) {
        c.Command = std::string("site ") + name;
        return run(c, args);
      };
    });
  };

  CLI::App* scan = sub("scan", "Ask every bus which cameras answer; name those the file lacks and those not found");
  scan->add_option("--from", args.From, "First ID (default 0)")->check(CLI::Range(0, 999))->type_name("N");
  scan->add_option("--to", args.To, "Last ID (default 999)")->check(CLI::Range(0, 999))->type_name("M");
  scan->add_option("--wait", args.WaitMs, "Wait for each answer, ms (20-2000, default 150)")
      ->check(CLI::Range(20, 2000))
      ->type_name("MS");
  use(scan, "scan", SiteScan);

  CLI::App* backup = sub("backup", "Read every camera into DIR/<bus name>/cam-<ID>.dat, with DIR/report.csv");
  backup->add_option("--dir", args.Folder, "Folder for the bus folders (replaces files of the same name)")
      ->required()
      ->type_name("DIR");
  backup->add_flag("--history", args.History.Keep,
                   "Keep DIR as a git repository: one commit per run of the cameras whose settings changed");
  use(backup, "backup", SiteBackup);

  CLI::App* apply = sub("apply", "Write each camera's golden file and verify by reading back");
  apply->add_option("--blocks", args.Blocks, "standard, title or both (default)")->delimiter(',')->type_name("LIST");
  // Kept in a variable so that --dry-run can exclude it: the dry run returns before the report is
  // written, and giving both is refused at parsing.
  CLI::Option* applyReport = apply->add_option("--report", args.Report, "Write the results as CSV")->type_name("FILE");
  apply->add_flag("--dry-run", args.DryRun,
                  "Read each camera and list the settings that would change; write nothing")
      ->excludes(applyReport);
  use(apply, "apply", SiteApply);

  CLI::App* check = sub("check", "Compare every camera with its golden file, by setting");
  check->add_flag("--all-bytes", args.AllBytes, "Also show bytes that change by themselves (never drift)");
  check->add_option("--report", args.Report, "Write the results as CSV")->type_name("FILE");
  // Check does not go through `use`, because its work has to run inside AsPlugin, which is handed
  // the monitoring options and the whole check as a function.
  check->callback([&command, &args] {
    command = [&args](Context& c) {
      c.Command = "site check";
      return AsPlugin(c, args.Watch, [&] { return SiteCheck(c, args); });
    };
  });
  AddMonitoringOptions(check, backup, args.Watch);

  // The empty filter makes CLI11 list every subcommand defined so far; without an argument it
  // would list the parsed ones, of which there are none yet. The loop stands before
  // AddHistoryCommands, so what that call adds gets neither --capture nor this footer.
  for (CLI::App* s : site->get_subcommands({})) {
    s->add_option("--capture", args.CaptureDir,
                  "Capture every bus's line into DIR/<bus name>.pcapng (for Wireshark, or orvane-cli replay)")
        ->type_name("DIR");
    s->footer("Exit status: 0 all as asked; 1 a camera differs or did not answer; 3 a bus unreachable; "
              "4 a file. Common options (--json, --quiet): orvane-cli --help.");
  }
  AddHistoryCommands(*site, command, args.File, args.Folder, args.History);
  // This replaces the footer the loop gave to check, so it has to come after the loop.
  check->footer("Exit status: 0 all as asked; 1 a camera differs or did not answer; 3 a bus unreachable; 4 a file.\n"
                "With --nagios: 0 OK, 1 WARNING (drift), 2 CRITICAL (a bus or camera not reached), 3 UNKNOWN "
                "(a bad site file or command line). Common options (--json, --quiet): orvane-cli --help.");
}

}  // namespace cli
