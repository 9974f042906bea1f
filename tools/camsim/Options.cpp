/*
 * Turns the command line into an Options value and works out which faults hold for one camera.
 * ParseArgs takes the arguments from left to right and stops at the first mistake or at a request
 * for help. Faults written after an ID are parsed into a set of their own and stored under that
 * ID. FaultsFor lays them over the general faults afterwards, so it makes no difference whether
 * --id comes before or after switches such as --noise.
 */
#include "camsim/Options.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace camsim {
namespace {

// Both limits fit easily in an int, which the casts further down depend on. The error messages
// spell the numbers out, so a change here has to be made there too.
constexpr long long kMaxMs = 600000;
constexpr long long kMaxNoise = 4096;

// Whole-string decimal only: "12x", "-1" or "" are mistakes the user should hear about.
std::optional<long long> Number(const std::string& s, long long lo, long long hi) {
  long long v = 0;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  // from_chars stops at the first character it cannot use: for "12x" p points at the x and differs
  // from end. "-1" does parse, and is refused because it lies below lo. A number too large for
  // long long comes back as an error in ec.
  if (s.empty() || ec != std::errc() || p != end || v < lo || v > hi) return std::nullopt;
  return v;
}

// "83": a register write code in hex, 80..97.
bool SetIgnored(const std::string& text, Faults& f) {
  unsigned v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v, 16);
  // The length test refuses "083", which would otherwise parse to a code in range. f is written
  // only after all the tests, so a bad code leaves it unchanged.
  if (text.size() != 2 || ec != std::errc() || p != end || v < 0x80 || v > 0x97) return false;
  f.IgnoredRegister = static_cast<std::uint8_t>(v);
  return true;
}

// "silent,noise=4": one camera's faults after its ID. Empty on success, else the problem.
std::string CameraFaultList(const std::string& list, Faults& f) {
  std::size_t start = 0;
  // The <= lets an empty item at the end be seen. With "silent," the first round sets start to 7,
  // the length of the list, so a second round reads "" and reports an unknown fault. Without a
  // comma at the end, start lands one past the length and the loop ends.
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string item = list.substr(start, comma - start);
    start = comma + 1;
    const std::size_t eq = item.find('=');
    // Without an equals sign eq is npos, and substr then gives the whole item as the name.
    const std::string name = item.substr(0, eq);
    if (name == "silent" || name == "short" || name == "garbage") {
      if (eq != std::string::npos) return "fault " + name + " takes no value";
      (name == "silent" ? f.Silent : name == "short" ? f.Short : f.Garbage) = true;
      continue;
    }
    if (name == "ignore") {
      // A missing value becomes an empty string, which fails SetIgnored's length test, so a
      // missing code and a wrong one give the same message.
      const std::string code = eq == std::string::npos ? "" : item.substr(eq + 1);
      if (!SetIgnored(code, f)) return "fault ignore needs =a register code 80..97 (hex)";
      continue;
    }
    if (name != "noise" && name != "split" && name != "late") return "unknown fault '" + item + "'";
    const long long hi = name == "noise" ? kMaxNoise : kMaxMs;
    const auto v = eq == std::string::npos ? std::nullopt : Number(item.substr(eq + 1), 0, hi);
    if (!v) return "fault " + name + " needs =" + (name == "noise" ? "a byte count 0..4096" : "milliseconds 0..600000");
    if (name == "noise") f.Noise = static_cast<int>(*v);
    if (name == "split") f.SplitMs = static_cast<int>(*v);
    if (name == "late") f.LateMs = static_cast<int>(*v);
  }
  return {};
}

}  // namespace

Faults FaultsFor(const Options& options, int id) {
  Faults f = options.Faults;
  const auto own = options.CameraFaults.find(id);
  if (own == options.CameraFaults.end()) return f;
  const Faults& c = own->second;
  // The switches are joined with OR: a camera's own list can add one of these faults but cannot
  // take away one set for all cameras.
  f.Silent = f.Silent || c.Silent;
  f.Short = f.Short || c.Short;
  f.Garbage = f.Garbage || c.Garbage;
  // The camera's own count replaces the general one and is not added to it: with --noise 8 --id
  // 9:noise=4, camera 9 sends 4 bytes and the others 8. A count of 0 leaves the general one in
  // force.
  if (c.Noise > 0) f.Noise = c.Noise;
  if (c.SplitMs) f.SplitMs = c.SplitMs;
  if (c.LateMs) f.LateMs = c.LateMs;
  if (c.IgnoredRegister) f.IgnoredRegister = c.IgnoredRegister;
  return f;
}

ParsedArgs ParseArgs(const std::vector<std::string>& args) {
  ParsedArgs r;
  Options& o = r.options;
  // Returns a copy of r with the error set, so each failing check can leave ParseArgs in one
  // statement. The options read up to then go along with it.
  auto fail = [&r](std::string message) {
    r.outcome = ParsedArgs::Outcome::Error;
    r.error = std::move(message);
    return r;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    // The cut is at the first equals sign, so "--id=7:noise=4" gives the name "--id" and the value
    // "7:noise=4". Arguments that do not begin with two dashes are left whole.
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }

    // Without an inline value this takes the next argument and moves i past it, so it may be
    // called only once for each option.
    auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    auto flag = [&]() { return !inlineValue; };

    if (name == "--help" || name == "-h") {
      r.outcome = ParsedArgs::Outcome::Help;
      return r;
    }

    if (name == "--silent" || name == "--short" || name == "--garbage") {
      if (!flag()) return fail(name + " takes no value");
      if (name == "--silent") o.Faults.Silent = true;
      if (name == "--short") o.Faults.Short = true;
      if (name == "--garbage") o.Faults.Garbage = true;
      continue;
    }

    if (name == "--ignore") {
      const auto v = value();
      if (!v || !SetIgnored(*v, o.Faults)) return fail("--ignore needs a register code 80..97 (hex)");
      continue;
    }

    if (name == "--link" || name == "--trace" || name == "--state") {
      const auto v = value();
      // "--link=" gives a value that is present but empty, so both cases need a test.
      if (!v || v->empty()) return fail(name + " needs a path");
      (name == "--link" ? o.Link : name == "--trace" ? o.TracePath : o.StatePath) = *v;
      continue;
    }

    // One row for each option that takes a number: its limits and the words that describe them in
    // an error. The range check and the messages below work from the row alone; storing the value
    // needs a branch of its own.
    struct Numeric {
      const char* name;
      long long lo, hi;
      const char* what;
    };
    static const Numeric numerics[] = {
        {"--id", 0, kMaxCameraId, "a camera ID 0..999"},
        {"--reply-delay", 0, kMaxMs, "milliseconds 0..600000"},
        {"--noise", 0, kMaxNoise, "a byte count 0..4096"},
        {"--split", 0, kMaxMs, "milliseconds 0..600000"},
        {"--late", 0, kMaxMs, "milliseconds 0..600000"},
        {"--idle-flush", 0, kMaxMs, "milliseconds 0..600000"},
        {"--seed", 0, std::numeric_limits<std::uint32_t>::max(), "a number 0..4294967295"},
    };
    const auto n = std::find_if(std::begin(numerics), std::end(numerics),
                                [&name](const Numeric& x) { return name == x.name; });
    // value() has not been called yet, so i still points at this argument, and the message shows
    // it as typed, with any =value part.
    if (n == std::end(numerics)) return fail("unknown argument '" + args[i] + "'");

    auto text = value();
    if (!text) return fail(name + " needs " + n->what);
    // --id N:FAULTS gives that camera faults of its own.
    std::optional<std::string> faultList;
    // The list has to be cut off before Number runs, because Number accepts nothing after the
    // digits. "7:silent,noise=4" leaves "7" in text and "silent,noise=4" in faultList. "7:" gives
    // an empty list, which CameraFaultList refuses.
    if (name == "--id") {
      if (const auto colon = text->find(':'); colon != std::string::npos) {
        faultList = text->substr(colon + 1);
        text->resize(colon);
      }
    }
    const auto v = Number(*text, n->lo, n->hi);
    if (!v) return fail(name + " needs " + n->what + ", got '" + *text + "'");
    // Holds the exact value for every option but --seed, whose upper limit is beyond an int; that
    // branch goes back to *v.
    const int asInt = static_cast<int>(*v);

    if (name == "--id") {
      // Numbers are compared, not text, so "7" and "007" count as the same camera.
      if (std::find(o.Ids.begin(), o.Ids.end(), asInt) != o.Ids.end())
        return fail("camera ID " + *text + " given twice");
      o.Ids.push_back(asInt);
      if (faultList) {
        Faults own;
        if (const std::string problem = CameraFaultList(*faultList, own); !problem.empty())
          return fail("--id " + *text + ": " + problem);
        o.CameraFaults[asInt] = own;
      }
    } else if (name == "--reply-delay") {
      o.ReplyDelayMs = asInt;
    } else if (name == "--noise") {
      o.Faults.Noise = asInt;
    } else if (name == "--split") {
      o.Faults.SplitMs = asInt;
    } else if (name == "--late") {
      o.Faults.LateMs = asInt;
    } else if (name == "--idle-flush") {
      o.IdleFlushMs = asInt;
    } else {
      // Only --seed is left at this point. A new row in numerics without a branch above would end
      // up here and overwrite the seed.
      o.Seed = static_cast<std::uint32_t>(*v);
    }
  }

  // Camera 0 is added only when no --id was given, so --id 5 alone puts just camera 5 on the bus.
  if (o.Ids.empty()) o.Ids.push_back(0);
  return r;
}

// The ranges and defaults in this text are typed by hand, not taken from the constants or the
// table above, so they have to be kept in step with the parser. The raw string is returned exactly
// as laid out, line breaks and indentation included.
std::string HelpText() {
  return R"(Usage: camsim [options]

Plays one or more CCD cameras on an RS-485 bus behind a pseudo-terminal. Any program
that opens the printed device (or the --link path) as a serial port talks to them.
The slave device's path is the first line on standard output; camsim then serves
until SIGINT, SIGTERM or SIGHUP, removes its link and exits 0. Nothing else goes to
standard output; errors go to standard error.

Options:
  --link PATH        make PATH a symbolic link to the pty slave. A stale symlink is
                     replaced; anything else at PATH is left alone and camsim fails.
  --id N[:FAULTS]    a camera with ID N (0..999) is on the bus. Repeat for more.
                     Default: one camera, ID 0. Packets for other IDs are traced
                     but get no reply and change nothing. FAULTS, comma-separated,
                     apply to this camera's replies only: silent, short, garbage,
                     noise=N, split=MS, late=MS, ignore=CODE (e.g. --id 7:silent
                     --id 9:noise=4 --id 5:ignore=83).
  --reply-delay MS   pause between a complete request and its reply (default 20).
  --trace FILE       write one line per packet, frame or run of skipped bytes
                     received (see below). FILE is truncated at start.
  --state FILE       keep FILE holding every camera's three blocks (see below),
                     rewritten (a temporary FILE.tmp renamed into place) at start
                     and whenever a block changes.
  --idle-flush MS    after MS of quiet on the line, give up on a started but
                     unfinished packet or frame and skip its bytes (default 1000;
                     0 never).
  --seed N           seed for --noise, for repeatable runs.
  -h, --help         this text.

Faults, applied to every camera's replies (they combine; --id N:FAULTS for one camera):
  --silent           never answer.
  --noise N          send N random bytes (never A1) before each reply.
  --short            leave off the reply's last byte.
  --split MS         send the reply in two halves with a pause of MS between.
  --late MS          start the reply after MS instead of the reply delay.
  --garbage          send 5A instead of A1 as the reply's first byte.
  --ignore CODE      hold no value for the register that write code CODE (hex,
                     80..97) sets: its packets and its byte in a standard block
                     frame leave the byte as it was (--ignore 83: the shutter).

Line protocol:
  Command packet (9 bytes): A1 IDlo IDhi CODE VALUE EXT 00 00 55
    CODE 0D resets all three blocks; 80..97 writes standard-block byte CODE-7F
    (81 also writes byte 3 from EXT); 10/11/12 ask for the standard, title or
    privacy-zone block; the other codes are key presses and are only traced.
  Block frame: A1 IDlo IDhi FF COUNT TYPE, then the block (TYPE 10: 29 bytes,
    11: 22 bytes, 12: 18 bytes, each ending in 55); it replaces the block.
    COUNT is traced but not checked.
  Reply: A1 00, then the block's bytes.
  Bytes that fit neither shape are skipped up to the next A1. A run of skipped bytes
  is traced once what follows it is complete or the line goes quiet, as one line
  however it arrived (a run longer than 256 bytes in lines of 256).

Trace format (one line each, flushed at once; hex is two-digit uppercase):
  id=5 packet A1 05 00 83 09 00 00 00 55
  id=5 frame A1 05 00 FF 1B 10 00 01 ... 55
  skip 3F 00

State format (one line per camera and block; cameras in --id order):
  id=5 std 00 01 00 00 01 05 13 08 01 05 07 05 05 01 05 05 03 01 01 09 09 00 02 01 02 00 00 00 55
  id=5 title 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 20 00 00 01 00 55
  id=5 pzone 00 00 00 00 00 00 00 00 00 00 00 00 01 01 01 01 00 55

Exit status: 0 after a stop signal or --help; 1 when the pty, link, trace or state file
cannot be set up; 2 for bad arguments.
)";
}

}  // namespace camsim
