// orvane-cli site backup --history, site history and site diff, on two simulated buses: git
// itself reads what the tool committed; an unchanged camera (its day & night status moved
// only) adds nothing; a camera that failed keeps its last good file and the message says so;
// history and diff name the setting that changed between two runs.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CameraBlocks.h"
#include "CliFixture.h"
#include "protocol/Blocks.h"

namespace clitest {
namespace {

using camblocks::DatOf;
using camblocks::StdWith;
using camblocks::TitleOf;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

const Bytes kStd = StdWith({{4, 9}, {10, 5}});
const Bytes kTitle = TitleOf("GATE");
const char* const kLineEnds = "[core]\n\tautocrlf = input\n";

class HistoryCommand : public TwoBusCameras {
protected:
  void SetUp() override {
    StartCameras(kStd, kTitle);
    Site = Dir.filePath("site.toml").toStdString();
    // ID 9 has no camera on the bus.
    std::ofstream(Site) << "name = \"Depot North\"\n"
                           "[[bus]]\nname = \"gate\"\nport = \"" << Gate->DevicePath() << "\"\n"
                           "  [[bus.camera]]\n  id = 5\n  label = \"Gate 3 east\"\n"
                           "  [[bus.camera]]\n  id = 7\n  label = \"Gate 3 west\"\n"
                           "  [[bus.camera]]\n  id = 9\n"
                           "[[bus]]\nname = \"yard\"\nport = \"" << Yard->DevicePath() << "\"\n"
                           "  [[bus.camera]]\n  id = 1\n";
    Backups = Dir.filePath("backups").toStdString();
  }

  CliRun Cli(const std::vector<std::string>& args) {
    CliOptions options;
    options.ConfigDir = Config.path().toStdString();
    return RunCli(args, options);
  }
  CliRun Backup() { return Cli({"site", "backup", Site, "--dir", Backups, "--history"}); }

  // git in the backup folder, with the same home (and so the same configuration) as the tool.
  std::string Git(const QStringList& args, int* status = nullptr) {
    QProcess git;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", Config.path());
    env.insert("XDG_CONFIG_HOME", Config.path());
    env.insert("GIT_CONFIG_NOSYSTEM", "1");
    git.setProcessEnvironment(env);
    git.setWorkingDirectory(QString::fromStdString(Backups));
    git.start(GIT_PATH, args);
    EXPECT_TRUE(git.waitForFinished(10000));
    if (status != nullptr) *status = git.exitCode();
    EXPECT_TRUE(status != nullptr || git.exitCode() == 0) << git.readAllStandardError().toStdString();
    return git.readAllStandardOutput().toStdString();
  }
  std::string Dat(const Bytes& std_, const Bytes& title = kTitle) {
    return DatOf({std_, title, DefaultPZoneData().ToVector()});
  }

  std::string Site;
  std::string Backups;
};

TEST_F(HistoryCommand, EachRunCommitsWhatChangedAndGitReadsIt) {
  // A folder that was there before the history: an earlier backup of the yard's camera (whose
  // bus is down on the first run) and a file of someone's.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Backups + "/yard")));
  const std::string earlier = Dat(StdWith({{4, 9}, {10, 2}}));
  std::ofstream(Backups + "/yard/cam-1.dat", std::ios::binary) << earlier;
  std::ofstream(Backups + "/notes.txt") << "ladder in the van\n";
  Yard.reset();
  // A user's line-end conversion leaves the cameras' CR LF files as they are written.
  std::ofstream(Config.filePath(".gitconfig").toStdString()) << kLineEnds;

  const CliRun first = Backup();
  EXPECT_EQ(first.Status, 3) << first.Err;
  EXPECT_THAT(first.Out, HasSubstr(Backups + ": made a git repository for the history\n"));
  EXPECT_THAT(first.Out, HasSubstr(Backups + ": committed "));
  EXPECT_THAT(first.Out, HasSubstr(Backups + ": left uncommitted: notes.txt\n"));
  // No user configured for git: the tool signs.
  EXPECT_EQ(Git({"log", "--format=%an <%ae>"}), "Orvane <orvane@localhost>\n");
  EXPECT_THAT(Git({"log", "-1", "--format=%s"}),
              MatchesRegex("Depot North: backup of [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}: "
                           "2 backed up, 2 changed, 2 failed\n"));
  const std::string body = Git({"log", "-1", "--format=%b"});
  EXPECT_THAT(body, HasSubstr("gate ID 5 (Gate 3 east): first backup\n"));
  EXPECT_THAT(body, HasSubstr("gate ID 9: failed (no answer), no earlier file\n"));
  EXPECT_THAT(body, HasSubstr("yard ID 1: failed (bus unreachable), keeps its last good file\n"));
  EXPECT_EQ(Git({"show", "HEAD:gate/cam-5.dat"}), Dat(kStd));
  EXPECT_EQ(Git({"show", "HEAD:yard/cam-1.dat"}), earlier);
  // report.csv is rewritten by every run and stays out; notes.txt is someone's.
  EXPECT_EQ(Git({"status", "--porcelain"}), "?? notes.txt\n");

  // Camera 7's day & night status moves, as at nightfall: no setting changed, no commit, and
  // its file stays as committed.
  Yard = std::make_unique<CamSimProcess>(std::vector<std::string>{"--id", "1"});
  PutIntoCamera(*Yard, 1, kStd, kTitle);
  std::string text = ReadAll(Site);
  PutIntoCamera(*Gate, 7, StdWith({{4, 9}, {10, 5}, {16, 1}}), kTitle);
  // The yard's new simulator has another device: the site file follows it.
  const std::string oldYard = text.substr(text.rfind("port = \"") + 8);
  text.replace(text.rfind("port = \"") + 8, oldYard.find('"'), Yard->DevicePath());
  std::ofstream(Site) << text;

  const CliRun yardBack = Backup();
  EXPECT_EQ(yardBack.Status, 1) << yardBack.Err;  // 9 still does not answer
  // The yard's camera is back with other settings: that is the one change.
  EXPECT_EQ(Git({"rev-list", "--count", "HEAD"}), "2\n");
  EXPECT_EQ(Git({"diff-tree", "--no-commit-id", "--name-only", "-r", "HEAD"}), "yard/cam-1.dat\n");
  EXPECT_THAT(Git({"log", "-1", "--format=%b"}), HasSubstr("yard ID 1: AGC 18 dB \u2192 30 dB\n"));
  EXPECT_EQ(ReadAll(Backups + "/gate/cam-7.dat"), Dat(kStd));

  const CliRun same = Backup();
  EXPECT_EQ(same.Status, 1) << same.Err;
  EXPECT_THAT(same.Out, HasSubstr(Backups + ": no camera's settings changed since the last backup ("));
  EXPECT_THAT(same.Out, HasSubstr("); nothing committed\n"));
  EXPECT_EQ(Git({"rev-list", "--count", "HEAD"}), "2\n");
  EXPECT_EQ(Git({"status", "--porcelain"}), "?? notes.txt\n");

  // A user configured for git signs; a camera whose bus went down keeps its file.
  std::ofstream(Config.filePath(".gitconfig").toStdString())
      << "[user]\n\tname = Night Shift\n\temail = night@example.org\n" << kLineEnds;
  PutIntoCamera(*Gate, 5, StdWith({{4, 9}, {10, 8}}), kTitle);
  Yard.reset();
  const CliRun changed = Cli({"--json", "site", "backup", Site, "--dir", Backups, "--history"});
  EXPECT_EQ(changed.Status, 3) << changed.Err;
  EXPECT_EQ(Git({"log", "-1", "--format=%an <%ae>"}), "Night Shift <night@example.org>\n");
  EXPECT_THAT(Git({"log", "-1", "--format=%s"}), HasSubstr(": 2 backed up, 1 changed, 2 failed\n"));
  EXPECT_THAT(Git({"log", "-1", "--format=%b"}), HasSubstr("yard ID 1: failed (bus unreachable), keeps its last good file\n"));
  EXPECT_EQ(Git({"diff-tree", "--no-commit-id", "--name-only", "-r", "HEAD"}), "gate/cam-5.dat\n");
  EXPECT_EQ(Git({"show", "HEAD:yard/cam-1.dat"}), Dat(kStd));
  EXPECT_EQ(Git({"show", "HEAD:gate/cam-5.dat"}), Dat(StdWith({{4, 9}, {10, 8}})));
  EXPECT_EQ(Git({"status", "--porcelain"}), "?? notes.txt\n");
  const QJsonObject history = Json(changed.Out)["history"].toObject();
  EXPECT_TRUE(history["committed"].toBool());
  EXPECT_EQ(history["commit"].toString().toStdString() + "\n", Git({"rev-parse", "HEAD"}));
  EXPECT_EQ(history["changed"].toInt(), 1);
  const QJsonArray cams = history["cameras"].toArray();
  ASSERT_EQ(cams.size(), 4);
  EXPECT_EQ(cams[0].toObject()["result"].toString(), "changed");
  EXPECT_EQ(cams[0].toObject()["settings"].toArray()[0].toObject()["name"].toString(), "agc");
  EXPECT_EQ(cams[1].toObject()["result"].toString(), "unchanged");
  EXPECT_EQ(cams[3].toObject()["result"].toString(), "failed");
  EXPECT_TRUE(cams[3].toObject()["kept"].toBool());
}

TEST_F(HistoryCommand, HistoryAndDiffNameTheSettingThatChangedBetweenTwoRuns) {
  ASSERT_EQ(Backup().Status, 1);
  PutIntoCamera(*Gate, 5, StdWith({{4, 9}, {10, 8}}), kTitle);
  ASSERT_EQ(Backup().Status, 1);
  const std::string firstWhen = Git({"log", "-1", "--format=%cd", "--date=format-local:%Y-%m-%d %H:%M:%S", "HEAD~1"});
  const std::string first = Git({"rev-parse", "--short=7", "HEAD~1"}).substr(0, 7);
  const std::string second = Git({"rev-parse", "--short=7", "HEAD"}).substr(0, 7);

  const CliRun history = Cli({"site", "history", Site, "--dir", Backups});
  EXPECT_EQ(history.Status, 0) << history.Err;
  const std::string at = R"([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}  )";
  EXPECT_THAT(history.Out, MatchesRegex("gate ID 5 \\(Gate 3 east\\):\n"
                                        "  " + at + first + "  first backup\n"
                                        "  " + at + second + "  AGC 30 dB \u2192 36 dB\n"
                                        "gate ID 7 \\(Gate 3 west\\):\n"
                                        "  " + at + first + "  first backup\n"
                                        "gate ID 9: no backup in the history\n"
                                        "yard ID 1:\n"
                                        "  " + at + first + "  first backup\n"));
  const CliRun one = Cli({"--json", "site", "history", Site, "--dir", Backups, "--bus", "gate", "--id", "5"});
  EXPECT_EQ(one.Status, 0) << one.Err;
  const QJsonArray cams = Json(one.Out)["cameras"].toArray();
  ASSERT_EQ(cams.size(), 1);
  const QJsonArray changes = cams[0].toObject()["changes"].toArray();
  ASSERT_EQ(changes.size(), 2);
  EXPECT_TRUE(changes[0].toObject()["first"].toBool());
  const QJsonObject agc = changes[1].toObject()["settings"].toArray()[0].toObject();
  EXPECT_EQ(agc["name"].toString(), "agc");
  EXPECT_EQ(agc["from"].toString(), "30 dB");
  EXPECT_EQ(agc["to"].toString(), "36 dB");

  // The same two points by revision and by the first backup's time.
  for (const std::string& from : {std::string("HEAD~1"), first, firstWhen.substr(0, firstWhen.size() - 1)}) {
    const CliRun diff = Cli({"site", "diff", Site, "--dir", Backups, "--from", from});
    EXPECT_EQ(diff.Status, 0) << from << ": " << diff.Err;
    EXPECT_THAT(diff.Out, MatchesRegex("Gate 3 east: AGC 30 dB \u2192 36 dB\n" + first + " \\(" + at.substr(0, at.size() - 2) +
                                       "\\) to " + second + " \\(.*\\): 1 of 4 camera\\(s\\) changed\n"))
        << from;
  }
  const CliRun back = Cli({"--json", "site", "diff", Site, "--dir", Backups, "--from", "HEAD", "--to", "HEAD~1"});
  EXPECT_EQ(back.Status, 0) << back.Err;
  const QJsonObject doc = Json(back.Out);
  EXPECT_EQ(doc["command"].toString(), "site diff");
  const QJsonObject gate5 = doc["cameras"].toArray()[0].toObject();
  EXPECT_TRUE(gate5["changed"].toBool());
  EXPECT_EQ(gate5["settings"].toArray()[0].toObject()["text"].toString(), QString::fromUtf8("AGC 36 dB \u2192 30 dB"));
  EXPECT_FALSE(doc["cameras"].toArray()[1].toObject()["changed"].toBool());

  // Points that name no backup, and filters that name no camera, are the command line's.
  const struct {
    std::vector<std::string> Args;
    std::string Said;
  } refused[] = {
      {{"diff", "--from", "2000-01-01"}, "2000-01-01: no backup then or before; the first is of "},
      {{"diff", "--from", "nonesuch"}, "nonesuch: no such revision in " + Backups},
      {{"history", "--bus", "dock"}, "--bus dock: no such bus in " + Site},
      {{"history", "--bus", "yard", "--id", "5"}, "--id 5: no such camera on bus yard in " + Site},
  };
  for (const auto& r : refused) {
    std::vector<std::string> args{"site", r.Args[0], Site, "--dir", Backups};
    args.insert(args.end(), r.Args.begin() + 1, r.Args.end());
    const CliRun run = Cli(args);
    EXPECT_EQ(run.Status, 2) << r.Said;
    EXPECT_THAT(run.Err, HasSubstr(r.Said));
  }
  // A folder with no history is said as such.
  const CliRun none = Cli({"site", "history", Site, "--dir", Dir.path().toStdString()});
  EXPECT_EQ(none.Status, 4);
  EXPECT_THAT(none.Err, HasSubstr("no history here (not a git repository"));
  EXPECT_THAT(none.Out, Not(HasSubstr("first backup")));
}

}  // namespace
}  // namespace clitest
