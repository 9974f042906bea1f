// A site bus whose port does not open as asked ends there, on the result of the open (not on
// what was said about it), and none of its cameras is asked.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "FakeSerial.h"
#include "RecordingMessages.h"
#include "capture/Pcapng.h"
#include "cameras/SiteRun.h"
#include "comm/SerialPort.h"

namespace {

struct OpenCase {
  const char* name;
  bool failOpen;
  bool refuseSpeed;
  const char* said;  // the first line of the bus's one message
};

class SiteBusOpen : public ::testing::TestWithParam<OpenCase> {
protected:
  void SetUp() override { serial::SetServices(&Fake); }
  void TearDown() override { serial::SetServices(nullptr); }
  FakeSerial Fake;
};

TEST_P(SiteBusOpen, ABusThatDoesNotOpenAsAskedIsUnreachableAndNothingIsSent) {
  const OpenCase& c = GetParam();
  RecordingMessages messages;
  Fake.FailOpen = c.failOpen;
  Fake.FailSetLineState = c.refuseSpeed;
  cameras::Site site;
  site.Buses = {{"gate", "/dev/ttyUSB7", 4800, {{5, "Gate", "", 0}, {7, "", "", 0}}, 0}};
  cameras::SiteJob job;
  job.Action = cameras::SiteAction::BackUp;
  job.Folder = "/nonexistent";
  cameras::SiteRun run;
  const cameras::SiteResult result = run.Run(site, job, {});

  ASSERT_EQ(result.Buses.size(), 1u);
  const cameras::BusResult& bus = result.Buses[0];
  EXPECT_EQ(bus.End, cameras::BusEnd::Unreachable);
  ASSERT_EQ(bus.Messages.size(), 1u);
  EXPECT_EQ(bus.Messages[0].substr(0, bus.Messages[0].find('\n')), c.said);
  for (const cameras::SiteCameraResult& r : bus.Cameras) EXPECT_EQ(r.Result.State, cameras::Status::NotDone);
  // Not a byte went to a camera at the wrong speed, and the port was let go.
  EXPECT_TRUE(Fake.BytesWritten.empty());
  EXPECT_FALSE(Fake.PortIsOpen());
  // The bus's words stay with the bus: nothing reached the caller's message service.
  EXPECT_TRUE(messages.Shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Opens, SiteBusOpen,
                         ::testing::Values(OpenCase{"NoDevice", true, false, "Error opening serial port"},
                                           OpenCase{"SpeedRefused", false, true, "Error setting serial port"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Who turns a bus's line round: its site file's word, else the run's (the command line's). The
// driver's mode asked for by name on a driver without one ends the bus as a refused setting.
TEST(SiteBusDirection, TheBusesWordWinsAndARefusedDriverModeEndsTheBus) {
  const struct {
    const char* name;
    std::optional<serial::DirectionBy> bus;
    serial::DirectionBy run;
    bool reached;
  } cases[] = {
      {"the bus asks for the driver", serial::DirectionBy::Driver, serial::DirectionBy::Tool, false},
      {"the run asks for the driver", std::nullopt, serial::DirectionBy::Driver, false},
      {"the bus's tool over the run's driver", serial::DirectionBy::Tool, serial::DirectionBy::Driver, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSerial fake;
    fake.FailRs485 = true;
    serial::SetServices(&fake);
    RecordingMessages messages;
    cameras::Site site;
    site.Buses = {{"gate", "/dev/ttyUSB7", 9600, {}, 0}};
    site.Buses[0].Direction.By = c.bus;
    cameras::SiteJob job;
    job.Action = cameras::SiteAction::BackUp;
    job.Folder = ::testing::TempDir();
    job.Direction.By = c.run;
    cameras::SiteRun run;
    const cameras::SiteResult result = run.Run(site, job, {});
    serial::SetServices(nullptr);
    ASSERT_EQ(result.Buses.size(), 1u);
    const cameras::BusResult& bus = result.Buses[0];
    EXPECT_EQ(bus.End == cameras::BusEnd::Unreachable, !c.reached);
    const bool asked = std::find(fake.Calls.begin(), fake.Calls.end(), "GetRs485") != fake.Calls.end();
    EXPECT_EQ(asked, !c.reached);
    if (!c.reached) {
      ASSERT_EQ(bus.Messages.size(), 1u);
      EXPECT_EQ(bus.Messages[0], "Error setting serial port\n/dev/ttyUSB7: RS-485 mode refused by the driver: it has none "
                                 "(Inappropriate ioctl for device)");
    }
    EXPECT_FALSE(fake.PortIsOpen());
  }
}

// The bus's device goes away at the first camera's first request: the bus ends there, what it
// says does not promise the reopen that a finished run never makes, and every camera not done
// is said, not only the one the port failed under.
TEST(SiteBusLost, EveryCameraNotDoneIsSaidAndNoReopenIsPromised) {
  FakeSerial fake;
  serial::SetServices(&fake);
  RecordingMessages messages;
  fake.FailWriteFrom = 1;
  fake.LineGone = true;
  cameras::Site site;
  site.Buses = {{"gate", "/dev/ttyUSB7", 9600, {{5, "", "", 0}, {7, "", "", 0}, {9, "", "", 0}}, 0}};
  cameras::SiteJob job;
  job.Action = cameras::SiteAction::BackUp;
  job.Folder = ::testing::TempDir();
  std::vector<std::size_t> said;
  cameras::SiteHooks hooks;
  hooks.Done = [&](std::size_t, std::size_t camera, const cameras::SiteCameraResult& r) {
    EXPECT_EQ(r.Result.State, cameras::Status::NotDone);
    said.push_back(camera);
  };
  cameras::SiteRun run;
  const cameras::SiteResult result = run.Run(site, job, hooks);
  serial::SetServices(nullptr);

  ASSERT_EQ(result.Buses.size(), 1u);
  EXPECT_EQ(result.Buses[0].End, cameras::BusEnd::PortFailed);
  EXPECT_EQ(said, (std::vector<std::size_t>{0, 1, 2}));
  ASSERT_EQ(result.Buses[0].Messages.size(), 1u);
  EXPECT_EQ(result.Buses[0].Messages[0], "Error writing to serial port\n/dev/ttyUSB7: Input/output error");
}

}  // namespace

namespace {

// A bus's writes reach the caller as they happen, with their times, while its capture into a
// file goes on seeing every one of them as well: the tap that reports them passes them on.
TEST(SiteBusTraffic, EveryWriteReachesTheCallerAndTheCaptureAlike) {
  FakeSerial fake;
  serial::SetServices(&fake);
  QTemporaryDir dir;
  cameras::Site site;
  site.Buses = {{"gate", "/dev/ttyUSB7", 9600, {{5, "", "", 0}}, 100}};
  cameras::SiteJob job;
  job.Action = cameras::SiteAction::BackUp;
  job.Folder = dir.path().toStdString();
  job.CaptureFolder = dir.path().toStdString();
  std::vector<std::uint8_t> sent;
  std::vector<std::int64_t> times;
  bool onCallersThread = true;
  cameras::SiteHooks hooks;
  hooks.Traffic = [&](std::size_t bus, const cameras::BusTraffic& t) {
    EXPECT_EQ(bus, 0u);
    onCallersThread = onCallersThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (t.Sent) sent.insert(sent.end(), t.Bytes.begin(), t.Bytes.end());
    times.push_back(t.AtMs);
  };
  QElapsedTimer clock;
  clock.start();
  cameras::SiteRun run;
  const cameras::SiteResult result = run.Run(site, job, hooks);
  serial::SetServices(nullptr);
  ASSERT_EQ(result.Buses.size(), 1u);
  EXPECT_EQ(result.Buses[0].Cameras[0].Result.State, cameras::Status::NoAnswer);  // the line is quiet
  EXPECT_TRUE(onCallersThread);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent, fake.BytesWritten);
  // On the caller's clock, in the order they happened.
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  EXPECT_GE(times.front(), clock.msecsSinceReference());
  EXPECT_LE(times.back(), clock.msecsSinceReference() + clock.elapsed());

  capture::Capture read;
  std::string reason;
  ASSERT_TRUE(capture::ReadCaptureFile(dir.filePath("gate.pcapng").toStdString(), read, reason)) << reason;
  std::vector<std::uint8_t> captured;
  for (const capture::Record& r : read.Records) {
    if (r.What == capture::Kind::Written) captured.insert(captured.end(), r.Bytes.begin(), r.Bytes.end());
  }
  EXPECT_EQ(captured, sent);
}

}  // namespace
