/*
 * Turns the command line into an Options value, or into a Help or Error outcome, the latter with a
 * one-line message. ParseArgs walks the arguments once, left to right, and stops at the first
 * problem or at a help request; its string-returning helpers report a problem as text, with empty
 * meaning success. Faults common to all cameras and those given to one camera are stored apart,
 * and FaultsFor merges them when asked, so `--noise 2 --id 9:late=50` and the reverse order give
 * the same result. Rules that tie two options together are checked once the loop has ended.
 */
#include "camsim/Options.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace camsim {
namespace {

// These limits are also spelt out in the error messages and the help text, so a change here has to
// be made there too. Accepted values are cast to int, which both limits must keep fitting.
constexpr long long kMaxMs = 600000;
constexpr long long kMaxNoise = 4096;

// Whole-string decimal only: "12x", "-1" or "" are mistakes the user should hear about.
std::optional<long long> Number(const std::string& s, long long lo, long long hi) {
  long long v = 0;
  // from_chars works on a plain pointer range and stops at the first character it cannot use, so
  // the end is kept to tell whether the whole string was read.
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  // For "12x" the parse succeeds with 12 but p stops at the x, so p != end rejects it. "-1" parses
  // in full and falls to v < lo, as the callers' lower bounds are 0 or more. A number too big for
  // long long comes back with ec set. Leading zeros pass: "007" is 7.
  if (s.empty() || ec != std::errc() || p != end || v < lo || v > hi) return std::nullopt;
  return v;
}

// "83": a register write code in hex, 80..97.
bool SetIgnored(const std::string& text, Faults& f) {
  // Unsigned, so from_chars takes no minus sign; in base 16 it takes no 0x prefix either.
  unsigned v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v, 16);
  // The size test makes it exactly two digits, so "083" is refused although its value is in range.
  // f is untouched on every failing path.
  if (text.size() != 2 || ec != std::errc() || p != end || v < 0x80 || v > 0x97) return false;
  f.IgnoredRegister = static_cast<std::uint8_t>(v);
  return true;
}

// "silent,noise=4": one camera's faults after its ID. Empty on success, else the problem.
std::string CameraFaultList(const std::string& list, Faults& f) {
  // With "silent,noise=4" (14 characters) start goes 0, 7, 15 and the loop ends. The test is <= so
  // that an empty item at the end is still seen: "silent," leaves start at 7, equal to the size,
  // and the empty item is then refused as an unknown fault. An empty list fails the same way.
  std::size_t start = 0;
  while (start <= list.size()) {
    // find gives npos when no comma is left; the min turns that into the end of the list, so the
    // last item needs no case of its own and start + 1 cannot wrap to 0.
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string item = list.substr(start, comma - start);
    start = comma + 1;
    const std::size_t eq = item.find('=');
    // Without '=' eq is npos and substr takes the whole item as the name.
    const std::string name = item.substr(0, eq);
    if (name == "silent" || name == "short" || name == "garbage") {
      if (eq != std::string::npos) return "fault " + name + " takes no value";
      (name == "silent" ? f.Silent : name == "short" ? f.Short : f.Garbage) = true;
      continue;
    }
    if (name == "ignore") {
      // A missing value becomes an empty string, which SetIgnored refuses by its length, so
      // "ignore" and "ignore=" give the same message.
      const std::string code = eq == std::string::npos ? "" : item.substr(eq + 1);
      if (!SetIgnored(code, f)) return "fault ignore needs =a register code 80..97 (hex)";
      continue;
    }
    // Unknown names are turned away before the value is looked at, and the message quotes the
    // whole item, value included. Past this line the name is one of the three that take a decimal
    // number.
    if (name != "noise" && name != "split" && name != "late") return "unknown fault '" + item + "'";
    const long long hi = name == "noise" ? kMaxNoise : kMaxMs;
    // The lower bound is 0: "split=0" is accepted and sets SplitMs, which is not the same as
    // leaving it unset, since PlanReply still cuts the reply in two.
    const auto v = eq == std::string::npos ? std::nullopt : Number(item.substr(eq + 1), 0, hi);
    if (!v) return "fault " + name + " needs =" + (name == "noise" ? "a byte count 0..4096" : "milliseconds 0..600000");
    if (name == "noise") f.Noise = static_cast<int>(*v);
    if (name == "split") f.SplitMs = static_cast<int>(*v);
    if (name == "late") f.LateMs = static_cast<int>(*v);
  }
  return {};
}

// One of the line's faults; empty on success, else the problem.
template <typename Value>
std::string LineFaultArg(const std::string& name, bool noValue, Value value, Options& o) {
  // Handled before value() is called, because that call may consume the next argument: in `--echo
  // --paced` it would swallow --paced.
  if (name == "--echo") {
    if (!noValue) return name + " takes no value";
    o.Line.Echo = true;
    return {};
  }
  // Called once for the three names that need a value. The callable refers to the caller's loop
  // index, so taking a separate argument here also moves ParseArgs past it.
  const auto text = value();
  if (name == "--camera-speed") {
    const auto v = text ? Number(*text, 4800, 9600) : std::nullopt;
    // Number has already held the value between the two speeds; this leaves just the two ends, so
    // 7200 is refused.
    if (!v || (*v != 4800 && *v != 9600)) return name + " needs 4800 or 9600";
    o.Line.CameraSpeed = static_cast<int>(*v);
  } else if (name == "--duplicate") {
    const auto v = text ? Number(*text, 0, kMaxCameraId) : std::nullopt;
    if (!v) return name + " needs a camera ID 0..999";
    // Repeating the option adds another ID to the list, whereas a repeated --camera-speed or
    // --auto-direction replaces the earlier value.
    o.Line.Duplicates.push_back(static_cast<int>(*v));
  } else {
    const auto v = text ? Number(*text, 0, kMaxMs) : std::nullopt;
    if (!v) return name + " needs milliseconds 0..600000";
    o.Line.TurnaroundMs = static_cast<int>(*v);
  }
  return {};
}

}  // namespace

Faults FaultsFor(const Options& options, int id) {
  // Starts from a copy of the common faults, so merging for one camera leaves the options as they
  // were for the others.
  Faults f = options.Faults;
  const auto own = options.CameraFaults.find(id);
  if (own == options.CameraFaults.end()) return f;
  const Faults& c = own->second;
  // Flags are ORed: a camera can add one of these faults but cannot switch off a common one.
  f.Silent = f.Silent || c.Silent;
  f.Short = f.Short || c.Short;
  f.Garbage = f.Garbage || c.Garbage;
  // Noise is a plain int whose 0 stands for no count given, so the common count then remains. With
  // `--noise 2 --id 9:noise=4` camera 9 gets 4 bytes and the others 2.
  if (c.Noise > 0) f.Noise = c.Noise;
  // Optionals are tested for presence, not for their number, so a camera's own 0 ms replaces a
  // common 50 ms.
  if (c.SplitMs) f.SplitMs = c.SplitMs;
  if (c.LateMs) f.LateMs = c.LateMs;
  // There is room for one register, so the camera's own code takes the place of the common one
  // rather than joining it.
  if (c.IgnoredRegister) f.IgnoredRegister = c.IgnoredRegister;
  return f;
}

ParsedArgs ParseArgs(const std::vector<std::string>& args) {
  ParsedArgs r;
  Options& o = r.options;
  // Marks the shared result as failed and returns a copy, so that a caller can write `return
  // fail(...)`. Whatever options were read before the problem stay in that copy; the outcome has
  // to be checked before they are used.
  auto fail = [&r](std::string message) {
    r.outcome = ParsedArgs::Outcome::Error;
    r.error = std::move(message);
    return r;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    // The first '=' splits, so `--adapter=turnaround=20` gives "--adapter" and "turnaround=20".
    // Arguments without a leading "--" stay whole. The value is copied out before resize cuts it
    // off the name.
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }

    // An inline value wins; otherwise the next argument is taken whatever it looks like, even
    // another option's name, and ++i makes the loop skip it. Call it at most once per option,
    // since a second call would consume one more argument.
    auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    auto flag = [&]() { return !inlineValue; };

    if (name == "--help" || name == "-h") {
      // Returns at once, so later arguments are not looked at and the checks after the loop do not
      // run. A mistake earlier on the line has already returned its error.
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

    if (name == "--echo" || name == "--camera-speed" || name == "--duplicate" || name == "--auto-direction") {
      // value is handed over uncalled, leaving LineFaultArg to decide whether the option takes an
      // argument at all.
      if (const std::string problem = LineFaultArg(name, flag(), value, o); !problem.empty()) return fail(problem);
      continue;
    }

    if (name == "--paced") {
      if (!flag()) return fail(name + " takes no value");
      o.Paced = true;
      continue;
    }

    if (name == "--adapter") {
      const auto v = value();
      if (!v) return fail("--adapter needs rts-high, rts-low or turnaround=MS");
      if (const std::string problem = ParseAdapter(*v, o.Adapter); !problem.empty()) return fail("--adapter: " + problem);
      continue;
    }

    if (name == "--rfc2217") {
      const auto v = value();
      const auto port = v ? Number(*v, 0, 65535) : std::nullopt;
      if (!port) return fail("--rfc2217 needs a TCP port 0..65535 (0: any free one)");
      // Whether the optional is set, not its number, selects the server, so port 0 counts as given
      // in the checks below and in main.
      o.Rfc2217Port = static_cast<int>(*port);
      continue;
    }

    if (name == "--ignore") {
      const auto v = value();
      if (!v || !SetIgnored(*v, o.Faults)) return fail("--ignore needs a register code 80..97 (hex)");
      continue;
    }

    if (name == "--link" || name == "--trace" || name == "--state") {
      const auto v = value();
      // `--link=` yields an empty string rather than no value, and an empty path means "none" in
      // Options, so it is refused instead of quietly turning the option off.
      if (!v || v->empty()) return fail(name + " needs a path");
      (name == "--link" ? o.Link : name == "--trace" ? o.TracePath : o.StatePath) = *v;
      continue;
    }

    // A row holds an option's bounds and the words its error messages use for them; the two must
    // agree.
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
    // Has to come before value(), which may advance i: args[i] is still the argument itself here,
    // quoted with any "=..." part it had.
    if (n == std::end(numerics)) return fail("unknown argument '" + args[i] + "'");

    auto text = value();
    if (!text) return fail(name + " needs " + n->what);
    // --id N:FAULTS gives that camera faults of its own.
    std::optional<std::string> faultList;
    if (name == "--id") {
      // Splits at the first colon before the number is parsed: "7:silent,noise=4" leaves "7" in
      // text and the rest in faultList. A bare "7:" gives an empty list, which is kept as given
      // and later refused by CameraFaultList.
      if (const auto colon = text->find(':'); colon != std::string::npos) {
        faultList = text->substr(colon + 1);
        text->resize(colon);
      }
    }
    const auto v = Number(*text, n->lo, n->hi);
    if (!v) return fail(name + " needs " + n->what + ", got '" + *text + "'");
    // Fits for every row but --seed, whose range runs past a 32-bit int; that branch goes back to
    // *v.
    const int asInt = static_cast<int>(*v);

    if (name == "--id") {
      // Compared as numbers, so "7" and "07" clash. Two cameras answering to one ID are asked for
      // with --duplicate instead.
      if (std::find(o.Ids.begin(), o.Ids.end(), asInt) != o.Ids.end())
        return fail("camera ID " + *text + " given twice");
      o.Ids.push_back(asInt);
      if (faultList) {
        // Filled apart from o.Faults, so the list cannot touch the common faults, and dropped if
        // any item in it is bad.
        Faults own;
        if (const std::string problem = CameraFaultList(*faultList, own); !problem.empty())
          return fail("--id " + *text + ": " + problem);
        // Stored just for cameras that came with a list; FaultsFor gives the rest the common
        // faults unchanged.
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
      // The last branch stands for --seed by elimination: a row added to the table without a
      // branch of its own would set the seed.
      o.Seed = static_cast<std::uint32_t>(*v);
    }
  }

  // Done after the loop so that camera 0 stands in only when no --id was given; put in beforehand,
  // it would join the cameras asked for and make `--id 0` a repeat.
  if (o.Ids.empty()) o.Ids.push_back(0);
  // RTS reaches camsim only as the RFC 2217 server's SET-CONTROL; a pty has no modem lines.
  if (o.Adapter.FollowsRts && !o.Rfc2217Port)
    return fail("--adapter needs --rfc2217: on a pseudo-terminal camsim cannot see RTS");
  // Port 0 is caught too, and the order of the two options does not matter.
  if (o.Rfc2217Port && !o.Link.empty()) return fail("--link is for the pseudo-terminal; --rfc2217 serves none");
  return r;
}

// Ranges, defaults and formats are written out by hand here, so they have to be kept in step with
// the constants, the Options defaults and the messages above.
std::string HelpText() {
  // The raw literal starts right after the parenthesis to avoid a blank first line. A closing
  // parenthesis directly followed by a double quote would end it, so the text must not contain
  // that pair.
  return R"(Usage: camsim [options]

Plays one or more CCD cameras on an RS-485 bus behind a pseudo-terminal (or an RFC 2217
server, --rfc2217). Any program that opens the printed device (or the --link path) as a
serial port talks to them.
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
  --paced            bytes take their time on the line, both ways, at the line's speed
                     (10 bits a byte): at 9600 bps a 9-byte request reaches the
                     camera 9.375 ms after its first byte began, a 31-byte answer
                     takes 32.3 ms to arrive. Trace lines then end in t=START..END
                     (see below).
  --rfc2217 PORT     serve the bus as an RFC 2217 (Telnet com port) device server on
                     127.0.0.1:PORT instead of a pseudo-terminal; PORT 0 takes any
                     free port. The first line on standard output is then
                     rfc2217://127.0.0.1:PORT. One client at a time; the next one is
                     taken when it hangs up. RTS switches (SET-CONTROL) are traced.
  --adapter KIND     play an RS-485 adapter whose driver follows RTS (needs --rfc2217).
                     KIND, comma-separated:
                       rts-high      the driver is on while RTS is on (the usual kind)
                       rts-low       the driver is on while RTS is off: a tool that
                                     switches RTS active high loses its requests
                                     and the answers
                       turnaround=MS the adapter hears the bus only MS after RTS has
                                     let go: answer bytes that arrive while RTS is
                                     still on, or within MS of it going off, are lost
                     e.g. --adapter turnaround=20, --adapter rts-low,turnaround=5.
                     While the driver is on the tool's bytes go onto the bus and it
                     hears nothing; while it is off the tool's bytes are lost.
                     Before the first switch RTS is taken to be on.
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

Faults of the line (the adapter and the bus):
  --echo             the adapter gives back every byte the tool sends, at once.
  --camera-speed BPS the cameras answer at BPS (4800 or 9600) whatever the line's
                     speed; at another speed the tool receives what its UART makes
                     of them. Requests are taken at any speed.
  --duplicate ID     two cameras answer to ID (which must be on the bus): the second
                     3 bytes after the first, the bytes where both talk ANDed.
  --auto-direction MS  the adapter switches direction by itself and keeps the line
                     MS after the tool's last byte: answer bytes sent in that time
                     are lost.

What can be seen where: on the pseudo-terminal camsim sees the bytes and the speed the
tool sets, so it can pace them (--paced), but not RTS: a pty has no modem lines. Through
--rfc2217 it also sees every RTS switch, in order with the bytes, and can play an
adapter that follows RTS (--adapter).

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
With --rfc2217, each RTS switch the client asks for:
  rts on
  rts off
With --adapter, bytes of the tool's that the adapter did not put on the bus (its driver
was off), and each answer that went out, with how many of its bytes the tool did not
hear (its driver was on, or had not turned round yet):
  lost A1 05 00 10 00 00 00 00 55
  reply id=5 31 bytes
  reply id=5 31 bytes lost 12
With --paced, answers are listed as with --adapter, and every line ends in the time on
the line in ms since camsim started, 3 decimals: a packet from the start of its first
byte to the end of its last as they reached the camera, an answer from when its first
byte began to go out to the end of its last, an RTS switch when it came:
  id=5 packet A1 05 00 10 00 00 00 00 55 t=1500.000..1509.375
  reply id=5 31 bytes t=1529.375..1561.667
  rts off t=1516.102

State format (one line per camera and block; cameras in --id order):
  id=5 std 00 01 00 00 01 05 13 08 01 05 07 05 05 01 05 05 03 01 01 09 09 00 02 01 02 00 00 00 55
  id=5 title 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 20 00 00 01 00 55
  id=5 pzone 00 00 00 00 00 00 00 00 00 00 00 00 01 01 01 01 00 55

Exit status: 0 after a stop signal or --help; 1 when the pty, the server's port, link,
trace or state file cannot be set up; 2 for bad arguments.
)";
}

}  // namespace camsim
