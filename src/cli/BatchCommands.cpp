// backup, apply and diff: the camera list's actions (CameraBatch), from the command line.
#include <QJsonArray>
#include <QJsonObject>

#include <optional>
#include <string>
#include <vector>

#include "cameras/CameraBatch.h"
#include "cameras/IdList.h"
#include "cli/CameraLink.h"
#include "cli/Commands.h"
#include "files/DatFileIo.h"
#include "protocol/Blocks.h"
#include "base/Delay.h"

namespace cli {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

const char* StateKey(cameras::Status state) {
  switch (state) {
    case cameras::Status::NotDone: return "not_done";
    case cameras::Status::BackedUp: return "backed_up";
    case cameras::Status::Verified: return "verified";
    case cameras::Status::Differs: return "differs";
    case cameras::Status::NotVerified: return "not_verified";
    case cameras::Status::PartlyApplied: return "partly_applied";
    case cameras::Status::Same: return "same";
    case cameras::Status::Different: return "different";
    case cameras::Status::NoAnswer: return "no_answer";
    case cameras::Status::Failed: return "failed";
  }
  return "";
}

QJsonArray DifferencesJson(const std::vector<cameras::Difference>& found) {
  QJsonArray list;
  for (const cameras::Difference& d : found) {
    QJsonObject one{{"block", BlockKey(d.InBlock)},
                    {"index", d.Index},
                    {"name", Q(d.Name)},
                    {"setting", Q(d.Setting)},
                    {"in_file", Q(d.InFile)},
                    {"on_camera", Q(d.OnCamera)}};
    // Only where it is so: every other document stays as it was.
    if (d.SiteSetting) one["site_setting"] = true;
    list.append(one);
  }
  return list;
}

QJsonObject ResultJson(const cameras::CameraResult& r) {
  return QJsonObject{{"id", r.Cam.Id},
                     {"speed", r.Cam.Speed},
                     {"result", StateKey(r.State)},
                     {"text", Q(cameras::ResultHeadline(r))},
                     {"file", Q(r.File)},
                     {"reason", Q(r.Reason)},
                     {"differences", DifferencesJson(r.Found)},
                     {"not_settings", DifferencesJson(r.Apart)}};
}

namespace {

// A backup that failed on its file (the reason names the file) is a file error; every other
// failure is the camera's.
bool FileFailure(const cameras::CameraResult& r, const std::string& folder) {
  return r.State == cameras::Status::Failed && r.Reason.rfind(cameras::BackupPath(folder, r.Cam.Id) + ":", 0) == 0;
}

struct BatchRun {
  cameras::BatchResult Result;
  QJsonArray Cameras;  // every camera's result, the ones not reached included
};

// Runs one action over `ids` at the --baud speed, a line per camera as soon as it has its
// result, progress on a terminal. A stop request ends it after the current step.
BatchRun RunBatch(Context& c, Session& session, const std::vector<int>& ids,
                  const std::function<cameras::BatchResult(cameras::CameraBatch&, const std::vector<cameras::Camera>&)>& action) {
  std::vector<cameras::Camera> list;
  for (const int id : ids) list.push_back({id, c.Options.Baud});
  BatchRun run;
  cameras::BatchHooks hooks;
  cameras::CameraBatch* running = nullptr;
  hooks.Progress = [&](const cameras::BatchProgress& p) {
    c.Out.Progress(cameras::ProgressText(p), QJsonObject{{"id", p.Id},
                                                        {"number", static_cast<int>(p.Number)},
                                                        {"count", static_cast<int>(p.Count)},
                                                        {"step", Q(p.Step)}});
  };
  hooks.Done = [&](std::size_t, const cameras::CameraResult& r) {
    c.Out.EndProgress();
    const bool saved = r.State == cameras::Status::BackedUp;
    // Nobody reads the results any more (a pipe whose reader ended): end as a stop does.
    if (!c.Out.Result("ID " + std::to_string(r.Cam.Id) + ": " + cameras::ResultText(r) + (saved ? " to " + r.File : "")) &&
        running) {
      running->Stop();
    }
  };
  hooks.Wait = [&running](std::uint32_t ms, const std::function<bool()>& done) {
    Delay(ms, [&done] { return StopSignal() != 0 || (done && done()); });
    if (StopSignal() != 0 && running) running->Stop();
  };
  cameras::CameraBatch batch(session.Comm(), hooks, &session.Line(), session.ReplyWaitMs());
  running = &batch;
  run.Result = action(batch, list);
  c.Out.EndProgress();
  for (const cameras::CameraResult& r : run.Result.Results) run.Cameras.append(ResultJson(r));
  // Said where it is seen even when the results go to a file.
  if (run.Result.End == cameras::BatchEnd::Finished) {
    if (const std::string summary = cameras::FailureSummary(run.Result.Results); !summary.empty()) {
      c.Out.Message(summary);
    }
  }
  return run;
}

// The exit status of a finished action: the port first, then files, then the cameras.
int BatchStatus(Context& c, Session& session, const cameras::BatchResult& result,
                const std::function<int(const cameras::CameraResult&)>& statusOf) {
  switch (result.End) {
    case cameras::BatchEnd::PortFailed:
    case cameras::BatchEnd::Busy: return kPort;
    case cameras::BatchEnd::Stopped: {
      // Ended because standard output went away: nothing to say, and nobody to say it to.
      if (c.Out.OutputError() != 0 && StopSignal() == 0) return kDone;
      std::size_t done = 0;
      for (const cameras::CameraResult& r : result.Results) done += r.State != cameras::Status::NotDone ? 1 : 0;
      c.Out.Message("Stopped\n" + session.Device() + ": " + std::to_string(done) + " of " +
                    std::to_string(result.Results.size()) + " camera(s) done");
      return StoppedStatus(StopSignal());
    }
    case cameras::BatchEnd::Finished: break;
  }
  int status = kDone;
  for (const cameras::CameraResult& r : result.Results) {
    const int one = statusOf(r);
    if (one == kFile || (one == kCamera && status == kDone)) status = one;
  }
  return status;
}

std::optional<std::vector<int>> ParseIds(Context& c, const std::string& text) {
  const cameras::IdList list = cameras::ParseIdList(text);
  if (!list.Ok()) {
    UsageError(c, "--ids: " + list.Error);
    return std::nullopt;
  }
  return list.Ids;
}

}  // namespace

int Backup(Context& c, const std::string& idText, const std::string& folder) {
  const std::optional<std::vector<int>> ids = ParseIds(c, idText);
  if (!ids) return kUsage;
  std::string reason;
  if (!cameras::FolderWritable(folder, reason)) {
    c.Out.Message("Save File Error\n" + reason);
    return Finish(c, kFile);
  }
  // A name that is there as something else than a file (a folder, a device, a FIFO) is
  // refused before any camera is asked.
  for (const int id : *ids) {
    if (!WritableTarget(cameras::BackupPath(folder, id), reason)) {
      c.Out.Message("Save File Error\n" + reason);
      return Finish(c, kFile);
    }
  }
  Session session(c.Options, c.Out, c.Messages);
  if (!session.Open()) return Finish(c, kPort);
  // The privacy zone cannot be read from a camera: the files get its defaults, as in the window.
  const ByteArray pzone = DefaultPZoneData();
  const BatchRun run = RunBatch(c, session, *ids, [&](cameras::CameraBatch& b, const std::vector<cameras::Camera>& l) {
    return b.BackUp(l, folder, pzone);
  });
  const int status = BatchStatus(c, session, run.Result, [&](const cameras::CameraResult& r) {
    if (FileFailure(r, folder)) return static_cast<int>(kFile);
    return static_cast<int>(r.State == cameras::Status::BackedUp ? kDone : kCamera);
  });
  return Finish(c, status, QJsonObject{{"folder", Q(folder)}, {"cameras", run.Cameras},
                                       {"stopped", run.Result.End == cameras::BatchEnd::Stopped}});
}

int Apply(Context& c, const std::string& file, const std::string& idText, const std::vector<std::string>& names) {
  const std::optional<std::vector<int>> ids = ParseIds(c, idText);
  if (!ids) return kUsage;
  const std::optional<BlockSelection> chosen = ParseBlocks(c, names);
  if (!chosen) return kUsage;
  const std::optional<DatBlocks> blocks = LoadSettings(c, file);
  if (!blocks) return Finish(c, kFile);
  Session session(c.Options, c.Out, c.Messages);
  if (!session.Open()) return Finish(c, kPort);
  const cameras::ApplyBlocks which{chosen->Standard, chosen->Title};
  const BatchRun run = RunBatch(c, session, *ids, [&](cameras::CameraBatch& b, const std::vector<cameras::Camera>& l) {
    return b.Apply(l, *blocks, file, which);
  });
  const int status = BatchStatus(c, session, run.Result, [](const cameras::CameraResult& r) {
    return r.State == cameras::Status::Verified ? kDone : kCamera;
  });
  return Finish(c, status, QJsonObject{{"file", Q(file)}, {"cameras", run.Cameras},
                                       {"stopped", run.Result.End == cameras::BatchEnd::Stopped}});
}

int Diff(Context& c, const std::string& file, bool exitCode) {
  const std::optional<DatBlocks> blocks = LoadSettings(c, file);
  if (!blocks) return Finish(c, kFile);
  Session session(c.Options, c.Out, c.Messages);
  if (!session.Open()) return Finish(c, kPort);

  cameras::BatchHooks hooks;
  hooks.Wait = [](std::uint32_t ms, const std::function<bool()>& done) { WaitOrStop(ms, done); };
  cameras::CameraBatch batch(session.Comm(), hooks, &session.Line(), session.ReplyWaitMs());
  const cameras::BatchResult result = batch.Compare({{session.Id(), c.Options.Baud}}, *blocks, file);
  if (result.End != cameras::BatchEnd::Finished) return Finish(c, kPort);
  const cameras::CameraResult& r = result.Results.front();
  QJsonObject doc{{"id", session.Id()}, {"file", Q(file)}, {"same", r.State == cameras::Status::Same},
                  {"differences", DifferencesJson(r.Found)}, {"not_settings", DifferencesJson(r.Apart)}};
  // Bytes with no setting are listed after the settings, and never make a difference.
  const auto apart = [&] {
    for (const cameras::Difference& d : r.Apart) c.Out.Result(cameras::ApartText({d}, cameras::CompareText));
  };
  switch (r.State) {
    case cameras::Status::Same:
      c.Out.Note(session.Where() + ": same as " + (file == "-" ? "standard input" : file));
      apart();
      return Finish(c, kDone, doc);
    case cameras::Status::Different:
      for (const cameras::Difference& d : r.Found) c.Out.Result(cameras::CompareText(d));
      apart();
      return Finish(c, exitCode ? kCamera : kDone, doc);
    default: {
      c.Out.Message("Communication Error\n" + session.Where() + ": " + cameras::ResultHeadline(r) +
                    "\nCheck the bus: orvane-cli doctor --ids " + std::to_string(r.Cam.Id));
      return Finish(c, kCamera, doc);
    }
  }
}

}  // namespace cli
