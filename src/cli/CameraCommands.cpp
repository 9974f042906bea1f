// get, set, key, read and write: one camera, addressed by --id on --port.
#include <QJsonArray>
#include <QJsonObject>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "cameras/CameraBatch.h"
#include "cli/CameraLink.h"
#include "cli/Commands.h"
#include "files/DatFile.h"
#include "files/DatFileIo.h"
#include "protocol/BusDecoder.h"
#include "protocol/CmdPacket.h"
#include "protocol/Keys.h"
#include "protocol/Settings.h"
#include "protocol/SettingCommand.h"

namespace cli {

namespace {

// Every setting's name, for the message about one that does not exist.
std::string AllNames() {
  std::string text;
  for (const settings::Setting& s : settings::All()) {
    if (!text.empty()) text += ", ";
    text += s.Name;
  }
  return text;
}


// Sends one command packet to the camera and waits until it has left the line, so that the
// port's close cannot cut it off. False when the write failed (the component said why).
bool SendPacket(Session& session, const ByteArray& packet) {
  if (!session.Comm().OutputByte(packet)) return false;
  session.Comm().Line().Drain();
  return true;
}

// The bytes behind a setting: one at its Index, or two in a row for a Phase. The block must reach
// that far, as nothing is checked here.
QJsonArray RawBytes(const settings::Setting& s, const ByteArray& block) {
  QJsonArray raw{block[static_cast<std::size_t>(s.Index)]};
  if (s.Type == settings::Kind::Phase) raw.append(block[static_cast<std::size_t>(s.Index) + 1]);
  return raw;
}

// Decimal values with a space between, so bytes 1 and 44 give "1 44".
std::string RawText(const QJsonArray& raw) {
  std::string text;
  for (const auto& b : raw) text += (text.empty() ? "" : " ") + std::to_string(b.toInt());
  return text;
}

}  // namespace

namespace {

// Whether `a` becomes `b` by one letter put in, left out, changed or swapped with the next.
bool OneLetterOff(const std::string& a, const std::string& b) {
  // An equal name is no misspelling; DidYouMean tests for that case itself.
  if (a == b) return false;
  const std::string& shorter = a.size() <= b.size() ? a : b;
  const std::string& longer = a.size() <= b.size() ? b : a;
  if (longer.size() - shorter.size() > 1) return false;
  // `i` becomes the first place where the two differ, or the shorter one's length if it is the
  // start of the longer.
  std::size_t i = 0;
  while (i < shorter.size() && shorter[i] == longer[i]) ++i;
  // One letter more: skip it in the longer word and the rest must agree. For "gan" and "gain" `i`
  // is 2, and "n" is left on both sides.
  if (shorter.size() < longer.size()) return shorter.compare(i, std::string::npos, longer, i + 1) == 0;
  // Same length, so `i` is inside both words, as they are not equal. For "gaim" and "gain" `i` is
  // 3 and nothing is left after it.
  if (shorter.compare(i + 1, std::string::npos, longer, i + 1) == 0) return true;
  // Two neighbours swapped: for "gian" and "gain" `i` is 1, the pairs cross over and "n" is left
  // on both sides.
  return i + 1 < shorter.size() && shorter[i] == longer[i + 1] && shorter[i + 1] == longer[i] &&
         shorter.compare(i + 2, std::string::npos, longer, i + 2) == 0;
}

}  // namespace

// Compares in lower case, so a name that is wrong only in its capitals is found as well. The first
// match in the order of settings::All() wins; no match gives an empty string.
std::string DidYouMean(const std::string& name) {
  std::string lower = name;
  // std::tolower is undefined for a negative char, hence the detour through unsigned char.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const settings::Setting& s : settings::All()) {
    if (lower == s.Name || OneLetterOff(lower, std::string(s.Name))) return "did you mean " + std::string(s.Name) + "?";
  }
  return {};
}

int UnknownSetting(Context& c, const std::string& name) {
  const std::string guess = DidYouMean(name);
  return UsageError(c, "Unknown setting \"" + name + "\"\n" + (guess.empty() ? "" : guess + "\n") + "settings: " +
                           AllNames());
}

// Adds the fields common to all commands to the command's own, replacing any of the same name. The
// messages are those said so far, so a message has to be out before this is called.
QJsonObject StatusDocument(const Context& c, int status, QJsonObject doc) {
  doc["command"] = QString::fromStdString(c.Command);
  doc["ok"] = status == kDone;
  doc["status"] = status;
  QJsonArray messages;
  for (const std::string& m : c.Out.Messages()) messages.append(QString::fromStdString(m));
  doc["messages"] = messages;
  return doc;
}

// Commands return through here so that --json gets its document on failure as well; without --json
// it just passes the status on. Call it last, and once per run.
int Finish(Context& c, int status, QJsonObject doc) {
  if (c.Out.Json()) c.Out.Document(StatusDocument(c, status, std::move(doc)));
  return status;
}

int UsageError(Context& c, const std::string& text) {
  c.Out.Message(text);
  return Finish(c, kUsage);
}

// No names means standard and title; a name given twice changes nothing. On an unknown name
// UsageError has already said so and written the document, so the caller returns kUsage without
// calling Finish again.
std::optional<BlockSelection> ParseBlocks(Context& c, const std::vector<std::string>& names) {
  BlockSelection chosen;
  if (names.empty()) return BlockSelection{true, true, false};
  for (const std::string& n : names) {
    if (n == "standard") {
      chosen.Standard = true;
    } else if (n == "title") {
      chosen.Title = true;
    } else {
      UsageError(c, "Unknown block \"" + n + "\"\nblocks: standard, title");
      return std::nullopt;
    }
  }
  return chosen;
}

// All names are looked up before the port is opened, so a misspelled one costs no traffic. Lines
// come out in the order asked; a name given twice gives two lines but one JSON entry.
int Get(Context& c, const std::vector<std::string>& names, bool raw) {
  std::vector<const settings::Setting*> chosen;
  for (const std::string& n : names) {
    const settings::Setting* s = settings::ByName(n);
    if (!s) return UnknownSetting(c, n);
    chosen.push_back(s);
  }
  if (names.empty()) {
    // An action has no value to show.
    for (const settings::Setting& s : settings::All()) {
      if (s.Type != settings::Kind::Action) chosen.push_back(&s);
    }
  }

  Session session(c.Options, c.Out, c.Messages);
  if (!session.Open()) return Finish(c, kPort);
  CameraLink camera(session, c.Out, c.Messages);
  // The standard block is enough, as the values below are all taken from StdData.
  const int status = camera.Read({true, false, false});
  if (status != kDone) return Finish(c, status);

  QJsonObject values;
  QJsonObject raws;
  const ByteArray& block = camera.StdData;
  for (const settings::Setting* s : chosen) {
    const std::string text =
        settings::ValueText(*s, settings::ValueIn(*s, block.Data(), static_cast<int>(block.Length())));
    const QJsonArray bytes = RawBytes(*s, block);
    values[QString::fromStdString(std::string(s->Name))] = QString::fromStdString(text);
    if (raw) raws[QString::fromStdString(std::string(s->Name))] = bytes;
    // With `raw`, a tab and the setting's bytes follow the value.
    c.Out.Result(std::string(s->Name) + "=" + text + (raw ? "\t" + RawText(bytes) : ""));
  }
  QJsonObject doc{{"id", session.Id()}, {"port", QString::fromStdString(session.Device())}, {"values", values}};
  if (raw) doc["raw"] = raws;
  return Finish(c, kDone, doc);
}

// No answer is read: success means that the packet has left the line, not that the camera acted on
// it.
int Key(Context& c, const std::string& name) {
  const KeyCommand* key = KeyNamed(name);
  if (!key) return UsageError(c, "Unknown key \"" + name + "\"");
  Session session(c.Options, c.Out, c.Messages);
  if (!session.Open()) return Finish(c, kPort);
  ByteArray packet = NewCmdPacket();
  SetCameraId(packet, session.Id());
  SetCommand(packet, key->Code);
  if (!SendPacket(session, packet)) return Finish(c, kPort);
  c.Out.Note(session.Where() + ": key " + name);
  return Finish(c, kDone,
                QJsonObject{{"id", session.Id()},
                            {"key", QString::fromStdString(name)},
                            {"packet", QString::fromStdString(bus::HexText(packet.ToVector()))}});
}

int Read(Context& c, const std::string& file) {
  const bool toStdout = file == "-";
  if (toStdout && c.Out.Json()) {
    return UsageError(c, "-o - and --json both want standard output\nwrite the file elsewhere, or leave out --json");
  }
  // The file must be writable before the camera is asked for what goes into it.
  std::string reason;
  std::string folder = FolderOf(file);
  // "a/b.dat" gives the folder "a". A lone "/" keeps its separator, as without it the root would
  // turn into the empty name, which stands for "." below.
  if (folder.size() > 1) folder.pop_back();  // its separator
  if (!toStdout &&
      (!WritableTarget(file, reason) || !cameras::FolderWritable(folder.empty() ? "." : folder, reason))) {
    c.Out.Message("Save File Error\n" + reason);
    return Finish(c, kFile);
  }
  Session session(c.Options, c.Out, c.Messages);
  if (!session.Open()) return Finish(c, kPort);
  CameraLink camera(session, c.Out, c.Messages);
  // The blocks the window can read; the privacy zone keeps its defaults, as in the window.
  const int status = camera.Read({true, true, false});
  // A block that did not come back would be passed off as the camera's: no file then.
  if (status != kDone) return Finish(c, status);
  const std::string text = DatText(camera.StdData, camera.TitleData, camera.PZoneData);
  if (toStdout) {
    // A failed standard output is said, with its reason, once the command has ended.
    return Finish(c, c.Out.Raw(text) ? kDone : kFile);
  }
  // The earlier check does not rule out a failure here: the disk may fill up, or the folder
  // change, while the camera is being read.
  if (!WriteDatFile(file, text, reason)) {
    c.Out.Message("Save File Error\n" + reason);
    return Finish(c, kFile);
  }
  c.Out.Note(session.Where() + ": standard and title block read into " + file);
  return Finish(c, kDone, QJsonObject{{"id", session.Id()}, {"file", QString::fromStdString(file)}});
}

// Reads and parses a settings file, "-" being standard input. On failure the message is already
// out when nullopt comes back, so callers just finish with kFile.
std::optional<DatBlocks> LoadSettings(Context& c, const std::string& file) {
  std::string reason;
  const std::optional<std::string> bytes = ReadInput(file, reason);
  std::optional<DatBlocks> blocks = bytes ? ParseDat(*bytes, &reason) : std::nullopt;
  // The parser's reason does not get the file's name from ParseDat's arguments, so it is put in
  // front here.
  if (bytes && !blocks) reason = (file == "-" ? "standard input" : file) + ": " + reason;
  if (!blocks) c.Out.Message("Read File Error\n" + reason);
  return blocks;
}

// Block names and the file are checked before the port is opened, so a mistake in either sends
// nothing to the camera.
int Write(Context& c, const std::string& file, const std::vector<std::string>& names) {
  const std::optional<BlockSelection> chosen = ParseBlocks(c, names);
  if (!chosen) return kUsage;
  const std::optional<DatBlocks> blocks = LoadSettings(c, file);
  if (!blocks) return Finish(c, kFile);

  Session session(c.Options, c.Out, c.Messages);
  if (!session.Open()) return Finish(c, kPort);
  CameraLink camera(session, c.Out, c.Messages);
  // All three blocks are handed over, but `chosen` decides what is sent, and ParseBlocks knows no
  // name for the privacy zone.
  camera.StdData = blocks->Std;
  camera.TitleData = blocks->Title;
  camera.PZoneData = blocks->PZone;
  // Asks the camera link for the written blocks at the moment it is called, so the same code
  // describes a full write, a failed one and a stopped one.
  const auto done = [&] {
    QJsonArray keys;
    std::string words;
    for (const Block b : camera.Written()) {
      keys.append(BlockKey(b));
      words += std::string(words.empty() ? "" : " and ") + BlockWords(b);
    }
    return std::make_pair(QJsonObject{{"id", session.Id()}, {"file", QString::fromStdString(file)}, {"written", keys}},
                          words);
  };
  int status = kDone;
  try {
    status = camera.Write(*chosen);
  } catch (const Stopped&) {
    // What went out before the stop is left in the context for whoever catches the exception.
    // Finish is not called on this path.
    const auto [doc, words] = done();
    c.PartialResult = doc;
    c.DoneSoFar = words.empty() ? "" : session.Where() + ": only the " + words + " went out";
    throw;
  }
  // Waits for the last bytes to leave before the session ends with this function, as SendPacket
  // does. It is done after a failed write too.
  session.Comm().Line().Drain();
  const auto [doc, words] = done();
  if (status == kDone) c.Out.Note(session.Where() + ": " + words + " written from " + file);
  // After a failure the document still lists the blocks that were written.
  return Finish(c, status, doc);
}

}  // namespace cli
