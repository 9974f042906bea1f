// monitor: listens to the bus with RTS off the whole time, so the converter never drives the
// line, and prints one line for each packet, frame, reply and run of noise it hears.
#include <QDateTime>
#include <QJsonObject>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CameraLink.h"
#include "cli/Commands.h"
#include "protocol/BusDecoder.h"
#include "base/Delay.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

// How often the port is asked for bytes: the time stamps' resolution.
constexpr std::uint32_t kPollMs = 5;

const char* KindKey(bus::Kind kind) {
  switch (kind) {
    case bus::Kind::Packet: return "packet";
    case bus::Kind::Frame: return "frame";
    case bus::Kind::Reply: return "reply";
    case bus::Kind::Noise: return "noise";
  }
  return "";
}

class Printer {
public:
  Printer(Output& out, bool relative, bool hex) : Out(out), Relative(relative), Hex(hex) {}

  // False once standard output is gone.
  bool Print(const bus::Item& item) {
    const QDateTime when = StartWall.addMSecs(item.AtMs);
    const std::string text = bus::Describe(item);
    if (Out.Json()) {
      QJsonObject line{{"time", when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODateWithMs)},
                       {"elapsed", static_cast<double>(item.AtMs) / 1000.0},
                       {"kind", KindKey(item.What)},
                       {"text", QString::fromStdString(text)},
                       {"bytes", QString::fromStdString(bus::HexText(item.Bytes))}};
      if (item.Id >= 0) line["id"] = item.Id;
      if (item.Which) line["block"] = BlockKey(*item.Which);
      if (item.What == bus::Kind::Reply) line["complete"] = item.Complete;
      const bus::SetMeaning meaning = bus::MeaningOf(item);
      if (!meaning.Name.empty()) {
        line["setting"] = QString::fromStdString(meaning.Name);
        line["value"] = QString::fromStdString(meaning.Value);
      }
      return Out.JsonLine(line);
    }
    std::string stamp;
    if (Relative) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%10.3f", static_cast<double>(item.AtMs) / 1000.0);
      stamp = buffer;
    } else {
      stamp = when.toString("HH:mm:ss.zzz").toStdString();
    }
    return Out.Line(stamp + "  " + text + (Hex ? " | " + bus::HexText(item.Bytes) : ""));
  }

  bool PrintAll(const std::vector<bus::Item>& items) {
    for (const bus::Item& item : items) {
      if (!Print(item)) return false;
    }
    return true;
  }

private:
  Output& Out;
  bool Relative;
  bool Hex;
  const QDateTime StartWall = QDateTime::currentDateTime();
};

}  // namespace

int Monitor(Context& c, const MonitorArgs& args) {
  Session session(c.Options, c.Out, c.Messages);
  if (!session.Open(Session::Rts::Listen)) return Finish(c, kPort);
  TComm& comm = session.Comm();
  c.Messages.Context = [&session] { return session.Device(); };
  c.Out.Progress("Listening on " + session.Device() + " at " + std::to_string(c.Options.Baud) +
                     " bps; Ctrl+C ends.\n",
                 QJsonObject{{"listening", QString::fromStdString(session.Device())}, {"speed", c.Options.Baud}});

  Printer printer(c.Out, args.Relative, args.Hex);
  long long printed = 0;
  const auto enough = [&] { return args.Count > 0 && printed >= args.Count; };
  // Prints items until --count is reached; false once standard output is gone.
  const auto print = [&](const std::vector<bus::Item>& items) {
    for (const bus::Item& item : items) {
      if (enough()) return true;
      if (!printer.Print(item)) return false;
      ++printed;
    }
    return true;
  };
  bus::Decoder decoder;
  const Clock::time_point start = Clock::now();
  const auto elapsedMs = [start] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  };
  comm.SetInDataCount(0);  // what waited before the start is no traffic seen
  const auto overMs = static_cast<long long>(args.DurationS * 1000.0);
  const auto timeUp = [&] { return args.DurationS > 0 && elapsedMs() >= overMs; };

  int status = kDone;
  bool outputGone = false;
  while (StopSignal() == 0 && !enough() && !timeUp()) {
    std::uint32_t errors = 0;
    std::uint32_t waiting = 0;
    serial::Result looked;
    Delay(kPollMs, [&] {
      looked = comm.Line().Status(errors, waiting);
      return !looked || waiting > 0 || StopSignal() != 0;
    });
    if (!looked) {
      comm.ShowFailure(TComm::Doing::Reading, looked);
      status = kPort;
      break;
    }
    std::vector<bus::Item> items;
    if (waiting > 0) {
      const std::vector<std::uint8_t> bytes = comm.ReadInputByte().ToVector();
      items = decoder.Feed(bytes.data(), bytes.size(), elapsedMs());
    } else {
      items = decoder.Idle(elapsedMs());
    }
    if (!print(items)) {
      outputGone = true;
      break;
    }
  }
  if (!outputGone) print(decoder.Flush());
  if (status == kDone && StopSignal() != 0) status = StoppedStatus(StopSignal());
  // A stop request is the normal end of listening: no "Stopped" message, and with --json
  // no document after the lines.
  return status;
}

}  // namespace cli
