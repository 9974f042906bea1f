// Captures of the line (--capture) against Debian's Wireshark tools as the real peer: capinfos
// reads every capture the tool writes, tshark with the shipped dissector decodes a session with
// camsim to the lines orvane-cli replay prints (the decoded view's), and a capture cut off by
// kill -9 reads up to its last whole record.
//
// tshark runs as whatever user runs the tests; as root it warns on standard error, which is
// not looked at, and Debian's Wireshark still runs Lua scripts for root (its init.lua sets
// run_user_scripts_when_superuser). HOME is a fresh folder, so no personal preferences or
// plugins take part.
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CliFixture.h"
#include "WireBytes.h"
#include "capture/LineCapture.h"
#include "capture/Pcapng.h"
#include "comm/SerialPort.h"
#include "protocol/Blocks.h"

namespace clitest {
namespace {

struct ToolRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Runs one of Wireshark's tools, killed after `timeoutMs`.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& home,
                int timeoutMs = 60000) {
  ToolRun run;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", QString::fromStdString(home));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(home));
  p.setProcessEnvironment(env);
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  p.start(QString::fromStdString(program), list);
  if (!p.waitForStarted(10000)) {
    run.Err = program + " did not start (install it with scripts/deps.sh)";
    return run;
  }
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(5000);
    run.Err = program + " timed out";
    return run;
  }
  run.Status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  run.Out = p.readAllStandardOutput().toStdString();
  run.Err = p.readAllStandardError().toStdString();
  return run;
}

class Capture : public CliOnCamSim {
protected:
  // The capture's records, read by the program's own reader.
  capture::Capture Read(const std::string& path) {
    capture::Capture c;
    std::string reason;
    EXPECT_TRUE(capture::ReadCaptureFile(path, c, reason)) << reason;
    return c;
  }

  // capinfos' count of the packets; -1 when it says none.
  int CapinfosPackets(const std::string& path, int& status) {
    const ToolRun r = RunTool(CAPINFOS_PATH, {"-c", path}, Home.path().toStdString());
    status = r.Status;
    const QRegularExpressionMatch m =
        QRegularExpression("Number of packets:\\s*(\\d+)").match(QString::fromStdString(r.Out));
    EXPECT_TRUE(m.hasMatch()) << r.Out << r.Err;
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  }

  // Every occurrence of `field`, frame by frame, in order.
  // `cut`: the file ends inside a record, which tshark reads up to and reports with status 2.
  std::vector<std::string> Tshark(const std::string& path, const std::string& field, bool cut = false) {
    const ToolRun r = RunTool(TSHARK_PATH,
                              {"-X", std::string("lua_script:") + ORVANE_DISSECTOR_PATH, "-r", path, "-T", "fields",
                               "-E", "aggregator=|", "-e", field},
                              Home.path().toStdString());
    EXPECT_EQ(r.Status, cut ? 2 : 0) << r.Err;
    EXPECT_EQ(r.Err.find("Lua Error"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out.find("Lua Error"), std::string::npos) << r.Out;
    std::vector<std::string> values;
    for (const std::string& line : Lines(r.Out)) {
      std::size_t from = 0;
      while (!line.empty() && from <= line.size()) {
        const std::size_t bar = line.find('|', from);
        values.push_back(line.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) break;
        from = bar + 1;
      }
    }
    return values;
  }

  std::vector<std::string> Replay(const std::string& path) {
    const CliRun r = Cli({"replay", path});
    EXPECT_EQ(r.Status, 0) << r.Err;
    return Lines(r.Out);
  }

  QTemporaryDir Home;
};

// Each kind of traffic in a session of its own, captured, then read by capinfos, decoded by
// tshark with the dissector, and replayed: tshark's lines are the replay's, line for line.
TEST_F(Capture, TsharkDecodesEverySessionAsReplayDoes) {
  StartCam({"--echo", "--id", "5", "--id", "6:short", "--id", "7:garbage", "--id", "8:noise=3"});
  const std::string dat = TempPath("cam5.dat");
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* someLine;  // one meaning the session must show
  } sessions[] = {
      {"get", {"--id", "5", "get", "shutter"}, "standard block, 31 bytes, complete"},
      {"set", {"--id", "5", "set", "shutter=AES", "v_phase=280", "color_killer=Auto", "bright_day=8", "wb_push"},
       "camera 5: Shutter = AES"},
      {"key", {"--id", "5", "key", "menu"}, "camera 5: key menu"},
      {"read", {"--id", "5", "read", "-o", dat}, "title block, 24 bytes, complete"},
      {"write", {"--id", "5", "write", dat}, "camera 5: write the standard block"},
      {"scan", {"scan", "--from", "4", "--to", "9", "--wait", "150"}, "standard block, 30 bytes, incomplete"},
      {"monitor", {"monitor", "--duration", "0.3"}, nullptr},
  };
  for (const auto& s : sessions) {
    SCOPED_TRACE(s.name);
    const std::string path = TempPath((std::string(s.name) + ".pcapng").c_str());
    std::vector<std::string> args{"--capture", path};
    args.insert(args.end(), s.args.begin(), s.args.end());
    const CliRun run = Cli(args);
    ASSERT_EQ(run.Status, 0) << run.Err;

    const capture::Capture read = Read(path);
    EXPECT_TRUE(read.Ended);
    EXPECT_FALSE(read.CutOff);
    int status = -1;
    EXPECT_EQ(CapinfosPackets(path, status), static_cast<int>(read.Records.size()));
    EXPECT_EQ(status, 0);

    const std::vector<std::string> replayed = Replay(path);
    EXPECT_EQ(Tshark(path, "orvane.text"), replayed);
    if (s.someLine) {
      bool found = false;
      for (const std::string& l : replayed) found = found || l.find(s.someLine) != std::string::npos;
      EXPECT_TRUE(found) << s.someLine;
    } else {
      EXPECT_TRUE(replayed.empty());
    }
  }

  // The meanings as fields, for filters: the settings of the set session by name and value,
  // the answers of the scan by class.
  const std::string set = TempPath("set.pcapng");
  EXPECT_EQ(Tshark(set, "orvane.setting"),
            (std::vector<std::string>{"shutter", "v_phase", "color_killer/burst", "bright_day", "wb_push"}));
  EXPECT_EQ(Tshark(set, "orvane.value"), (std::vector<std::string>{"AES", "280", "Auto/OFF", "8"}));
  EXPECT_EQ(Tshark(set, "orvane.camera"), (std::vector<std::string>{"5", "5", "5", "5", "5"}));
  // Saved again by Wireshark (with its own section header and statistics), it replays alike.
  const std::string resaved = TempPath("resaved.pcapng");
  const ToolRun save = RunTool(TSHARK_PATH, {"-r", TempPath("scan.pcapng"), "-w", resaved}, Home.path().toStdString());
  ASSERT_EQ(save.Status, 0) << save.Err;
  EXPECT_EQ(Replay(resaved), Replay(TempPath("scan.pcapng")));
  const std::vector<std::string> classes = Tshark(TempPath("scan.pcapng"), "orvane.class");
  for (const char* c : {"block request", "echo", "echo only", "complete", "incomplete", "not understood"}) {
    EXPECT_NE(std::find(classes.begin(), classes.end(), c), classes.end()) << c;
  }
}

// Killed with SIGKILL while it sends: the capture has no end record, and every reader reads it
// up to its last whole record; cut inside a record, the same up to the one before.
TEST_F(Capture, ACaptureCutOffByKillReadsUpToItsLastWholeRecord) {
  StartCam({"--id", "999"});  // nobody answers the IDs asked
  const std::string path = TempPath("killed.pcapng");
  CliProcess scan({"--port", Cam->DevicePath(), "--capture", path, "scan", "--from", "0", "--to", "998", "--wait", "20"},
                  CliOptions{Config()});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::size_t records = 0;
  while (records < 30 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    capture::Capture c;
    std::string reason;
    if (capture::ReadCaptureFile(path, c, reason)) records = c.Records.size();
  }
  ASSERT_GE(records, 30u) << "the capture did not grow";
  scan.Signal(SIGKILL);
  (void)scan.Finish();

  const capture::Capture killed = Read(path);
  EXPECT_FALSE(killed.Ended);
  ASSERT_GE(killed.Records.size(), 30u);
  int status = -1;
  EXPECT_EQ(CapinfosPackets(path, status), static_cast<int>(killed.Records.size()));
  const std::vector<std::string> replayed = Replay(path);
  ASSERT_GE(replayed.size(), 10u);
  EXPECT_NE(replayed.back().find(": read the standard block"), std::string::npos) << replayed.back();
  EXPECT_EQ(Tshark(path, "orvane.text"), replayed);

  // Cut inside its last record, as a full disk leaves it.
  const std::string bytes = ReadAll(path);
  const std::string cut = TempPath("cut.pcapng");
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 6);
  const capture::Capture part = Read(cut);
  EXPECT_TRUE(part.CutOff);
  EXPECT_EQ(part.Records.size(), killed.Records.size() - 1);
  EXPECT_EQ(CapinfosPackets(cut, status), static_cast<int>(part.Records.size()));
  const CliRun r = Cli({"replay", cut});
  EXPECT_EQ(r.Status, 0);
  EXPECT_NE(r.Err.find("The capture ends inside a record"), std::string::npos) << r.Err;
  EXPECT_EQ(Tshark(cut, "orvane.text", true), Lines(r.Out));
}

TEST_F(Capture, SiteCapturesEachBusIntoAFileOfItsOwn) {
  CamSimProcess gate({"--id", "5"});
  CamSimProcess yard({"--id", "1"});
  const std::string site = TempPath("site.toml");
  std::ofstream(site) << "[[bus]]\nname = \"gate\"\nport = \"" << gate.DevicePath() << "\"\n"
                      << "[[bus.camera]]\nid = 5\n"
                      << "[[bus]]\nname = \"yard\"\nport = \"" << yard.DevicePath() << "\"\n"
                      << "[[bus.camera]]\nid = 1\n";
  const std::string dir = TempPath("captures");
  const CliRun run = Cli({"site", "scan", site, "--from", "0", "--to", "6", "--capture", dir});
  EXPECT_EQ(run.Status, 0) << run.Err;
  for (const auto& [bus, id] : {std::pair{"gate", 5}, std::pair{"yard", 1}}) {
    SCOPED_TRACE(bus);
    const std::string path = dir + "/" + bus + ".pcapng";
    const capture::Capture read = Read(path);
    EXPECT_TRUE(read.Ended);
    int status = -1;
    EXPECT_EQ(CapinfosPackets(path, status), static_cast<int>(read.Records.size()));
    EXPECT_EQ(status, 0);
    const std::vector<std::string> replayed = Replay(path);
    EXPECT_EQ(Tshark(path, "orvane.text"), replayed);
    // Every ID asked on each bus, and its one camera's answer.
    EXPECT_GE(std::count_if(replayed.begin(), replayed.end(),
                            [](const std::string& l) { return l.find(": read the standard block") != std::string::npos; }),
              7);
    EXPECT_GE(std::count_if(replayed.begin(), replayed.end(),
                            [](const std::string& l) { return l.find("31 bytes, complete") != std::string::npos; }),
              1);
    EXPECT_NE(std::find_if(replayed.begin(), replayed.end(),
                           [id = id](const std::string& l) {
                             return l.find("camera " + std::to_string(id) + ": read") != std::string::npos;
                           }),
              replayed.end());
  }
}

// Traffic no camsim session makes, written straight into a capture: every kind of packet and
// answer the decoded view names, and the line's own events. The dissector's lines are
// replay's, and the events show as fields.
TEST_F(Capture, TsharkDecodesEveryKindOfLineAsReplayDoes) {
  using capture::Kind;
  using wire::Bytes;
  const Bytes title = DefaultTitleData().ToVector();
  const Bytes titleAnswer = wire::Reply(title);
  Bytes pzonePart = wire::Reply(DefaultPZoneData().ToVector(), 5);
  const Bytes junk(20, 0x13);
  const std::int64_t t0 = 1'790'000'000'000'000LL;
  std::int64_t ms = 0;
  std::vector<capture::Record> records;
  const auto add = [&](std::int64_t after, Kind kind, Bytes bytes = {}, bool rts = true, std::uint8_t errors = 0) {
    ms += after;
    records.push_back({t0 + ms * 1000 + 7, kind, rts, errors, std::move(bytes)});
  };
  add(0, Kind::Rts);
  add(10, Kind::Written, wire::Packet(5, 0x00));
  add(10, Kind::Written, wire::Packet(300, 0x07));
  add(10, Kind::Written, wire::Packet(5, 0x82, 3));
  add(10, Kind::Written, wire::Packet(5, 0x20, 1));
  add(10, Kind::Written, wire::Packet(5, 0x81, 24, 1));
  add(10, Kind::Written, wire::Packet(5, 0x83, 12));
  add(10, Kind::Written, wire::Packet(5, 0x95, 2));
  add(10, Kind::Written, wire::Packet(5, 0x94));
  add(10, Kind::Written, wire::Cat({wire::Packet(5, 0x86, 9), wire::Packet(6, 0x8C, 3)}));
  add(10, Kind::Written, Bytes{0x13, 0x37});
  add(10, Kind::Written, wire::Frame(5, 20, 0x11, title));
  add(10, Kind::Written, wire::Packet(5, 0x10));
  add(1, Kind::Read, wire::Packet(5, 0x10));
  add(400, Kind::Written, wire::Packet(5, 0x11));
  add(30, Kind::Read, Bytes(titleAnswer.begin(), titleAnswer.begin() + 7));
  add(10, Kind::Read, wire::Cat({Bytes(titleAnswer.begin() + 7, titleAnswer.end()), Bytes{0x01, 0x02, 0x03}}));
  add(400, Kind::Written, wire::Packet(5, 0x12));
  add(30, Kind::Read, pzonePart);
  add(40, Kind::Written, wire::Packet(5, 0x10));
  add(30, Kind::Errors, {}, true, serial::kErrFrame | serial::kErrParity | serial::kErrBreak);
  add(0, Kind::Read, junk);
  add(100, Kind::Rts, {}, false);
  add(250, Kind::Errors, {}, false, serial::kErrRxOverflow | serial::kErrOverrun);
  add(10, Kind::Read, Bytes{0xA1, 0x00, 0x05}, false);
  const std::string path = TempPath("every.pcapng");
  std::string reason;
  ASSERT_TRUE(capture::WriteCapture(path, "COM1 (/dev/ttyUSB0)", records, reason)) << reason;

  const std::vector<std::string> replayed = Replay(path);
  EXPECT_EQ(Tshark(path, "orvane.text"), replayed);
  const std::vector<std::string> meanings{
      "camera 5: start-up",
      "camera 300: key menu",
      "camera 5: register 0x82 = 3",
      "camera 5: command 0x20 value 1",
      "camera 5: V - Phase = 280",
      "camera 5: Shutter = ? (12)",
      "camera 5: Color Killer = Auto / Burst = OFF",
      "camera 5: WB-Push",
      "camera 5: Bright Level - Day = 8",
      "camera 6: Gamma = 1",
      "2 bytes not understood: 13 37",
      "camera 5: write the title block",
      "camera 5: read the standard block",
      "only the echo",
      "camera 5: read the title block",
      "title block, 24 bytes, complete",
      // What follows a whole answer is the line's, decided once the line is quiet.
      "3 bytes not understood: 01 02 03",
      "camera 5: read the privacy zone block",
      "privacy zone block, 5 bytes, incomplete",
      "camera 5: read the standard block",
      "20 bytes not understood: 13 13 13 13 13 13 13 13 13 13 13 13 13 13 13 13 ...",
      // The standard block is still the one asked for.
      "standard block, 3 bytes, incomplete",
  };
  EXPECT_EQ(Tshark(path, "orvane.meaning"), meanings);
  EXPECT_EQ(replayed.size(), meanings.size());
  // The line's events: RTS, the error flags one by one, the end.
  EXPECT_EQ(Tshark(path, "orvane.kind").size(), records.size() + 1);
  const ToolRun errors = RunTool(TSHARK_PATH,
                                 {"-X", std::string("lua_script:") + ORVANE_DISSECTOR_PATH, "-r", path, "-Y",
                                  "orvane.kind == 3", "-T", "fields", "-e", "orvane.errors.frame", "-e",
                                  "orvane.errors.parity", "-e", "orvane.errors.break", "-e", "orvane.errors.overrun",
                                  "-e", "orvane.errors.overflow", "-e", "orvane.rts", "-e", "_ws.col.Info"},
                                 Home.path().toStdString());
  EXPECT_EQ(errors.Status, 0) << errors.Err;
  EXPECT_EQ(Lines(errors.Out),
            (std::vector<std::string>{"1\t1\t1\t0\t0\t1\tline errors: parity, frame, break",
                                      // The held bytes decided here, after the quiet.
                                      "0\t0\t0\t1\t1\t0\t\u2190 20 bytes not understood: 13 13 13 13 13 13 13 "
                                      "13 13 13 13 13 13 13 13 13 ...; line errors: overflow, overrun"}));
}

TEST_F(Capture, ACaptureFileThatCannotBeWrittenEndsTheCommandFirst) {
  StartCam({"--id", "5"});
  const CliRun run = Cli({"--capture", TempPath("none/x.pcapng"), "--id", "5", "get"});
  EXPECT_EQ(run.Status, 4);
  EXPECT_NE(run.Err.find("Save File Error"), std::string::npos) << run.Err;
  EXPECT_TRUE(PacketsTo(*Cam, 5).empty());
  const CliRun site = Cli({"--capture", TempPath("x.pcapng"), "site", "scan", TempPath("site.toml")});
  EXPECT_EQ(site.Status, 2) << site.Err;
  // replay does not use the line, and its own capture stays as it is.
  const std::string kept = TempPath("kept.pcapng");
  std::string reason;
  ASSERT_TRUE(capture::WriteCapture(kept, "COM1", {{1, capture::Kind::Rts, true, 0, {}}}, reason)) << reason;
  const std::string before = ReadAll(kept);
  const CliRun over = Cli({"--capture", kept, "replay", kept});
  EXPECT_EQ(over.Status, 2) << over.Err;
  EXPECT_EQ(ReadAll(kept), before);
  const CliRun notOne = Cli({"replay", TempPath("absent.pcapng")});
  EXPECT_EQ(notOne.Status, 4);
  EXPECT_NE(notOne.Err.find("Read File Error"), std::string::npos) << notOne.Err;
}

}  // namespace
}  // namespace clitest
