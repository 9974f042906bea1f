#include "cameras/SiteFile.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <toml++/toml.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <sstream>

#include "comm/PortName.h"
#include "comm/SerialPort.h"
#include "comm/net/SerialNet.h"
#include "files/DatFileIo.h"
#include "cameras/Templates.h"
#include "protocol/BlockTransfer.h"
#include "protocol/Settings.h"

namespace cameras {

namespace {

// Thrown inside the reader only; ParseSite turns it into the error text.
struct SiteError {
  int Line;
  std::string Key;
  std::string Why;
};

// toml++ counts lines from 1; 0 means that the node has no source position.
int LineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Join(std::initializer_list<const char*> keys) {
  std::string out;
  for (const char* k : keys) out += (out.empty() ? "" : ", ") + std::string(k);
  return out;
}

// Every key of `table` must be one of `known`.
void OnlyKnown(const toml::table& table, const std::string& where, std::initializer_list<const char*> known) {
  for (const auto& [key, value] : table) {
    bool found = false;
    for (const char* k : known) found = found || key.str() == k;
    if (!found) {
      // The key's own position is preferred; the value's line stands in when the key carries none.
      const int line = key.source().begin.line != 0 ? static_cast<int>(key.source().begin.line) : LineOf(value);
      throw SiteError{line, where + std::string(key.str()), "unknown key (known: " + Join(known) + ")"};
    }
  }
}

// A missing optional key gives nullopt, but a present key of the wrong type throws even when
// optional. With `required` set the result always holds a value, so callers dereference it
// directly. A missing key has no line of its own, so the error points at `tableLine`.
std::optional<std::string> Text(const toml::table& table, const char* key, const std::string& where, int tableLine,
                                bool required) {
  const toml::node* node = table.get(key);
  if (node == nullptr) {
    if (required) throw SiteError{tableLine, where + key, "missing"};
    return std::nullopt;
  }
  const auto* text = node->as_string();
  if (text == nullptr) throw SiteError{LineOf(*node), where + key, "must be text in quotes"};
  return text->get();
}

std::optional<std::int64_t> Number(const toml::table& table, const char* key, const std::string& where,
                                   int tableLine, bool required) {
  const toml::node* node = table.get(key);
  if (node == nullptr) {
    if (required) throw SiteError{tableLine, where + key, "missing"};
    return std::nullopt;
  }
  // Only a TOML integer passes: 5.0 and "5" are both refused, with no conversion.
  const auto* number = node->as_integer();
  if (number == nullptr) throw SiteError{LineOf(*node), where + key, "must be a whole number"};
  return number->get();
}

// For errors about a value already read: Text and Number return only the value, so the node is
// looked up again for its line.
int KeyLine(const toml::table& table, const char* key, int fallback) {
  const toml::node* node = table.get(key);
  return node != nullptr ? LineOf(*node) : fallback;
}

// An array of tables ([[bus]], [[bus.camera]]); empty when the key is not there.
const toml::array* Tables(const toml::table& table, const char* key, const std::string& where) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return nullptr;
  const toml::array* array = node->as_array();
  // ReadBus and ReadSite dereference as_table() on every element and rely on this test for it.
  if (array == nullptr || !array->is_array_of_tables()) {
    throw SiteError{LineOf(*node), where + key, std::string("must be [[") + (where.empty() ? "" : "bus.") + key +
                                                    "]] tables"};
  }
  return array;
}

// The path the system opens: ".." above the root stays at the root, as the system takes it
// (cleanPath keeps "/../etc/passwd", which names /etc/passwd).
std::string Absolute(const std::string& siteFolder, const std::string& path) {
  // A name starting with ':' is a file like any other here, not one of Qt's resources.
  const QString name = QString::fromStdString(path.rfind(':', 0) == 0 ? "./" + path : path);
  QString clean = QDir::cleanPath(QDir(QString::fromStdString(siteFolder)).absoluteFilePath(name));
  while (clean == "/.." || clean.startsWith("/../")) clean = clean.size() == 3 ? "/" : clean.mid(3);
  return clean.toStdString();
}

// A bus's name is a folder name in backups: one plain path component.
bool FolderName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    // Without the cast, a signed char would make the bytes of non-ASCII UTF-8 letters negative,
    // and so refused as control characters.
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

// `golden`, made absolute; `inherited` when the table names none.
std::string GoldenOf(const toml::table& table, const std::string& where, int tableLine, const std::string& siteFolder,
                     const std::string& inherited) {
  const std::optional<std::string> golden = Text(table, "golden", where, tableLine, false);
  if (!golden) return inherited;
  if (golden->empty()) throw SiteError{KeyLine(table, "golden", tableLine), where + "golden", "empty"};
  return Absolute(siteFolder, *golden);
}

// settings = { shutter = "AES", bright_day = 12 }: each checked as `set` checks it.
std::vector<SiteSetting> ReadSettings(const toml::table& table, const std::string& where, bool golden) {
  const toml::node* node = table.get("settings");
  if (node == nullptr) return {};
  const std::string at = where + "settings";
  const toml::table* values = node->as_table();
  if (values == nullptr) throw SiteError{LineOf(*node), at, "must be a table: settings = { shutter = \"AES\" }"};
  if (!golden) {
    throw SiteError{LineOf(*node), at,
                    "settings go on top of a golden file: give golden here, for the bus or for the site"};
  }
  std::vector<SiteSetting> out;
  for (const auto& [key, value] : *values) {
    const int line = key.source().begin.line != 0 ? static_cast<int>(key.source().begin.line) : LineOf(value);
    const std::string name(key.str());
    std::string text;
    if (const auto* s = value.as_string()) {
      text = s->get();
    } else if (const auto* n = value.as_integer()) {
      text = std::to_string(n->get());  // as typed on the command line: bright_day=12
    } else {
      throw SiteError{line, at + "." + name, "must be a value as set takes it: text in quotes or a whole number"};
    }
    std::string why;
    std::optional<SiteSetting> one = TemplateSetting(name, text, why);
    if (!one) throw SiteError{line, at + "." + name, why};
    one->Line = line;
    // Two names for one register (color_killer and burst) would leave it to chance which wins.
    for (const SiteSetting& earlier : out) {
      if (settings::ByName(earlier.Name)->Index == settings::ByName(one->Name)->Index) {
        throw SiteError{line, at + "." + name, earlier.Name + " sets the same register: give one of them"};
      }
    }
    out.push_back(std::move(*one));
  }
  // In the settings table's order, as `set --from-file` sends a JSON document's.
  std::vector<SiteSetting> ordered;
  for (const settings::Setting& s : settings::All()) {
    for (const SiteSetting& one : out) {
      if (one.Name == s.Name) ordered.push_back(one);
    }
  }
  return ordered;
}

SiteCamera ReadCamera(const toml::table& table, const std::string& where, const std::string& siteFolder,
                      const std::string& busGolden) {
  SiteCamera camera;
  camera.Line = LineOf(table);
  OnlyKnown(table, where, {"id", "label", "golden", "settings"});
  const std::int64_t id = *Number(table, "id", where, camera.Line, true);
  if (id < 0 || id > 999) {
    throw SiteError{KeyLine(table, "id", camera.Line), where + "id",
                    std::to_string(id) + " is no camera ID (0 to 999)"};
  }
  camera.Id = static_cast<int>(id);
  camera.Label = Text(table, "label", where, camera.Line, false).value_or("");
  camera.Golden = GoldenOf(table, where, camera.Line, siteFolder, busGolden);
  camera.Settings = ReadSettings(table, where, !camera.Golden.empty());
  return camera;
}

SiteBus ReadBus(const toml::table& table, const std::string& where, const std::string& siteFolder,
                const std::string& siteGolden) {
  SiteBus bus;
  bus.Line = LineOf(table);
  OnlyKnown(table, where, {"name", "port", "speed", "wait", "rs485", "rts_active", "rts_before", "rts_after", "golden", "camera"});
  const std::string golden = GoldenOf(table, where, bus.Line, siteFolder, siteGolden);
  bus.Name = *Text(table, "name", where, bus.Line, true);
  if (!FolderName(bus.Name)) {
    throw SiteError{KeyLine(table, "name", bus.Line), where + "name",
                    Quoted(bus.Name) + " cannot be a folder name (no /, \\ or :, not empty, not . or ..)"};
  }
  bus.Port = *Text(table, "port", where, bus.Line, true);
  if (bus.Port.empty()) throw SiteError{KeyLine(table, "port", bus.Line), where + "port", "empty"};
  if (const std::optional<std::int64_t> speed = Number(table, "speed", where, bus.Line, false)) {
    if (*speed != 4800 && *speed != 9600) {
      throw SiteError{KeyLine(table, "speed", bus.Line), where + "speed",
                      std::to_string(*speed) + " bps: the cameras run at 4800 or 9600"};
    }
    bus.Speed = static_cast<int>(*speed);
  }
  if (const std::optional<std::int64_t> wait = Number(table, "wait", where, bus.Line, false)) {
    if (!BlockTransfer::ReplyWaitInRange(*wait)) {
      throw SiteError{KeyLine(table, "wait", bus.Line), where + "wait",
                      std::to_string(*wait) + " ms: the wait for an answer is " +
                          std::to_string(BlockTransfer::kMinReplyWaitMs) + " to " +
                          std::to_string(BlockTransfer::kMaxReplyWaitMs) + " ms"};
    }
    bus.WaitMs = static_cast<std::uint32_t>(*wait);
  }
  if (const std::optional<std::string> who = Text(table, "rs485", where, bus.Line, false)) {
    bus.Direction.By = serial::DirectionFromWord(*who);
    if (!bus.Direction.By) {
      throw SiteError{KeyLine(table, "rs485", bus.Line), where + "rs485",
                      Quoted(*who) + ": who turns the line round is \"tool\", \"driver\", \"adapter\" or \"auto\""};
    }
  }
  if (const std::optional<std::string> level = Text(table, "rts_active", where, bus.Line, false)) {
    if (*level != "high" && *level != "low") {
      throw SiteError{KeyLine(table, "rts_active", bus.Line), where + "rts_active",
                      Quoted(*level) + ": RTS is active \"high\" or \"low\""};
    }
    bus.Direction.RtsActiveLow = *level == "low";
  }
  for (const char* key : {"rts_before", "rts_after"}) {
    const std::optional<std::int64_t> ms = Number(table, key, where, bus.Line, false);
    if (!ms) continue;
    if (*ms < 0 || *ms > serial::kMaxTurnaroundMs) {
      throw SiteError{KeyLine(table, key, bus.Line), where + key,
                      std::to_string(*ms) + " ms: a delay around sending is 0 to " +
                          std::to_string(serial::kMaxTurnaroundMs) + " ms"};
    }
    (std::string(key) == "rts_before" ? bus.Direction.BeforeMs : bus.Direction.AfterMs) = static_cast<std::uint32_t>(*ms);
  }
  if (const toml::array* cameras = Tables(table, "camera", where)) {
    for (std::size_t i = 0; i < cameras->size(); ++i) {
      const std::string at = where + "camera[" + std::to_string(i + 1) + "].";
      SiteCamera camera = ReadCamera(*cameras->get(i)->as_table(), at, siteFolder, golden);
      for (const SiteCamera& earlier : bus.Cameras) {
        if (earlier.Id == camera.Id) {
          throw SiteError{KeyLine(*cameras->get(i)->as_table(), "id", camera.Line), at + "id",
                          "ID " + std::to_string(camera.Id) + " is on bus " + Quoted(bus.Name) +
                              " already (line " + std::to_string(earlier.Line) + ")"};
        }
      }
      bus.Cameras.push_back(std::move(camera));
    }
  }
  return bus;
}

// What a bus's port stands for, as the system opens it: a port name through the device map;
// a network address as the program's hold on it (the host in lower case, the port as a
// number), so the two schemes to one server port are one; a path as the file it names, with
// links, "." and ".." resolved (only made absolute when there is no such file yet).
std::string DeviceOf(const std::string& port) {
  const std::string device = serial::Devices().DeviceFor(port);
  if (!serial::KindOf(device).Scheme.empty()) {
    serial::NetAddress address;
    if (!serial::ParseNetAddress(device, address)) return device;
    const std::string host = QString::fromStdString(address.host).toLower().toStdString();
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(address.port);
  }
  const QFileInfo file(QString::fromStdString(device));
  const QString canonical = file.canonicalFilePath();
  return (canonical.isEmpty() ? QDir::cleanPath(file.absoluteFilePath()) : canonical).toStdString();
}

Site ReadSite(const toml::table& root, const std::string& path) {
  Site site;
  site.Path = path;
  const std::string folder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
  OnlyKnown(root, "", {"name", "golden", "bus"});
  site.Name = Text(root, "name", "", 1, false).value_or("");
  const std::string golden = GoldenOf(root, "", 1, folder, "");
  const toml::array* buses = Tables(root, "bus", "");
  if (buses == nullptr || buses->empty()) throw SiteError{1, "bus", "no [[bus]] in the site file"};
  for (std::size_t i = 0; i < buses->size(); ++i) {
    const std::string at = "bus[" + std::to_string(i + 1) + "].";
    const toml::table& table = *buses->get(i)->as_table();
    SiteBus bus = ReadBus(table, at, folder, golden);
    for (const SiteBus& earlier : site.Buses) {
      if (earlier.Name == bus.Name) {
        throw SiteError{KeyLine(table, "name", bus.Line), at + "name",
                        Quoted(bus.Name) + " names the bus of line " + std::to_string(earlier.Line) + " too"};
      }
      if (serial::SamePort(earlier.Port, bus.Port)) {
        throw SiteError{KeyLine(table, "port", bus.Line), at + "port",
                        Quoted(bus.Port) + " is the port of bus " + Quoted(earlier.Name) + " too (line " +
                            std::to_string(earlier.Line) + ")"};
      }
      // Written another way, it is still one device: the second bus would find it busy,
      // held by the first.
      if (const std::string device = DeviceOf(bus.Port); device == DeviceOf(earlier.Port)) {
        throw SiteError{KeyLine(table, "port", bus.Line), at + "port",
                        Quoted(bus.Port) + " is the port of bus " + Quoted(earlier.Name) + " too (line " +
                            std::to_string(earlier.Line) + ": " + Quoted(earlier.Port) + "; both stand for " +
                            device + ")"};
      }
    }
    site.Buses.push_back(std::move(bus));
  }
  return site;
}

// toml++ must only see letters beyond ASCII inside quoted strings and comments: elsewhere
// (a bare key, an unquoted value) its 3.3.0 reaches a point it holds for unreachable. The
// first such byte outside them, with its line and column (in characters); nullopt if none.
struct Place {
  int Line;
  int Column;
  std::string What;
};

std::optional<Place> BeyondAsciiOutsideQuotes(std::string_view text) {
  std::size_t i = 0;
  int line = 1;
  int column = 1;
  // One byte on: the column counts characters, so a UTF-8 sequence's later bytes do not count.
  const auto step = [&] {
    const unsigned char c = static_cast<unsigned char>(text[i++]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  };
  const auto at = [&](std::string_view mark) { return text.substr(i, mark.size()) == mark; };
  if (at("\xEF\xBB\xBF")) i += 3;  // a byte order mark, which toml++ takes
  // A quote opens a string only where a key or a value may begin (at a line's start, after
  // "=", ".", "[", "{" or ","); elsewhere ("5\"") toml++ reads on past it, and so does this.
  char last = '\n';
  const auto opens = [&last] { return last == '\n' || last == '=' || last == '.' || last == '[' || last == '{' || last == ','; };
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool quoteOpens = opens();
    if (c == '\n' || (c != ' ' && c != '\t' && c != '\r')) last = static_cast<char>(c);
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') step();
    } else if (quoteOpens && (at("\"\"\"") || at("'''"))) {
      const std::string_view close = text.substr(i, 3);
      const bool escapes = close[0] == '"';
      for (int n = 0; n < 3; ++n) step();
      while (i < text.size() && !at(close)) {
        if (escapes && text[i] == '\\' && i + 1 < text.size()) step();
        step();
      }
      // The close, and up to two quotes of its kind before it that belong to the string.
      for (int n = 0; n < 5 && i < text.size() && text[i] == close[0]; ++n) step();
    } else if (quoteOpens && (c == '"' || c == '\'')) {
      const char quote = static_cast<char>(c);
      step();
      while (i < text.size() && text[i] != quote && text[i] != '\n') {
        if (quote == '"' && text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') step();
        step();
      }
      if (i < text.size() && text[i] == quote) step();
    } else if (c >= 0x80) {
      // A whole UTF-8 sequence is named by its code point, anything else by its byte.
      const std::size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
      char32_t point = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
      bool whole = length > 1 && i + length <= text.size();
      for (std::size_t n = 1; whole && n < length; ++n) {
        const unsigned char next = static_cast<unsigned char>(text[i + n]);
        whole = (next & 0xC0) == 0x80;
        point = (point << 6) | (next & 0x3F);
      }
      char name[16];
      if (whole) {
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(point));
      } else {
        std::snprintf(name, sizeof name, "byte 0x%02X", static_cast<unsigned>(c));
      }
      return Place{line, column, name};
    } else {
      step();
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Site> ParseSite(std::string_view text, const std::string& path, std::string& error) {
  // TOML allows no control character but tab and line ends, in strings or out; toml++ is
  // spared them, as it is letters beyond ASCII where it reads keys and values.
  int line = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') ++line;
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
      char name[8];
      std::snprintf(name, sizeof name, "0x%02X", static_cast<unsigned>(c));
      error = path + ":" + std::to_string(line) + ": control character " + name + ": not allowed in a site file";
      return std::nullopt;
    }
  }
  if (const std::optional<Place> place = BeyondAsciiOutsideQuotes(text)) {
    error = path + ":" + std::to_string(place->Line) + ":" + std::to_string(place->Column) + ": " + place->What +
            " outside quotes: a key or value with letters beyond ASCII must be in quotes";
    return std::nullopt;
  }
  // The net under that scan: the text is read first with every letter beyond ASCII made a "~",
  // which TOML takes in strings and comments and nowhere else. Only a text whose such letters
  // are all in strings and comments, where toml++ handles them soundly, is read as it is.
  std::string probe(text);
  const std::size_t mark = probe.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;  // a byte order mark stays one
  for (std::size_t i = mark; i < probe.size(); ++i) {
    if (static_cast<unsigned char>(probe[i]) >= 0x80) probe[i] = '~';
  }
  if (probe != text) {
    try {
      (void)toml::parse(probe, path);
    } catch (const toml::parse_error& e) {
      error = path + ":" + std::to_string(e.source().begin.line) +
              ": letters beyond ASCII outside quotes, or a line TOML does not take: a key or value with letters "
              "beyond ASCII must be in quotes";
      return std::nullopt;
    }
  }
  toml::table root;
  try {
    root = toml::parse(text, path);
  } catch (const toml::parse_error& e) {
    // toml++ says what it expected; the key, where it knows one, is in its description.
    std::ostringstream out;
    out << path << ':' << e.source().begin.line << ": " << e.description();
    error = out.str();
    return std::nullopt;
  }
  try {
    return ReadSite(root, path);
  } catch (const SiteError& e) {
    error = path + ":" + std::to_string(e.Line) + ": " + e.Key + ": " + e.Why;
    return std::nullopt;
  }
}

std::optional<Site> LoadSite(const std::string& path, std::string& error) {
  const std::optional<std::string> bytes = ReadFileBytes(path, error);
  if (!bytes) return std::nullopt;
  return ParseSite(*bytes, path, error);
}

}  // namespace cameras
