// The camera list's actions on the simulated bus, through the real serial layer and waits,
// without any window: several cameras, some absent, one silent, one with noise before its
// replies. What each camera's result is, what lands on disk byte for byte, which cameras
// and blocks change, and how Stop and a port that fails end an action.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CamSim.h"
#include "CameraBlocks.h"
#include "FakeSerial.h"
#include "RecordingMessages.h"
#include "cameras/CameraBatch.h"
#include "cameras/Report.h"
#include "comm/Comm.h"
#include "comm/SerialPort.h"
#include "protocol/BlockTransfer.h"
#include "protocol/Blocks.h"
#include "base/Delay.h"

namespace {

using camblocks::DatOf;
using camblocks::ReadAll;
using camblocks::StdWith;
using camblocks::TitleOf;

using Bytes = std::vector<std::uint8_t>;
using cameras::Camera;
using cameras::Status;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<std::string> Texts(const cameras::BatchResult& r) {
  std::vector<std::string> out;
  for (const auto& c : r.Results) out.push_back(cameras::ResultText(c));
  return out;
}

// Trace lines of requests (code 10/11/12) to one camera.
int Requests(const CamSimProcess& cam, int id, std::uint8_t code) {
  char start[40];
  std::snprintf(start, sizeof start, "id=%d packet A1 %02X %02X %02X", id, id % 256, id / 256, code);
  const auto lines = cam.TraceLines();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

int Frames(const CamSimProcess& cam, int id, std::uint8_t type) {
  char start[48];
  std::snprintf(start, sizeof start, "id=%d frame A1 %02X %02X FF", id, id % 256, id / 256);
  char kind[8];
  std::snprintf(kind, sizeof kind, " %02X ", type);
  const auto lines = cam.TraceLines();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.rfind(start, 0) == 0 && l.compare(std::strlen(start) + 3, 4, kind) == 0;
  }));
}

class Batch : public ::testing::Test {
protected:
  void SetUp() override { Saved = serial::Devices().DeviceFor("COM1"); }
  void TearDown() override {
    if (Comm.PortOpen()) Comm.SetPortOpen(false);
    Cam.reset();
    serial::Devices().Set(1, Saved);
  }

  void Start(const std::vector<std::string>& args) {
    Cam = std::make_unique<CamSimProcess>(args);
    serial::Devices().Set(1, Cam->DevicePath());
    Comm.SetCommPort(TComPortNumber::pnCOM1);
    Comm.SetBaudRate(9600);
    Comm.SetPortOpen(true);
    Comm.SetDTRStatus(true);
    Comm.SetRTSStatus(true);
    ASSERT_TRUE(Comm.PortOpen()) << (Boxes.Shown.empty() ? "" : Boxes.Shown[0]);
  }

  // Blocks into a camera as any program on the line could put them: two frames.
  void Put(int id, const Bytes& std_, const Bytes& title) {
    const Bytes address{0xA1, static_cast<std::uint8_t>(id % 256), static_cast<std::uint8_t>(id / 256), 0xFF};
    ASSERT_TRUE(Comm.OutputByte(ByteArray(Cat({address, {0x1B, 0x10}, std_, address, {0x14, 0x11}, title}))));
    ASSERT_TRUE(Cam->WaitForBlocks(id, [&](const CamSimBlocks& b) { return b.Std == std_ && b.Title == title; }));
  }

  // Hooks that note each camera's speed while it is asked and every result reported.
  cameras::BatchHooks Hooks() {
    cameras::BatchHooks h;
    h.Progress = [this](const cameras::BatchProgress& p) {
      Current = p.Id;
      SpeedSeen[p.Id] = Comm.BaudRate();
      Steps.push_back(cameras::ProgressText(p));
    };
    h.Done = [this](std::size_t i, const cameras::CameraResult& r) { Reported.emplace_back(i, r.State); };
    h.Wait = [this](std::uint32_t ms, const std::function<bool()>& done) {
      if (During) During(ms, done);
      Delay(ms, done);
    };
    return h;
  }

  RecordingMessages Boxes;
  TComm Comm{nullptr};
  std::unique_ptr<CamSimProcess> Cam;
  std::string Saved;
  int Current = -1;
  std::map<int, TBaudRate> SpeedSeen;
  std::vector<std::string> Steps;
  std::vector<std::pair<std::size_t, Status>> Reported;
  // Called at every wait, before it (the camera being asked is `Current`).
  std::function<void(std::uint32_t ms, const std::function<bool()>& done)> During;
};

const Bytes kStd0 = StdWith({{4, 2}, {10, 3}});
const Bytes kStd5 = StdWith({{1, 2}, {4, 9}, {7, 12}});
const Bytes kStd40 = StdWith({{2, 0x18}, {3, 1}, {13, 3}, {25, 0x11}, {27, 0x33}});
const Bytes kTitle0 = TitleOf("GATE");
const Bytes kTitle5 = TitleOf("YARD EAST");
const Bytes kTitle40 = TitleOf("LOADING BAY 4");

// Back up: one file per camera that answered both blocks, byte for byte its blocks and the
// privacy zone given; nothing for the others; each camera asked at its own speed, the old
// speed back at the end; a camera that does not answer is asked once.
TEST_F(Batch, BackUpSavesEachCameraThatAnswers) {
  Start({"--id", "0", "--id", "5", "--id", "7:silent", "--id", "9:noise=3", "--id", "40", "--seed", "3"});
  ASSERT_FALSE(HasFatalFailure());
  Put(0, kStd0, kTitle0);
  Put(5, kStd5, kTitle5);
  Put(40, kStd40, kTitle40);
  ASSERT_FALSE(HasFatalFailure());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Bytes pzone = DefaultPZoneData().ToVector();
  pzone[3] = 77;

  cameras::CameraBatch batch(Comm, Hooks());
  const std::vector<Camera> list{{0, 9600}, {5, 4800}, {7, 9600}, {9, 9600}, {12, 9600}, {40, 9600}};
  const cameras::BatchResult r = batch.BackUp(list, dir.path().toStdString(), ByteArray(pzone));

  EXPECT_EQ(r.End, cameras::BatchEnd::Finished);
  EXPECT_EQ(Texts(r), (std::vector<std::string>{"backed up", "backed up", "no answer",
                                                 "failed: garbled answer for the standard block",
                                                 "no answer", "backed up"}));
  EXPECT_EQ(r.Results[1].File, dir.filePath("cam-5.dat").toStdString());
  EXPECT_EQ(ReadAll(dir.filePath("cam-0.dat")), DatOf({kStd0, kTitle0, pzone}));
  EXPECT_EQ(ReadAll(dir.filePath("cam-5.dat")), DatOf({kStd5, kTitle5, pzone}));
  EXPECT_EQ(ReadAll(dir.filePath("cam-40.dat")), DatOf({kStd40, kTitle40, pzone}));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"cam-0.dat", "cam-40.dat", "cam-5.dat"}));

  EXPECT_EQ(SpeedSeen[5], 4800);
  EXPECT_EQ(SpeedSeen[40], 9600);
  EXPECT_EQ(Comm.BaudRate(), 9600);
  EXPECT_TRUE(Comm.GetRTSStatus());
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
  for (int id : {7, 12}) {
    EXPECT_EQ(Requests(*Cam, id, 0x10), 1) << id;
    EXPECT_EQ(Requests(*Cam, id, 0x11), 0) << id;
  }
  EXPECT_EQ(Requests(*Cam, 40, 0x11), 1);
  ASSERT_EQ(Reported.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(Reported[i], std::make_pair(i, r.Results[i].State));
  EXPECT_NE(std::find(Steps.begin(), Steps.end(), "Camera 6 of 6 (ID 40): reading the title block"), Steps.end());
}

// Apply writes the chosen blocks to the chosen cameras only and reads them back; a camera
// that holds something else afterwards (here another program sets its shutter in between)
// is named with the setting. Compare then reads each camera against the file.
TEST_F(Batch, ApplyVerifiesByReadingBackAndCompareNamesEachDifference) {
  Start({"--id", "0", "--id", "5", "--id", "40"});
  ASSERT_FALSE(HasFatalFailure());
  Put(0, kStd0, kTitle0);
  Put(5, kStd5, kTitle5);
  Put(40, kStd40, kTitle40);
  ASSERT_FALSE(HasFatalFailure());
  const Bytes fileStd = StdWith({{4, 9}, {10, 5}});  // Shutter AES, AGC 30 dB
  const Bytes fileTitle = TitleOf("SITE 12");
  const DatBlocks file{ByteArray(fileStd), ByteArray(fileTitle), DefaultPZoneData()};

  bool meddled = false;
  int pauses40 = 0;
  During = [&](std::uint32_t ms, const std::function<bool()>&) {
    // Camera 40's second pause follows its standard frame; before it is read back, another
    // program sets the shutter to 1/250.
    if (Current == 40 && ms == BlockTransfer::kWritePauseMs && ++pauses40 == 2) {
      ASSERT_TRUE(Cam->WaitForBlocks(40, [&](const CamSimBlocks& b) { return b.Std == fileStd; }));
      ASSERT_TRUE(Comm.OutputByte(ByteArray{0xA1, 40, 0, 0x83, 3, 0, 0, 0, 0x55}));
      meddled = true;
    }
  };
  cameras::CameraBatch batch(Comm, Hooks());
  const cameras::BatchResult applied =
      batch.Apply({{5, 9600}, {40, 9600}, {12, 9600}}, file, "/x/site.dat", {true, true});
  EXPECT_TRUE(meddled);
  EXPECT_EQ(applied.End, cameras::BatchEnd::Finished);
  EXPECT_EQ(Texts(applied), (std::vector<std::string>{"applied, verified",
                                                       "applied, differs: Shutter AES \u2192 1/250 (camera)",
                                                       "no answer"}));
  EXPECT_EQ(applied.Results[0].File, "/x/site.dat");
  Bytes std40 = fileStd;
  std40[4] = 3;
  EXPECT_EQ(Cam->Blocks(5)->Std, fileStd);
  EXPECT_EQ(Cam->Blocks(5)->Title, fileTitle);
  EXPECT_EQ(Cam->Blocks(40)->Std, std40);
  EXPECT_EQ(Cam->Blocks(40)->Title, fileTitle);
  EXPECT_EQ(Cam->Blocks(0)->Std, kStd0) << "a camera not chosen changed";
  EXPECT_EQ(Cam->Blocks(0)->Title, kTitle0);
  EXPECT_EQ(Frames(*Cam, 12, 0x10), 1);
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];

  // Only the title block, to camera 0: its standard block stays, no standard frame goes out.
  const cameras::BatchResult titleOnly = batch.Apply({{0, 9600}}, file, "/x/site.dat", {false, true});
  EXPECT_EQ(Texts(titleOnly), std::vector<std::string>{"applied, verified"});
  EXPECT_EQ(Cam->Blocks(0)->Std, kStd0);
  EXPECT_EQ(Cam->Blocks(0)->Title, fileTitle);
  EXPECT_EQ(Frames(*Cam, 0, 0x10), 1);  // the one Put sent

  const cameras::BatchResult compared = batch.Compare({{0, 9600}, {5, 9600}, {40, 9600}}, file, "/x/site.dat");
  EXPECT_EQ(compared.End, cameras::BatchEnd::Finished);
  EXPECT_EQ(Texts(compared),
            (std::vector<std::string>{
                "differs: Shutter: AES in the file, 1/100 (1/120) on the camera"
                    "; AGC: 30 dB in the file, 22 dB on the camera",
                "same as the file", "differs: Shutter: AES in the file, 1/250 on the camera"}));
  // The report has a record per difference.
  EXPECT_EQ(cameras::ReportCsv(compared.Results),
            "ID,Speed,Result,File,Setting,In the file,On the camera\r\n"
            "0,9600,differs,/x/site.dat,Shutter,AES,1/100 (1/120)\r\n"
            "0,9600,differs,/x/site.dat,AGC,30 dB,22 dB\r\n"
            "5,9600,same as the file,/x/site.dat,,,\r\n"
            "40,9600,differs,/x/site.dat,Shutter,AES,1/250\r\n");
}

// Stop ends the action after the step it is in: every wait from then on ends at once, no
// further camera is asked, and a camera left between its frames says it was written to.
TEST_F(Batch, StopEndsAfterTheCurrentStep) {
  Start({"--id", "0"});
  ASSERT_FALSE(HasFatalFailure());
  cameras::CameraBatch batch(Comm, Hooks());
  bool stopped = false;
  int waitsAfterStop = 0;
  int cutShort = 0;
  During = [&](std::uint32_t ms, const std::function<bool()>& done) {
    if (stopped) {
      ++waitsAfterStop;
      if (done && done()) ++cutShort;
      return;
    }
    // Camera 100 is absent: stop while the tool waits for its answer.
    if (Current == 100 && done && ms == BlockTransfer::kReplyTimeoutMs) {
      batch.Stop();
      stopped = true;
    }
  };
  QTemporaryDir dir;
  const cameras::BatchResult r =
      batch.BackUp({{0, 9600}, {100, 4800}, {101, 9600}}, dir.path().toStdString(), DefaultPZoneData());
  EXPECT_TRUE(stopped);
  EXPECT_EQ(r.End, cameras::BatchEnd::Stopped);
  EXPECT_EQ(Texts(r), (std::vector<std::string>{"backed up", "not done", "not done"}));
  EXPECT_EQ(waitsAfterStop, cutShort) << "a wait after Stop did not end at once";
  EXPECT_EQ(Requests(*Cam, 101, 0x10), 0);
  EXPECT_EQ(Requests(*Cam, 100, 0x11), 0);
  EXPECT_EQ(Comm.BaudRate(), 9600);
  EXPECT_TRUE(Comm.GetRTSStatus());

  // Apply stopped in the pause after the title frame: the standard frame never goes out.
  stopped = false;
  During = [&](std::uint32_t ms, const std::function<bool()>&) {
    if (!stopped && ms == BlockTransfer::kWritePauseMs) {
      batch.Stop();
      stopped = true;
    }
  };
  const DatBlocks file{ByteArray(StdWith({{4, 9}})), ByteArray(TitleOf("NEW")), DefaultPZoneData()};
  const cameras::BatchResult a = batch.Apply({{0, 9600}, {5, 9600}}, file, "f.dat", {true, true});
  EXPECT_EQ(a.End, cameras::BatchEnd::Stopped);
  EXPECT_EQ(Texts(a), (std::vector<std::string>{"partly applied: title block only (stopped)", "not done"}));
  ASSERT_TRUE(Cam->WaitForBlocks(0, [](const CamSimBlocks& b) { return b.Title == TitleOf("NEW"); }));
  EXPECT_EQ(Frames(*Cam, 0, 0x10), 0);
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
}

// A port that fails ends the action with the port component's one message; the cameras
// done keep their results. A closed port says so once and asks no camera.
TEST_F(Batch, PortFailureEndsTheActionWithOneMessage) {
  Start({"--id", "0", "--id", "5"});
  ASSERT_FALSE(HasFatalFailure());
  cameras::CameraBatch batch(Comm, Hooks());
  bool gone = false;
  During = [&](std::uint32_t, const std::function<bool()>&) {
    if (Current != 5 || gone) return;
    gone = true;
    EXPECT_EQ(Cam->Stop(), 0);
  };
  QTemporaryDir dir;
  // Camera 5 at another speed: the old speed is set back on the dead port without a word.
  const cameras::BatchResult r =
      batch.BackUp({{0, 9600}, {5, 4800}, {6, 9600}}, dir.path().toStdString(), DefaultPZoneData());
  EXPECT_EQ(r.End, cameras::BatchEnd::PortFailed);
  EXPECT_EQ(Comm.BaudRate(), 9600);
  EXPECT_EQ(Texts(r), (std::vector<std::string>{"backed up", "not done", "not done"}));
  ASSERT_EQ(Boxes.Shown.size(), 1u) << Boxes.Shown[1];
  const std::string first = Boxes.Shown[0].substr(0, Boxes.Shown[0].find('\n'));
  EXPECT_TRUE(first == "Error reading from serial port" || first == "Error writing to serial port") << first;
  EXPECT_NE(Boxes.Shown[0].find(Cam->DevicePath()), std::string::npos) << Boxes.Shown[0];

  Boxes.Clear();
  Comm.SetPortOpen(false);
  const cameras::BatchResult closed = batch.BackUp({{0, 9600}, {5, 9600}}, dir.path().toStdString(), DefaultPZoneData());
  EXPECT_EQ(closed.End, cameras::BatchEnd::PortFailed);
  EXPECT_EQ(Texts(closed), (std::vector<std::string>{"not done", "not done"}));
  EXPECT_EQ(Boxes.Shown, std::vector<std::string>{"COM Port is not opened yet!"});
}

// The checks made before the first camera is asked.
TEST(BatchInput, FoldersAndFilesAreCheckedFirst) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = dir.path().toStdString();
  std::string reason;
  EXPECT_TRUE(cameras::FolderWritable(folder, reason)) << reason;
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
      << "the probe file stayed";
  EXPECT_FALSE(cameras::FolderWritable(folder + "/missing", reason));
  EXPECT_EQ(reason, folder + "/missing: no such folder");
  QFile plain(dir.filePath("cam-5.dat"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.write(DatOf({DefaultStdData().ToVector(), DefaultTitleData().ToVector(), DefaultPZoneData().ToVector()}).c_str());
  plain.close();
  EXPECT_FALSE(cameras::FolderWritable(plain.fileName().toStdString(), reason));
  EXPECT_EQ(reason, plain.fileName().toStdString() + ": not a folder");

  EXPECT_EQ(cameras::ExistingBackups(folder, {{4, 9600}, {5, 9600}, {6, 4800}}),
            std::vector<std::string>{folder + "/cam-5.dat"});

  const auto good = cameras::LoadSettingsFile(folder + "/cam-5.dat", reason);
  ASSERT_TRUE(good.has_value()) << reason;
  EXPECT_EQ(good->Std, DefaultStdData());
  QFile bad(dir.filePath("bad.dat"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("1\r\n2\r\nthree\r\n");
  bad.close();
  EXPECT_FALSE(cameras::LoadSettingsFile(folder + "/bad.dat", reason).has_value());
  EXPECT_EQ(reason.rfind(folder + "/bad.dat: ", 0), 0u) << reason;
  EXPECT_FALSE(cameras::LoadSettingsFile(folder + "/none.dat", reason).has_value());
  EXPECT_NE(reason.find("none.dat"), std::string::npos);
}

// Every way an Apply step can end, on the recording fake with a camera that answers as told:
// the result is true for each block (what went out, what was read back, why it ended), and
// bytes no setting stands for never make a camera "differ".
class ApplyEnds : public ::testing::Test {
protected:
  void SetUp() override {
    serial::SetServices(&Fake);
    Comm = std::make_unique<TComm>(nullptr);
    Comm->SetPortOpen(true);
    Comm->SetRTSStatus(true);
  }
  void TearDown() override {
    Comm.reset();
    serial::SetServices(nullptr);
  }

  RecordingMessages Boxes;
  FakeSerial Fake;
  std::unique_ptr<TComm> Comm;
};

TEST_F(ApplyEnds, EachEndIsSaidForEachBlock) {
  const Bytes fileStd = StdWith({{4, 9}});
  const Bytes fileTitle = TitleOf("NORTH GATE");
  const DatBlocks file{ByteArray(fileStd), ByteArray(fileTitle), DefaultPZoneData()};
  enum class Event { None, StopInFirstPause, StopInSecondPause, StopInFirstReplyWait, PortFailsAtStandardFrame };
  struct Case {
    const char* what;
    cameras::ApplyBlocks blocks;
    Event event;
    bool standardAnswers;
    bool titleAnswers;
    Bytes cameraStd;  // what the camera reads back
    std::string text;
    Status state;
  };
  const std::vector<Case> cases{
      {"verified", {true, true}, Event::None, true, true, fileStd, "applied, verified", Status::Verified},
      {"stopped after the title frame", {true, true}, Event::StopInFirstPause, true, true, fileStd,
       "partly applied: title block only (stopped)", Status::PartlyApplied},
      {"port fails at the standard frame", {true, true}, Event::PortFailsAtStandardFrame, true, true, fileStd,
       "partly applied: title block only (port failed)", Status::PartlyApplied},
      {"stopped after both frames", {true, true}, Event::StopInSecondPause, true, true, fileStd,
       "applied, not verified", Status::NotVerified},
      {"stopped while reading back", {true, true}, Event::StopInFirstReplyWait, true, true, fileStd,
       "applied, not verified", Status::NotVerified},
      {"title only, stopped after its frame", {false, true}, Event::StopInFirstPause, true, true, fileStd,
       "applied, not verified", Status::NotVerified},
      {"no answer at all", {true, true}, Event::None, false, false, fileStd, "no answer", Status::NoAnswer},
      // The standard block reads back; the title block's request gets nothing.
      {"title read-back unanswered", {true, true}, Event::None, true, false, fileStd,
       "failed: no answer for the title block", Status::Failed},
      // The day & night status changes by itself on a working camera.
      {"status byte changed", {true, true}, Event::None, true, true, StdWith({{4, 9}, {16, 1}}),
       "applied, verified; also differs, not a setting: Standard Data byte 16 (Day & Night Status) 3 \u2192 1 "
       "(camera)",
       Status::Verified},
      {"a setting changed", {true, true}, Event::None, true, true, StdWith({{4, 3}}),
       "applied, differs: Shutter AES \u2192 1/250 (camera)", Status::Differs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fake.BytesWritten.clear();
    Fake.Received.clear();
    Fake.FailWriteFrom = c.event == Event::PortFailsAtStandardFrame ? Fake.Writes + 28 + 1 : 0;
    cameras::CameraBatch* running = nullptr;
    int pauses = 0;
    int replyWaits = 0;
    cameras::BatchHooks hooks;
    // No time passes; the camera answers the request just sent, if it is to.
    hooks.Wait = [&](std::uint32_t ms, const std::function<bool()>& done) {
      if (ms == BlockTransfer::kWritePauseMs) {
        ++pauses;
        if ((c.event == Event::StopInFirstPause && pauses == 1) || (c.event == Event::StopInSecondPause && pauses == 2)) {
          running->Stop();
        }
      }
      if (ms != BlockTransfer::kReplyTimeoutMs) return;
      if (c.event == Event::StopInFirstReplyWait && ++replyWaits == 1) {
        running->Stop();
        return;
      }
      const Bytes& sent = Fake.BytesWritten;
      ASSERT_GE(sent.size(), 9u);
      const std::uint8_t code = sent[sent.size() - 6];
      Bytes reply{0xA1, 0x00};
      if (code == 0x10 && c.standardAnswers) reply.insert(reply.end(), c.cameraStd.begin(), c.cameraStd.end());
      if (code == 0x11 && c.titleAnswers) reply.insert(reply.end(), fileTitle.begin(), fileTitle.end());
      if (reply.size() > 2) Fake.Received.insert(Fake.Received.end(), reply.begin(), reply.end());
      if (done) done();
    };
    cameras::CameraBatch batch(*Comm, hooks);
    running = &batch;
    const cameras::BatchResult r = batch.Apply({{5, 9600}}, file, "/x/site.dat", c.blocks);
    ASSERT_EQ(r.Results.size(), 1u);
    EXPECT_EQ(cameras::ResultText(r.Results[0]), c.text);
    EXPECT_EQ(r.Results[0].State, c.state);
    if (c.event == Event::PortFailsAtStandardFrame) {
      EXPECT_EQ(r.End, cameras::BatchEnd::PortFailed);
      // The port was reopened for the next case.
      Fake.FailWriteFrom = 0;
      Comm->SetPortOpen(false);
      Comm->SetPortOpen(true);
    }
    Boxes.Clear();
  }
}

}  // namespace
