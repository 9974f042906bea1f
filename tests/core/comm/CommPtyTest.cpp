// TComm on the platform's serial services, with COM1 mapped to a pseudo-terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "posix/KernelSpeed.h"
#include "Pty.h"
#include "RecordingMessages.h"
#include "comm/Comm.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;

class CommPtyTest : public ::testing::Test {
protected:
  void SetUp() override {
    serial::SetServices(nullptr);
    saved = serial::Devices().DeviceFor("COM1");
    serial::Devices().Set(1, pty->SlavePath());
  }
  void TearDown() override { serial::Devices().Set(1, saved); }

  termios Settings() {
    termios tio{};
    EXPECT_EQ(::tcgetattr(pty->KeeperFd(), &tio), 0) << std::strerror(errno);
    return tio;
  }
  void OpenComm() {
    comm.SetPortOpen(true);
    ASSERT_TRUE(comm.PortOpen()) << (messages.Shown.empty() ? "" : messages.Shown.back());
  }

  std::unique_ptr<Pty> pty = std::make_unique<Pty>();
  std::string saved;
  RecordingMessages messages;
  TComm comm{nullptr};
};

TEST_F(CommPtyTest, OpenAppliesTheSettingsAndChangesFollow) {
  OpenComm();
  EXPECT_TRUE(messages.Shown.empty());
  termios tio = Settings();
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
  EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B9600));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);

  comm.SetBaudRate(4800);
  tio = Settings();
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B4800));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));

  // What a pseudo-terminal holds besides the speed (it keeps 8 bits, no parity).
  comm.SetStopBits(TStopBits::SB2);
  comm.SetHwHandShaking(THwHandShaking::hhRTSCTS);
  comm.SetSwHandShaking(TSwHandShaking::shXonXoff);
  tio = Settings();
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B4800));
  EXPECT_EQ(tio.c_cflag & (CSTOPB | CRTSCTS), static_cast<tcflag_t>(CSTOPB | CRTSCTS));
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
  EXPECT_TRUE(messages.Shown.empty());
}

// Speeds without a B constant reach the line as numbers; BaudRate tells what it runs at.
TEST_F(CommPtyTest, SpeedsWithoutACodeAreApplied) {
  OpenComm();
  for (const TBaudRate rate : {14400, 56000, 100, 4800}) {
    SCOPED_TRACE(rate);
    comm.SetBaudRate(rate);
    EXPECT_EQ(KernelSpeed(pty->KeeperFd()), rate);
    EXPECT_EQ(comm.BaudRate(), rate);
  }
  const termios tio = Settings();  // back to a speed with a code
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B4800));
  EXPECT_TRUE(messages.Shown.empty());

  // The port's own settings at open, a custom speed among them.
  comm.SetPortOpen(false);
  comm.SetBaudRate(14400);
  OpenComm();
  EXPECT_EQ(KernelSpeed(pty->KeeperFd()), 14400);
  EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(CommPtyTest, BytesCrossBothWays) {
  OpenComm();
  const Bytes out{0x02, 0x41, 0x00, 0xFF, 0x0D, 0x0A, 0x11};
  EXPECT_TRUE(comm.OutputByte(ByteArray(out)));
  EXPECT_EQ(pty->ReadMaster(out.size()), out);
  EXPECT_TRUE(comm.OutputString(std::string("ok\r\n")));
  EXPECT_EQ(pty->ReadMaster(4), (Bytes{'o', 'k', '\r', '\n'}));

  const Bytes in{0x10, 0x00, 0x20, 0x0D, 0x03, 0xFE, 0x7F, 0x0A, 0x13};
  ASSERT_TRUE(pty->WriteMaster(in));
  ASSERT_TRUE(WaitFor([&] { return comm.ReadInDataCount() == in.size(); }));
  EXPECT_EQ(comm.ReadInputByte().ToVector(), in);
  EXPECT_EQ(comm.ReadInDataCount(), 0u);
  EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(CommPtyTest, SettingInDataCountToZeroEmptiesTheQueue) {
  OpenComm();
  ASSERT_TRUE(pty->WriteMaster(Bytes(5, 0x55)));
  ASSERT_TRUE(WaitFor([&] { return comm.ReadInDataCount() == 5; }));
  comm.SetInDataCount(0);
  EXPECT_EQ(comm.ReadInDataCount(), 0u);
}

TEST_F(CommPtyTest, SecondOpenOfTheSameDeviceIsBusy) {
  OpenComm();
  TComm second(nullptr);
  second.SetPortOpen(true);
  EXPECT_FALSE(second.PortOpen());
  EXPECT_EQ(messages.Shown,
            (Texts{"Error opening serial port\n" + pty->SlavePath() + ": busy \u2014 another program holds the port"}));
  EXPECT_FALSE(second.Polling());

  // The first one is undisturbed.
  EXPECT_TRUE(comm.OutputByte(ByteArray{0x33}));
  EXPECT_EQ(pty->ReadMaster(1), Bytes{0x33});
}

TEST_F(CommPtyTest, OpenFailuresNameTheDeviceAndTheCause) {
  const TempFile notATty;
  const std::string file = notATty.Path();
  const struct {
    std::string device;
    std::string why;
  } cases[] = {{"/dev/orvane-no-such-port", "no such device"}, {file, "not a serial port"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    messages.Clear();
    serial::Devices().Set(1, c.device);
    comm.SetPortOpen(true);
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(messages.Shown, (Texts{"Error opening serial port\n" + c.device + ": " + c.why}));
  }
}

// Root opens anything, so the open runs in a child that first gives up root. The child
// prints what the user would have seen; the parent matches it. The child runs this body
// again from the top, so it takes the parent's file from the environment.
TEST_F(CommPtyTest, PermissionDeniedSaysWhatToDo) {
  constexpr const char* kVariable = "ORVANE_TEST_LOCKED_PORT";
  std::string device;
  if (const char* inherited = std::getenv(kVariable)) {
    device = inherited;
  } else {
    char file[] = "/tmp/orvane-locked-XXXXXX";
    const int fd = ::mkstemp(file);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::chmod(file, 0), 0);
    device = file;
    ::setenv(kVariable, file, 1);
  }

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
        serial::Devices().Set(1, device);
        RecordingMessages seen;
        TComm locked(nullptr);
        locked.SetPortOpen(true);
        for (const std::string& text : seen.Shown) std::fprintf(stderr, "[%s]\n", text.c_str());
        std::fflush(stderr);
        std::_Exit(locked.PortOpen() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0),
      "\\[Error opening serial port\n" + device +
          ": permission denied \u2014 add your user to the 'dialout' group \\(or 'uucp' on some "
          "distributions\\) and log in again\\]\n");
  ::unsetenv(kVariable);
  ::unlink(device.c_str());
}

// The device goes away under the open port: said once, by the write that found it; polls and
// attempts to reopen say nothing more. Once a device is back under the port's name, the
// next attempt opens it with the settings the port had, and bytes go out again.
TEST_F(CommPtyTest, VanishedDeviceIsSaidOnceAndReopenedByNameWhenBack) {
  OpenComm();
  comm.SetBaudRate(4800);
  comm.SetRThreshold(1);
  int receiveEvents = 0;
  comm.SetOnReceiveData([&](TComm*) { ++receiveEvents; });
  const std::string gone = pty->SlavePath();
  pty->CloseMaster();
  pty->CloseKeeper();

  EXPECT_FALSE(comm.OutputByte(ByteArray{0x01, 0x02}));
  EXPECT_EQ(messages.Shown, Texts{"Error writing to serial port\n" + gone + ": " + std::strerror(EIO) +
                                  "\nIt is opened again as soon as the device is back."});
  EXPECT_FALSE(comm.PortOpen());
  EXPECT_TRUE(comm.Line().Lost());
  EXPECT_TRUE(comm.Line().ReconnectTimer().isActive());
  EXPECT_FALSE(comm.PollTimer().isActive());

  messages.Clear();
  comm.ProcTimer(nullptr);
  EXPECT_FALSE(comm.Line().TryReconnect());  // nothing at the name yet
  EXPECT_EQ(comm.ReadInDataCount(), 0u);
  EXPECT_EQ(receiveEvents, 0);
  EXPECT_TRUE(messages.Shown.empty());
  EXPECT_TRUE(comm.Line().Lost());

  pty = std::make_unique<Pty>();
  serial::Devices().Set(1, pty->SlavePath());
  EXPECT_TRUE(comm.Line().TryReconnect());
  EXPECT_TRUE(comm.PortOpen());
  EXPECT_TRUE(comm.Line().Reconnected());
  EXPECT_FALSE(comm.Line().ReconnectTimer().isActive());
  const termios tio = Settings();
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B4800));
  EXPECT_TRUE(comm.OutputByte(ByteArray{0x5A}));
  EXPECT_EQ(pty->ReadMaster(1), Bytes{0x5A});
  EXPECT_TRUE(messages.Shown.empty());
}

// A device that hangs up while nothing uses the port is noticed without any timer running
// while the line was healthy: the port is closed and reopened as when a call finds it gone,
// with nothing shown until a command asks for the port.
TEST_F(CommPtyTest, AHangUpWhileIdleIsNoticedWithoutPolling) {
  OpenComm();
  EXPECT_FALSE(comm.PollTimer().isActive());
  EXPECT_FALSE(comm.Line().ReconnectTimer().isActive());
  const std::string gone = pty->SlavePath();
  pty->CloseMaster();
  pty->CloseKeeper();

  ASSERT_TRUE(QTest::qWaitFor([&] { return comm.Line().Lost(); }, 1000));
  EXPECT_FALSE(comm.PortOpen());
  EXPECT_TRUE(comm.Line().ReconnectTimer().isActive());
  EXPECT_TRUE(messages.Shown.empty()) << messages.Shown[0];
  EXPECT_FALSE(comm.OutputByte(ByteArray{0x01}));
  EXPECT_EQ(messages.Shown, Texts{"COM Port is not opened yet!\n" + gone + ": " + std::strerror(EIO) +
                                  "\nIt is opened again as soon as the device is back."});
}

// Bytes that arrive while nobody reads them wake nothing: the port stays open and the bytes
// wait for their reader.
TEST_F(CommPtyTest, BytesArrivingWhileIdleLeaveThePortAlone) {
  OpenComm();
  ASSERT_TRUE(pty->WriteMaster({0xA1, 0x55}));
  QTest::qWait(100);
  EXPECT_TRUE(comm.PortOpen());
  EXPECT_FALSE(comm.Line().Lost());
  EXPECT_EQ(comm.ReadInputByte().ToVector(), (Bytes{0xA1, 0x55}));
}

}  // namespace
