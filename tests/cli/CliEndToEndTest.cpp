// orvane-cli's subcommands end to end against the simulated camera: what they print (text and
// JSON), their exit status, and what reached the camera.
#include <QDir>
#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CliFixture.h"
#include "Pty.h"
#include "ScriptedPeer.h"
#include "comm/Comm.h"
#include "comm/SerialPort.h"
#include "comm/net/SerialNet.h"
#include "files/DatFile.h"
#include "protocol/Blocks.h"

namespace clitest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

Bytes Default(const ByteArray& block) { return block.ToVector(); }

// A standard block far from the defaults: every kind of value, the phase above 255, an
// AES MAX byte that is no item, and the byte colour killer and burst share at 1.
const Bytes kStd{0, 2, 24, 1, 9, 0, 1, 13, 4, 9, 5, 1, 2, 3, 6, 7, 3, 2, 2, 17, 1, 0, 1, 2, 1, 0, 0, 0, 0x55};
const Bytes kTitle{'C', 'A', 'M', ' ', '5', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 5, 1, 0, 0x55};

const std::vector<std::string> kStdAsText{
    "sync=Line Lock", "v_phase=280",   "shutter=AES",      "aes_max=? (0)",     "bright_day=12",
    "bright_night=0", "blc=DOOR WAY 1", "blc_level=8",     "agc=30 dB",         "gamma=1",
    "aperture_h=0",   "aperture_v=1",  "pedestal=5",       "chroma=6",          "white_balance=MWB",
    "wb_auto=2500k ~ 15000k",          "mwb_r_gain=16",    "mwb_b_gain=0",      "ir_filter=IR Pass",
    "day_night_level=High",            "color_killer=OFF", "burst=ON"};

TEST_F(CliOnCamSim, GetPrintsEverySettingAsTheCameraHoldsIt) {
  StartCam({"--id", "5", "--id", "7"});
  PutIntoCamera(*Cam, 5, kStd, kTitle);

  const CliRun all = Cli({"--id", "5", "get"});
  EXPECT_EQ(all.Status, 0) << all.Err;
  EXPECT_EQ(Lines(all.Out), kStdAsText);
  EXPECT_EQ(all.Err, "");
  // One standard block request, to camera 5 only.
  EXPECT_EQ(PacketsTo(*Cam, 5), std::vector<std::string>{"A1 05 00 10 00 00 00 00 55"});
  EXPECT_TRUE(PacketsTo(*Cam, 7).empty());

  const CliRun some = Cli({"--id", "5", "get", "v_phase", "shutter", "--raw"});
  EXPECT_EQ(some.Status, 0) << some.Err;
  EXPECT_EQ(Lines(some.Out), (std::vector<std::string>{"v_phase=280\t24 1", "shutter=AES\t9"}));

  const CliRun json = Cli({"--id", "5", "--json", "get", "--raw"});
  EXPECT_EQ(json.Status, 0) << json.Err;
  ASSERT_EQ(Lines(json.Out).size(), 1u) << json.Out;
  const QJsonObject doc = Json(json.Out);
  EXPECT_EQ(doc["command"].toString(), "get");
  EXPECT_EQ(doc["ok"].toBool(), true);
  EXPECT_EQ(doc["status"].toInt(), 0);
  EXPECT_EQ(doc["id"].toInt(), 5);
  EXPECT_EQ(doc["port"].toString().toStdString(), Cam->DevicePath());
  const QJsonObject values = doc["values"].toObject();
  ASSERT_EQ(values.size(), static_cast<qsizetype>(kStdAsText.size()));
  for (const std::string& line : kStdAsText) {
    const std::string name = line.substr(0, line.find('='));
    EXPECT_EQ(values[QString::fromStdString(name)].toString().toStdString(), line.substr(line.find('=') + 1)) << name;
  }
  EXPECT_EQ(doc["raw"].toObject()["v_phase"].toArray(), (QJsonArray{24, 1}));
}

TEST_F(CliOnCamSim, SetAndKeySendOnePacketEachToTheCamera) {
  StartCam({"--id", "300"});
  const CliRun set = Cli({"--id", "300", "set", "shutter=aes", "agc=30 dB", "bright_day=12", "v_phase=256", "wb_push"});
  EXPECT_EQ(set.Status, 0) << set.Err;
  EXPECT_EQ(Lines(set.Out), (std::vector<std::string>{
                                "ID 300 on " + Cam->DevicePath() + ": shutter=AES",
                                "ID 300 on " + Cam->DevicePath() + ": agc=30 dB",
                                "ID 300 on " + Cam->DevicePath() + ": bright_day=12",
                                "ID 300 on " + Cam->DevicePath() + ": v_phase=256",
                                "ID 300 on " + Cam->DevicePath() + ": wb_push",
                            }));
  ASSERT_TRUE(Cam->WaitForTraceLines(5));
  EXPECT_EQ(PacketsTo(*Cam, 300), (std::vector<std::string>{
                                      "A1 2C 01 83 09 00 00 00 55",
                                      "A1 2C 01 89 05 00 00 00 55",
                                      "A1 2C 01 86 0D 00 00 00 55",
                                      "A1 2C 01 81 00 01 00 00 55",
                                      "A1 2C 01 94 00 00 00 00 55",
                                  }));
  ASSERT_TRUE(Cam->WaitForBlocks(300, [](const CamSimBlocks& b) { return b.Std[4] == 9 && b.Std[3] == 1; }));

  // --quiet leaves out the confirmations; --json gives the packets.
  const CliRun quiet = Cli({"--id", "300", "--quiet", "set", "gamma=0.8"});
  EXPECT_EQ(quiet.Status, 0) << quiet.Err;
  EXPECT_EQ(quiet.Out, "");
  const CliRun json = Cli({"--id", "300", "--json", "set", "blc=door way 2"});
  const QJsonArray sent = Json(json.Out)["sent"].toArray();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].toObject()["name"].toString(), "blc");
  EXPECT_EQ(sent[0].toObject()["value"].toString(), "DOOR WAY 2");
  EXPECT_EQ(sent[0].toObject()["packet"].toString(), "A1 2C 01 87 05 00 00 00 55");
  // camsim traces a moment after the tool has ended: all seven packets before the keys.
  ASSERT_TRUE(WaitFor([&] { return PacketsTo(*Cam, 300).size() == 7; }));

  const std::vector<std::pair<std::string, std::string>> keys{
      {"title", "05"}, {"menu", "07"},   {"centre", "08"}, {"up", "09"},     {"down", "0A"},
      {"right", "0B"}, {"left", "0C"},   {"reset", "0D"},  {"cancel", "0E"}, {"exit-save", "0F"},
  };
  for (const auto& [key, code] : keys) {
    const std::size_t before = PacketsTo(*Cam, 300).size();
    const CliRun run = Cli({"--id", "300", "key", key});
    EXPECT_EQ(run.Status, 0) << key << ": " << run.Err;
    EXPECT_TRUE(WaitFor([&] { return PacketsTo(*Cam, 300).size() > before; })) << key;
    const std::vector<std::string> packets = PacketsTo(*Cam, 300);
    ASSERT_EQ(packets.size(), before + 1) << key;
    EXPECT_EQ(packets.back(), "A1 2C 01 " + code + " 00 00 00 00 55") << key;
  }
  const QJsonObject key = Json(Cli({"--id", "300", "--json", "key", "menu"}).Out);
  EXPECT_EQ(key["key"].toString(), "menu");
  EXPECT_EQ(key["packet"].toString(), "A1 2C 01 07 00 00 00 00 55");
}

TEST_F(CliOnCamSim, ReadWriteAndDiffMoveBlocksBetweenCamerasAndFiles) {
  StartCam({"--id", "5", "--id", "7"});
  PutIntoCamera(*Cam, 5, kStd, kTitle);
  const std::string file = TempPath("cam5.dat");

  const CliRun read = Cli({"--id", "5", "read", "-o", file});
  EXPECT_EQ(read.Status, 0) << read.Err;
  EXPECT_EQ(read.Out, "ID 5 on " + Cam->DevicePath() + ": standard and title block read into " + file + "\n");
  EXPECT_EQ(Json(Cli({"--id", "5", "--json", "read", "-o", file}).Out)["file"].toString().toStdString(), file);
  // The camera's two blocks, and the privacy zone's defaults as the window keeps them.
  EXPECT_EQ(ReadAll(file), DatText(ByteArray(kStd), ByteArray(kTitle), DefaultPZoneData()));

  // Only the title block goes to camera 7; its standard block stays at the defaults.
  const CliRun title = Cli({"--id", "7", "write", file, "--blocks", "title"});
  EXPECT_EQ(title.Status, 0) << title.Err;
  ASSERT_TRUE(Cam->WaitForBlocks(7, [](const CamSimBlocks& b) { return b.Title == kTitle; }));
  EXPECT_EQ(Cam->Blocks(7)->Std, Default(DefaultStdData()));

  // Camera 7 against the file: the standard block's settings, named.
  const CliRun diff = Cli({"--id", "7", "diff", file});
  EXPECT_EQ(diff.Status, 0) << diff.Err;
  const std::vector<std::string> lines = Lines(diff.Out);
  EXPECT_EQ(lines.size(), 21u) << diff.Out;
  EXPECT_THAT(lines, ::testing::Contains("Shutter: AES in the file, 1/60 (1/50) on the camera"));
  EXPECT_THAT(lines, ::testing::Contains("AGC: 30 dB in the file, 34 dB on the camera"));
  const QJsonObject json = Json(Cli({"--id", "7", "--json", "diff", file}).Out);
  EXPECT_FALSE(json["same"].toBool());
  EXPECT_EQ(json["differences"].toArray().size(), 21);
  EXPECT_EQ(json["differences"].toArray()[0].toObject()["name"].toString(), "sync");

  // Both blocks written: camera 7 now holds the file, and diff says so.
  const CliRun both = Cli({"--id", "7", "--json", "write", file});
  EXPECT_EQ(both.Status, 0) << both.Err;
  EXPECT_EQ(Json(both.Out)["written"].toArray(), (QJsonArray{"title", "standard"}));
  ASSERT_TRUE(Cam->WaitForBlocks(7, [](const CamSimBlocks& b) { return b.Std == kStd; }));
  const CliRun same = Cli({"--id", "7", "diff", file});
  EXPECT_EQ(same.Status, 0) << same.Err;
  EXPECT_EQ(same.Out, "ID 7 on " + Cam->DevicePath() + ": same as " + file + "\n");
}

// A camera that answers wrongly or not at all: status 1, the fixed text with the camera and
// what came back on the line below (once: nothing more is asked of it), and no file passed
// off as the camera's.
TEST_F(CliOnCamSim, ACameraThatDoesNotAnswerProperlyIsStatusOne) {
  struct Case {
    std::vector<std::string> camsim;
    std::string first;
    std::string detail;
    std::vector<std::string> judged;  // the class and the likely causes
  };
  const std::vector<std::string> silent{"No reply: not a byte came back.",
                                        "Check the camera ID, the speed, the A/B wiring and the line termination."};
  const std::vector<Case> cases{
      {{"--id", "4"}, "Communication Error", "no answer to the request for the standard block", silent},
      {{"--id", "5", "--silent"}, "Communication Error", "no answer to the request for the standard block", silent},
      {{"--id", "5", "--garbage"}, "Communication Error",
       "the answer to the request for the standard block does not start with A1: 5A 00 00 01 00 00 01 05 ...",
       {"Garbled: the answer started with 5A, not with A1 (hex).",
        "Likely causes: the camera runs at another speed, the A/B wires are swapped, or noise on the line (check "
        "the termination)."}},
      {{"--id", "5", "--short"}, "Communication Error", "the answer to the request for the standard block has 30 of its 31 bytes",
       {"Cut short: the answer stopped after 30 of 31 bytes.",
        "Likely causes: noise or a weak line (check the termination and the A/B wiring), or an adapter that takes "
        "the line back too soon."}},
      // The rest comes after the wait (but within the listening on): one count, of what was judged.
      {{"--id", "5", "--short", "--split", "1050"}, "Communication Error",
       "the answer to the request for the standard block has 15 of its 31 bytes",
       {"Cut short: the answer stopped after 15 of 31 bytes.",
        "Likely causes: noise or a weak line (check the termination and the A/B wiring), or an adapter that takes "
        "the line back too soon."}},
      // Behind an adapter that echoes, the echo is no answer.
      {{"--id", "4", "--echo"}, "Communication Error", "no answer to the request for the standard block",
       {"Only the request came back: the adapter echoes what it sends and no camera answered.",
        "Check the camera's address and speed."}},
  };
  for (const Case& c : cases) {
    StartCam(c.camsim);
    const std::string file = TempPath("never.dat");
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"--id", "5", "get"}, std::vector<std::string>{"--id", "5", "read", "-o", file}}) {
      const CliRun run = Cli(command);
      EXPECT_EQ(run.Status, 1) << c.first << " " << run.Err;
      EXPECT_EQ(run.Out, "");
      std::vector<std::string> expected{"orvane-cli: " + c.first, "  ID 5 on " + Cam->DevicePath() + ": " + c.detail};
      for (const std::string& line : c.judged) expected.push_back("  " + line);
      expected.push_back("  Check the bus: orvane-cli doctor --ids 5");
      EXPECT_EQ(Lines(run.Err), expected);
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
  }
}

TEST_F(CliOnCamSim, ScanListsTheCamerasThatAnswer) {
  StartCam({"--id", "3", "--id", "5", "--id", "40", "--id", "8:garbage"});
  const CliRun text = Cli({"scan", "--from", "0", "--to", "45", "--wait", "40"});
  EXPECT_EQ(text.Status, 0) << text.Err;
  EXPECT_EQ(Lines(text.Out), (std::vector<std::string>{"ID 3 at 9600 bps: complete", "ID 5 at 9600 bps: complete",
                                                       "ID 8 at 9600 bps: garbled",
                                                       "ID 40 at 9600 bps: complete"}));
  EXPECT_EQ(text.Err, "");  // standard error is no terminal: no progress

  const QJsonObject json = Json(Cli({"--json", "scan", "--from", "4", "--to", "6", "--speeds", "4800,9600"}).Out);
  EXPECT_TRUE(json["ok"].toBool());
  // camsim answers at any speed: both passes find camera 5.
  EXPECT_EQ(json["found"].toArray(),
            (QJsonArray{QJsonObject{{"id", 5}, {"speed", 4800}, {"answer", "complete"}, {"class", "complete"}},
                        QJsonObject{{"id", 5}, {"speed", 9600}, {"answer", "complete"}, {"class", "complete"}}}));

  const CliRun none = Cli({"scan", "--from", "10", "--to", "12", "--wait", "20"});
  EXPECT_EQ(none.Status, 1);
  EXPECT_EQ(Lines(none.Err),
            (std::vector<std::string>{"orvane-cli: No camera answered", "  " + Cam->DevicePath() + ": IDs 10 to 12"}));
}

TEST_F(CliOnCamSim, BackupAndApplyWorkThroughAListOfCameras) {
  StartCam({"--id", "3", "--id", "5", "--id", "6"});
  PutIntoCamera(*Cam, 5, kStd, kTitle);
  const std::string dir = Files.path().toStdString();

  const CliRun backup = Cli({"backup", "--ids", "5, 3-4", "--dir", dir});
  // Camera 4 is not on the bus.
  EXPECT_EQ(backup.Status, 1) << backup.Err;
  EXPECT_EQ(Lines(backup.Out), (std::vector<std::string>{"ID 5: backed up to " + dir + "/cam-5.dat",
                                                         "ID 3: backed up to " + dir + "/cam-3.dat", "ID 4: no answer"}));
  EXPECT_EQ(ReadAll(dir + "/cam-5.dat"), DatText(ByteArray(kStd), ByteArray(kTitle), DefaultPZoneData()));
  const QJsonObject again = Json(Cli({"--json", "backup", "--ids", "3", "--dir", dir}).Out);
  EXPECT_TRUE(again["ok"].toBool());
  EXPECT_EQ(again["cameras"].toArray()[0].toObject()["result"].toString(), "backed_up");
  EXPECT_EQ(again["cameras"].toArray()[0].toObject()["file"].toString().toStdString(), dir + "/cam-3.dat");

  // One camera's file cannot be written (its name a link into a folder that is not there, which
  // only the write finds out; a folder in its place is refused before any camera is asked),
  // the next camera does not answer: the file error decides the status.
  QTemporaryDir blocked;
  ASSERT_EQ(symlink((blocked.path().toStdString() + "/gone/cam-5.dat").c_str(),
                    (blocked.path().toStdString() + "/cam-5.dat").c_str()),
            0);
  const CliRun both = Cli({"backup", "--ids", "5,4", "--dir", blocked.path().toStdString()});
  EXPECT_EQ(both.Status, 4) << both.Err;
  EXPECT_EQ(Lines(both.Out).back(), "ID 4: no answer");

  const CliRun apply = Cli({"--json", "apply", dir + "/cam-5.dat", "--ids", "3,6"});
  EXPECT_EQ(apply.Status, 0) << apply.Err;
  const QJsonArray cams = Json(apply.Out)["cameras"].toArray();
  ASSERT_EQ(cams.size(), 2);
  for (const auto& cam : cams) EXPECT_EQ(cam.toObject()["result"].toString(), "verified");
  for (const int id : {3, 6}) {
    EXPECT_EQ(Cam->Blocks(id)->Std, kStd) << id;
    EXPECT_EQ(Cam->Blocks(id)->Title, kTitle) << id;
  }
}

// COM1 stands for the device the window's Tools > Serial Ports saved; ports shows it. It is
// COM1 however it is spelled, by the rule the site file and the device map use.
TEST_F(CliOnCamSim, ComNamesFollowTheSavedAssignment) {
  StartCam({"--id", "5"});
  {
    QSettings saved(QString::fromStdString(Config() + "/Orvane/Orvane.conf"), QSettings::IniFormat);
    saved.setValue("Ports/COM1", QString::fromStdString(Cam->DevicePath()));
  }
  for (const char* spelling : {"COM1", "com1", "COM01"}) {
    SCOPED_TRACE(spelling);
    const CliRun get = RunCli({"--port", spelling, "--id", "5", "get", "shutter"}, {Config()});
    EXPECT_EQ(get.Status, 0) << get.Err;
    EXPECT_EQ(get.Out, "shutter=1/60 (1/50)\n");
  }

  const CliRun ports = RunCli({"ports"}, {Config()});
  EXPECT_EQ(ports.Status, 0) << ports.Err;
  const std::vector<std::string> lines = Lines(ports.Out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "COM1: " + Cam->DevicePath() + " (saved)");
  EXPECT_EQ(lines.back(), "COM2: " + serial::Devices().DeviceFor("COM2") + " (default)");
  const QJsonObject json = Json(RunCli({"--json", "ports"}, {Config()}).Out);
  EXPECT_EQ(json["com1"].toObject(), (QJsonObject{{"device", QString::fromStdString(Cam->DevicePath())}, {"saved", true}}));
  EXPECT_TRUE(json["devices"].isArray());
}

TEST_F(CliOnCamSim, ProgressGoesToATerminalOnly) {
  StartCam({"--id", "2"});
  // The wait covers camsim's 20 ms before it answers: a later answer would count for the next ID.
  const std::vector<std::string> scan{"scan", "--from", "0", "--to", "3", "--wait", "80"};

  CliOptions terminal;
  terminal.ErrOnTerminal = true;
  const CliRun shown = Cli(scan, terminal);
  EXPECT_EQ(shown.Status, 0);
  EXPECT_THAT(shown.Err, HasSubstr("\r\033[KID 3 at 9600 bps; found 1"));
  EXPECT_EQ(shown.Out, "ID 2 at 9600 bps: complete\n");

  std::vector<std::string> json{"--json"};
  json.insert(json.end(), scan.begin(), scan.end());
  const CliRun lines = Cli(json, terminal);
  const std::vector<std::string> progress = Lines(lines.Err);
  ASSERT_EQ(progress.size(), 4u) << lines.Err;
  EXPECT_EQ(Json(progress[3])["progress"].toObject()["id"].toInt(), 3);

  std::vector<std::string> quiet{"--quiet"};
  quiet.insert(quiet.end(), scan.begin(), scan.end());
  EXPECT_EQ(Cli(quiet, terminal).Err, "");
  EXPECT_EQ(Cli(scan).Err, "");
}

// Ctrl+C ends a scan or a backup at once: what was done is listed, the port closed, 130.
// A polite kill and a terminal that hangs up stop it the same way, with their own status.
TEST_F(CliOnCamSim, CtrlCStopsAndKeepsWhatWasDone) {
  StartCam({"--id", "1"});
  for (const auto& [json, signal] : {std::pair{false, SIGINT}, std::pair{true, SIGINT}, std::pair{false, SIGTERM},
                                     std::pair{false, SIGHUP}}) {
    std::vector<std::string> args{"--port", Cam->DevicePath(), "scan", "--wait", "150"};
    if (json) args.insert(args.begin(), "--json");
    CliProcess scan(args, {Config()});
    if (json) {
      // IDs 0 and 1, camera 1 asked again to confirm it, then ID 2.
      ASSERT_TRUE(Cam->WaitForTraceLines(Cam->TraceLines().size() + 4));
    } else {
      ASSERT_TRUE(scan.WaitForOutput("ID 1 at 9600 bps: complete"));
    }
    scan.Signal(signal);
    const CliRun run = scan.Finish();
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Status, 128 + signal) << run.Err;
    EXPECT_THAT(run.Err, HasSubstr("orvane-cli: Stopped\n  " + Cam->DevicePath() + ": 1 camera(s) found"));
    if (json) {
      const QJsonObject doc = Json(run.Out);
      EXPECT_TRUE(doc["stopped"].toBool());
      EXPECT_EQ(doc["status"].toInt(), 128 + signal);
      EXPECT_EQ(doc["found"].toArray().size(), 1);
    }
    // The port is free again at once.
    EXPECT_EQ(Cli({"--id", "1", "get", "sync"}).Status, 0);
  }

  // A backup stops after the camera it is at; the JSON lists the cameras not reached.
  CliProcess backup({"--port", Cam->DevicePath(), "--json", "backup", "--ids", "1,2-60", "--dir", Files.path().toStdString()},
                    {Config()});
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(Files.filePath("cam-1.dat")); }));
  backup.Signal(SIGINT);
  const CliRun run = backup.Finish();
  EXPECT_EQ(run.Status, 130) << run.Err;
  EXPECT_THAT(run.Err, HasSubstr("orvane-cli: Stopped\n  " + Cam->DevicePath() + ": "));
  const QJsonArray cams = Json(run.Out)["cameras"].toArray();
  ASSERT_EQ(cams.size(), 60);
  EXPECT_EQ(cams[0].toObject()["result"].toString(), "backed_up");
  EXPECT_EQ(cams[59].toObject()["result"].toString(), "not_done");
}

// Bad input is refused with its status and the reason, and nothing reaches the camera unless
// the command got as far as talking to it.
TEST_F(CliOnCamSim, BadInputIsRefusedWithItsStatusAndReason) {
  StartCam({"--id", "5"});
  const std::string fifo = TempPath("fifo.dat");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string text = TempPath("notes.dat");
  std::ofstream(text) << "hello\n";
  const std::string missing = TempPath("missing.dat");

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // expected in standard error
  };
  const std::vector<Case> cases{
      {{"frobnicate"}, 2, "Unknown subcommand \"frobnicate\""},
      {{"set", "shutterr=AES"}, 2, "Unknown setting \"shutterr\"\n  did you mean shutter?\n  settings: sync, v_phase, shutter"},
      {{"get", "gain"}, 2, "Unknown setting \"gain\""},
      {{"set", "agc=30db"}, 2,
       "Value \"30db\" not allowed for \"agc\"\n  agc takes \"OFF\", \"18 dB\", \"22 dB\", \"26 dB\", \"30 dB\", "
       "\"32 dB\", \"34 dB\", \"36 dB\", \"SENS UP\" or 1-9"},
      {{"set", "bright_day=19"}, 2, "Value \"19\" not allowed for \"bright_day\"\n  bright_day takes 0-18"},
      {{"set", "v_phase=281"}, 2, "v_phase takes 0-280"},
      {{"set", "shutter=0"}, 2, "Value \"0\" not allowed for \"shutter\""},
      {{"set", "shutter"}, 2, "No value for \"shutter\""},
      // The first of two is good: still nothing goes out.
      {{"set", "gamma=1", "gamma=2.2"}, 2, "Value \"2.2\" not allowed for \"gamma\""},
      {{"key", "p-zone"}, 2, "KEY: p-zone not in {"},
      {{"set"}, 2, "Nothing to set\n  give NAME=VALUE or --from-file FILE"},
      {{"set", "--retries", "1", "agc=OFF"}, 2, "--retries requires --verify"},
      {{"set", "--from-file", missing}, 4, "Read File Error\n  " + missing + ": No such file or directory"},
      {{"--id", "1000", "get"}, 2, "--id: Value 1000 not in range 0 to 999"},
      {{"--baud", "1200", "get"}, 2, "--baud: 1200 not in {4800,9600}"},
      {{"backup", "--ids", "5-x", "--dir", "/tmp"}, 2, "\"5-x\" is not a camera ID or range"},
      {{"apply", text, "--ids", "1000"}, 2, "--ids: \"1000\""},
      {{"write", text, "--blocks", "pzone"}, 2, "Unknown block \"pzone\""},
      {{"write", missing}, 4, "Read File Error\n  " + missing + ": No such file or directory"},
      {{"write", fifo}, 4, "Read File Error\n  " + fifo + ": not a regular file"},
      {{"apply", fifo, "--ids", "5"}, 4, fifo + ": not a regular file"},
      {{"diff", text}, 4, "Read File Error\n  " + text + ": line 1: \"hello\" is not a whole number"},
      {{"backup", "--ids", "5", "--dir", missing}, 4, "Save File Error\n  " + missing + ": no such folder"},
  };
  for (const Case& c : cases) {
    const CliRun run = Cli(c.args);
    EXPECT_FALSE(run.TimedOut) << c.args[0];
    EXPECT_EQ(run.Status, c.status) << c.err << "\n" << run.Err;
    EXPECT_THAT(run.Err, HasSubstr(c.err)) << c.status;
    EXPECT_EQ(run.Err.rfind("orvane-cli: ", 0), 0u) << run.Err;
  }
  EXPECT_TRUE(Cam->TraceLines().empty());

  // A refused option with --json still gives the command's document.
  const CliRun json = Cli({"--json", "--baud", "1200", "get"});
  EXPECT_EQ(json.Status, 2);
  const QJsonObject doc = Json(json.Out);
  EXPECT_EQ(doc["ok"], false);
  EXPECT_EQ(doc["status"], 2);
  EXPECT_EQ(doc["command"], "get");
  EXPECT_THAT(doc["messages"].toArray()[0].toString().toStdString(), HasSubstr("--baud: 1200 not in {4800,9600}"));

  // A file that cannot be written is found out before the camera is asked: status 4, no file,
  // no request.
  const CliRun unwritable = Cli({"--id", "5", "read", "-o", missing + "/cam.dat"});
  EXPECT_EQ(unwritable.Status, 4);
  EXPECT_THAT(unwritable.Err, HasSubstr("orvane-cli: Save File Error\n  " + missing + ": no such folder"));
  EXPECT_TRUE(Cam->TraceLines().empty());
}

TEST_F(CliOnCamSim, APortThatCannotBeOpenedIsStatusThree) {
  StartCam({"--id", "5"});
  const CliRun none = RunCli({"--port", "/dev/orvane-no-such-device", "get"}, {Config()});
  EXPECT_EQ(none.Status, 3);
  // --port was given: no hint to use it.
  EXPECT_EQ(Lines(none.Err), (std::vector<std::string>{"orvane-cli: Error opening serial port",
                                                       "  /dev/orvane-no-such-device: no such device"}));
  // Without --port, COM1 is the device saved for it; the hint names the option.
  {
    QSettings saved(QString::fromStdString(Config() + "/Orvane/Orvane.conf"), QSettings::IniFormat);
    saved.setValue("Ports/COM1", "/dev/orvane-no-such-device");
  }
  const CliRun hinted = RunCli({"get"}, {Config()});
  EXPECT_EQ(hinted.Status, 3);
  EXPECT_EQ(Lines(hinted.Err), (std::vector<std::string>{
                                   "orvane-cli: Error opening serial port",
                                   "  /dev/orvane-no-such-device: no such device",
                                   "  To use another device: --port on the command line."}));

  // COM12 is the twelfth port, as the window names it, not a file called COM12; past the
  // sixteen ports a name is a device path.
  const CliRun com12 = RunCli({"--port", "COM12", "get"}, {Config()});
  EXPECT_EQ(com12.Status, 3);
  EXPECT_THAT(com12.Err, HasSubstr("Error opening serial port\n  " + serial::DefaultDevice(12) + ": "));
  const CliRun com17 = RunCli({"--port", "COM17", "get"}, {Config()});
  EXPECT_EQ(com17.Status, 3);
  EXPECT_THAT(com17.Err, HasSubstr("Error opening serial port\n  COM17: no such device"));

  // Another program holds the port, as the window does while it runs.
  std::string reason;
  const std::unique_ptr<serial::Port> held = serial::PlatformServices().Open(Cam->DevicePath(), reason);
  ASSERT_TRUE(held) << reason;
  for (const char* command : {"get", "monitor"}) {
    const CliRun busy = Cli({command});
    EXPECT_EQ(busy.Status, 3) << command;
    EXPECT_THAT(busy.Err, HasSubstr("Error opening serial port\n  " + Cam->DevicePath() + ": busy"));
  }
}

// Device servers from the command line: over socket:// the server keeps its own speed, so a
// scan takes one; a server that hangs up at once is an open failure; and a line lost on the
// way ends the tool, which does not promise to reopen it as the window does.
TEST(CliOnNetwork, ServersThatKeepTheirSpeedHangUpOrGoAway) {
  ScriptedPeer raw([](PeerConnection& c) { c.ReadUntilClosed(); });
  const CliRun scan = RunCli({"--port", raw.Url("socket"), "scan", "--from", "0", "--to", "1", "--speeds", "4800,9600"});
  EXPECT_EQ(scan.Status, 2);
  EXPECT_EQ(Lines(scan.Err), (std::vector<std::string>{"orvane-cli: --speeds: one speed only on " + raw.Url("socket"),
                                                       "  " + serial::OneSpeedOnlyReason()}));
  raw.Join();
  ASSERT_EQ(raw.Wires.size(), 1u);
  EXPECT_TRUE(raw.Wires[0].empty()) << "nothing may go to the bus";

  ScriptedPeer hangsUp([](PeerConnection& c) {
    c.Send({'D', 'e', 'v', 'i', 'c', 'e', ' ', 'o', 'p', 'e', 'n', ' ', 'f', 'a', 'i', 'l', 'u', 'r', 'e', '\r', '\n'});
    c.Close();
  });
  const CliRun open = RunCli({"--port", hangsUp.Url("socket"), "get"});
  EXPECT_EQ(open.Status, 3);
  EXPECT_THAT(open.Err, HasSubstr("orvane-cli: Error opening serial port\n  " + hangsUp.Url("socket") +
                                  ": the server closed the connection, saying \"Device open failure\""));

  ScriptedPeer drops([](PeerConnection& c) {
    if (c.Serve([&] { return c.Data.size() >= 9; })) c.Close();
  });
  const CliRun lost = RunCli({"--port", drops.Url("rfc2217"), "get"});
  EXPECT_NE(lost.Status, 0);
  EXPECT_THAT(lost.Err, HasSubstr(drops.Url("rfc2217") + ": the server closed the connection"));
  EXPECT_THAT(lost.Err, Not(HasSubstr(serial::Line::kReopenNote)));
}

// No window system: what a display-less box over SSH has. The child runs without a display
// and with QT_QPA_PLATFORM=xcb, which a program needing one could not survive.
TEST(CliAlone, HelpVersionAndSettingsNeedNoWindowSystemNorPort) {
  const CliRun help = RunCli({"--help"});
  EXPECT_EQ(help.Status, 0) << help.Err;
  for (const char* sub : {"ports", "settings", "get", "set", "key", "read", "write", "diff", "scan", "backup", "apply",
                          "monitor"}) {
    EXPECT_THAT(help.Out, HasSubstr(std::string("\n  ") + sub + " ")) << sub;
  }
  const CliRun getHelp = RunCli({"get", "--help"});
  EXPECT_EQ(getHelp.Status, 0);
  EXPECT_THAT(getHelp.Out, HasSubstr("--raw"));
  EXPECT_EQ(RunCli({"--version"}).Out, std::string("orvane-cli ") + ORVANE_VERSION + "\n");

  const CliRun settings = RunCli({"--json", "settings"});
  EXPECT_EQ(settings.Status, 0) << settings.Err;
  const QJsonArray list = Json(settings.Out)["settings"].toArray();
  ASSERT_EQ(list.size(), 23);
  EXPECT_EQ(list[2].toObject(),
            (QJsonObject{{"name", "shutter"}, {"caption", "Shutter"}, {"label", "Shutter"}, {"page", "Shutter"},
                         {"kind", "choice"}, {"code", 0x83}, {"index", 4},
                         {"items", QJsonArray{"1/60 (1/50)", "1/100 (1/120)", "1/250", "1/500", "1/1k", "1/2k", "1/4k",
                                              "1/10k", "AES"}}}));
  EXPECT_EQ(list[4].toObject()["max"].toInt(), 18);
  const CliRun text = RunCli({"settings"});
  EXPECT_THAT(text.Out, HasSubstr("\nagc              AGC                   0x89  10     \"OFF\", \"18 dB\""));
}

// A camera that answers only after the usual wait (behind a slow device server or a radio
// link) is read with a --wait long enough, and not without one; a wait out of its range is a
// usage error. The run with the usual wait comes last: its answer comes after it has ended,
// and would be taken by the next run for its own.
TEST_F(CliOnCamSim, ASlowCameraIsReadWithALongerWait) {
  StartCam({"--id", "5", "--late", "1500"});
  for (const char* wait : {"99", "5001", "2s"}) {
    const CliRun refused = Cli({"--wait", wait, "--id", "5", "get"});
    EXPECT_EQ(refused.Status, 2) << wait << ": " << refused.Err;
    EXPECT_EQ(refused.Out, "");
  }
  const CliRun read = Cli({"--wait", "2500", "--id", "5", "read", "-o", TempPath("slow.dat")});
  EXPECT_EQ(read.Status, 0) << read.Err;
  const CliRun get = Cli({"--id", "5", "get", "--wait", "2500", "shutter"});
  EXPECT_EQ(get.Status, 0) << get.Err;
  EXPECT_EQ(get.Out, "shutter=1/60 (1/50)\n");
  const CliRun usual = Cli({"--id", "5", "get", "shutter"});
  EXPECT_EQ(usual.Status, 1) << usual.Err;
  EXPECT_EQ(usual.Out, "");
}

}  // namespace
}  // namespace clitest
