// set: settings sent to one camera, each packet as the window's control sends it; from the
// command line, from get's output (--from-file), checked without a port (--dry-run) or read
// back and compared (--verify, --retries).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/CameraLink.h"
#include "cli/Commands.h"
#include "protocol/BusDecoder.h"
#include "protocol/CmdPacket.h"
#include "protocol/SettingCommand.h"
#include "protocol/Settings.h"

namespace cli {

namespace {

// Turns setting assignments into packets for one camera and reports the outcome. Text from a file
// or the command line is parsed by ParseAssignment into pairs of a settings table entry and its
// wire value, and Set collects those in one list before a port is touched. Each pair is then put
// into a packet, and either shown or sent over a Session. With read-back asked for, Compare checks
// the list against the camera's standard block and the settings that differ are sent again.
// Refusals travel upward as an empty or false return with the exit code in the caller's `status`.
struct Assignment {
  const settings::Setting* Which;
  int Value;  // on the wire
};

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Empty for a push button, so the callers print the bare name without "=".
std::string ValueWords(const Assignment& a) {
  return a.Which->Type == settings::Kind::Action ? std::string() : settings::ValueText(*a.Which, a.Value);
}

// One NAME=VALUE; `where` ("FILE: line 3: ") leads the first line of a refusal.
std::optional<Assignment> ParseAssignment(Context& c, const std::string& text, const std::string& where,
                                          int& status) {
  const std::string::size_type eq = text.find('=');
  const std::string name = text.substr(0, eq);
  const settings::Setting* s = settings::ByName(name);
  if (!s) {
    const std::string guess = DidYouMean(name);
    status = where.empty() ? UnknownSetting(c, name)
                           : UsageError(c, where + "unknown setting \"" + name + "\"" + (guess.empty() ? "" : "\n" + guess));
    return std::nullopt;
  }
  if (eq == std::string::npos) {
    // A push button has nothing to choose: its name alone presses it.
    if (s->Type == settings::Kind::Action) return Assignment{s, 0};
    status = UsageError(c, where + "No value for \"" + name + "\"\n" + name + " takes " + settings::AllowedText(*s));
    return std::nullopt;
  }
  const std::string value = text.substr(eq + 1);
  // A push button takes no value: one given is as wrong as any other wrong value.
  const std::optional<int> wire =
      s->Type == settings::Kind::Action ? std::nullopt : settings::ParseValue(*s, value);
  if (!wire) {
    const std::string allowed =
        s->Type == settings::Kind::Action ? "no value: its name alone presses it" : settings::AllowedText(*s);
    status = UsageError(c, where + "Value \"" + value + "\" not allowed for \"" + name + "\"\n" + name + " takes " +
                               allowed);
    return std::nullopt;
  }
  return Assignment{s, *wire};
}

// A JSON value as the command line would have it typed. A number is written out as it is
// (199.5, 1e+20), never rounded or cut to an int, so that the command line's own check refuses
// what it would refuse typed; anything but a number or a string is refused as such.
std::string JsonValueText(const QJsonValue& v) {
  if (v.isString()) return v.toString().toStdString();
  if (v.isDouble()) {
    const double d = v.toDouble();
    if (d == std::trunc(d) && std::fabs(d) < 1e9) return std::to_string(static_cast<long long>(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest).toStdString();
  }
  if (v.isBool()) return v.toBool() ? "true" : "false";
  if (v.isNull()) return "null";
  return v.isArray() ? "[...]" : "{...}";
}

// get's output read back: its name=value lines (a --raw line's bytes after the tab are left
// out; blank lines and lines starting with # are skipped) or its --json document, whose
// values go out in the settings table's order.
bool ParseSettingsText(Context& c, const std::string& file, const std::string& text, std::vector<Assignment>& out,
                       int& status) {
  const std::string shown = file == "-" ? "standard input" : file;
  const std::string::size_type first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && text[first] == '{') {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    const QJsonObject values = doc.object()["values"].toObject();
    if (!doc.isObject() || !doc.object()["values"].isObject()) {
      c.Out.Message("Read File Error\n" + shown + ": not get's JSON document (no \"values\" object)" +
                    (error.error != QJsonParseError::NoError ? ": " + error.errorString().toStdString() : ""));
      status = Finish(c, kFile);
      return false;
    }
    for (auto it = values.begin(); it != values.end(); ++it) {
      if (!settings::ByName(it.key().toStdString())) {
        const std::string guess = DidYouMean(it.key().toStdString());
        status = UsageError(c, shown + ": unknown setting \"" + it.key().toStdString() + "\"" +
                                   (guess.empty() ? "" : "\n" + guess));
        return false;
      }
    }
    for (const settings::Setting& s : settings::All()) {
      const QJsonValue v = values[Q(s.Name)];
      if (v.isUndefined()) continue;
      const std::string one = std::string(s.Name) + "=" + JsonValueText(v);
      const std::optional<Assignment> a = ParseAssignment(c, one, shown + ": ", status);
      if (!a) return false;
      out.push_back(*a);
    }
    return true;
  }
  std::size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = line.substr(0, line.find('\t'));
    if (line.empty() || line[0] == '#') continue;
    const std::string where = shown + ": line " + std::to_string(number) + ": ";
    if (line.find('=') == std::string::npos && !(settings::ByName(line) && settings::ByName(line)->Type == settings::Kind::Action)) {
      c.Out.Message("Read File Error\n" + where + "\"" + line + "\" is no NAME=VALUE line");
      status = Finish(c, kFile);
      return false;
    }
    const std::optional<Assignment> a = ParseAssignment(c, line, where, status);
    if (!a) return false;
    out.push_back(*a);
  }
  return true;
}

QJsonObject SentJson(const Assignment& a, const ByteArray& packet) {
  return QJsonObject{{"name", Q(a.Which->Name)},
                     {"value", QString::fromStdString(ValueWords(a))},
                     {"packet", QString::fromStdString(bus::HexText(packet.ToVector()))}};
}

// Sent goes out again unchanged on a retry; Held is the wire value read back and serves the report
// only.
struct NotHeld {
  Assignment Sent;
  int Held;
};

// The settings whose value the camera does not hold. A register set twice counts with its
// last value (color_killer and burst share one); a push button holds nothing to compare.
std::vector<NotHeld> Compare(const std::vector<Assignment>& sent, const ByteArray& block) {
  // `last` is keyed by register, `order` remembers when each register first appeared. Sending A=1,
  // B=2, C=3 with A and C on register 7 and B on 9 gives order 7, 9 and compares C=3 and B=2; A=1
  // was overwritten by design and is not reported.
  std::map<int, Assignment> last;
  std::vector<int> order;
  for (const Assignment& a : sent) {
    if (a.Which->Type == settings::Kind::Action) continue;
    if (!last.count(a.Which->Index)) order.push_back(a.Which->Index);
    // A plain insert would keep the first value, which the camera no longer holds.
    last.insert_or_assign(a.Which->Index, a);
  }
  std::vector<NotHeld> differ;
  for (const int index : order) {
    const Assignment& a = last.at(index);
    const int held = settings::ValueIn(*a.Which, block.Data(), static_cast<int>(block.Length()));
    if (held != a.Value) differ.push_back({a, held});
  }
  return differ;
}

}  // namespace

int Set(Context& c, const SetArgs& args) {
  // Everything is checked before anything is sent.
  std::vector<Assignment> todo;
  int status = kDone;
  if (!args.FromFile.empty()) {
    std::string reason;
    const std::optional<std::string> text = ReadInput(args.FromFile, reason);
    if (!text) {
      c.Out.Message("Read File Error\n" + reason);
      return Finish(c, kFile);
    }
    if (!ParseSettingsText(c, args.FromFile, *text, todo, status)) return status;
  }
  for (const std::string& a : args.Assignments) {
    const std::optional<Assignment> one = ParseAssignment(c, a, "", status);
    if (!one) return status;
    todo.push_back(*one);
  }
  if (todo.empty()) {
    return UsageError(c, args.FromFile.empty() ? "Nothing to set\ngive NAME=VALUE or --from-file FILE"
                                               : "Nothing to set\n" + args.FromFile + " holds no setting");
  }

  ByteArray packet = NewCmdPacket();
  SetCameraId(packet, c.Options.Id);
  if (args.DryRun) {
    QJsonArray packets;
    for (const Assignment& a : todo) {
      settings::PutCommand(packet, *a.Which, a.Value);
      packets.append(SentJson(a, packet));
      const std::string value = ValueWords(a);
      c.Out.Result(bus::HexText(packet.ToVector()) + "  " + std::string(a.Which->Name) + (value.empty() ? "" : "=" + value));
    }
    return Finish(c, kDone, QJsonObject{{"id", c.Options.Id}, {"dry_run", true}, {"packets", packets}});
  }

  Session session(c.Options, c.Out, c.Messages);
  if (!session.Open()) return Finish(c, kPort);
  QJsonArray sent;
  const auto partial = [&] { return QJsonObject{{"id", session.Id()}, {"sent", sent}}; };
  // Sends `list`, each packet drained and followed by the gap; false when a write failed.
  const auto send = [&](const std::vector<Assignment>& list, bool again) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Assignment& a = list[i];
      if (const int signal = StopSignal()) {
        c.PartialResult = partial();
        if (!sent.isEmpty()) {
          c.DoneSoFar = session.Where() + ": " + std::to_string(sent.size()) + " packet(s) went out";
        }
        throw Stopped{signal};
      }
      settings::PutCommand(packet, *a.Which, a.Value);
      if (!session.Comm().OutputByte(packet)) return false;
      session.Comm().Line().Drain();
      QJsonObject item = SentJson(a, packet);
      if (again) item["again"] = true;
      sent.append(item);
      const std::string value = ValueWords(a);
      c.Out.Note(session.Where() + ": " + std::string(a.Which->Name) + (value.empty() ? "" : "=" + value) +
                 (again ? " (again)" : ""));
      // The camera takes its time over a packet; the next one (or the read-back) waits.
      if (args.GapMs > 0 && (i + 1 < list.size() || args.Verify)) {
        c.PartialResult = partial();
        WaitOrStop(static_cast<std::uint32_t>(args.GapMs));
      }
    }
    return true;
  };
  if (!send(todo, false)) return Finish(c, kPort, partial());
  if (!args.Verify) return Finish(c, status, partial());

  std::vector<NotHeld> differ;
  int tries = 0;
  for (;;) {
    c.PartialResult = partial();
    CameraLink camera(session, c.Out, c.Messages);
    if (const int read = camera.Read({true, false, false}); read != kDone) {
      QJsonObject doc = partial();
      doc["verified"] = false;
      return Finish(c, read, doc);
    }
    differ = Compare(todo, camera.StdData);
    if (differ.empty() || tries == args.Retries) break;
    ++tries;
    std::vector<Assignment> again;
    for (const NotHeld& d : differ) again.push_back(d.Sent);
    if (!send(again, true)) return Finish(c, kPort, partial());
  }

  QJsonObject doc = partial();
  doc["verified"] = differ.empty();
  doc["retries"] = tries;
  QJsonArray notHeld;
  std::string lines;
  for (const NotHeld& d : differ) {
    const std::string held = settings::ValueText(*d.Sent.Which, d.Held);
    notHeld.append(QJsonObject{{"name", Q(d.Sent.Which->Name)},
                               {"sent", QString::fromStdString(ValueWords(d.Sent))},
                               {"held", QString::fromStdString(held)}});
    lines += '\n';
    lines += std::string(d.Sent.Which->Name) + ": sent " + ValueWords(d.Sent) + ", camera holds " + held;
  }
  doc["not_held"] = notHeld;
  if (!differ.empty()) {
    c.Out.Message("Not held by the camera\n" + session.Where() + lines);
    return Finish(c, kCamera, doc);
  }
  c.Out.Note(session.Where() + ": verified, the camera holds every setting sent" +
             (tries == 1 ? " (after 1 retry)" : tries > 1 ? " (after " + std::to_string(tries) + " retries)" : ""));
  return Finish(c, kDone, doc);
}

}  // namespace cli
