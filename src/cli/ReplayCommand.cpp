// orvane-cli replay FILE.pcapng: a capture of the line read back as the traffic window's
// decoded view shows it.
#include <QJsonArray>
#include <QJsonObject>

#include "capture/Pcapng.h"
#include "capture/Replay.h"
#include "cli/Commands.h"
#include "protocol/BusDecoder.h"

namespace cli {

int Replay(Context& c, const std::string& file) {
  capture::Capture read;
  std::string reason;
  if (!capture::ReadCaptureFile(file, read, reason)) {
    c.Out.Message("Read File Error\n" + reason);
    return Finish(c, kFile);
  }
  QJsonArray lines;
  for (const traffic::Line& l : capture::Decoded(read.Records)) {
    if (c.Out.Json()) {
      QJsonObject line{{"time_ms", static_cast<qint64>(l.AtMs)},
                       {"direction", l.Sent ? "sent" : "received"},
                       {"meaning", QString::fromStdString(l.Meaning)},
                       {"bytes", QString::fromStdString(bus::HexText(l.Bytes))}};
      if (l.GapMs >= 0) line["gap_ms"] = static_cast<qint64>(l.GapMs);
      lines.append(line);
    } else if (!c.Out.Result(traffic::TextLine(l))) {
      break;
    }
  }
  // Cut off (killed while capturing, a full disk): what is there is still worth reading.
  if (read.CutOff) c.Out.Message("The capture ends inside a record\n" + file + ": read up to its last whole record");
  return Finish(c, kDone, QJsonObject{{"file", QString::fromStdString(file)}, {"lines", lines}, {"cut_off", read.CutOff}});
}

}  // namespace cli
