// orvane-cli in scripts: set with read-back (--verify, --retries), the line trace, settings
// from a file or a pipe, --dry-run, diff --exit-code, standard input and output as files,
// waiting for a busy port, and the shell completion scripts loaded by each shell.
#include <QJsonArray>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CliFixture.h"
#include "Pty.h"
#include "comm/SerialPort.h"
#include "files/DatFile.h"
#include "protocol/Blocks.h"
#include "protocol/BusDecoder.h"

namespace clitest {
namespace {

using ::testing::HasSubstr;

// A standard block whose every setting holds one of its values (get's output goes back in).
const Bytes kStd{0, 2, 24, 1, 9, 3, 1, 13, 4, 9, 5, 1, 2, 3, 6, 7, 2, 2, 2, 17, 1, 0, 1, 2, 1, 0, 0, 0, 0x55};
const Bytes kTitle{'C', 'A', 'M', ' ', '5', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 5, 1, 0, 0x55};

// --gap 0 in most runs here: the pause is for real cameras, camsim keeps up with anything.
TEST_F(CliOnCamSim, VerifyNamesTheSettingTheCameraDoesNotHold) {
  StartCam({"--id", "5:ignore=83", "--id", "6"});
  const std::string where = "ID 5 on " + Cam->DevicePath();

  const CliRun plain = Cli({"--id", "5", "set", "--gap", "0", "shutter=AES", "agc=30 dB"});
  EXPECT_EQ(plain.Status, 0) << plain.Err;  // nothing is acknowledged: without --verify, done

  const CliRun verify = Cli({"--id", "5", "set", "--verify", "--gap", "0", "shutter=AES", "agc=30 dB"});
  EXPECT_EQ(verify.Status, 1) << verify.Err;
  EXPECT_EQ(Lines(verify.Err), (std::vector<std::string>{"orvane-cli: Not held by the camera", "  " + where,
                                                         "  shutter: sent AES, camera holds 1/60 (1/50)"}));

  // Each retry sends again only what did not take, then reads back again.
  const std::size_t before = PacketsTo(*Cam, 5).size();
  const CliRun retried =
      Cli({"--json", "--id", "5", "set", "--verify", "--retries", "2", "--gap", "0", "shutter=AES", "agc=30 dB"});
  EXPECT_EQ(retried.Status, 1) << retried.Err;
  const QJsonObject doc = Json(retried.Out);
  EXPECT_FALSE(doc["verified"].toBool());
  EXPECT_EQ(doc["retries"].toInt(), 2);
  EXPECT_EQ(doc["not_held"].toArray(),
            (QJsonArray{QJsonObject{{"name", "shutter"}, {"sent", "AES"}, {"held", "1/60 (1/50)"}}}));
  ASSERT_TRUE(WaitFor([&] { return PacketsTo(*Cam, 5).size() == before + 7; }));
  const std::vector<std::string> packets = PacketsTo(*Cam, 5);
  EXPECT_EQ(std::vector<std::string>(packets.begin() + static_cast<std::ptrdiff_t>(before), packets.end()),
            (std::vector<std::string>{"A1 05 00 83 09 00 00 00 55", "A1 05 00 89 05 00 00 00 55",
                                      "A1 05 00 10 00 00 00 00 55", "A1 05 00 83 09 00 00 00 55",
                                      "A1 05 00 10 00 00 00 00 55", "A1 05 00 83 09 00 00 00 55",
                                      "A1 05 00 10 00 00 00 00 55"}));

  // A camera that holds them all; and no camera at all.
  const CliRun held = Cli({"--id", "6", "set", "--verify", "shutter=AES", "agc=30 dB", "v_phase=280"});
  EXPECT_EQ(held.Status, 0) << held.Err;
  EXPECT_THAT(held.Out, HasSubstr("ID 6 on " + Cam->DevicePath() + ": verified, the camera holds every setting sent"));
  const CliRun absent = Cli({"--id", "9", "set", "--verify", "--gap", "0", "shutter=AES"});
  EXPECT_EQ(absent.Status, 1);
  EXPECT_THAT(absent.Err, HasSubstr("Communication Error\n  ID 9 on " + Cam->DevicePath() +
                                    ": no answer to the request for the standard block"));
  EXPECT_EQ(Cli({"--id", "9", "set", "shutter=AES"}).Status, 0);
}

// The trace of one get: what camsim received is what the trace says was sent, the answer is
// what it read, and RTS is off around it.
TEST_F(CliOnCamSim, TheTraceShowsEveryByteOnTheLine) {
  StartCam({"--id", "5"});
  PutIntoCamera(*Cam, 5, kStd, kTitle);
  const std::string file = TempPath("trace.txt");
  const CliRun get = Cli({"--trace", file, "--id", "5", "get", "shutter"});
  ASSERT_EQ(get.Status, 0) << get.Err;

  const std::regex line(R"(^ *(\d+\.\d) (TX|RX|RTS on|RTS off|DTR on|open|close|\d+ bps)(.*)$)");
  std::vector<std::string> events;
  std::vector<std::string> sent;
  std::string received;
  double last = 0;
  for (const std::string& l : Lines(ReadAll(file))) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l;
    const double at = std::stod(m[1]);
    EXPECT_GE(at, last) << l;
    last = at;
    if (m[2] == "TX") sent.push_back(m[3].str().substr(1));
    if (m[2] == "RX") received += (received.empty() ? "" : " ") + m[3].str().substr(1);
    if (events.empty() || events.back() != m[2]) events.push_back(m[2]);
  }
  ASSERT_TRUE(Cam->WaitForTraceLines(3));
  EXPECT_EQ(sent, PacketsTo(*Cam, 5));
  Bytes reply = kStd;
  reply.insert(reply.begin(), {0xA1, 0x00});
  EXPECT_EQ(received, bus::HexText(reply));
  // Opened with RTS on, the request, RTS off while the camera answers, back on, closed.
  const std::vector<std::string> order{"RTS on", "TX", "RTS off", "RX", "RTS on", "close"};
  std::vector<std::string> seen;
  for (const std::string& e : events) {
    if (std::find(order.begin(), order.end(), e) != order.end()) seen.push_back(e);
  }
  EXPECT_EQ(seen, order);
  EXPECT_EQ(events.front(), "open");

  // -v: the same lines on standard error; standard output keeps the result alone.
  const CliRun verbose = Cli({"-v", "--id", "5", "get", "shutter"});
  EXPECT_EQ(verbose.Out, "shutter=AES\n");
  EXPECT_THAT(verbose.Err, HasSubstr(" TX A1 05 00 10 00 00 00 00 55\n"));
  EXPECT_THAT(verbose.Err, HasSubstr(" RX A1 00 00 02 18 01 09"));
}

// get's output copies a camera: as text and as JSON, through a pipe or a file.
TEST_F(CliOnCamSim, GetsOutputSetsAnotherCamera) {
  StartCam({"--id", "5", "--id", "7", "--id", "8"});
  PutIntoCamera(*Cam, 5, kStd, kTitle);
  const CliRun text = Cli({"--id", "5", "get"});
  ASSERT_EQ(text.Status, 0) << text.Err;
  const CliRun json = Cli({"--id", "5", "--json", "get", "--raw"});
  ASSERT_EQ(json.Status, 0) << json.Err;

  for (const auto& [id, input] : {std::pair{"7", text.Out}, std::pair{"8", json.Out}}) {
    CliOptions piped;
    piped.Stdin = input;
    const CliRun set = Cli({"--id", id, "--quiet", "set", "--gap", "0", "--verify", "--from-file", "-"}, piped);
    EXPECT_EQ(set.Status, 0) << id << ": " << set.Err;
    EXPECT_EQ(Cli({"--id", id, "get"}).Out, text.Out) << id;
  }

  // A file with a comment, a blank line, --raw's bytes and a line given after it.
  const std::string file = TempPath("settings.txt");
  std::ofstream(file) << "# front door\n\nshutter=1/250\t3\nagc=OFF\n";
  const CliRun fromFile = Cli({"--id", "7", "--json", "set", "--gap", "0", "--from-file", file, "agc=36 dB"});
  EXPECT_EQ(fromFile.Status, 0) << fromFile.Err;
  QJsonArray names;
  for (const auto& s : Json(fromFile.Out)["sent"].toArray()) names.append(s.toObject()["name"]);
  EXPECT_EQ(names, (QJsonArray{"shutter", "agc", "agc"}));
  ASSERT_TRUE(Cam->WaitForBlocks(7, [](const CamSimBlocks& b) { return b.Std[4] == 3 && b.Std[10] == 8; }));

  // A bad line is refused with its place, and nothing goes out.
  std::ofstream(file) << "shutter=AES\naes_max=? (0)\n";
  const std::size_t before = Cam->TraceLines().size();
  const CliRun bad = Cli({"--id", "7", "set", "--from-file", file});
  EXPECT_EQ(bad.Status, 2);
  EXPECT_THAT(bad.Err, HasSubstr(file + ": line 2: Value \"? (0)\" not allowed for \"aes_max\""));
  std::ofstream(file) << "shutter AES\n";
  const CliRun notSettings = Cli({"--id", "7", "set", "--from-file", file});
  EXPECT_EQ(notSettings.Status, 4);
  EXPECT_THAT(notSettings.Err, HasSubstr("Read File Error\n  " + file + ": line 1: \"shutter AES\" is no NAME=VALUE line"));
  EXPECT_EQ(Cam->TraceLines().size(), before);
}

TEST_F(CliOnCamSim, DryRunPrintsThePacketsAndSendsNothing) {
  StartCam({"--id", "300"});
  const CliRun dry = Cli({"--id", "300", "set", "--dry-run", "shutter=aes", "v_phase=256", "wb_push"});
  EXPECT_EQ(dry.Status, 0) << dry.Err;
  EXPECT_EQ(Lines(dry.Out), (std::vector<std::string>{"A1 2C 01 83 09 00 00 00 55  shutter=AES",
                                                      "A1 2C 01 81 00 01 00 00 55  v_phase=256",
                                                      "A1 2C 01 94 00 00 00 00 55  wb_push"}));
  // No port is even opened: a device that does not exist is no error.
  const CliRun nowhere = RunCli({"--port", "/dev/orvane-no-such-device", "--json", "set", "--dry-run", "agc=30 dB"});
  EXPECT_EQ(nowhere.Status, 0) << nowhere.Err;
  EXPECT_EQ(Json(nowhere.Out)["packets"].toArray()[0].toObject()["packet"].toString(), "A1 00 00 89 05 00 00 00 55");
  EXPECT_EQ(Cli({"set", "--dry-run", "agc=30db"}).Status, 2);
  // The next thing camsim receives is the key pressed after them.
  EXPECT_EQ(Cli({"--id", "300", "key", "menu"}).Status, 0);
  ASSERT_TRUE(Cam->WaitForTraceLines(1));
  EXPECT_EQ(Cam->TraceLines(), (std::vector<std::string>{"id=300 packet A1 2C 01 07 00 00 00 00 55"}));
}

TEST_F(CliOnCamSim, DiffExitCodeAndStandardInputAndOutputAsFiles) {
  StartCam({"--id", "5", "--id", "7"});
  PutIntoCamera(*Cam, 5, kStd, kTitle);
  const CliRun read = Cli({"--id", "5", "read", "-o", "-"});
  EXPECT_EQ(read.Status, 0) << read.Err;
  EXPECT_EQ(read.Out, DatText(ByteArray(kStd), ByteArray(kTitle), DefaultPZoneData()));
  EXPECT_EQ(Cli({"--id", "5", "--json", "read", "-o", "-"}).Status, 2);

  CliOptions piped;
  piped.Stdin = read.Out;
  const std::string file = TempPath("cam5.dat");
  std::ofstream(file, std::ios::binary) << read.Out;
  struct Case {
    std::vector<std::string> args;
    bool piped;
    int status;
  };
  const std::vector<Case> cases{
      {{"--id", "7", "diff", "-"}, true, 0},
      {{"--id", "7", "diff", "--exit-code", file}, false, 1},
      {{"--id", "5", "diff", "--exit-code", "-"}, true, 0},
  };
  for (const Case& c : cases) {
    const CliRun run = Cli(c.args, c.piped ? piped : CliOptions{});
    EXPECT_EQ(run.Status, c.status) << c.args[1] << " " << c.args.back() << ": " << run.Err;
    EXPECT_FALSE(run.Out.empty());
  }
  EXPECT_EQ(Cli({"--id", "7", "write", "-"}, piped).Status, 0);
  ASSERT_TRUE(Cam->WaitForBlocks(7, [](const CamSimBlocks& b) { return b.Std == kStd && b.Title == kTitle; }));
  EXPECT_EQ(Cli({"--id", "7", "diff", "--exit-code", file}).Status, 0);
  CliOptions notDat;
  notDat.Stdin = "hello\n";
  EXPECT_THAT(Cli({"--id", "7", "write", "-"}, notDat).Err, HasSubstr("Read File Error\n  standard input: line 1:"));
}

// Another program holds the port: --lock-wait waits for it, up to its time.
TEST_F(CliOnCamSim, LockWaitWaitsForABusyPort) {
  StartCam({"--id", "5"});
  std::string reason;
  std::unique_ptr<serial::Port> held = serial::PlatformServices().Open(Cam->DevicePath(), reason);
  ASSERT_TRUE(held) << reason;
  const CliRun gaveUp = Cli({"--lock-wait", "0.2", "get", "sync"});
  EXPECT_EQ(gaveUp.Status, 3);
  EXPECT_THAT(gaveUp.Err, HasSubstr("Error opening serial port\n  " + Cam->DevicePath() + ": busy"));

  CliProcess waiting({"--port", Cam->DevicePath(), "--id", "5", "-v", "--lock-wait", "15", "get", "sync"}, {Config()});
  ASSERT_TRUE(waiting.WaitForError("busy, waiting: " + Cam->DevicePath() + ": busy"));
  held.reset();
  const CliRun run = waiting.Finish();
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "sync=INT\n");
}

// A settings text saved on Windows (CR LF line ends) reads as the same text with LF: the
// same packets, and a mistake on the same line number. Dry runs: no port is needed.
TEST_F(CliOnCamSim, FromFileTakesCrLfLineEnds) {
  const auto dryRun = [&](const std::string& text) {
    const std::string file = TempPath("crlf.txt");
    std::ofstream(file, std::ios::binary) << text;
    CliOptions options;
    options.ConfigDir = Config();
    return RunCli({"--id", "5", "set", "--dry-run", "--from-file", file}, options);
  };
  const struct {
    const char* what;
    std::string lf;
  } rows[] = {
      {"get's lines", "# front door\n\nshutter=1/250\t3\nagc=36 dB\nwb_push\nbright_day=12\n"},
      {"the last line without its end", "shutter=AES\nwb_push"},
      {"get's JSON", "\n{\n  \"id\": 5,\n  \"values\": {\"agc\": \"OFF\", \"v_phase\": 256}\n}\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string crlf;
    for (const char c : row.lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const CliRun lf = dryRun(row.lf);
    ASSERT_EQ(lf.Status, 0) << lf.Err;
    const CliRun windows = dryRun(crlf);
    EXPECT_EQ(windows.Status, 0) << windows.Err;
    EXPECT_EQ(windows.Out, lf.Out);
  }
  const CliRun bad = dryRun("shutter=AES\r\n\r\naes_max=? (0)\r\n");
  EXPECT_EQ(bad.Status, 2);
  EXPECT_THAT(bad.Err, HasSubstr(": line 3: Value \"? (0)\" not allowed for \"aes_max\"\n"));
}

}  // namespace
}  // namespace clitest
