// site backup --history, site history and site diff: a site's backups as a git repository.
#include "cli/HistoryCommands.h"

#include <QDateTime>
#include <QJsonArray>
#include <QString>

#include <CLI/CLI.hpp>

#include <optional>
#include <vector>

#include "cameras/History.h"
#include "cli/CameraLink.h"

namespace cli {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Shortens a commit id for the text output; the JSON keeps it whole. An id of fewer than seven
// characters comes back as it is, and an empty one stays empty.
std::string Short(const std::string& commit) { return commit.substr(0, 7); }

// c.Bus and c.Camera are positions in site.Buses and in that bus's Cameras, not the ID shown to
// people. They are not checked here, so c must come from a call given this same site, and the
// returned reference lasts only as long as that site stays unchanged.
const cameras::SiteCamera& CameraOf(const cameras::Site& site, const cameras::HistoryCamera& c) {
  return site.Buses[c.Bus].Cameras[c.Camera];
}

// "gate ID 5 (Gate 3 east)"
std::string Who(const cameras::Site& site, const cameras::HistoryCamera& c) {
  const cameras::SiteCamera& cam = CameraOf(site, c);
  return site.Buses[c.Bus].Name + " ID " + std::to_string(cam.Id) + (cam.Label.empty() ? "" : " (" + cam.Label + ")");
}

// A camera as the site file names it to people: its label, else its bus and ID.
std::string Named(const cameras::Site& site, const cameras::HistoryCamera& c) {
  const cameras::SiteCamera& cam = CameraOf(site, c);
  return cam.Label.empty() ? site.Buses[c.Bus].Name + " ID " + std::to_string(cam.Id) : cam.Label;
}

QJsonObject CameraJson(const cameras::Site& site, const cameras::HistoryCamera& c) {
  const cameras::SiteCamera& cam = CameraOf(site, c);
  return QJsonObject{{"bus", Q(site.Buses[c.Bus].Name)}, {"id", cam.Id}, {"label", Q(cam.Label)}, {"path", Q(c.Path)}};
}

// Difference calls its two sides InFile and OnCamera; here they go out as "from" and "to". No
// changes give an empty array, so the keys filled from this are present even when a camera has
// nothing to report.
QJsonArray ChangesJson(const std::vector<cameras::Difference>& changes) {
  QJsonArray list;
  for (const cameras::Difference& d : changes) {
    list.append(QJsonObject{{"block", BlockKey(d.InBlock)},
                            {"index", d.Index},
                            {"name", Q(d.Name)},
                            {"setting", Q(d.Setting)},
                            {"from", Q(d.InFile)},
                            {"to", Q(d.OnCamera)},
                            {"text", Q(cameras::ChangeText(d))}});
  }
  return list;
}

// Puts the separator ahead of every change but the first: two changes read "a; b", and none give
// an empty string, which History prints as "changed".
std::string Joined(const std::vector<cameras::Difference>& changes) {
  std::string text;
  for (const cameras::Difference& d : changes) text += (text.empty() ? "" : "; ") + cameras::ChangeText(d);
  return text;
}

// These words are the "result" values in EndHistory's JSON, so rewording one changes what readers
// of that output see. With no default in the switch, a compiler can warn when an enumerator is
// added without its word; the last return covers a value outside the enumeration.
const char* WhatKey(cameras::CommittedCamera::What what) {
  switch (what) {
    case cameras::CommittedCamera::What::Unchanged: return "unchanged";
    case cameras::CommittedCamera::What::Changed: return "changed";
    case cameras::CommittedCamera::What::New: return "new";
    case cameras::CommittedCamera::What::Failed: return "failed";
  }
  return "";
}

int Unavailable(Context& c) {
  c.Out.Message(cameras::kHistoryUnavailable);
  return kUsage;
}

std::optional<cameras::Site> LoadSiteFile(Context& c, const std::string& file) {
  std::string error;
  std::optional<cameras::Site> site = cameras::LoadSite(file, error);
  if (!site) c.Out.Message("Read File Error\n" + error);
  return site;
}

// --bus and --id name cameras of the site file; a typo is said rather than giving nothing.
bool FilterFits(Context& c, const cameras::Site& site, const cameras::CameraFilter& filter) {
  // With no --bus there is no name to look up, so the bus test passes from the start and only the
  // camera test can fail.
  bool bus = filter.Bus.empty();
  bool camera = false;
  for (const cameras::SiteBus& b : site.Buses) {
    if (!filter.Bus.empty() && b.Name != filter.Bus) continue;
    bus = true;
    // A negative filter.Id, -1 by default, means no --id and matches any camera. Only buses that
    // passed the test above are searched, so --bus gate --id 5 needs ID 5 on gate itself, while
    // --id 5 alone accepts it on any bus.
    for (const cameras::SiteCamera& cam : b.Cameras) camera = camera || filter.Id < 0 || cam.Id == filter.Id;
  }
  // The bus is judged first: an unknown bus leaves camera false too, and the message about the ID
  // would then hide the real mistake.
  if (!bus) {
    c.Out.Message("--bus " + filter.Bus + ": no such bus in " + site.Path);
    return false;
  }
  if (!camera) {
    c.Out.Message("--id " + std::to_string(filter.Id) + ": no such camera" +
                  (filter.Bus.empty() ? std::string() : " on bus " + filter.Bus) + " in " + site.Path);
    return false;
  }
  return true;
}

// The site file of history and diff, read, with the filter naming cameras in it; none, and
// `status` saying why, when the build has no history, the file is bad or the filter fits nothing.
std::optional<cameras::Site> SiteToRead(Context& c, const std::string& file, const cameras::CameraFilter& filter,
                                        int& status) {
  // Asked before the file is read, so a build without history gives that answer even if the site
  // file is bad.
  if (!cameras::HistoryAvailable()) {
    status = Unavailable(c);
    return std::nullopt;
  }
  std::optional<cameras::Site> site = LoadSiteFile(c, file);
  if (!site) {
    status = kFile;
  } else if (!FilterFits(c, *site, filter)) {
    status = kUsage;
    // Emptied so that callers have a single test: no site means the message has been said and
    // status holds the exit code. On success status is left untouched.
    site.reset();
  }
  return site;
}

int History(Context& c, const std::string& file, const std::string& folder, const HistoryArgs& a) {
  const cameras::CameraFilter filter{a.Bus, a.Id};
  int status = kDone;
  const std::optional<cameras::Site> site = SiteToRead(c, file, filter, status);
  if (!site) return Finish(c, status);
  std::string reason;
  const std::optional<std::vector<cameras::CameraHistory>> history = cameras::ReadHistory(folder, *site, filter, reason);
  if (!history) {
    c.Out.Message("Read File Error\n" + reason);
    return Finish(c, kFile);
  }
  QJsonArray cams;
  for (const cameras::CameraHistory& cam : *history) {
    QJsonArray changes;
    if (cam.Changes.empty()) c.Out.Result(Who(*site, cam) + ": no backup in the history");
    else c.Out.Result(Who(*site, cam) + ":");
    for (const cameras::CameraChange& ch : cam.Changes) {
      // First wins over Removed, and both win over the settings, so a first backup is not spelled
      // out setting by setting in the text. The JSON carries both flags and the settings side by
      // side.
      const std::string what = ch.First ? "first backup" : ch.Removed ? "file removed" : Joined(ch.Settings);
      c.Out.Result("  " + ch.When + "  " + Short(ch.Commit) + "  " + (what.empty() ? "changed" : what));
      changes.append(QJsonObject{{"commit", Q(ch.Commit)},
                                 {"date", Q(ch.When)},
                                 {"first", ch.First},
                                 {"removed", ch.Removed},
                                 {"settings", ChangesJson(ch.Settings)}});
    }
    QJsonObject o = CameraJson(*site, cam);
    o["changes"] = changes;
    cams.append(o);
  }
  return Finish(c, kDone, QJsonObject{{"site", Q(site->Name)}, {"file", Q(site->Path)}, {"folder", Q(folder)},
                                      {"cameras", cams}});
}

int Diff(Context& c, const std::string& file, const std::string& folder, const HistoryArgs& a) {
  const cameras::CameraFilter filter{a.Bus, a.Id};
  int status = kDone;
  const std::optional<cameras::Site> site = SiteToRead(c, file, filter, status);
  if (!site) return Finish(c, status);
  std::string reason;
  const std::optional<cameras::HistoryDiff> diff = cameras::DiffHistory(folder, *site, filter, a.From, a.To, reason);
  if (!diff) {
    // A point that names nothing is the command line's fault; a folder that holds no history
    // is the file's.
    const bool point = reason.rfind(a.From + ":", 0) == 0 || (!a.To.empty() && reason.rfind(a.To + ":", 0) == 0);
    c.Out.Message(point ? reason : "Read File Error\n" + reason);
    return Finish(c, point ? kUsage : kFile);
  }
  QJsonArray cams;
  std::size_t changed = 0;
  for (const cameras::CameraDiff& cam : diff->Cameras) {
    const std::string name = Named(*site, cam);
    if (!cam.InFrom && cam.InTo) c.Out.Result(name + ": no backup at " + Short(diff->From.Commit) + ", first backed up since");
    if (cam.InFrom && !cam.InTo) c.Out.Result(name + ": no backup at " + Short(diff->To.Commit));
    for (const cameras::Difference& d : cam.Settings) c.Out.Result(name + ": " + cameras::ChangeText(d));
    // Being in just one of the two backups counts as a difference even with no settings listed. A
    // camera in neither has equal flags and, with no settings, is not counted.
    const bool differs = !cam.Settings.empty() || cam.InFrom != cam.InTo;
    changed += differs ? 1 : 0;
    QJsonObject o = CameraJson(*site, cam);
    o["in_from"] = cam.InFrom;
    o["in_to"] = cam.InTo;
    o["changed"] = differs;
    o["settings"] = ChangesJson(cam.Settings);
    cams.append(o);
  }
  c.Out.Note(Short(diff->From.Commit) + " (" + diff->From.When + ") to " + Short(diff->To.Commit) + " (" +
             diff->To.When + "): " + std::to_string(changed) + " of " + std::to_string(diff->Cameras.size()) +
             " camera(s) changed");
  const auto point = [](const cameras::HistoryPoint& p) { return QJsonObject{{"commit", Q(p.Commit)}, {"date", Q(p.When)}}; };
  return Finish(c, kDone, QJsonObject{{"site", Q(site->Name)}, {"file", Q(site->Path)}, {"folder", Q(folder)},
                                      {"from", point(diff->From)}, {"to", point(diff->To)}, {"cameras", cams}});
}

}  // namespace

int HistoryBuilt(Context& c) { return cameras::HistoryAvailable() ? kDone : Unavailable(c); }

// Unlike History and Diff it does not call Finish: it is one step of a larger command, which gets
// the status back. The note is said only after a successful open, the reason only after a failed
// one.
int StartHistory(Context& c, const std::string& folder) {
  if (!cameras::HistoryAvailable()) return Unavailable(c);
  std::string note;
  std::string reason;
  if (!cameras::OpenHistory(folder, note, reason)) {
    c.Out.Message("Save File Error\n" + reason);
    return kFile;
  }
  if (!note.empty()) c.Out.Note(note);
  return kDone;
}

int EndHistory(Context& c, const std::string& folder, const cameras::Site& site, const cameras::SiteResult& result,
               QJsonObject& doc) {
  std::string reason;
  const std::string when = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
  const std::optional<cameras::BackupCommit> commit = cameras::CommitBackup(folder, site, result, when, reason);
  // Even without a commit, doc gets a "history" object, so a reader of the JSON finds the error
  // there too.
  if (!commit) {
    c.Out.Message("Save File Error\n" + reason);
    doc["history"] = QJsonObject{{"committed", false}, {"error", Q(reason)}};
    return kFile;
  }
  c.Out.Note(cameras::CommitSummary(folder, *commit));
  if (!commit->LeftUncommitted.empty()) {
    std::string paths;
    for (const std::string& p : commit->LeftUncommitted) paths += (paths.empty() ? "" : ", ") + p;
    c.Out.Note(folder + ": left uncommitted: " + paths);
  }
  QJsonArray cams;
  for (const cameras::CommittedCamera& cam : commit->Cameras) {
    QJsonObject o = CameraJson(site, cam);
    o["result"] = WhatKey(cam.Is);
    o["settings"] = ChangesJson(cam.Changes);
    // "reason" and "kept" exist only for failed cameras, so readers of the JSON must look at
    // "result" first.
    if (cam.Is == cameras::CommittedCamera::What::Failed) {
      o["reason"] = Q(cam.Reason);
      o["kept"] = cam.Kept;
    }
    cams.append(o);
  }
  QJsonArray left;
  for (const std::string& p : commit->LeftUncommitted) left.append(Q(p));
  // The counts are cast because QJsonValue has constructors for int and qint64 but none for
  // unsigned types. "committed" is the record's own flag; getting this far does not by itself make
  // it true.
  doc["history"] = QJsonObject{{"committed", commit->Committed},
                               {"commit", Q(commit->Commit)},
                               {"message", Q(commit->Message)},
                               {"backed_up", static_cast<qint64>(commit->BackedUp)},
                               {"changed", static_cast<qint64>(commit->Changed)},
                               {"failed", static_cast<qint64>(commit->Failed)},
                               {"last_backup", Q(commit->LastWhen)},
                               {"cameras", cams},
                               {"left_uncommitted", left}};
  return kDone;
}

// The callbacks keep references to command, file, folder and args, so these must outlive both the
// parse and the later run. Both subcommands write to the same variables.
void AddHistoryCommands(CLI::App& site, std::function<int(Context&)>& command, std::string& file,
                        std::string& folder, HistoryArgs& args) {
  const auto sub = [&](const char* name, const char* help, int (*run)(Context&, const std::string&, const std::string&,
                                                                     const HistoryArgs&)) {
    CLI::App* s = site.add_subcommand(name, help);
    s->add_option("SITE", file, "The site file (TOML)")->required();
    s->add_option("--dir", folder, "The backup folder that site backup --history keeps")->required()->type_name("DIR");
    s->add_option("--bus", args.Bus, "Only the cameras of this bus")->type_name("NAME");
    s->add_option("--id", args.Id, "Only the camera of this ID")->check(CLI::Range(0, 999))->type_name("N");
    // Parsing only stores the work: this callback fills command, which is run later with a
    // Context. name and run are copied because they are parameters of sub and gone by then; file,
    // folder and args stay references, so the run sees the values that parsing put there.
    s->callback([&command, &file, &folder, &args, name, run] {
      command = [name, run, &file, &folder, &args](Context& c) {
        c.Command = std::string("site ") + name;
        return run(c, file, folder, args);
      };
    });
    s->footer("Exit status: 0 done; 2 the command line (a revision or date that names no backup); "
              "4 the site file or the folder's history. Common options (--json, --quiet): orvane-cli --help.");
    return s;
  };
  sub("history", "List per camera the dates its settings changed in DIR's history, and which", History);
  CLI::App* diff = sub("diff", "Name per camera the settings that changed between two backups of DIR's history", Diff);
  diff->add_option("--from", args.From, "A revision (HEAD~3, a commit id, a tag) or a local time (2027-01-04, "
                                        "\"2027-01-04 14:00\"): the last backup then")
      ->required()
      ->type_name("REV|DATE");
  diff->add_option("--to", args.To, "The same (default: the last backup)")->type_name("REV|DATE");
}

}  // namespace cli
