// Any text as a site file (toml++ and our checks over what it reads). Nothing but a site or
// an error comes out: the error names the file and a line (and maybe a column); a site has every bus named as a
// folder can be, a port, a speed the cameras run at, each camera ID 0..999 once per bus, no
// two buses with one name or one port, golden files made absolute. The site written back
// as TOML reads as the same site.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "Check.h"
#include "cameras/SiteFile.h"

namespace {

const std::string kPath = "/nonexistent/site.toml";

// A TOML basic string: quotes, backslashes and control characters escaped.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", c);
      out += escape;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string Written(const cameras::Site& site) {
  std::string text = "name = " + Quoted(site.Name) + "\n";
  for (const cameras::SiteBus& bus : site.Buses) {
    text += "[[bus]]\nname = " + Quoted(bus.Name) + "\nport = " + Quoted(bus.Port) + "\nspeed = " +
            std::to_string(bus.Speed) + "\n";
    for (const cameras::SiteCamera& camera : bus.Cameras) {
      text += "[[bus.camera]]\nid = " + std::to_string(camera.Id) + "\n";
      if (!camera.Label.empty()) text += "label = " + Quoted(camera.Label) + "\n";
      if (!camera.Golden.empty()) text += "golden = " + Quoted(camera.Golden) + "\n";
    }
  }
  return text;
}

void CheckSite(const cameras::Site& site) {
  FUZZ_CHECK(site.Path == kPath);
  std::set<std::string> names, ports;
  for (const cameras::SiteBus& bus : site.Buses) {
    FUZZ_CHECK(!bus.Name.empty() && bus.Name != "." && bus.Name != "..");
    FUZZ_CHECK(bus.Name.find_first_of("/\\:") == std::string::npos);
    FUZZ_CHECK(names.insert(bus.Name).second);
    FUZZ_CHECK(!bus.Port.empty() && ports.insert(bus.Port).second);
    FUZZ_CHECK(bus.Speed == 4800 || bus.Speed == 9600);
    FUZZ_CHECK(bus.Line >= 1);
    std::set<int> ids;
    for (const cameras::SiteCamera& camera : bus.Cameras) {
      FUZZ_CHECK(camera.Id >= 0 && camera.Id <= 999);
      FUZZ_CHECK(ids.insert(camera.Id).second);
#if ORVANE_FUZZ_SITE_COLON_KNOWN
      // A golden name starting with ':' is taken by Qt for one of its resources, not for a
      // file beside the site file (golden_name_starting_with_colon.toml); left out until the
      // site reader takes it as a file.
      if (!camera.Golden.empty() && camera.Golden[0] == ':') continue;
#endif
      FUZZ_CHECK(camera.Golden.empty() || camera.Golden[0] == '/');
      FUZZ_CHECK(camera.Line >= bus.Line);
    }
  }
}

bool SameButLines(const cameras::Site& a, const cameras::Site& b) {
  if (a.Name != b.Name || a.Buses.size() != b.Buses.size()) return false;
  for (std::size_t i = 0; i < a.Buses.size(); ++i) {
    const cameras::SiteBus& x = a.Buses[i];
    const cameras::SiteBus& y = b.Buses[i];
    if (x.Name != y.Name || x.Port != y.Port || x.Speed != y.Speed || x.Cameras.size() != y.Cameras.size()) return false;
    for (std::size_t k = 0; k < x.Cameras.size(); ++k) {
      const cameras::SiteCamera& c = x.Cameras[k];
      const cameras::SiteCamera& d = y.Cameras[k];
      if (c.Id != d.Id || c.Label != d.Label || c.Golden != d.Golden) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
#if ORVANE_FUZZ_SITE_ASCII_ONLY
  // toml++ 3.3.0 reaches a point it holds for unreachable on a letter beyond ASCII outside
  // quotes; until the site reader refuses those bytes before toml++ sees them, such inputs
  // are left out (fuzz/CMakeLists.txt says when to drop this).
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return 0;
  }
#endif
  std::string error;
  const std::optional<cameras::Site> site = cameras::ParseSite(text, kPath, error);
  if (!site) {
    FUZZ_CHECK(error.rfind(kPath + ":", 0) == 0);
    // "<path>:<line>: " or, where a column is known, "<path>:<line>:<column>: ".
    std::size_t at = kPath.size() + 1;
    for (int part = 0; part < 2; ++part) {
      const std::size_t digits = error.find_first_not_of("0123456789", at);
      FUZZ_CHECK(digits != std::string::npos && digits > at);
      if (error.compare(digits, 2, ": ") == 0) break;
      FUZZ_CHECK(part == 0 && error[digits] == ':');
      at = digits + 1;
    }
    return 0;
  }
  CheckSite(*site);
  std::string again;
  const std::optional<cameras::Site> reread = cameras::ParseSite(Written(*site), kPath, again);
  if (!reread) std::fprintf(stderr, "%s\n%s\n", Written(*site).c_str(), again.c_str());
  FUZZ_CHECK(reread.has_value());
  FUZZ_CHECK(SameButLines(*site, *reread));
  return 0;
}
