// What orvane-cli says is what happened: no file put where something else was, a failed
// standard output is an error, failures reach standard error, numbers are taken as typed, and
// a comparison counts settings only. Against the simulated camera, as its own process.
#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CameraBlocks.h"
#include "CliFixture.h"
#include "Pty.h"
#include "files/DatFile.h"
#include "protocol/Blocks.h"

namespace clitest {
namespace {

using ::testing::HasSubstr;

bool IsFifo(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Every writer refuses a name that is there as something else than a file, before the camera
// is asked; a link to a file is written through.
TEST_F(CliOnCamSim, WritersRefuseWhatIsNoRegularFile) {
  StartCam({"--id", "5", "--id", "6"});
  const std::string dir = Files.path().toStdString();
  const std::string fifo = TempPath("fifo.dat");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir + "/cam-6.dat").c_str(), 0600), 0);
  const struct {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"--id", "5", "read", "-o", fifo}, "Save File Error\n  " + fifo + ": not a regular file, not replaced"},
      {{"backup", "--ids", "5,6", "--dir", dir},
       "Save File Error\n  " + dir + "/cam-6.dat: not a regular file, not replaced"},
      {{"--id", "5", "read", "-o", dir}, "Save File Error\n  " + dir + ": a folder, not replaced"},
      // Not rewritten into another name ("caf\uFFFD.dat"), and named with the byte escaped:
      // a terminal would show the raw byte as something else, or nothing.
      {{"--id", "5", "read", "-o", dir + "/caf\xe9.dat"}, "/caf\\xE9.dat: the name is not UTF-8 text"},
      {{"backup", "--ids", "5", "--dir", dir + "/caf\xe9"}, "/caf\\xE9: the name is not UTF-8 text"},
      {{"site", "backup", dir + "/site.toml", "--dir", dir + "/caf\xe9"}, "/caf\\xE9: the name is not UTF-8 text"},
  };
  std::ofstream(dir + "/site.toml") << "[[bus]]\nname = \"a\"\nport = \"" << Cam->DevicePath() << "\"\n[[bus.camera]]\nid = 5\n";
  for (const auto& c : refused) {
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.Status, 4) << run.Err;
    EXPECT_THAT(run.Err, HasSubstr(c.err));
    EXPECT_EQ(run.Err.find('\xe9'), std::string::npos) << run.Err;
  }
  EXPECT_TRUE(IsFifo(fifo));
  EXPECT_TRUE(IsFifo(dir + "/cam-6.dat"));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/cam-5.dat")));
  // Nothing else was made there, under another name either.
  const QDir::Filters all = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
  EXPECT_EQ(QDir(Files.path()).entryList(all), (QStringList{"cam-6.dat", "fifo.dat", "site.toml"}));
  EXPECT_TRUE(Cam->TraceLines().empty()) << "a camera was asked";

  const std::string file = TempPath("real.dat");
  const std::string link = TempPath("link.dat");
  std::ofstream(file) << "old";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  const CliRun through = Cli({"--id", "5", "read", "-o", link});
  EXPECT_EQ(through.Status, 0) << through.Err;
  EXPECT_EQ(ReadAll(file), DatText(DefaultStdData(), DefaultTitleData(), DefaultPZoneData()));
  struct stat st {};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A standard output that cannot be written (a full disk, closed) is an error with its reason
// and status 4, as ls has it; the results never go anywhere else (with stdout closed, the
// port would otherwise get its number and the results).
TEST_F(CliOnCamSim, AFailingStandardOutputIsAnError) {
  StartCam({"--id", "5"});
  const struct {
    const char* to;
    const char* reason;
  } cases[] = {{"/dev/full", "No space left on device"}, {"-", "Bad file descriptor"}};
  for (const auto& c : cases) {
    CliOptions options;
    options.OutTo = c.to;
    const CliRun run = Cli({"--id", "5", "--json", "get"}, options);
    EXPECT_EQ(run.Status, 4) << c.to << ": " << run.Err;
    EXPECT_THAT(run.Err, HasSubstr(std::string("orvane-cli: Write error\n  standard output: ") + c.reason)) << c.to;
  }
  ASSERT_TRUE(WaitFor([&] { return PacketsTo(*Cam, 5).size() == 2; }));
  EXPECT_EQ(PacketsTo(*Cam, 5), std::vector<std::string>(2, "A1 05 00 10 00 00 00 00 55"));
}

// The reader of a scan's or a backup's results goes away: the command ends at once, as after
// a stop (the port closed, no further camera asked), quietly, with the status a SIGPIPE gives.
TEST_F(CliOnCamSim, ABrokenPipeEndsScanAndBackupAtOnce) {
  StartCam({"--id", "1", "--id", "2"});
  const std::vector<std::vector<std::string>> commands{
      {"--port", "", "scan", "--wait", "40"},
      {"--port", "", "backup", "--ids", "1-60", "--dir", Files.path().toStdString()},
  };
  for (std::vector<std::string> args : commands) {
    SCOPED_TRACE(args[2]);
    args[1] = Cam->DevicePath();
    const std::size_t before = Cam->TraceLines().size();
    CliProcess run(args, {Config()});
    ASSERT_TRUE(run.WaitForOutput("ID 1"));
    run.CloseOutput();
    const CliRun done = run.Finish();
    EXPECT_FALSE(done.TimedOut);
    EXPECT_EQ(done.Status, 141) << done.Err;
    EXPECT_EQ(done.Err, "");
    // Camera 2's line was the one that could not be written; nothing was asked after it.
    const std::vector<std::string> lines = Cam->TraceLines();
    EXPECT_TRUE(std::none_of(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
                             [](const std::string& l) { return l.find(" A1 04 00 ") != std::string::npos; }))
        << "asked ID 4";
    // The port is free again.
    EXPECT_EQ(Cli({"--id", "1", "get", "sync"}).Status, 0);
  }
}

// backup and apply with failures say so on standard error in one line, however standard
// output is used.
TEST_F(CliOnCamSim, FailuresAreSummedUpOnStandardError) {
  StartCam({"--id", "5", "--id", "12:short"});
  const CliRun backup = Cli({"--json", "backup", "--ids", "5,9,12", "--dir", Files.path().toStdString()});
  EXPECT_EQ(backup.Status, 1);
  EXPECT_EQ(Lines(backup.Err), std::vector<std::string>{"orvane-cli: 2 of 3 cameras failed: 9 no answer, 12 cut short"});
  EXPECT_EQ(Json(backup.Out)["command"].toString(), "backup");

  const CliRun apply = Cli({"apply", Files.path().toStdString() + "/cam-5.dat", "--ids", "5,9"});
  EXPECT_EQ(apply.Status, 1);
  EXPECT_EQ(Lines(apply.Err), std::vector<std::string>{"orvane-cli: 1 of 2 cameras failed: 9 no answer"});
  const CliRun good = Cli({"apply", Files.path().toStdString() + "/cam-5.dat", "--ids", "5"});
  EXPECT_EQ(good.Status, 0);
  EXPECT_EQ(good.Err, "");
}

// Numbers are decimal digits only, as in --ids; a text that is none is named; what a user
// typed comes back with its control characters escaped. Nothing reaches the camera.
TEST_F(CliOnCamSim, NumbersAndNamesAreTakenAsTyped) {
  StartCam({"--id", "5"});
  const std::string port = Cam->DevicePath();
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--port", port, "--id", "0x10", "get"}, "--id: not a camera ID: \"0x10\""},
      {{"--port", port, "--id", "+5", "get"}, "--id: not a camera ID: \"+5\""},
      {{"--port", port, "--id", "5x", "get"}, "--id: not a camera ID: \"5x\""},
      {{"--port", port, "--id", "", "get"}, "--id: not a camera ID: \"\""},
      {{"--port", port, "--id", "-1", "get"}, "--id: not a camera ID: \"-1\""},
      {{"--port", port, "--baud", "0x12c0", "get"}, "--baud: not a line speed: \"0x12c0\""},
      {{"--port", port, "scan", "--from", "0x5"}, "--from: not a camera ID: \"0x5\""},
      {{"--port", port, "scan", "--speeds", "4800,+9600"}, "--speeds: not a line speed: \"+9600\""},
      {{"--port", port, "scan", "--wait", "1e2"}, "--wait: not a number of milliseconds: \"1e2\""},
      {{"--port", "", "get"}, "No device given\n  --port takes"},
      {{"--port", port, "set", "wb_push=0"}, "Value \"0\" not allowed for \"wb_push\"\n  wb_push takes no value"},
      {{"--port", port, "set", "sh\x1b]0;x\x07=1"}, "Unknown setting \"sh\\x1B]0;x\\x07\""},
      {{"--port", port, "get", "a\rb"}, "Unknown setting \"a\\x0Db\""},
      // One letter off (put in, left out, changed, swapped) or only the case: the name meant.
      {{"--port", port, "set", "shuter=AES"}, "Unknown setting \"shuter\"\n  did you mean shutter?\n  settings: "},
      {{"--port", port, "get", "shutterr"}, "Unknown setting \"shutterr\"\n  did you mean shutter?\n"},
      {{"--port", port, "get", "shitter"}, "Unknown setting \"shitter\"\n  did you mean shutter?\n"},
      {{"--port", port, "get", "shutetr"}, "Unknown setting \"shutetr\"\n  did you mean shutter?\n"},
      {{"--port", port, "get", "AGC"}, "Unknown setting \"AGC\"\n  did you mean agc?\n"},
      {{"--port", port, "get", "shtuetr"}, "Unknown setting \"shtuetr\"\n  settings: "},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.args, {Config()});
    EXPECT_EQ(run.Status, 2) << c.err << "\n" << run.Err;
    EXPECT_THAT(run.Err, HasSubstr(c.err));
    EXPECT_EQ(run.Err.find_first_of("\x1b\x07\r"), std::string::npos) << run.Err;
  }
  EXPECT_TRUE(Cam->TraceLines().empty());

  // Refused by the option parser, the JSON document still names the command.
  for (const char* id : {"1000", "0x10"}) {
    const QJsonObject doc = Json(RunCli({"--port", port, "--json", "--id", id, "get"}, {Config()}).Out);
    EXPECT_EQ(doc["command"].toString(), "get") << id;
    EXPECT_EQ(doc["status"].toInt(), 2) << id;
  }
}

// get's JSON read back by set --from-file takes a number only as the command line would take
// it typed: a fraction, a number past an int, one out of range or no number at all is refused
// with status 2, and nothing goes out (not even the good values beside it).
TEST_F(CliOnCamSim, FromFileJsonTakesOnlyTheValuesTheCommandLineTakes) {
  StartCam({"--id", "5"});
  const struct {
    std::string values;
    std::string err;
  } cases[] = {
      {R"("v_phase":199.5)", "Value \"199.5\" not allowed for \"v_phase\""},
      {R"("bright_day":1e20)", "Value \"1e+20\" not allowed for \"bright_day\""},
      {R"("v_phase":2147483648)", "Value \"2147483648\" not allowed for \"v_phase\""},
      {R"("bright_day":-1)", "Value \"-1\" not allowed for \"bright_day\""},
      {R"("bright_day":-0.5)", "Value \"-0.5\" not allowed for \"bright_day\""},
      {R"("bright_day":8.0000001)", "Value \"8.0000001\" not allowed for \"bright_day\""},
      {R"("bright_day":"8.5")", "Value \"8.5\" not allowed for \"bright_day\""},
      {R"("shutter":"AES","agc":true)", "Value \"true\" not allowed for \"agc\""},
      {R"("shutter":"AES","agc":null)", "Value \"null\" not allowed for \"agc\""},
      {R"("shutter":"AES","bright_day":[8])", "Value \"[...]\" not allowed for \"bright_day\""},
      {R"("shuter":"AES")", "unknown setting \"shuter\"\n  did you mean shutter?"},
  };
  for (const auto& c : cases) {
    CliOptions piped;
    piped.Stdin = R"({"values":{)" + c.values + "}}";
    const CliRun run = Cli({"--id", "5", "set", "--gap", "0", "--verify", "--from-file", "-"}, piped);
    EXPECT_EQ(run.Status, 2) << c.values << "\n" << run.Err;
    EXPECT_THAT(run.Err, HasSubstr("standard input: " + c.err)) << c.values;
  }
  EXPECT_TRUE(Cam->TraceLines().empty()) << "a value went out";
  // A whole number written with a point is that number.
  CliOptions whole;
  whole.Stdin = R"({"values":{"bright_day":8.0}})";
  const CliRun run = Cli({"--id", "5", "--json", "set", "--dry-run", "--from-file", "-"}, whole);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(Json(run.Out)["packets"].toArray()[0].toObject()["value"].toString(), "8");
}

// diff counts settings only: a byte that no setting stands for (the day & night status) is
// listed apart and leaves the camera "same"; a bar reads as its position with the file's
// number beside it.
TEST_F(CliOnCamSim, DiffJudgesSettingsAndShowsValuesAsTheWindowDoes) {
  StartCam({"--id", "5"});
  const Bytes fileStd = camblocks::StdWith({{7, 8}, {16, 3}});
  const Bytes title = camblocks::TitleOf("GATE");
  const std::string file = TempPath("site.dat");
  std::ofstream(file, std::ios::binary) << DatText(ByteArray(fileStd), ByteArray(title), DefaultPZoneData());

  PutIntoCamera(*Cam, 5, camblocks::StdWith({{7, 8}, {16, 1}}), title);
  const CliRun same = Cli({"--id", "5", "diff", file});
  EXPECT_EQ(same.Status, 0) << same.Err;
  EXPECT_EQ(Lines(same.Out), (std::vector<std::string>{
                                 "ID 5 on " + Cam->DevicePath() + ": same as " + file,
                                 "also differs, not a setting: Standard Data byte 16 (Day & Night Status): 3 in the "
                                 "file, 1 on the camera"}));
  const QJsonObject doc = Json(Cli({"--id", "5", "--json", "diff", file}).Out);
  EXPECT_TRUE(doc["same"].toBool());
  EXPECT_TRUE(doc["differences"].toArray().isEmpty());
  ASSERT_EQ(doc["not_settings"].toArray().size(), 1);
  EXPECT_EQ(doc["not_settings"].toArray()[0].toObject()["index"].toInt(), 16);

  PutIntoCamera(*Cam, 5, camblocks::StdWith({{7, 13}, {16, 3}}), title);
  const CliRun bar = Cli({"--id", "5", "diff", file});
  EXPECT_EQ(bar.Status, 0) << bar.Err;
  EXPECT_EQ(Lines(bar.Out),
            std::vector<std::string>{"Bright Level - Day: 7 (file: 8) in the file, 12 (file: 13) on the camera"});
}

// A camera that answers later than the scan's wait is found at its own ID, not the next.
TEST_F(CliOnCamSim, ScanFindsALateCameraAtItsOwnId) {
  StartCam({"--id", "5:late=60", "--id", "7"});
  const CliRun run = Cli({"scan", "--from", "3", "--to", "9", "--wait", "40"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(Lines(run.Out), (std::vector<std::string>{"ID 5 at 9600 bps: complete", "ID 7 at 9600 bps: complete"}));
}

}  // namespace
}  // namespace clitest
