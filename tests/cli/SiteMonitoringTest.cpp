// orvane-cli site where monitoring looks, on simulated buses: the Nagios plugin's line and exit
// code for each state, the Prometheus textfile as promtool reads it, the hooks (their JSON on
// standard input, no shell, a hook that hangs ended), and templates: a golden file for a bus
// with a camera's own settings on top, applied, checked and listed by a dry run.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CameraBlocks.h"
#include "CliFixture.h"
#include "Pty.h"
#include "protocol/Blocks.h"

namespace clitest {
namespace {

using camblocks::DatOf;
using camblocks::StdWith;
using camblocks::TitleOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const Bytes kGoldStd = StdWith({{4, 9}, {10, 5}});  // shutter AES, AGC 30 dB
const Bytes kGoldTitle = TitleOf("GATE");

class SiteMonitoring : public TwoBusCameras {
protected:
  void SetUp() override {
    StartCameras(kGoldStd, kGoldTitle);
    QFile gold(Dir.filePath("gold.dat"));
    ASSERT_TRUE(gold.open(QIODevice::WriteOnly));
    gold.write(QByteArray::fromStdString(DatOf({kGoldStd, kGoldTitle, DefaultPZoneData().ToVector()})));
  }

  std::string Path(const char* name) const { return Dir.filePath(name).toStdString(); }

  // Gate 5 and 7, yard 1, each with the one golden file (for the site); `more` goes after.
  std::string Site(const std::string& more = "", const char* name = "site.toml") {
    const std::string text = "name = \"Depot North\"\ngolden = \"gold.dat\"\n"
                             "[[bus]]\nname = \"gate\"\nport = \"" + Gate->DevicePath() + "\"\n"
                             "  [[bus.camera]]\n  id = 5\n  label = \"Gate 3 east\"\n"
                             "  [[bus.camera]]\n  id = 7\n  label = \"Gate 3 west\"\n"
                             "[[bus]]\nname = \"yard\"\nport = \"" + Yard->DevicePath() + "\"\n"
                             "  [[bus.camera]]\n  id = 1\n" + more;
    std::ofstream(Path(name)) << text;
    return Path(name);
  }

  CliRun Cli(const std::vector<std::string>& args, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    CliOptions options;
    options.ConfigDir = Config.path().toStdString();
    options.Timeout = timeout;
    return RunCli(args, options);
  }

  // An executable script in the test's folder.
  std::string Script(const char* name, const std::string& body) {
    const std::string path = Path(name);
    std::ofstream(path) << "#!/bin/sh\n" << body;
    QFile::setPermissions(QString::fromStdString(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }

};

TEST_F(SiteMonitoring, NagiosLineAndExitCodeForEachState) {
  CamSimProcess cutShort({"--id", "2", "--short"});
  const std::string typo = Path("typo.toml");
  std::ofstream(typo) << "[[bus]]\nname = \"gate\"\nport = \"/dev/null\"\nsped = 4800\n";
  const std::string perfOk = " | cameras=3;;;0 checked=3;;;0 drift=0;0;;0 not_answering=0;;0;0 not_reached=0;;0;0 "
                             "no_golden=0;;;0 buses_down=0;;0;0 time=";
  const struct {
    const char* what;
    std::function<void()> arrange;
    std::function<std::vector<std::string>()> args;
    int status;
    std::string firstLine;  // its start
    std::string more;       // somewhere in the output
    std::size_t lines;      // the status line and one per camera or bus in trouble
  } cases[] = {
      {"every camera holds its golden settings", [] {}, [&] { return std::vector<std::string>{"site", "check", Site(), "--nagios"}; },
       0, "ORVANE OK - Depot North: 3 of 3 camera(s) checked hold their golden settings" + perfOk, "", 1},
      {"drift", [&] { PutIntoCamera(*Gate, 7, StdWith({{4, 9}, {10, 8}}), kGoldTitle); },
       [&] { return std::vector<std::string>{"site", "check", Site(), "--nagios"}; }, 1,
       "ORVANE WARNING - Depot North: drift on 1 of 3 camera(s) checked: gate ID 7 (Gate 3 west): AGC | cameras=3;;;0 "
       "checked=3;;;0 drift=1;0;;0 ",
       "\ngate ID 7 (Gate 3 west): differs: AGC: 30 dB in the file, 36 dB on the camera\n", 2},
      {"a silent camera", [] {},
       [&] { return std::vector<std::string>{"site", "check", Site("  [[bus.camera]]\n  id = 9\n"), "--nagios"}; }, 2,
       "ORVANE CRITICAL - Depot North: 1 camera(s) not answering: yard ID 9; 3 of 3 camera(s) checked hold their "
       "golden settings | cameras=4;;;0 checked=3;;;0 drift=0;0;;0 not_answering=1;;0;0 ",
       "\nyard ID 9: no answer\n", 2},
      {"a camera whose answers come cut short", [] {},
       [&] {
         return std::vector<std::string>{
             "site", "check",
             Site("[[bus]]\nname = \"far\"\nport = \"" + cutShort.DevicePath() + "\"\n  [[bus.camera]]\n  id = 2\n"),
             "--nagios"};
       },
       2, "ORVANE CRITICAL - Depot North: 1 camera(s) not answering: far ID 2; ", "\nfar ID 2: failed: answer cut short", 2},
      {"a bus not there", [] {},
       [&] {
         return std::vector<std::string>{
             "site", "check", Site("[[bus]]\nname = \"dock\"\nport = \"" + Path("no-adapter") + "\"\n  [[bus.camera]]\n  id = 3\n"),
             "--nagios"};
       },
       2, "ORVANE CRITICAL - Depot North: 1 bus(es) down: dock; 1 camera(s) not reached; 3 of 3 camera(s) checked",
       " buses_down=1;;0;0 ", 2},
      {"a bad site file", [] {}, [&] { return std::vector<std::string>{"site", "check", typo, "--nagios"}; }, 3,
       "ORVANE UNKNOWN - Read File Error: " + typo + ":4: bus[1].sped: unknown key", "", 1},
      {"an option that is none", [] {}, [&] { return std::vector<std::string>{"site", "check", Site(), "--nagios", "--bogus"}; },
       3, "ORVANE UNKNOWN - The following argument was not expected: --bogus", "", 1},
      {"two outputs asked for", [] {}, [&] { return std::vector<std::string>{"--json", "site", "check", Site(), "--nagios"}; },
       3, "ORVANE UNKNOWN - --nagios and --json are two outputs: give one of them", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PutIntoCamera(*Gate, 7, kGoldStd, kGoldTitle);
    c.arrange();
    const CliRun r = Cli(c.args());
    EXPECT_EQ(r.Status, c.status) << r.Out << r.Err;
    EXPECT_THAT(r.Out, StartsWith(c.firstLine));
    if (!c.more.empty()) {
      EXPECT_THAT(r.Out, HasSubstr(c.more));
    }
    // The plugin's line and its detail, nothing else: no camera's line, no summary, no JSON.
    EXPECT_EQ(Lines(r.Out).size(), c.lines) << r.Out;
    EXPECT_THAT(r.Out, ::testing::Not(HasSubstr("same as the file")));
    EXPECT_THAT(r.Out, ::testing::Not(HasSubstr("{")));
    ASSERT_FALSE(r.Out.empty());
    EXPECT_EQ(r.Out.back(), '\n');
  }
}

std::vector<std::string> SampleLines(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(text)) {
    if (!line.empty() && line[0] != '#') out.push_back(line);
  }
  return out;
}

TEST_F(SiteMonitoring, CheckWritesATextfilePromtoolAccepts) {
  PutIntoCamera(*Gate, 7, StdWith({{4, 1}, {10, 8}}), kGoldTitle);  // shutter and AGC drifted
  // A label with the characters the format escapes.
  const std::string site = Site("  [[bus.camera]]\n  id = 9\n  label = 'Dock \"4\" \\ north'\n"
                                "[[bus]]\nname = \"dock\"\nport = \"" + Path("no-adapter") + "\"\n"
                                "  [[bus.camera]]\n  id = 3\n  golden = \"gold.dat\"\n");
  const std::string prom = Path("metrics/orvane-check.prom");
  ASSERT_TRUE(QDir().mkpath(Dir.filePath("metrics")));
  const std::int64_t before = QDateTime::currentSecsSinceEpoch();
  const CliRun r = Cli({"site", "check", site, "--prometheus", prom});
  EXPECT_EQ(r.Status, 3) << r.Err;  // the check's own status, the file written all the same
  const std::string text = ReadAll(prom);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const auto has = [&](const std::string& line) { EXPECT_THAT(text, HasSubstr("\n" + line + "\n")); };
  has("orvane_camera_up{site=\"Depot North\",bus=\"gate\",id=\"5\",label=\"Gate 3 east\"} 1");
  has("orvane_camera_up{site=\"Depot North\",bus=\"yard\",id=\"9\",label=\"Dock \\\"4\\\" \\\\ north\"} 0");
  has("orvane_camera_up{site=\"Depot North\",bus=\"dock\",id=\"3\",label=\"\"} 0");
  has("orvane_camera_drift_settings{site=\"Depot North\",bus=\"gate\",id=\"7\",label=\"Gate 3 west\"} 2");
  has("orvane_camera_drift_settings{site=\"Depot North\",bus=\"gate\",id=\"5\",label=\"Gate 3 east\"} 0");
  has("orvane_bus_up{site=\"Depot North\",bus=\"gate\"} 1");
  has("orvane_bus_up{site=\"Depot North\",bus=\"dock\"} 0");
  for (const char* family : {"orvane_camera_up", "orvane_camera_drift_settings", "orvane_camera_reply_seconds",
                             "orvane_bus_up", "orvane_site_last_check_timestamp_seconds"}) {
    EXPECT_THAT(text, HasSubstr("# HELP " + std::string(family) + " "));
    EXPECT_THAT(text, HasSubstr("# TYPE " + std::string(family) + " gauge\n"));
  }
  // Nothing measured is made up: no drift or reply time for cameras that did not answer.
  EXPECT_THAT(text, ::testing::Not(HasSubstr("orvane_camera_drift_settings{site=\"Depot North\",bus=\"dock\"")));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("orvane_camera_reply_seconds{site=\"Depot North\",bus=\"yard\",id=\"9\"")));
  // Every sample is a name, labels and a value: no time stamp after it.
  const std::regex sample(R"(^orvane_[a-z_]+\{[^\n]*\} [0-9]+(\.[0-9]+)?$)");
  for (const std::string& line : SampleLines(text)) EXPECT_TRUE(std::regex_match(line, sample)) << line;
  std::smatch when;
  ASSERT_TRUE(std::regex_search(text, when, std::regex(R"(orvane_site_last_check_timestamp_seconds\{site="Depot North"\} ([0-9]+))")));
  EXPECT_GE(std::stoll(when[1]), before);
  EXPECT_LE(std::stoll(when[1]), QDateTime::currentSecsSinceEpoch());
  std::smatch reply;
  ASSERT_TRUE(std::regex_search(text, reply, std::regex(R"(orvane_camera_reply_seconds\{[^}]*id="5"[^}]*\} ([0-9.]+))")));
  EXPECT_GT(std::stod(reply[1]), 0.0);
  EXPECT_LT(std::stod(reply[1]), 0.8);  // within the wait
  // Renamed into place: nothing else is left in the collector's folder.
  EXPECT_EQ(QDir(Dir.filePath("metrics")).entryList(QDir::Files | QDir::Hidden), QStringList{"orvane-check.prom"});

  if (std::string(PROMTOOL_PATH).empty()) GTEST_SKIP() << "promtool is not installed (scripts/deps.sh installs it)";
  const std::string out = Path("promtool.txt");
  const int lint = std::system(("\"" + std::string(PROMTOOL_PATH) + "\" check metrics < \"" + prom + "\" > \"" + out + "\" 2>&1").c_str());
  EXPECT_EQ(lint, 0) << ReadAll(out);
  EXPECT_EQ(ReadAll(out), "");
}

// A backup's textfile holds only the backup times, so that a check's file beside it never gives
// a series twice. A camera that failed shows its last good backup: its file's time.
TEST_F(SiteMonitoring, BackupWritesTheLastGoodBackupOfEachCamera) {
  const std::string site = Site("  [[bus.camera]]\n  id = 9\n  [[bus.camera]]\n  id = 8\n");
  const std::string dir = Path("backups");
  ASSERT_TRUE(QDir().mkpath(Dir.filePath("backups/yard")));
  QFile old(Dir.filePath("backups/yard/cam-9.dat"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("an earlier backup");
  old.close();
  ASSERT_TRUE(old.open(QIODevice::Append));
  ASSERT_TRUE(old.setFileTime(QDateTime::fromSecsSinceEpoch(1767225600), QFileDevice::FileModificationTime));  // 2026-01-01
  old.close();
  const std::string prom = Path("orvane-backup.prom");
  const std::int64_t before = QDateTime::currentSecsSinceEpoch();
  const CliRun r = Cli({"site", "backup", site, "--dir", dir, "--prometheus", prom});
  EXPECT_EQ(r.Status, 1) << r.Err;
  const std::string text = ReadAll(prom);
  EXPECT_THAT(text, HasSubstr("# TYPE orvane_camera_last_backup_timestamp_seconds gauge\n"));
  EXPECT_THAT(text, HasSubstr("\norvane_camera_last_backup_timestamp_seconds{site=\"Depot North\",bus=\"yard\",id=\"9\","
                              "label=\"\"} 1767225600\n"));
  // Never backed up: no time to give.
  EXPECT_THAT(text, ::testing::Not(HasSubstr("id=\"8\"")));
  std::smatch now;
  ASSERT_TRUE(std::regex_search(text, now, std::regex(R"(orvane_camera_last_backup_timestamp_seconds\{[^}]*id="5"[^}]*\} ([0-9]+))")));
  EXPECT_GE(std::stoll(now[1]), before);
  EXPECT_THAT(text, ::testing::Not(HasSubstr("orvane_camera_up")));
  if (std::string(PROMTOOL_PATH).empty()) GTEST_SKIP() << "promtool is not installed (scripts/deps.sh installs it)";
  EXPECT_EQ(std::system(("\"" + std::string(PROMTOOL_PATH) + "\" check metrics < \"" + prom + "\" > /dev/null").c_str()), 0);
}

TEST_F(SiteMonitoring, AHookGetsTheResultOnItsStandardInputWithoutAShell) {
  PutIntoCamera(*Gate, 7, StdWith({{4, 9}, {10, 8}}), kGoldTitle);
  const std::string hook = Script("on drift.sh", "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n"
                                                 "cat > \"$(dirname \"$0\")/input.json\"\nexit 5\n");
  const std::string never = Script("never.sh", "touch \"$(dirname \"$0\")/failure-ran\"\n");
  const CliRun r = Cli({"site", "check", Site(), "--on-drift", "\"" + hook + "\" \"two words\" $HOME *",
                        "--on-failure", never});
  // The hook's own failure is said and leaves the check's status as it was.
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_THAT(r.Err, HasSubstr("orvane-cli: Hook failed\n  --on-drift \"" + hook + "\" \"two words\" $HOME *: exit status 5\n"));
  EXPECT_EQ(ReadAll(Path("args.txt")), "two words\n$HOME\n*\n");  // no shell expanded them
  const QJsonObject doc = Json(ReadAll(Path("input.json")));
  EXPECT_EQ(doc["command"].toString(), "site check");
  EXPECT_EQ(doc["status"].toInt(), 1);
  const QJsonObject seven = doc["buses"].toArray()[0].toObject()["cameras"].toArray()[1].toObject();
  EXPECT_EQ(seven["result"].toString(), "different");
  EXPECT_EQ(seven["differences"].toArray()[0].toObject()["name"].toString(), "agc");
  EXPECT_FALSE(QFile::exists(Dir.filePath("failure-ran")));  // nothing failed

  // A program that is not there is said before any camera is asked.
  const std::size_t asked = PacketsTo(*Gate, 5).size();
  const CliRun missing = Cli({"site", "check", Site(), "--on-failure", "no-such-hook-program --flag"});
  EXPECT_EQ(missing.Status, 2);
  EXPECT_THAT(missing.Err, HasSubstr("orvane-cli: --on-failure: no such program\n  no-such-hook-program: not found on PATH\n"));
  EXPECT_EQ(PacketsTo(*Gate, 5).size(), asked);
}

// Whether a process has ended (a zombie not yet reaped by its new parent has ended too).
bool Ended(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  for (int i = 0; i < 3 && stat >> field; ++i) {
  }
  return field == "Z" || field == "X";
}

// A hook that hangs, and has started another process that would hang on after it: both are
// ended at the time limit, the check's status stays its own.
TEST_F(SiteMonitoring, AHookThatHangsIsEndedWithWhatItStarted) {
  const std::string site = Site("[[bus]]\nname = \"dock\"\nport = \"" + Path("no-adapter") + "\"\n  [[bus.camera]]\n  id = 3\n");
  const std::string pidFile = Path("grandchild.pid");
  const std::string hook = "sh -c \"sleep 60 & echo $! > '" + pidFile + "'; wait\"";
  const auto start = std::chrono::steady_clock::now();
  const CliRun r = Cli({"--json", "site", "check", site, "--on-failure", hook, "--hook-timeout", "1"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(r.Status, 3) << r.Err;
  EXPECT_THAT(r.Err, HasSubstr("orvane-cli: Hook ended\n  --on-failure " + hook + ": still running after 1 s, ended\n"));
  const QJsonObject ran = Json(r.Out)["hooks"].toArray()[0].toObject();
  EXPECT_EQ(ran["on"].toString(), "failure");
  EXPECT_TRUE(ran["timed_out"].toBool());
  EXPECT_EQ(ran["command"].toArray()[2].toString().toStdString(), "sleep 60 & echo $! > '" + pidFile + "'; wait");
  const std::string pid = ReadAll(pidFile);
  ASSERT_FALSE(pid.empty());
  const pid_t grandchild = static_cast<pid_t>(std::stol(pid));
  EXPECT_TRUE(WaitFor([&] { return Ended(grandchild); })) << "the hook's own process was left running";
  if (!Ended(grandchild)) kill(grandchild, SIGKILL);
}

// A golden file for the bus, a camera's own settings on top: the dry run lists what would
// change and writes nothing, apply writes it, check holds it; a bad setting names its line.
TEST_F(SiteMonitoring, ATemplatesSettingReachesTheCamera) {
  const Bytes before = StdWith({{4, 1}, {7, 3}});
  for (const int id : {5, 7}) PutIntoCamera(*Gate, id, before, kGoldTitle);
  const std::string site = Path("templated.toml");
  std::ofstream(site) << "[[bus]]\nname = \"gate\"\nport = \"" << Gate->DevicePath() << "\"\ngolden = \"gold.dat\"\n"
                      << "  [[bus.camera]]\n  id = 5\n  settings = { shutter = \"1/250\", bright_day = 12 }\n"
                      << "  [[bus.camera]]\n  id = 7\n";

  const auto frames = [&] {
    std::size_t n = 0;
    for (const std::string& line : Gate->TraceLines()) n += line.find(" frame ") != std::string::npos ? 1 : 0;
    return n;
  };
  const std::size_t framesBefore = frames();
  const CliRun dry = Cli({"site", "apply", site, "--dry-run"});
  EXPECT_EQ(dry.Status, 0) << dry.Err;
  EXPECT_THAT(dry.Out, HasSubstr("gate ID 5: would change Shutter 1/60 (1/50) \u2192 1/250; Bright Level - Day 2 "
                                 "(file: 3) \u2192 12 (file: 13); AGC 34 dB \u2192 30 dB\n"));
  EXPECT_THAT(dry.Out, HasSubstr("gate ID 7: would change Shutter 1/60 (1/50) \u2192 AES; Bright Level - Day 2 "
                                 "(file: 3) \u2192 7 (file: 8); AGC 34 dB \u2192 30 dB\n"));
  EXPECT_EQ(frames(), framesBefore);
  EXPECT_EQ(Gate->Blocks(5)->Std, before);

  // A check before the apply says where each value the camera should hold comes from: 5's own
  // settings from the site file, the rest from the golden file. The JSON marks the site's; the
  // report's fields are as they were.
  const std::string report = Path("check.csv");
  const CliRun drift = Cli({"site", "check", site, "--report", report});
  EXPECT_EQ(drift.Status, 1) << drift.Err;
  EXPECT_THAT(drift.Out, HasSubstr("gate ID 5: differs: Shutter: 1/250 in the site file, 1/60 (1/50) on the camera; "
                                   "Bright Level - Day: 12 (file: 13) in the site file, 2 (file: 3) on the camera; "
                                   "AGC: 30 dB in the file, 34 dB on the camera\n"));
  EXPECT_THAT(drift.Out, HasSubstr("gate ID 7: differs: Shutter: AES in the file, 1/60 (1/50) on the camera; "
                                   "Bright Level - Day: 7 (file: 8) in the file, 2 (file: 3) on the camera; "
                                   "AGC: 30 dB in the file, 34 dB on the camera\n"));
  EXPECT_THAT(ReadAll(report), HasSubstr("\r\ngate,5,,9600,differs," + Path("gold.dat") + ",Shutter,1/250,1/60 (1/50)\r\n"));
  const CliRun json = Cli({"--json", "site", "check", site});
  EXPECT_EQ(json.Status, 1) << json.Err;
  const QJsonArray cams = Json(json.Out)["buses"].toArray()[0].toObject()["cameras"].toArray();
  ASSERT_EQ(cams.size(), 2);
  const auto marks = [](const QJsonObject& camera) {
    std::vector<std::pair<std::string, bool>> out;
    for (const QJsonValue d : camera["differences"].toArray()) {
      out.emplace_back(d["name"].toString().toStdString(), d["site_setting"].toBool());
    }
    return out;
  };
  using Marks = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(marks(cams[0].toObject()), (Marks{{"shutter", true}, {"bright_day", true}, {"agc", false}}));
  EXPECT_EQ(marks(cams[1].toObject()), (Marks{{"shutter", false}, {"bright_day", false}, {"agc", false}}));
  EXPECT_EQ(cams[0]["differences"].toArray()[0].toObject()["in_file"].toString(), "1/250");
  // Only a site's own setting has the field: every other difference is as it was.
  EXPECT_FALSE(cams[1]["differences"].toArray()[0].toObject().contains("site_setting"));

  const CliRun apply = Cli({"site", "apply", site});
  EXPECT_EQ(apply.Status, 0) << apply.Err;
  EXPECT_THAT(apply.Out, HasSubstr("gate ID 5: applied, verified\n"));
  Bytes five = kGoldStd;
  five[4] = 3;   // 1/250
  five[7] = 13;  // position 12
  EXPECT_EQ(Gate->Blocks(5)->Std, five);
  EXPECT_EQ(Gate->Blocks(7)->Std, kGoldStd);  // the golden file's own
  const CliRun check = Cli({"site", "check", site});
  EXPECT_EQ(check.Status, 0) << check.Out << check.Err;
  const CliRun nothing = Cli({"site", "apply", site, "--dry-run"});
  EXPECT_THAT(nothing.Out, HasSubstr("gate ID 5: nothing to change\n"));

  std::ofstream(site, std::ios::app) << "  settings = { shutter = \"1/300\" }\n";
  const std::size_t asked = PacketsTo(*Gate, 5).size();
  const CliRun bad = Cli({"site", "apply", site});
  EXPECT_EQ(bad.Status, 4);
  EXPECT_THAT(bad.Err, HasSubstr(site + ":10: bus[1].camera[2].settings.shutter: \"1/300\" is not allowed: shutter takes "));
  EXPECT_EQ(PacketsTo(*Gate, 5).size(), asked);
}

}  // namespace
}  // namespace clitest
