#pragma once
// A site: several camera buses at once (local adapters and device servers), each with its
// cameras, as one human-written TOML file describes it:
//
//   name = "Depot North"
//   [[bus]]
//   name = "gate"                        # folder name in backups and reports
//   port = "rfc2217://gate.example:2217" # a path, COMn, rfc2217://... or socket://...
//   speed = 9600                         # optional, 9600 when left out
//   wait = 2000                          # optional: each answer's wait, ms (100 to 5000)
//   rs485 = "auto"                       # optional: who turns the line round (tool, driver, adapter, auto)
//   rts_active = "low"                   # optional: RTS level while sending (high, low)
//   rts_before = 2                       # optional: delay before sending, ms (0 to 1000)
//   rts_after = 5                        # optional: hold after sending, ms (0 to 1000)
//     [[bus.camera]]
//     id = 5
//     label = "Gate 3 east"              # optional
//     golden = "golden/gate3.dat"        # optional, relative to the site file
//     settings = { shutter = "AES" }     # optional: on top of the golden file (Templates.h)
//
// `golden` may also stand for the whole site (at the top) or a bus (in its [[bus]] table): it
// is then every camera's there that names none of its own.
// Reading is strict, since a typo must not pass silently: every key is checked, unknown keys
// are refused, and so are two buses on one device (however its name is written) or of one
// name, one ID twice on a bus, and letters beyond ASCII outside quotes and comments.
// An error names the file, the line and the key: "site.toml:7: bus[2].camera[1].id: 1000 is
// no camera ID (0 to 999)". Numbers in keys count from 1, as the tables stand in the file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/Direction.h"

namespace cameras {

// One of a camera's own settings: its stable name and its value on the wire.
struct SiteSetting {
  std::string Name;
  int Value = 0;
  int Line = 0;
  bool operator==(const SiteSetting&) const = default;
};

struct SiteCamera {
  int Id = 0;
  std::string Label;   // empty when not given
  std::string Golden;  // the golden settings file (its own, its bus's or the site's), made absolute; empty when none
  int Line = 0;        // of its [[bus.camera]] table
  std::vector<SiteSetting> Settings{};  // on top of the golden file, in the settings table's order
  bool operator==(const SiteCamera&) const = default;
};

struct SiteBus {
  std::string Name;
  std::string Port;
  int Speed = 9600;
  std::vector<SiteCamera> Cameras;
  int Line = 0;  // of its [[bus]] table
  std::uint32_t WaitMs = 0;  // `wait`: each answer's wait on this bus, ms; 0: the run's own
  // `rs485`, `rts_active`, `rts_before`, `rts_after`: over the run's own direction.
  serial::DirectionChoice Direction;
  bool operator==(const SiteBus&) const = default;
};

struct Site {
  std::string Name;
  std::string Path;  // the site file
  std::vector<SiteBus> Buses;
};

// Reads a site file's text; `path` names it in errors and is the folder golden files are
// taken relative to. nullopt with `error` set ("<path>:<line>: <key>: <why>") otherwise.
std::optional<Site> ParseSite(std::string_view text, const std::string& path, std::string& error);
// Reads the file (regular files up to 1 MiB); errors as ParseSite, or "<path>: <why>".
std::optional<Site> LoadSite(const std::string& path, std::string& error);

}  // namespace cameras
