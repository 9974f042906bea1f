/*
 * Builds the orvane-cli command line with CLI11, parses it and runs the one command it names. The
 * options are bound to locals of Run, and a subcommand's callback merely stores the function to
 * call, so parsing does no work on the port. After the parse, Run sets up messages, trace, capture
 * and RTS direction in the common options, in that order, and any of these steps can end the run
 * early. It then calls the stored function with a Context, turns a stop request into its own
 * status, and lets a failed standard output override the result.
 */
#include "cli/Cli.h"

#include <CLI/CLI.hpp>

#include <QJsonArray>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cameras/Monitoring.h"
#include "capture/LineCapture.h"
#include "cli/Commands.h"
#include "cli/Platform.h"
#include "cli/Session.h"
#include "cli/SiteCommands.h"
#include "comm/Direction.h"
#include "comm/PortKinds.h"
#include "comm/SerialPort.h"
#include "protocol/Keys.h"

namespace cli {

namespace {

constexpr const char* kDescription =
    "Sets up a CCD video camera over an RS-485 line, from the command line: reads and\n"
    "changes its settings by name, moves its settings blocks to and from .dat files, finds\n"
    "the cameras on the bus and shows the bus's traffic.";

constexpr const char* kFooter =
    "Exit status: 0 done; 1 the camera did not answer or answered wrongly; 2 usage (bad option,\n"
    "name, value or ID list); 3 the port (cannot open, lost); 4 a file (cannot read, not a\n"
    "settings file, cannot write); 128 + the signal's number when stopped (130 for Ctrl+C).\n"
    "See orvane-cli(1) for the output formats.";

// The key names the command line takes: the window's keys and commands. "P Zone" is left
// out, as the window never enables its button.
std::vector<std::string> KeyNames() {
  // The result is the list the KEY argument is checked against, so a name dropped here is refused
  // while parsing and never reaches Key.
  std::vector<std::string> names;
  for (const KeyCommand& k : KeyCommands()) {
    if (k.Name != "p-zone") names.emplace_back(k.Name);
  }
  return names;
}

// Looks at the raw arguments because it is needed when parsing has failed, and common.Json may
// then not be set yet. The match is exact, and the search starts at 1 to pass over the program
// name.
bool AsksForJson(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) return true;
  }
  return false;
}

// The same raw search for --nagios. It outranks --json: with both on a refused line, Run makes its
// Output without JSON and prints the plugin's line.
bool AsksForPlugin(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--nagios") == 0) return true;
  }
  return false;
}

// Numbers as people type them: decimal digits only. CLI11 alone would also take "0x10",
// "+5" or "0b101", and a typo would reach another camera.
CLI::Validator Decimal(const std::string& what) {
  // CLI11 takes an empty string from a validator as acceptance and any other text as the error. So
  // "12" gives "", while "-5" for a camera ID gives: not a camera ID: "-5". The lambda copies
  // what, since the validator is kept in the option long after the caller's temporary string is
  // gone.
  return CLI::Validator(
      [what](std::string& text) -> std::string {
        // The empty text needs its own test: find_first_not_of finds nothing in it and would let
        // it pass as digits.
        const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        return digits ? std::string() : "not " + what + ": \"" + text + "\"";
      },
      "", "decimal");
}

}  // namespace

// Called last in Run, with the status the command ended on. Zero from OutputError leaves that
// status alone; an error number replaces it, even when the command had already failed for another
// reason.
int OutputStatus(Output& out, int status) {
  const int error = out.OutputError();
  if (error == 0) return status;
  // The reader went away (scan | head): the end a default SIGPIPE would have made, quietly.
  if (error == EPIPE) return StoppedStatus(kBrokenPipeSignal);
  out.Message("Write error\nstandard output: " + std::string(std::strerror(error)));
  return kFile;
}

// Everything the options and callbacks refer to is a local here, so it stays alive until the
// command has returned. A new option's variable has to be declared at this level too, not in an
// inner block.
int Run(int argc, const char* const* argv, Io io) {
  Common common;
  CLI::App app{kDescription, "orvane-cli"};
  app.set_version_flag("--version", std::string("orvane-cli ") + ORVANE_VERSION);
  // Exactly one subcommand per call. Several things below rest on this: the single command
  // function, the single name, and variables shared between subcommands.
  app.require_subcommand(1);
  // Lets a common option stand after the subcommand as well, as in "get --port COM2": what the
  // subcommand does not know is offered to its parent. Subcommands inherit this setting when they
  // are created, so it has to come before the first of them.
  app.fallthrough();
  // The option is kept because its count tells whether --port was typed. The value alone cannot,
  // as a user may type the default.
  CLI::Option* port = app.add_option("--port", common.Port,
                 "Serial device (/dev/ttyUSB0), or COM1/COM2 as the window maps them (default COM1)")
      ->type_name("DEV");
  // A value has to pass both checks: Decimal settles how the number is written, IsMember which
  // numbers are allowed.
  app.add_option("--baud", common.Baud, "Line speed: 4800 or 9600 (default 9600)")
      ->check(Decimal("a line speed"))
      ->check(CLI::IsMember({4800, 9600}))
      ->type_name("BPS");
  app.add_option("--id", common.Id, "Camera ID 0-999 (default 0)")
      ->check(Decimal("a camera ID"))
      ->check(CLI::Range(0, 999))
      ->type_name("N");
  app.add_flag("--json", common.Json, "One JSON document per command (one object per line for monitor)");
  app.add_flag("--quiet,-q", common.Quiet, "No progress and no confirmations; results and errors still show");
  app.add_flag("--release-bus", common.ReleaseBus,
               "RTS on only while a packet goes out, so other devices on the bus can be heard in between");
  std::string traceFile;
  bool verbose = false;
  app.add_option("--trace", traceFile, "Write every byte sent and received, and each RTS change, to FILE")
      ->type_name("FILE");
  app.add_flag("-v,--verbose", verbose, "The same trace on standard error");
  std::string captureFile;
  app.add_option("--capture", captureFile,
                 "Capture the line into FILE.pcapng as it goes: every byte with its time, RTS, line errors "
                 "(for Wireshark, or orvane-cli replay)")
      ->type_name("FILE");
  // No Decimal check here: the range is in floating point, so a fraction such as 0.5 is within it.
  app.add_option("--lock-wait", common.LockWaitS,
                 "When another program holds the port, wait up to S seconds for it (default 0: fail at once)")
      ->check(CLI::Range(0.0, 3600.0))
      ->type_name("S");
  // The limits come from BlockTransfer, but the help text repeats them and the default by hand; a
  // change there has to be made here too.
  app.add_option("--wait", common.WaitMs,
                 "Wait for each answer, ms (100-5000, default 800): more for a slow line, a device server or a radio link")
      ->check(Decimal("a wait in ms"))
      ->check(CLI::Range(static_cast<int>(BlockTransfer::kMinReplyWaitMs), static_cast<int>(BlockTransfer::kMaxReplyWaitMs)))
      ->type_name("MS");

  // These four go into locals first and are copied to common.Direction after the parse, each only
  // if it was typed. That keeps "not given" apart from "given with the default value".
  std::string rs485;
  std::string rtsActive;
  std::uint32_t rtsBefore = 0;
  std::uint32_t rtsAfter = 0;
  CLI::Option* rs485Option =
      app.add_option("--rs485", rs485,
                     "Who turns the line round: tool (RTS switched by orvane-cli, the default), driver (the driver's "
                     "RS-485 mode), adapter (it switches by itself), auto (the driver's mode where it has one, else "
                     "the tool)")
          ->check(CLI::IsMember({"auto", "driver", "tool", "adapter"}))
          ->type_name("WHO");
  CLI::Option* rtsActiveOption =
      app.add_option("--rts-active", rtsActive, "The RTS level at which the converter sends: high (default) or low")
          ->check(CLI::IsMember({"high", "low"}))
          ->type_name("LEVEL");
  // Built from the same constant as the two range checks, so the help cannot name a different
  // limit than the one enforced.
  const std::string turnaround = " (0-" + std::to_string(serial::kMaxTurnaroundMs) + ", default 0)";
  CLI::Option* rtsBeforeOption =
      app.add_option("--rts-before", rtsBefore, "Delay from RTS active to the first byte sent, ms" + turnaround)
          ->check(Decimal("a delay in ms"))
          ->check(CLI::Range(0, static_cast<int>(serial::kMaxTurnaroundMs)))
          ->type_name("MS");
  CLI::Option* rtsAfterOption =
      app.add_option("--rts-after", rtsAfter,
                     "Hold RTS this long after the last byte has left the line, ms" + turnaround)
          ->check(Decimal("a delay in ms"))
          ->check(CLI::Range(0, static_cast<int>(serial::kMaxTurnaroundMs)))
          ->type_name("MS");

  // Empty until a subcommand's callback fills it during the parse; Run calls it once everything
  // else is set up.
  std::function<int(Context&)> command;
  const auto sub = [&app](const char* name, const char* help) {
    CLI::App* s = app.add_subcommand(name, help);
    return s;
  };
  // The callback runs inside app.parse, before trace, capture and direction are ready, so it
  // stores the function instead of calling it. It holds its own copy of run, because the parameter
  // is gone when use returns.
  const auto use = [&command](CLI::App* s, std::function<int(Context&)> run) {
    s->callback([&command, run] { command = run; });
  };

  use(sub("ports", "List the serial devices present, as Tools > Serial Ports does"),
      [](Context& c) { return Ports(c); });
  use(sub("settings", "List every setting: name, caption, code, block index, items or range"),
      [](Context& c) { return SettingsList(c); });

  std::vector<std::string> names;
  bool raw = false;
  CLI::App* get = sub("get", "Read the camera's standard block and print name=value for each setting");
  get->add_option("NAME", names, "Settings to print (default: all)");
  get->add_flag("--raw", raw, "Also print the value's byte(s)");
  // The lambda captures by reference, so Get sees what the parse has put into names and raw, not
  // their values at this point. The other commands with arguments work the same way.
  use(get, [&](Context& c) { return Get(c, names, raw); });

  SetArgs setArgs;
  CLI::App* set = sub("set", "Send settings to the camera, each as the window's control sends it");
  set->add_option("NAME=VALUE", setArgs.Assignments,
                  "VALUE: an item's text (any case, blanks as shown; quote \"30 dB\"), its number from 1, "
                  "or a bar's position");
  set->add_option("--from-file", setArgs.FromFile,
                  "Settings from FILE (- for standard input): get's name=value lines or its --json document; "
                  "NAME=VALUE given as well go out after them")
      ->type_name("FILE");
  // Kept as a pointer because two other options depend on it: --retries is refused without it and
  // --dry-run is refused beside it.
  CLI::Option* verify = set->add_flag("--verify", setArgs.Verify,
                                      "Read the standard block back and compare every setting sent; status 1 "
                                      "when the camera does not hold one");
  set->add_option("--retries", setArgs.Retries, "With --verify: send again what did not take, up to N times")
      ->check(CLI::Range(0, 10))
      ->type_name("N")
      ->needs(verify);
  set->add_option("--gap", setArgs.GapMs, "Pause after each packet has left the line, ms (0-2000, default 50)")
      ->check(CLI::Range(0, 2000))
      ->type_name("MS");
  set->add_flag("--dry-run", setArgs.DryRun, "Check the values and print the packets; the port is not opened")
      ->excludes(verify);
  // Given here so that the loop which hands the common footer to subcommands without one leaves
  // this text in place.
  set->footer(
      "The camera never acknowledges a packet: without --verify, set exits 0 once the packets have left\n"
      "the port, even when no camera is on the line.\n"
      "Common options (--port, --baud, --id, --json, --quiet, --trace, -v, --lock-wait, --wait) and exit statuses: "
      "orvane-cli --help.");
  use(set, [&](Context& c) { return Set(c, setArgs); });

  std::string keyName;
  CLI::App* key = sub("key", "Press one of the camera's keys or menu commands");
  key->add_option("KEY", keyName, "menu, up, down, left, right, centre, title, exit-save, cancel or reset")
      ->required()
      ->check(CLI::IsMember(KeyNames()));
  use(key, [&](Context& c) { return Key(c, keyName); });

  // One variable serves read, write, diff and apply, just as blocks and ids further down are
  // shared by two commands each. They cannot collide, since a call runs one subcommand.
  std::string file;
  CLI::App* read = sub("read", "Read the standard and title blocks into a settings file");
  read->add_option("-o,--output", file, "The .dat file to write; - for standard output")->required()->type_name("FILE");
  use(read, [&](Context& c) { return Read(c, file); });

  std::vector<std::string> blocks;
  CLI::App* write = sub("write", "Write a settings file's blocks to the camera");
  write->add_option("FILE", file, "The .dat file to send; - for standard input")->required();
  // The comma splits the value: "standard,title" arrives as two entries. The words are not checked
  // at this point; Write and Apply get them as typed.
  write->add_option("--blocks", blocks, "standard, title or both (default)")->delimiter(',')->type_name("LIST");
  use(write, [&](Context& c) { return Write(c, file, blocks); });

  CLI::App* diff = sub("diff", "Compare the camera's standard and title blocks with a settings file, by setting");
  diff->add_option("FILE", file, "The .dat file to compare with; - for standard input")->required();
  bool exitCode = false;
  diff->add_flag("--exit-code", exitCode, "Exit status 1 when the camera differs from the file");
  use(diff, [&](Context& c) { return Diff(c, file, exitCode); });

  ScanArgs scanArgs;
  CLI::App* scan = sub("scan", "Ask every camera ID in a range for its settings and list who answers");
  scan->add_option("--from", scanArgs.From, "First ID (default 0)")
      ->check(Decimal("a camera ID"))
      ->check(CLI::Range(0, 999))
      ->type_name("N");
  scan->add_option("--to", scanArgs.To, "Last ID (default 999)")
      ->check(Decimal("a camera ID"))
      ->check(CLI::Range(0, 999))
      ->type_name("M");
  // The list is split at the commas first and the checks then run on each entry, so "4800,1200" is
  // refused for its second speed.
  scan->add_option("--speeds", scanArgs.Speeds, "Speeds to try (default: --baud)")
      ->delimiter(',')
      ->check(Decimal("a line speed"))
      ->check(CLI::IsMember({4800, 9600}))
      ->type_name("LIST");
  // A second --wait with its own range and variable. After the word scan this one is matched first
  // and sets scanArgs.WaitMs; typed before it, --wait is the common option and sets common.WaitMs.
  scan->add_option("--wait", scanArgs.WaitMs, "Wait for each answer, ms (20-2000, default 150)")
      ->check(Decimal("a number of milliseconds"))
      ->check(CLI::Range(20, 2000))
      ->type_name("MS");
  use(scan, [&](Context& c) { return Scan(c, scanArgs); });

  std::string ids;
  std::string folder;
  CLI::App* backup = sub("backup", "Read several cameras into cam-<ID>.dat files in a folder");
  backup->add_option("--ids", ids, "Camera IDs and ranges: 1-12,40")->required()->type_name("LIST");
  backup->add_option("--dir", folder, "Folder for the files (replaces files of the same name)")
      ->required()
      ->type_name("DIR");
  use(backup, [&](Context& c) { return Backup(c, ids, folder); });

  CLI::App* apply = sub("apply", "Write a settings file to several cameras and verify by reading back");
  apply->add_option("FILE", file, "The .dat file to send; - for standard input")->required();
  apply->add_option("--ids", ids, "Camera IDs and ranges: 1-12,40")->required()->type_name("LIST");
  apply->add_option("--blocks", blocks, "standard, title or both (default)")->delimiter(',')->type_name("LIST");
  use(apply, [&](Context& c) { return Apply(c, file, ids, blocks); });

  MonitorArgs monitorArgs;
  CLI::App* monitor = sub("monitor", "Listen to the bus without sending and print what goes over it");
  monitor->add_flag("--relative", monitorArgs.Relative, "Seconds since the start instead of the wall clock");
  monitor->add_flag("--hex", monitorArgs.Hex, "Add the bytes of each line");
  monitor->add_option("--count", monitorArgs.Count, "End after N lines (exit status 0)")
      ->check(CLI::Range(1, 1000000000))
      ->type_name("N");
  monitor->add_option("--duration", monitorArgs.DurationS, "End after S seconds (exit status 0)")
      ->check(CLI::Range(0.0, 1e7))
      ->type_name("S");
  use(monitor, [&](Context& c) { return Monitor(c, monitorArgs); });

  std::string replayFile;
  CLI::App* replay = sub("replay", "Print a capture (--capture) as the traffic window's decoded view shows it");
  replay->add_option("FILE", replayFile, "The .pcapng file")->required();
  use(replay, [&](Context& c) { return Replay(c, replayFile); });

  std::string shell;
  CLI::App* completion = sub("completion", "Print the shell completion script for bash, zsh or fish");
  completion->add_option("SHELL", shell, "bash, zsh or fish")->required()->check(CLI::IsMember({"bash", "zsh", "fish"}));
  // Completion gets the app itself. It runs after the parse, so the subcommands declared below
  // this point are in the app by then too.
  use(completion, [&](Context& c) { return Completion(c, app, shell); });

  SiteArgs siteArgs;
  // Gets command and siteArgs from here, so that whatever it ties to them stays valid until the
  // command has run.
  AddSiteCommands(app, command, siteArgs);

  DoctorArgs doctorArgs;
  CLI::App* doctor = sub("doctor", "Check the bus: the port, the adapter and each camera, with a verdict and the likely causes");
  doctor->add_option("--ids", doctorArgs.Ids, "Cameras to ask: 1-12,40 (default: --id)")->type_name("LIST");
  doctor->add_option("--asks", doctorArgs.Asks, "Requests per camera (1-50, default 5)")
      ->check(CLI::Range(1, 50))
      ->type_name("N");
  use(doctor, [&](Context& c) { return Doctor(c, doctorArgs); });

  app.footer(kFooter);
  // With an empty filter, get_subcommands returns the declared subcommands; without an argument it
  // returns those found on the command line. The loop has to follow the last declaration, and it
  // covers the direct subcommands, not those nested inside one.
  for (CLI::App* s : app.get_subcommands({})) {
    if (s->get_footer().empty()) {
      s->footer("Common options (--port, --baud, --id, --json, --quiet, --trace, -v, --capture, --lock-wait, --wait, --release-bus, "
                "--rs485, --rts-active, --rts-before, --rts-after) and exit "
                "statuses: "
                "orvane-cli --help.");
    }
  }

  // CLI11 reports help and version requests as exceptions derived from ParseError, so their
  // handlers have to stand before the general one, or --help would end as a usage error. app.exit
  // prints the text and returns the status; it does not end the process.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e, io.Out, io.Err);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e, io.Out, io.Err);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e, io.Out, io.Err);
  } catch (const CLI::ParseError& e) {
    Output out(io, AsksForJson(argc, argv) && !AsksForPlugin(argc, argv), false);
    std::string text = e.what();
    // A word that is no subcommand shows up as a missing one; say which word it was.
    if (app.get_subcommands().empty()) {
      const std::vector<std::string> rest = app.remaining();
      // rfind from position 0 can match at the start only, so this asks whether the word begins
      // with a dash. "scna" is named as an unknown subcommand; for "--foo" CLI11's own text is
      // kept.
      if (!rest.empty() && rest.front().rfind('-', 0) != 0) {
        std::string known;
        for (const CLI::App* s : app.get_subcommands({})) known += (known.empty() ? "" : ", ") + s->get_name();
        text = "Unknown subcommand \"" + rest.front() + "\"\nsubcommands: " + known;
      }
    }
    out.Message(text + "\nRun orvane-cli --help for the usage.");
    // A monitoring system reads a plugin's line and exit code, also for a command line it got wrong.
    if (AsksForPlugin(argc, argv)) {
      // This branch returns before the JSON one and gives the plugin state as the exit code in
      // place of kUsage.
      out.Raw(cameras::PluginUnknown(text).Text);
      return static_cast<int>(cameras::PluginState::Unknown);
    }
    if (out.Json()) {
      // The command the refused line was for, when it names one.
      QString named;
      // Searches the arguments themselves, as the parse may have stopped before it recorded a
      // subcommand. The first argument equal to a subcommand's name is taken.
      for (int i = 1; i < argc && named.isEmpty(); ++i) {
        for (const CLI::App* s : app.get_subcommands({})) {
          if (s->get_name() == argv[i]) named = QString::fromStdString(s->get_name());
        }
      }
      QJsonObject doc{{"ok", false}, {"status", kUsage}, {"messages", QJsonArray{QString::fromStdString(text)}}};
      if (!named.isEmpty()) doc["command"] = named;
      out.Document(doc);
    }
    return kUsage;
  }

  Output out(io, common.Json, common.Quiet);
  StderrMessages messages(out);
  // The hint names the option only to someone who did not use it.
  const bool portGiven = port->count() > 0;
  // The hint is stored outside Run and can outlast it, hence the copy of portGiven instead of a
  // reference.
  serial::OpenFailureHint() = [portGiven](const std::string&) {
    return portGiven ? std::string() : std::string("To use another device: --port on the command line.");
  };
  std::string name;
  // Runs once, as exactly one subcommand was required. For a nested command this is the outer
  // name, such as "site", which the checks below compare with.
  for (const CLI::App* s : app.get_subcommands()) name = s->get_name();
  LineTrace trace;
  std::ofstream traceOut;
  if (!traceFile.empty()) {
    // An existing trace file is emptied. Opening it here, ahead of the command, means a path that
    // cannot be written ends the run before anything is sent.
    traceOut.open(traceFile, std::ios::out | std::ios::trunc);
    if (!traceOut) {
      Context failed{common, out, messages, name, {}, {}};
      out.Message("Save File Error\n" + traceFile + ": " + std::strerror(errno));
      return Finish(failed, kFile);
    }
    trace.AddSink(&traceOut);
  }
  if (verbose) trace.AddSink(&io.Err);
  // Set even when no sink was added. The file and standard error may both be sinks, and then both
  // get the trace.
  common.Trace = &trace;
  std::unique_ptr<capture::FileTap> captured;
  if (!captureFile.empty()) {
    if (name == "site") {
      Context failed{common, out, messages, name, {}, {}};
      return UsageError(failed, "site takes --capture DIR after its command (one file per bus)");
    }
    // Nothing of theirs crosses the line; and replay's own file must not be replaced.
    if (name == "ports" || name == "settings" || name == "completion" || name == "replay") {
      Context failed{common, out, messages, name, {}, {}};
      return UsageError(failed, "--capture is for the commands that use the line\n" + name + " does not");
    }
    // Created after the name checks, so a refused command leaves the named file untouched. Run
    // owns the tap until it returns, which keeps the pointer in common.Capture valid while the
    // command works.
    captured = std::make_unique<capture::FileTap>(captureFile, common.Port);
    if (captured->File().Failed()) {
      Context failed{common, out, messages, name, {}, {}};
      out.Message("Save File Error\n" + captured->File().Failure());
      return Finish(failed, kFile);
    }
    common.Capture = &captured->Tap();
  }
  // IsMember has already limited the word to auto, driver, tool or adapter.
  if (rs485Option->count() > 0) common.Direction.By = serial::DirectionFromWord(rs485);
  if (rtsActiveOption->count() > 0) common.Direction.RtsActiveLow = rtsActive == "low";
  if (rtsBeforeOption->count() > 0) common.Direction.BeforeMs = rtsBefore;
  if (rtsAfterOption->count() > 0) common.Direction.AfterMs = rtsAfter;
  // Direction options are refused for the commands that do not use the line, so that they are not
  // silently ignored. Unlike with --capture, site is not in this list and takes them.
  if (common.Direction.Given() &&
      (name == "ports" || name == "settings" || name == "completion" || name == "replay")) {
    Context failed{common, out, messages, name, {}, {}};
    return UsageError(failed, "--rs485, --rts-active, --rts-before and --rts-after are for the commands that use the "
                              "line\n" + name + " does not");
  }
  Context context{common, out, messages, name, {}, {}};
  // Calling an empty std::function would throw, so this ends the run first.
  if (!command) return kUsage;
  // Catches an option that is present but blank, as when a script passes --port "$DEV" with DEV
  // unset.
  if (portGiven && common.Port.empty()) {
    return UsageError(context, "No device given\n--port takes a serial device (/dev/ttyUSB0), COM1 or COM2, " +
                                   serial::AddressForms());
  }
  int status = kDone;
  // Only a stop request is handled here; any other exception passes on to the caller.
  try {
    status = command(context);
  } catch (const Stopped& stop) {
    // The command's guards have put RTS back on and closed the port on the way out.
    out.Message("Stopped\n" + (context.DoneSoFar.empty() ? "before anything was changed" : context.DoneSoFar));
    // Starts from what the command had collected when it was stopped, so finished work still
    // appears in the document beside "stopped".
    QJsonObject doc = context.PartialResult;
    doc["stopped"] = true;
    status = Finish(context, StoppedStatus(stop.Signal), doc);
  }
  // Comes after the command and after Finish for a stopped one, so that a failure to write their
  // output counts as well.
  return OutputStatus(out, status);
}

}  // namespace cli
