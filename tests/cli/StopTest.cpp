// A stop request (Ctrl+C) in the middle of a transfer, inside this process on the recording
// fake, where the modem lines and the close can be seen: RTS goes back on, the port is
// closed, the status is 130 and what was done so far is said.
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FakeSerial.h"
#include "cli/Cli.h"
#include "cli/Session.h"

namespace {

using ::testing::HasSubstr;

class StopInTransfer : public ::testing::Test {
protected:
  void SetUp() override { serial::SetServices(&Fake); }
  void TearDown() override {
    serial::SetServices(nullptr);
    serial::Devices().Clear(1);
    cli::ClearStop();
  }

  // Runs orvane-cli here with a stop request as soon as `when` holds (asked every millisecond
  // while the command waits).
  int RunStoppedWhen(const std::function<bool()>& when, std::vector<const char*> args) {
    args.insert(args.begin(), {"orvane-cli", "--port", "/dev/fake", "--id", "5"});
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!when()) return;
      cli::RequestStop(SIGINT);
      watch.stop();
    });
    watch.start();
    return cli::Run(static_cast<int>(args.size()), args.data(), cli::Io{Out, Err, false});
  }

  std::size_t LastIndexOf(const std::string& call) const {
    for (std::size_t i = Fake.Calls.size(); i-- > 0;) {
      if (Fake.Calls[i] == call) return i;
    }
    return std::string::npos;
  }

  FakeSerial Fake;
  std::ostringstream Out;
  std::ostringstream Err;
};

TEST_F(StopInTransfer, DuringTheWaitForAnAnswerRtsGoesBackOnAndThePortCloses) {
  // While RTS is off and the camera may answer.
  EXPECT_EQ(RunStoppedWhen([this] { return LastIndexOf("Escape 4") != std::string::npos; }, {"get"}), 130);
  const std::size_t rtsOff = LastIndexOf("Escape 4");
  const std::size_t rtsOn = LastIndexOf("Escape 3");
  ASSERT_NE(rtsOff, std::string::npos);
  ASSERT_NE(rtsOn, std::string::npos);
  EXPECT_GT(rtsOn, rtsOff);
  EXPECT_EQ(Fake.Calls.back(), "Close");
  EXPECT_FALSE(Fake.PortIsOpen());
  EXPECT_EQ(Out.str(), "");
  EXPECT_EQ(Err.str(), "orvane-cli: Stopped\n  before anything was changed\n");
}

// A settings file of zeros and end marks in `dir`.
std::string ZeroSettings(const QTemporaryDir& dir) {
  const std::string file = dir.filePath("cam.dat").toStdString();
  std::ostringstream text;
  for (int i = 0; i < 69; ++i) text << (i == 28 || i == 50 || i == 68 ? 85 : 0) << "\r\n";
  QFile f(QString::fromStdString(file));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text.str().data(), static_cast<qint64>(text.str().size()));
  return file;
}

TEST_F(StopInTransfer, AWriteStoppedBetweenItsBlocksSaysWhatWentOut) {
  QTemporaryDir dir;
  const std::string file = ZeroSettings(dir);

  // In the 500 ms pause after the title frame.
  EXPECT_EQ(RunStoppedWhen([this] { return !Fake.BytesWritten.empty(); }, {"--json", "write", file.c_str()}), 130);
  EXPECT_EQ(Fake.BytesWritten.size(), 28u);  // the title frame alone
  EXPECT_EQ(Fake.Calls.back(), "Close");
  EXPECT_THAT(Err.str(), HasSubstr("orvane-cli: Stopped\n  ID 5 on /dev/fake: only the title block went out\n"));
  EXPECT_THAT(Out.str(), HasSubstr("\"written\":[\"title\"]"));
  EXPECT_THAT(Out.str(), HasSubstr("\"status\":130"));
}

// Stopped while it reads back what it wrote: the camera got the blocks, but whether it holds
// them is not known.
TEST_F(StopInTransfer, AnApplyStoppedInItsReadBackIsNotVerified) {
  QTemporaryDir dir;
  const std::string file = ZeroSettings(dir);
  EXPECT_EQ(RunStoppedWhen([this] { return LastIndexOf("Escape 4") != std::string::npos; },
                           {"--json", "apply", file.c_str(), "--ids", "5"}),
            130);
  EXPECT_EQ(Fake.Calls.back(), "Close");
  EXPECT_THAT(Out.str(), HasSubstr("\"result\":\"not_verified\""));
  EXPECT_THAT(Out.str(), HasSubstr("\"status\":130"));
}

}  // namespace
