// orvane-cli site: a nightly check of a site of two simulated buses (one camsim each) and a
// bus that is not there; its lines, JSON, CSV report and exit status; backup's folders; apply's
// exit status; a bus on a device server that refuses the bus's speed.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <signal.h>

#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CameraBlocks.h"
#include "CliFixture.h"
#include "Pty.h"
#include "ScriptedPeer.h"
#include "protocol/Blocks.h"

namespace clitest {
namespace {

using camblocks::DatOf;
using camblocks::StdWith;
using camblocks::TitleOf;
using ::testing::HasSubstr;

// Byte 4 is the shutter, where 9 is AES, and byte 10 the AGC, where 5 is 30 dB. The tests build
// their drifted cameras from the same pairs, so a block differs from this one just in the byte a
// test means to change.
const Bytes kGoldStd = StdWith({{4, 9}, {10, 5}});
const Bytes kGoldTitle = TitleOf("GATE");

class SiteCommand : public TwoBusCameras {
protected:
  void SetUp() override {
    StartCameras(kGoldStd, kGoldTitle);
    ASSERT_TRUE(QDir().mkpath(Dir.filePath("golden")));
    QFile gold(Dir.filePath("golden/cam.dat"));
    ASSERT_TRUE(gold.open(QIODevice::WriteOnly));
    gold.write(QByteArray::fromStdString(DatOf({kGoldStd, kGoldTitle, DefaultPZoneData().ToVector()})));
  }

  // The site file, with a third bus on a port that is not there when `withDeadBus`.
  std::string SiteFile(bool withDeadBus) {
    // The golden paths are relative, and the report expects them resolved to the folder the site
    // file is in. Camera 1 of yard has no label on purpose: its lines then carry no parentheses
    // and its CSV field stays empty.
    std::string text = "name = \"Depot North\"\n"
                       "[[bus]]\nname = \"gate\"\nport = \"" + Gate->DevicePath() + "\"\n"
                       "  [[bus.camera]]\n  id = 5\n  label = \"Gate 3 east\"\n  golden = \"golden/cam.dat\"\n"
                       "  [[bus.camera]]\n  id = 7\n  label = \"Gate 3 west\"\n  golden = \"golden/cam.dat\"\n"
                       "[[bus]]\nname = \"yard\"\nport = \"" + Yard->DevicePath() + "\"\n"
                       "  [[bus.camera]]\n  id = 1\n  golden = \"golden/cam.dat\"\n";
    // The dead bus goes last, so it is buses[2] in the JSON and the last row of the CSV.
    if (withDeadBus) {
      text += "[[bus]]\nname = \"dock\"\nport = \"" + Dir.filePath("no-adapter").toStdString() + "\"\n"
              "  [[bus.camera]]\n  id = 3\n  golden = \"golden/cam.dat\"\n";
    }
    // Two names, as one test writes both forms into the same folder.
    const std::string path = Dir.filePath(withDeadBus ? "site-dead.toml" : "site.toml").toStdString();
    // The stream is a temporary, closed at the end of the statement, so the text is complete
    // before the tool starts.
    std::ofstream(path) << text;
    return path;
  }

  // No --port is passed, unlike for the other commands: the ports come from the site file.
  CliRun Cli(const std::vector<std::string>& args, bool errOnTerminal = false) {
    CliOptions options;
    options.ErrOnTerminal = errOnTerminal;
    options.ConfigDir = Config.path().toStdString();
    return RunCli(args, options);
  }

};

TEST_F(SiteCommand, CheckCountsSettingsAsDriftNeverTheBytesThatChangeByThemselves) {
  // The day & night status byte of 1 moves, as it does when night falls: no drift.
  PutIntoCamera(*Yard, 1, StdWith({{4, 9}, {10, 5}, {16, 1}}), kGoldTitle);
  const std::string site = SiteFile(false);
  const std::string report = Dir.filePath("check.csv").toStdString();

  const CliRun same = Cli({"site", "check", site, "--report", report});
  EXPECT_EQ(same.Status, 0) << same.Err;
  EXPECT_EQ(same.Err, "");
  EXPECT_THAT(same.Out, HasSubstr("gate ID 5 (Gate 3 east): same as the file\n"));
  EXPECT_THAT(same.Out, HasSubstr("yard ID 1: same as the file\n"));
  EXPECT_THAT(same.Out, HasSubstr("Depot North: 3 of 3 camera(s) checked hold their golden settings\n"));
  EXPECT_THAT(same.Out, ::testing::Not(HasSubstr("Day & Night Status")));
  // The report keeps the byte, a record of its own as in the camera list's report.
  EXPECT_THAT(ReadAll(report), HasSubstr("\r\nyard,1,,9600,same as the file," + Dir.filePath("golden/cam.dat").toStdString() +
                                         ",\"also differs, not a setting: Standard Data byte 16 (Day & Night "
                                         "Status)\",3,1\r\n"));

  const CliRun all = Cli({"site", "check", site, "--all-bytes"});
  EXPECT_EQ(all.Status, 0) << all.Err;
  EXPECT_THAT(all.Out, HasSubstr("yard ID 1: also differs, not a setting: Standard Data byte 16 (Day & Night Status): "
                                 "3 in the file, 1 on the camera\n"));
}

TEST_F(SiteCommand, CheckWithOneCameraChangedOnOneBusAndOneBusDown) {
  const std::string site = SiteFile(true);
  PutIntoCamera(*Gate, 7, StdWith({{4, 9}, {10, 8}}), kGoldTitle);
  const std::string report = Dir.filePath("check.csv").toStdString();

  const CliRun r = Cli({"site", "check", site, "--report", report});
  // An unreachable bus outweighs a difference: those cameras were not checked at all.
  EXPECT_EQ(r.Status, 3) << r.Err;
  EXPECT_THAT(r.Out, HasSubstr("gate ID 5 (Gate 3 east): same as the file\n"));
  EXPECT_THAT(r.Out, HasSubstr("gate ID 7 (Gate 3 west): differs: AGC: 30 dB in the file, 36 dB on the camera\n"));
  EXPECT_THAT(r.Out, HasSubstr("yard ID 1: same as the file\n"));
  EXPECT_THAT(r.Err, HasSubstr("orvane-cli: Error opening serial port\n"));
  EXPECT_THAT(r.Err, HasSubstr("  bus \"dock\": " + Dir.filePath("no-adapter").toStdString() + "\n"));

  const std::string all = ReadAll(report);
  EXPECT_THAT(all, ::testing::StartsWith("# Orvane "));
  EXPECT_THAT(all.substr(0, all.find('\n')), ::testing::EndsWith(" \u00B7 site Depot North \u00B7 site check of all 4 cameras\r"));
  const std::string csv = all.substr(all.find('\n') + 1);
  const std::string gold = Dir.filePath("golden/cam.dat").toStdString();
  EXPECT_EQ(csv, "Bus,ID,Label,Speed,Result,File,Setting,In the file,On the camera\r\n"
                 "gate,5,Gate 3 east,9600,same as the file," + gold + ",,,\r\n"
                 "gate,7,Gate 3 west,9600,differs," + gold + ",AGC,30 dB,36 dB\r\n"
                 "yard,1,,9600,same as the file," + gold + ",,,\r\n"
                 "dock,3,,9600,bus unreachable,,,,\r\n");

  const CliRun json = Cli({"--json", "site", "check", site});
  EXPECT_EQ(json.Status, 3);
  const QJsonObject doc = Json(json.Out);
  EXPECT_EQ(doc["command"].toString(), "site check");
  EXPECT_EQ(doc["site"].toString(), "Depot North");
  const QJsonArray buses = doc["buses"].toArray();
  ASSERT_EQ(buses.size(), 3);
  EXPECT_EQ(buses[0].toObject()["result"].toString(), "finished");
  EXPECT_EQ(buses[2].toObject()["result"].toString(), "unreachable");
  const QJsonObject seven = buses[0].toObject()["cameras"].toArray()[1].toObject();
  EXPECT_EQ(seven["id"].toInt(), 7);
  EXPECT_EQ(seven["label"].toString(), "Gate 3 west");
  EXPECT_EQ(seven["result"].toString(), "different");
  EXPECT_EQ(seven["differences"].toArray()[0].toObject()["name"].toString(), "agc");

  // Without the dead bus: the difference alone.
  const CliRun up = Cli({"site", "check", SiteFile(false)});
  EXPECT_EQ(up.Status, 1) << up.Err;
  EXPECT_EQ(up.Err, "");
}

// --dir is made when it is not there yet, as mkdir -p makes it; the report has the window's
// first line.
TEST_F(SiteCommand, BackupPutsEachBusIntoItsFolderWithAReport) {
  const std::string out = Dir.filePath("backups/nightly").toStdString();
  const CliRun r = Cli({"site", "backup", SiteFile(false), "--dir", out}, /*errOnTerminal=*/true);
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_THAT(r.Out, HasSubstr(out + ": folder made\n"));
  // On a terminal: a line per bus, drawn again in place (two lines up) as the buses move on.
  EXPECT_THAT(r.Err, HasSubstr("gate: Camera 2 of 2 (ID 7): reading the title block\n"));
  EXPECT_THAT(r.Err, HasSubstr("yard: Camera 1 of 1 (ID 1): reading the standard block\n"));
  EXPECT_THAT(r.Err, HasSubstr("\033[2A\r\033[J"));
  const std::string dat = DatOf({kGoldStd, kGoldTitle, DefaultPZoneData().ToVector()});
  EXPECT_EQ(ReadAll(out + "/gate/cam-5.dat"), dat);
  EXPECT_EQ(ReadAll(out + "/gate/cam-7.dat"), dat);
  EXPECT_EQ(ReadAll(out + "/yard/cam-1.dat"), dat);
  const std::string csv = ReadAll(out + "/report.csv");
  EXPECT_THAT(csv, HasSubstr("\r\ngate,5,Gate 3 east,9600,backed up," + out + "/gate/cam-5.dat,,,\r\n"));
  EXPECT_THAT(csv, ::testing::MatchesRegex("# Orvane [0-9.]+ \u00B7 [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} \u00B7 site Depot "
                                           "North \u00B7 site backup of all 3 cameras\r\nBus,ID,Label,.*"));

  // A folder that cannot be made is refused with the reason; nothing is asked.
  std::ofstream(Dir.filePath("plain").toStdString()) << "x";
  const std::size_t before = PacketsTo(*Gate, 5).size();
  const CliRun under = Cli({"site", "backup", SiteFile(false), "--dir", Dir.filePath("plain/sub").toStdString()});
  EXPECT_EQ(under.Status, 4);
  EXPECT_THAT(under.Err, HasSubstr("Save File Error\n  " + Dir.filePath("plain/sub").toStdString() +
                                   ": cannot make the folder"));
  EXPECT_EQ(PacketsTo(*Gate, 5).size(), before);
}

// A camera without a golden file and one that does not answer are not "checked": the summary
// counts them apart, each by what kept it from being checked.
TEST_F(SiteCommand, CheckCountsOnlyTheCamerasComparedAsChecked) {
  std::string text = "name = \"Depot North\"\n[[bus]]\nname = \"gate\"\nport = \"" + Gate->DevicePath() + "\"\n"
                     "  [[bus.camera]]\n  id = 5\n  golden = \"golden/cam.dat\"\n"
                     "  [[bus.camera]]\n  id = 7\n"
                     "  [[bus.camera]]\n  id = 9\n  golden = \"golden/cam.dat\"\n";
  const std::string site = Dir.filePath("partly.toml").toStdString();
  std::ofstream(site) << text;
  const CliRun r = Cli({"site", "check", site});
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_THAT(r.Out, HasSubstr("Depot North: 1 of 1 camera(s) checked hold their golden settings; not checked: 1 not "
                               "read (no answer or a failure), 1 without a golden file\n"));
}

// site scan says for each bus what it found, also when that is just what the file names.
TEST_F(SiteCommand, ScanSaysWhatEachBusHolds) {
  std::string text = "[[bus]]\nname = \"gate\"\nport = \"" + Gate->DevicePath() + "\"\n"
                     "  [[bus.camera]]\n  id = 5\n  [[bus.camera]]\n  id = 7\n"
                     "[[bus]]\nname = \"yard\"\nport = \"" + Yard->DevicePath() + "\"\n"
                     "  [[bus.camera]]\n  id = 2\n";
  const std::string site = Dir.filePath("scan.toml").toStdString();
  std::ofstream(site) << text;
  const CliRun r = Cli({"site", "scan", site, "--to", "8", "--wait", "60"});
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_THAT(r.Out, HasSubstr("gate: 2 of 2 camera(s) of the site file found, no other\n"));
  EXPECT_THAT(r.Out, HasSubstr("yard ID 1: found (complete), not in the site file\n"));
  EXPECT_THAT(r.Out, HasSubstr("yard ID 2: in the site file, not found\n"));
  EXPECT_THAT(r.Out, HasSubstr("yard: 0 of 1 camera(s) of the site file found, 1 not in it\n"));
}

// Two buses behind slow links, their cameras answering after the usual wait: the one whose
// site file gives it a wait long enough is read, the other is not.
TEST_F(SiteCommand, ABusWithItsOwnWaitReadsASlowCamera) {
  CamSimProcess radio({"--id", "2", "--late", "1500"});
  CamSimProcess slow({"--id", "2", "--late", "1500"});
  const std::string path = Dir.filePath("slow.toml").toStdString();
  std::ofstream(path) << "[[bus]]\nname = \"radio\"\nport = \"" + radio.DevicePath() + "\"\nwait = 2500\n"
                         "  [[bus.camera]]\n  id = 2\n"
                         "[[bus]]\nname = \"slow\"\nport = \"" + slow.DevicePath() + "\"\n"
                         "  [[bus.camera]]\n  id = 2\n";
  const std::string out = Dir.filePath("slow-backup").toStdString();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out)));
  const CliRun r = Cli({"--json", "site", "backup", path, "--dir", out});
  EXPECT_EQ(r.Status, 1) << r.Err;
  const QJsonArray buses = Json(r.Out)["buses"].toArray();
  ASSERT_EQ(buses.size(), 2);
  EXPECT_EQ(buses[0].toObject()["cameras"].toArray()[0].toObject()["result"].toString(), "backed_up") << r.Out;
  EXPECT_NE(buses[1].toObject()["cameras"].toArray()[0].toObject()["result"].toString(), "backed_up") << r.Out;
  EXPECT_TRUE(QFile::exists(QString::fromStdString(out + "/radio/cam-2.dat")));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(out + "/slow/cam-2.dat")));
}

TEST_F(SiteCommand, CtrlCStopsEveryBusAfterItsCurrentStep) {
  // Cameras that do not answer after the ones that do, so both buses are still at work.
  std::string text = "[[bus]]\nname = \"gate\"\nport = \"" + Gate->DevicePath() + "\"\n";
  // Only 5 exists on this bus. The tool has to wait in vain for each of the other five, which
  // leaves time for the signal.
  for (const int id : {5, 10, 11, 12, 13, 14}) text += "[[bus.camera]]\nid = " + std::to_string(id) + "\n";
  text += "[[bus]]\nname = \"yard\"\nport = \"" + Yard->DevicePath() + "\"\n";
  for (const int id : {1, 20, 21, 22, 23, 24}) text += "[[bus.camera]]\nid = " + std::to_string(id) + "\n";
  const std::string site = Dir.filePath("slow.toml").toStdString();
  std::ofstream(site) << text;
  const std::string out = Dir.filePath("backup").toStdString();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out)));

  CliOptions options;
  options.ConfigDir = Config.path().toStdString();
  // Started as a process rather than through Cli(), which returns only after the run has ended and
  // could not be interrupted.
  CliProcess backup({"--json", "site", "backup", site, "--dir", out}, options);
  // The first file on disk shows that gate is past its answering camera.
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(QString::fromStdString(out + "/gate/cam-5.dat")); }));
  backup.Signal(SIGINT);
  const CliRun run = backup.Finish();
  // 130 is 128 plus 2, the number of SIGINT.
  EXPECT_EQ(run.Status, 130) << run.Err;
  EXPECT_THAT(run.Err, HasSubstr("orvane-cli: Stopped\n  "));
  // The JSON is still printed after a stop and lists all six cameras of each bus. Only the first
  // and the last are checked, because how far the run got between them depends on timing.
  const QJsonArray buses = Json(run.Out)["buses"].toArray();
  ASSERT_EQ(buses.size(), 2);
  for (const auto& bus : buses) {
    EXPECT_EQ(bus.toObject()["result"].toString(), "stopped");
    const QJsonArray cams = bus.toObject()["cameras"].toArray();
    ASSERT_EQ(cams.size(), 6);
    EXPECT_EQ(cams[0].toObject()["result"].toString(), "backed_up");
    EXPECT_EQ(cams[5].toObject()["result"].toString(), "not_done");
  }
}

TEST_F(SiteCommand, ASiteFileWithAMistakeStopsBeforeAnyBusIsAsked) {
  const std::string path = Dir.filePath("typo.toml").toStdString();
  std::ofstream(path) << "[[bus]]\nname = \"gate\"\nport = \"" << Gate->DevicePath() << "\"\nsped = 4800\n";
  const CliRun r = Cli({"site", "check", path});
  EXPECT_EQ(r.Status, 4);
  EXPECT_EQ(r.Err, "orvane-cli: Read File Error\n  " + path +
                       ":4: bus[1].sped: unknown key (known: name, port, speed, wait, rs485, rts_active, rts_before, rts_after, golden, camera)\n");
  EXPECT_TRUE(PacketsTo(*Gate, 5).empty());
}

// 0 only when every camera given a golden file holds it, read back; a camera that does not
// answer is the camera's status; a golden file that cannot be read stops before any camera.
TEST_F(SiteCommand, ApplyExitsZeroOnlyWhenEveryCameraIsAppliedAndVerified) {
  const Bytes oldStd = StdWith({{4, 1}, {10, 2}});
  for (const int id : {5, 7}) PutIntoCamera(*Gate, id, oldStd, TitleOf("OLD"));
  PutIntoCamera(*Yard, 1, oldStd, TitleOf("OLD"));
  // ID 9 has no camera on the bus; `nine` says whether it is given a golden file.
  const auto site = [&](const char* name, const std::string& nine, const char* yardGolden) {
    const std::string path = Dir.filePath(name).toStdString();
    std::ofstream(path) << "[[bus]]\nname = \"gate\"\nport = \"" << Gate->DevicePath() << "\"\n"
                        << "[[bus.camera]]\nid = 5\ngolden = \"golden/cam.dat\"\n"
                        << "[[bus.camera]]\nid = 7\ngolden = \"golden/cam.dat\"\n"
                        << "[[bus.camera]]\nid = 9\n" << nine
                        << "[[bus]]\nname = \"yard\"\nport = \"" << Yard->DevicePath() << "\"\n"
                        << "[[bus.camera]]\nid = 1\ngolden = \"" << yardGolden << "\"\n";
    return path;
  };

  const CliRun good = Cli({"site", "apply", site("good.toml", "", "golden/cam.dat")});
  EXPECT_EQ(good.Status, 0) << good.Err;
  EXPECT_THAT(good.Out, HasSubstr("gate ID 5: applied, verified\n"));
  EXPECT_THAT(good.Out, HasSubstr("gate ID 7: applied, verified\n"));
  EXPECT_THAT(good.Out, HasSubstr("gate ID 9: no golden file\n"));
  EXPECT_THAT(good.Out, HasSubstr("yard ID 1: applied, verified\n"));
  EXPECT_TRUE(PacketsTo(*Gate, 9).empty());

  for (const int id : {5, 7}) PutIntoCamera(*Gate, id, oldStd, TitleOf("OLD"));
  const CliRun silent = Cli({"--json", "site", "apply", site("silent.toml", "golden = \"golden/cam.dat\"\n", "golden/cam.dat")});
  EXPECT_EQ(silent.Status, 1) << silent.Err;
  const QJsonArray gate = Json(silent.Out)["buses"].toArray()[0].toObject()["cameras"].toArray();
  ASSERT_EQ(gate.size(), 3);
  EXPECT_EQ(gate[0].toObject()["result"].toString(), "verified");
  EXPECT_EQ(gate[1].toObject()["result"].toString(), "verified");
  EXPECT_EQ(gate[2].toObject()["id"].toInt(), 9);
  EXPECT_EQ(gate[2].toObject()["result"].toString(), "no_answer");

  const std::size_t before = PacketsTo(*Gate, 5).size();
  const CliRun unreadable = Cli({"site", "apply", site("unreadable.toml", "", "golden/none.dat")});
  EXPECT_EQ(unreadable.Status, 4);
  EXPECT_THAT(unreadable.Err, HasSubstr("orvane-cli: Read File Error\n"));
  EXPECT_THAT(unreadable.Err, HasSubstr("golden/none.dat"));
  EXPECT_EQ(PacketsTo(*Gate, 5).size(), before);
}

// A device server that runs its port at 9600 whatever it is asked: the bus at 4800 does not
// open, none of its cameras is asked at the wrong speed, and the other bus goes on.
TEST_F(SiteCommand, ABusWhosePortRefusesTheSpeedIsUnreachableAndTheOthersGoOn) {
  ScriptedPeer server([](PeerConnection& c) {
    c.Serve([&] { return c.ClientClosed; }, kPeerTimeout, [](std::uint8_t code, const PeerBytes& value) {
      if (code == 1) return std::optional<PeerBytes>(PeerBytes{0x00, 0x00, 0x25, 0x80});
      return std::optional<PeerBytes>(value);
    });
  });
  const std::string path = Dir.filePath("server.toml").toStdString();
  std::ofstream(path) << "[[bus]]\nname = \"far\"\nport = \"" << server.Url("rfc2217") << "\"\nspeed = 4800\n"
                      << "[[bus.camera]]\nid = 5\ngolden = \"golden/cam.dat\"\n"
                      << "[[bus]]\nname = \"yard\"\nport = \"" << Yard->DevicePath() << "\"\n"
                      << "[[bus.camera]]\nid = 1\ngolden = \"golden/cam.dat\"\n";
  const CliRun r = Cli({"--json", "site", "check", path});
  server.Join();
  EXPECT_EQ(r.Status, 3) << r.Err;
  EXPECT_THAT(r.Err, HasSubstr("orvane-cli: Error setting serial port\n"));
  EXPECT_THAT(r.Err, HasSubstr("  bus \"far\": " + server.Url("rfc2217") + "\n"));
  const QJsonArray buses = Json(r.Out)["buses"].toArray();
  ASSERT_EQ(buses.size(), 2);
  EXPECT_EQ(buses[0].toObject()["result"].toString(), "unreachable");
  EXPECT_EQ(buses[1].toObject()["result"].toString(), "finished");
  EXPECT_EQ(buses[1].toObject()["cameras"].toArray()[0].toObject()["result"].toString(), "same");
  ASSERT_FALSE(server.DataSeen.empty());
  for (const PeerBytes& data : server.DataSeen) EXPECT_TRUE(data.empty()) << "bytes went to the bus at 9600";
}

}  // namespace
}  // namespace clitest
