// doctor: Check Bus from the command line, a verdict and the likely causes for the line.
#include <QJsonArray>
#include <QJsonObject>

#include <sstream>
#include <string>
#include <vector>

#include "cameras/IdList.h"
#include "cli/Commands.h"
#include "base/Delay.h"
#include "comm/PortName.h"
#include "discovery/BusCheck.h"
#include "protocol/TransferMessages.h"

namespace cli {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The words for "direction" in the JSON document. There is no default, so a compiler that checks
// switches can point out a new enumerator; the empty text after the switch is for a value outside
// the list.
const char* DirectionKey(check::Direction d) {
  switch (d) {
    case check::Direction::Unknown: return "unknown";
    case check::Direction::NoRtsLine: return "no_rts_line";
    case check::Direction::ByRts: return "rts";
    case check::Direction::ByItself: return "by_itself";
    case check::Direction::ByDriver: return "driver";
    case check::Direction::ByAdapter: return "adapter";
  }
  return "";
}

QJsonObject ReportJson(const check::Report& r) {
  QJsonArray cameras;
  for (const check::CameraCheck& c : r.Cameras) {
    QJsonObject failures;
    for (const auto& [k, n] : c.Failures) failures[ClassName(k)] = n;
    QJsonObject camera{{"id", c.Id},       {"speed", static_cast<int>(c.Speed)}, {"asked", c.Asked},
                       {"answered", c.Answered}, {"failures", failures},          {"start_lost", c.StartLost}};
    // Without a single reply there is no least, median or greatest time, so the key is missing,
    // not 0.
    if (!c.ReplyMs.empty()) {
      camera["reply_ms"] = QJsonObject{{"min", c.MinMs()}, {"median", c.MedianMs()}, {"max", c.MaxMs()}};
    }
    if (c.AnswersAt) camera["answers_at"] = static_cast<int>(*c.AnswersAt);
    cameras.append(camera);
  }
  QJsonArray causes;
  for (const check::Cause& cause : r.Causes) causes.append(QJsonObject{{"cause", Q(cause.What)}, {"try", Q(cause.Try)}});
  // "verdict" repeats the first cause, so the order of r.Causes matters; with no causes it is an
  // empty string and "causes" an empty array.
  QJsonObject doc{{"port", Q(r.Port)},
                  {"opens", r.Opens},
                  {"holds", r.Holds},
                  {"direction", DirectionKey(r.Dir)},
                  {"cameras", cameras},
                  {"line_errors", QJsonObject{{"frame", static_cast<int>(r.Errors.Frame)},
                                              {"parity", static_cast<int>(r.Errors.Parity)},
                                              {"overrun", static_cast<int>(r.Errors.Overrun)},
                                              {"break", static_cast<int>(r.Errors.Break)},
                                              {"overflow", static_cast<int>(r.Errors.Overflow)}}},
                  {"healthy", r.Healthy()},
                  {"verdict", r.Causes.empty() ? QString() : Q(r.Causes.front().What)},
                  {"causes", causes}};
  // Three answers: true, false, and null when the check could not tell. The key itself is there
  // each time.
  doc["echo"] = r.Echoes ? QJsonValue(*r.Echoes) : QJsonValue();
  // "ran" decides which other keys exist: "why_not" when the tuning did not run, else the camera,
  // trials, summary and options. "options" is null when the trials led to no choice.
  QJsonObject tuning{{"ran", r.Tune.Ran}};
  if (!r.Tune.Ran) tuning["why_not"] = Q(r.Tune.NotRun);
  if (r.Tune.Ran) {
    QJsonArray trials;
    for (const check::Trial& t : r.Tune.Trials) {
      trials.append(QJsonObject{{"rts_active", t.With.RtsActiveLow ? "low" : "high"},
                                {"rts_before_ms", static_cast<int>(t.With.BeforeMs)},
                                {"rts_after_ms", static_cast<int>(t.With.AfterMs)},
                                {"asked", t.Asked},
                                {"whole", t.Whole},
                                {"cut", t.Cut},
                                {"none", t.None}});
    }
    tuning["camera"] = r.Tune.CameraId;
    tuning["trials"] = trials;
    tuning["summary"] = Q(check::TuningText(r.Tune));
    tuning["options"] = r.Tune.Choice ? Q(check::ChoiceOptions(r.Tune.Current, *r.Tune.Choice)) : QJsonValue();
  }
  doc["tuning"] = tuning;
  return doc;
}

}  // namespace

// Runs in a fixed order: the IDs are settled before the port is opened, the check runs with hooks
// for progress and waiting, and the report is printed even when the check ended early. Only the
// exit status and the extra keys depend on how it ended.
int Doctor(Context& c, const DoctorArgs& args) {
  std::vector<int> ids{c.Options.Id};
  // --ids replaces the camera of --id and does not add to it. A list that cannot be read ends here
  // with status 2, before anything touches the port.
  if (!args.Ids.empty()) {
    const cameras::IdList list = cameras::ParseIdList(args.Ids);
    if (!list.Ok()) return UsageError(c, "--ids: " + list.Error);
    ids = list.Ids;
  }
  Session session(c.Options, c.Out, c.Messages);
  if (!session.Open()) {
    c.Out.Message("Check Bus\nThe port does not open: nothing on the line can be checked.");
    return Finish(c, kPort, QJsonObject{{"opens", false}, {"healthy", false}});
  }
  check::Options options;
  options.Ids = ids;
  options.Asks = args.Asks;
  options.WaitMs = session.ReplyWaitMs();
  check::Hooks hooks;
  // The hooks must exist before the checker that takes them, yet Wait has to reach that checker.
  // It holds a reference to this pointer, which is filled in once the checker is built and before
  // Run() starts.
  check::BusCheck* running = nullptr;
  hooks.Progress = [&c](const std::string& step) { c.Out.Progress(step, QJsonObject{{"step", Q(step)}}); };
  hooks.Wait = [&running](std::uint32_t ms, const std::function<bool()>& done) {
    // The wait ends at the time limit, at a stop signal, or when `done` says so; `done` may be
    // empty, and calling an empty std::function would throw. A signal is then passed on through
    // Stop(), since ending one wait early would not end the check.
    Delay(ms, [&done] { return StopSignal() != 0 || (done && done()); });
    if (StopSignal() != 0 && running) running->Stop();
  };
  check::BusCheck checker(session.Comm(), hooks, &session.Line());
  running = &checker;
  check::Report report = checker.Run(options);
  // --port with a device: that device is the port, with no COM1 in front that nobody gave.
  if (!serial::ComNumber(c.Options.Port)) {
    report.Port = LineText({0, session.Device(), session.Device(), session.Comm().BaudRate()});
  }
  // Progress has to end before the first line of the report goes out.
  c.Out.EndProgress();
  if (!c.Out.Json()) {
    // One line at a time: a line of output carries no control characters.
    std::istringstream text(check::ReportText(report));
    for (std::string line; std::getline(text, line);) c.Out.Result(line);
    if (report.Tune.Choice) {
      c.Out.Result("Options to use: " + check::ChoiceOptions(report.Tune.Current, *report.Tune.Choice));
    }
  }
  QJsonObject doc = ReportJson(report);
  // Replaces the "port" that ReportJson() took from the report.
  doc["port"] = Q(session.Device());  // the device, as get's "port" is; the text says the rest
  switch (report.Ended) {
    case check::End::Stopped:
      // What was found up to the stop is kept in the document, and "stopped" marks it as
      // incomplete.
      doc["stopped"] = true;
      c.Out.Message("Stopped\n" + session.Device() + ": the check was stopped before its end");
      return Finish(c, StoppedStatus(StopSignal()), doc);
    case check::End::PortFailed:
    // A port that failed or was busy gives the port's status, whatever the cameras had answered
    // before.
    case check::End::Busy: return Finish(c, kPort, doc);
    case check::End::Finished: break;
  }
  // Only a check that ran to its end is judged by its findings: kDone when healthy, else kCamera.
  return Finish(c, report.Healthy() ? kDone : kCamera, doc);
}

}  // namespace cli
