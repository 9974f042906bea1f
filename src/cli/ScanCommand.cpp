// scan: who answers on the bus, through the window's own bus scan.
#include <QJsonArray>
#include <QJsonObject>

#include <string>

#include "cli/Commands.h"
#include "comm/PortKinds.h"
#include "discovery/BusScan.h"
#include "base/Delay.h"

namespace cli {

namespace {

std::string HitText(const scan::Hit& hit) {
  return "ID " + std::to_string(hit.Id) + " at " + std::to_string(hit.Speed) + " bps: " + scan::ClassText(hit);
}

}  // namespace

int Scan(Context& c, const ScanArgs& args) {
  // Equal ends pass: --from 5 --to 5 scans one ID.
  if (args.From > args.To) {
    return UsageError(c, "--from " + std::to_string(args.From) + " is above --to " + std::to_string(args.To));
  }
  scan::Options options;
  options.FromId = args.From;
  options.ToId = args.To;
  options.WaitMs = static_cast<std::uint32_t>(args.WaitMs);
  // Without --speeds the one speed of the port options is used, so options.Speeds is never empty.
  for (const int speed : args.Speeds.empty() ? std::vector<int>{c.Options.Baud} : args.Speeds) {
    options.Speeds.push_back(speed);
  }

  Session session(c.Options, c.Out, c.Messages);
  if (!session.Open()) return Finish(c, kPort);
  // Checked on the device the session has opened, before the scan starts; a single speed passes on
  // any device.
  if (options.Speeds.size() > 1 && serial::ServerKeepsSpeed(session.Device())) {
    return UsageError(c, "--speeds: one speed only on " + session.Device() + "\n" + serial::OneSpeedOnlyReason());
  }

  QJsonArray found;
  scan::Hooks hooks;
  // The hooks are built before the scanner that takes them, so they reach it through this pointer,
  // captured by reference. It is null until the scanner exists, hence the tests in the hooks.
  scan::BusScan* running = nullptr;
  hooks.Found = [&](const scan::Hit& hit) {
    found.append(QJsonObject{{"id", hit.Id}, {"speed", static_cast<int>(hit.Speed)}, {"answer", scan::AnswerText(hit.Reply)},
                             {"class", ClassName(hit.Class)}});
    // The progress line is cleared first, or the hit would be printed onto the end of it.
    c.Out.EndProgress();
    // Nobody reads the list any more (a pipe whose reader ended): end as a stop does.
    if (!c.Out.Result(HitText(hit)) && running) running->Stop();
  };
  hooks.Report = [&](const scan::Progress& p) {
    c.Out.Progress(scan::ProgressText(p), QJsonObject{{"id", p.Id},
                                                     {"speed", static_cast<int>(p.Speed)},
                                                     {"done", static_cast<int>(p.Done)},
                                                     {"total", static_cast<int>(p.Total)},
                                                     {"found", static_cast<int>(p.Found)},
                                                     {"ms_left", static_cast<qint64>(p.MsLeft)}});
  };
  // A stop request ends the scan at its next look at the clock; what it found stays found.
  hooks.Wait = [&running](std::uint32_t ms, const std::function<bool()>& done) {
    // done may be an empty function, so it is tested before it is called; a stop request cuts the
    // wait short as well.
    const bool ended = Delay(ms, [&done] { return StopSignal() != 0 || (done && done()); });
    if (StopSignal() != 0 && running) running->Stop();
    return ended;
  };
  scan::BusScan scanner(session.Comm(), hooks, &session.Line());
  // Has to be set before Run, or the hooks called during the scan could not stop it.
  running = &scanner;
  const scan::Result result = scanner.Run(options);
  c.Out.EndProgress();

  QJsonObject doc{{"found", found}, {"from", args.From}, {"to", args.To}};
  switch (result.End) {
    case scan::Outcome::Finished: break;
    case scan::Outcome::Stopped: {
      const int signal = StopSignal();
      // No signal but an output error means that the Found hook stopped the scan after a failed
      // write, so no message or document is attempted here.
      if (signal == 0 && c.Out.OutputError() != 0) return kDone;  // said by the caller
      c.Out.Message("Stopped\n" + session.Device() + ": " + std::to_string(result.Hits.size()) +
                    " camera(s) found before the scan was stopped");
      doc["stopped"] = true;
      return Finish(c, StoppedStatus(signal), doc);
    }
    // Hits made before the port failed are still handed on in doc, with status kPort.
    case scan::Outcome::PortClosed:
    case scan::Outcome::WriteFailed:
    case scan::Outcome::Busy: return Finish(c, kPort, doc);
  }
  // Only a scan that ran to its end gets here, as the other outcomes return above; an empty list
  // therefore means that the whole range stayed silent.
  if (result.Hits.empty()) {
    c.Out.Message("No camera answered\n" + session.Device() + ": IDs " + std::to_string(args.From) + " to " +
                  std::to_string(args.To));
    return Finish(c, kCamera, doc);
  }
  return Finish(c, kDone, doc);
}

}  // namespace cli
