// A site's history without cameras: runs given as results, files written as a backup writes
// them, and git (the real one) for what a person does to the repository between runs.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>

#include <gtest/gtest.h>

#include "CameraBlocks.h"
#include "cameras/History.h"

namespace {

using camblocks::DatOf;
using camblocks::StdWith;
using camblocks::TitleOf;

class History : public ::testing::Test {
protected:
  void SetUp() override {
    Folder = Dir.path().toStdString();
    ASSERT_TRUE(QDir().mkpath(Dir.filePath("gate")));
    Site.Name = "Depot North";
    Site.Buses = {{"gate", "/dev/null", 9600, {{5, "Gate 3 east", {}, 0}, {7, {}, {}, 0}}, 0, 0}};
  }

  // A run in which each camera was backed up (its file written with `std_`) or not (nullopt).
  cameras::SiteResult Run(const std::vector<std::optional<camblocks::Bytes>>& each) {
    cameras::SiteResult r;
    r.Buses.resize(1);
    for (std::size_t i = 0; i < each.size(); ++i) {
      cameras::SiteCameraResult cam;
      cam.Result.Cam = {Site.Buses[0].Cameras[i].Id, 9600};
      cam.Result.State = each[i] ? cameras::Status::BackedUp : cameras::Status::NoAnswer;
      if (each[i]) Write(Site.Buses[0].Cameras[i].Id, *each[i]);
      r.Buses[0].Cameras.push_back(cam);
    }
    return r;
  }
  void Write(int id, const camblocks::Bytes& std_) {
    std::ofstream(Folder + "/gate/cam-" + std::to_string(id) + ".dat", std::ios::binary)
        << DatOf({std_, TitleOf("GATE"), DefaultPZoneData().ToVector()});
  }
  cameras::BackupCommit Commit(const cameras::SiteResult& run) {
    std::string note;
    std::string reason;
    EXPECT_TRUE(cameras::OpenHistory(Folder, note, reason)) << reason;
    const std::optional<cameras::BackupCommit> c = cameras::CommitBackup(Folder, Site, run, "2027-01-04 02:00:00", reason);
    EXPECT_TRUE(c.has_value()) << reason;
    return c.value_or(cameras::BackupCommit{});
  }
  void Git(const QStringList& args) {
    QProcess git;
    git.setWorkingDirectory(Dir.path());
    git.start(GIT_PATH, QStringList{"-c", "user.name=Someone", "-c", "user.email=someone@example.org"} + args);
    ASSERT_TRUE(git.waitForFinished(10000));
    ASSERT_EQ(git.exitCode(), 0) << git.readAllStandardError().toStdString();
  }

  QTemporaryDir Dir;
  std::string Folder;
  cameras::Site Site;
};

// A person's commit that moved only the day & night status is no change of the camera; their
// commit of a setting is, whoever made it.
TEST_F(History, OnlyChangesOfSettingsAreListed) {
  const camblocks::Bytes base = StdWith({{4, 9}, {10, 5}});
  ASSERT_TRUE(Commit(Run({base, base})).Committed);
  Write(5, StdWith({{4, 9}, {10, 5}, {16, 1}}));
  Git({"commit", "-qam", "night fell"});
  Write(5, StdWith({{4, 9}, {10, 8}, {16, 1}}));
  Git({"commit", "-qam", "by hand"});

  std::string reason;
  const auto history = cameras::ReadHistory(Folder, Site, {"gate", 5}, reason);
  ASSERT_TRUE(history) << reason;
  ASSERT_EQ(history->size(), 1u);
  const std::vector<cameras::CameraChange>& changes = (*history)[0].Changes;
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_TRUE(changes[0].First);
  ASSERT_EQ(changes[1].Settings.size(), 1u);
  EXPECT_EQ(cameras::ChangeText(changes[1].Settings[0]), "AGC 30 dB \u2192 36 dB");
}

// A camera file changed by hand and not committed, of a camera that then fails: the commit
// keeps the last good file, the folder keeps the hand's change, and it is named.
TEST_F(History, AFailedCamerasUncommittedFileStaysOutOfTheCommit) {
  const camblocks::Bytes base = StdWith({{4, 9}, {10, 5}});
  ASSERT_TRUE(Commit(Run({base, base})).Committed);
  Write(7, StdWith({{4, 1}}));
  const cameras::BackupCommit c = Commit(Run({StdWith({{4, 9}, {10, 8}}), std::nullopt}));
  ASSERT_TRUE(c.Committed);
  EXPECT_EQ(c.Changed, 1u);
  EXPECT_EQ(c.Failed, 1u);
  ASSERT_EQ(c.Cameras.size(), 2u);
  EXPECT_EQ(c.Cameras[1].Is, cameras::CommittedCamera::What::Failed);
  EXPECT_TRUE(c.Cameras[1].Kept);
  EXPECT_NE(c.Message.find("gate ID 7: failed (no answer), keeps its last good file\n"), std::string::npos) << c.Message;
  EXPECT_EQ(c.LeftUncommitted, std::vector<std::string>{"gate/cam-7.dat"});

  std::string reason;
  const auto diff = cameras::DiffHistory(Folder, Site, {}, "HEAD~1", "", reason);
  ASSERT_TRUE(diff) << reason;
  ASSERT_EQ(diff->Cameras.size(), 2u);
  EXPECT_EQ(diff->Cameras[0].Settings.size(), 1u);
  EXPECT_TRUE(diff->Cameras[1].Settings.empty());
}

}  // namespace
