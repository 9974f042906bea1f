// The POSIX serial services against a pseudo-terminal: what reaches the tty's settings,
// what crosses the line, and how failures read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "KernelSpeed.h"
#include "Pty.h"
#include "comm/posix/SerialPosix.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class SerialPosixTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved = serial::Devices().DeviceFor("COM1");
    serial::Devices().Set(1, pty.SlavePath());
  }
  void TearDown() override { serial::Devices().Set(1, saved); }

  std::unique_ptr<serial::Port> OpenPort() {
    std::string reason;
    auto port = services.Open("COM1", reason);
    EXPECT_TRUE(port) << reason;
    return port;
  }
  // The slave's settings as the kernel holds them, read through another descriptor.
  termios Settings() {
    termios tio{};
    EXPECT_EQ(::tcgetattr(pty.KeeperFd(), &tio), 0) << std::strerror(errno);
    return tio;
  }
  std::uint32_t Waiting(serial::Port& port) {
    std::uint32_t errors = 0, waiting = 0;
    EXPECT_TRUE(port.ClearError(errors, waiting)) << port.ErrorText();
    EXPECT_EQ(errors, 0u);  // a pseudo-terminal keeps no error counts
    return waiting;
  }

  Pty pty;
  serial::PosixServices services;
  std::string saved;
};

TEST_F(SerialPosixTest, OpenPutsTheTtyInRawModeWhateverWasLeftBehind) {
  termios cooked = Settings();
  cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  cooked.c_iflag |= ICRNL | IXON | IXOFF | INPCK;
  cooked.c_oflag |= OPOST | ONLCR;
  cooked.c_cflag |= CRTSCTS | CSTOPB | PARENB;
  cooked.c_cc[VMIN] = 1;
  cooked.c_cc[VTIME] = 5;
  ASSERT_EQ(::tcsetattr(pty.KeeperFd(), TCSANOW, &cooked), 0);

  auto port = OpenPort();
  ASSERT_TRUE(port);
  EXPECT_EQ(port->Device(), pty.SlavePath());

  const termios tio = Settings();
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_iflag & (ICRNL | IXON | IXOFF | INPCK | ISTRIP), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);

  // Bytes cross untouched both ways: no CR/LF translation, no signal characters.
  const Bytes in{0x0D, 0x03, 0x11, 0x13, 0x7F, 0x00, 0x0A};
  ASSERT_TRUE(pty.WriteMaster(in));
  ASSERT_TRUE(WaitFor([&] { return Waiting(*port) == in.size(); }));
  std::uint8_t buffer[64];
  std::uint32_t got = 0;
  ASSERT_TRUE(port->Read(buffer, sizeof buffer, got)) << port->ErrorText();
  EXPECT_EQ(Bytes(buffer, buffer + got), in);

  const Bytes out{0x0A, 0x0D, 0x03, 0xFF};
  std::uint32_t written = 0;
  ASSERT_TRUE(port->Write(out.data(), static_cast<std::uint32_t>(out.size()), written));
  EXPECT_EQ(written, out.size());
  EXPECT_EQ(pty.ReadMaster(out.size() + 1, std::chrono::milliseconds(200)), out);
}

// A line state and the tty settings it stands for.
struct LineCase {
  const char* name;
  std::function<void(serial::LineState&)> change;
  speed_t speed;
  tcflag_t cflagSet, cflagClear;  // bits of c_cflag that must be on / off
  tcflag_t iflagSet, iflagClear;
  bool ptyHolds;  // a pseudo-terminal keeps 8 bits and no parity whatever it is told
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

using LS = serial::LineState;

const LineCase kLineCases[] = {
    {"Plain9600_8N1", [](LS& s) { s.BaudRate = 9600; }, B9600, CS8 | CREAD | CLOCAL,
     PARENB | CSTOPB | CRTSCTS, 0, INPCK | IXON | IXOFF, true},
    {"Even7_4800", [](LS& s) { s.BaudRate = 4800; s.ByteSize = 7; s.Parity = 2; },
     B4800, CS7 | PARENB, PARODD | CMSPAR | CSTOPB, 0, INPCK, false},
    {"Odd8TwoStop",
     [](LS& s) { s.BaudRate = 115200; s.Parity = 1; s.StopBits = 2; s.fParity = true; },
     B115200, CS8 | PARENB | PARODD | CSTOPB, CMSPAR, INPCK, 0, false},
    {"Mark5", [](LS& s) { s.BaudRate = 50; s.ByteSize = 5; s.Parity = 3; },
     B50, CS5 | PARENB | PARODD | CMSPAR, CSTOPB, 0, 0, false},
    {"Space6", [](LS& s) { s.BaudRate = 134; s.ByteSize = 6; s.Parity = 4; },
     B134, CS6 | PARENB | CMSPAR, PARODD, 0, 0, false},
    // One and a half stop bits is two on Linux, but reads back as asked.
    {"OneAndAHalfStop", [](LS& s) { s.BaudRate = 2400; s.StopBits = 1; }, B2400, CSTOPB, 0, 0, 0, true},
    {"TwoStopParityCheck", [](LS& s) { s.BaudRate = 4800; s.StopBits = 2; s.fParity = true; },
     B4800, CS8 | CSTOPB, PARENB, INPCK, 0, true},
    {"RtsCtsHandshake", [](LS& s) { s.BaudRate = 230400; s.fRtsControl = 2; s.fOutxCtsFlow = true; },
     B230400, CRTSCTS, 0, 0, 0, true},
    {"CtsFlowWithRtsOff", [](LS& s) { s.BaudRate = 38400; s.fRtsControl = 0; s.fOutxCtsFlow = true; },
     B38400, CRTSCTS, 0, 0, 0, true},
    {"RtsOnNoHandshake", [](LS& s) { s.BaudRate = 4000000; s.fRtsControl = 1; },
     B4000000, 0, CRTSCTS, 0, 0, true},
    {"XonXoff",
     [](LS& s) {
       s.BaudRate = 19200;
       s.fOutX = true;
       s.fInX = true;
       s.XonChar = 0x21;
       s.XoffChar = 0x23;
     },
     B19200, 0, CRTSCTS, IXON | IXOFF, 0, true},
    {"FieldsTermiosCannotHold",
     [](LS& s) {
       s.BaudRate = 1200;
       s.fDtrControl = 1;
       s.fOutxDsrFlow = true;
       s.fAbortOnError = true;
       s.XonLim = 512;
       s.XoffLim = 128;
       s.EofChar = 0x1A;
       s.EvtChar = '\n';
       s.ErrorChar = '?';
     },
     B1200, 0, 0, 0, 0, true},
};

std::vector<LineCase> PtyLineCases() {
  std::vector<LineCase> cases;
  for (const LineCase& c : kLineCases) {
    if (c.ptyHolds) cases.push_back(c);
  }
  return cases;
}

void ExpectSettings(const termios& tio, const LineCase& c, const serial::LineState& state) {
  EXPECT_EQ(::cfgetospeed(&tio), c.speed);
  EXPECT_EQ(::cfgetispeed(&tio), c.speed);
  EXPECT_EQ(tio.c_cflag & c.cflagSet, c.cflagSet);
  EXPECT_EQ(tio.c_cflag & c.cflagClear, 0u);
  EXPECT_EQ(tio.c_iflag & c.iflagSet, c.iflagSet);
  EXPECT_EQ(tio.c_iflag & c.iflagClear, 0u);
  EXPECT_EQ(tio.c_cc[VSTART], static_cast<cc_t>(state.XonChar));
  EXPECT_EQ(tio.c_cc[VSTOP], static_cast<cc_t>(state.XoffChar));
}

class LineMappingTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineMappingTest, StateBecomesTermiosAndReadsBack) {
  const LineCase& c = GetParam();
  termios tio{};
  ::cfmakeraw(&tio);
  tio.c_lflag |= ECHO;  // not the business of a line state: stays
  serial::LineState state;
  c.change(state);
  std::string reason;
  ASSERT_TRUE(serial::ToTermios(state, tio, reason)) << reason;
  ExpectSettings(tio, c, state);
  EXPECT_NE(tio.c_lflag & ECHO, 0u);
  EXPECT_TRUE(serial::FromTermios(tio, state) == state);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineMappingTest, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

class SerialPosixLineTest : public SerialPosixTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SerialPosixLineTest, SettingsReachTheTtyAndReadBack) {
  const LineCase& c = GetParam();
  auto port = OpenPort();
  ASSERT_TRUE(port);
  serial::LineState state;
  ASSERT_TRUE(port->GetLineState(state)) << port->ErrorText();
  c.change(state);
  ASSERT_TRUE(port->SetLineState(state)) << port->ErrorText();
  ExpectSettings(Settings(), c, state);

  // What was written is what reads back, the fields termios has no room for included.
  serial::LineState back;
  ASSERT_TRUE(port->GetLineState(back)) << port->ErrorText();
  EXPECT_TRUE(back == state);
}

INSTANTIATE_TEST_SUITE_P(Lines, SerialPosixLineTest, ::testing::ValuesIn(PtyLineCases()),
                         [](const ::testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

TEST(LineMappingTest, HandshakeChangedBehindOurBackIsReportedAsItIs) {
  termios tio{};
  ::cfmakeraw(&tio);
  serial::LineState rtsOn;
  rtsOn.fRtsControl = 1;
  tio.c_cflag |= CRTSCTS;
  serial::LineState got = serial::FromTermios(tio, rtsOn);
  EXPECT_EQ(got.fRtsControl, 2);
  EXPECT_TRUE(got.fOutxCtsFlow);

  serial::LineState handshake;
  handshake.fRtsControl = 2;
  handshake.fOutxCtsFlow = true;
  tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  got = serial::FromTermios(tio, handshake);
  EXPECT_EQ(got.fRtsControl, 0);
  EXPECT_FALSE(got.fOutxCtsFlow);
}

// Which ioctl and which line each escape function uses. RTS switches the RS-485 direction:
// set and clear the wrong way round, the camera's replies would be talked over.
TEST(SerialMapping, EscapeFunctionsDriveTheirOwnLineTheRightWay) {
  const struct {
    serial::Escape function;
    unsigned long request;
    int bit;
  } cases[] = {
      {serial::Escape::SetRts, TIOCMBIS, TIOCM_RTS},
      {serial::Escape::ClearRts, TIOCMBIC, TIOCM_RTS},
      {serial::Escape::SetDtr, TIOCMBIS, TIOCM_DTR},
      {serial::Escape::ClearDtr, TIOCMBIC, TIOCM_DTR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.function));
    const serial::EscapeIoctl got = serial::EscapeRequest(c.function);
    EXPECT_EQ(got.request, c.request);
    EXPECT_EQ(got.bit, c.bit);
  }
}

TEST(SerialMapping, ModemLinesBecomeStatusBits) {
  const struct {
    int lines;
    std::uint32_t status;
  } cases[] = {
      {TIOCM_CTS, serial::kModemCts},
      {TIOCM_DSR, serial::kModemDsr},
      {TIOCM_RNG, serial::kModemRing},
      {TIOCM_CAR, serial::kModemCd},
      {TIOCM_CTS | TIOCM_DSR | TIOCM_RNG | TIOCM_CAR,
       serial::kModemCts | serial::kModemDsr | serial::kModemRing | serial::kModemCd},
      {0, 0},
      // Our own outputs and the other lines are no status.
      {TIOCM_RTS | TIOCM_DTR | TIOCM_LE | TIOCM_ST | TIOCM_SR, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(serial::ModemStatusFromTiocm(c.lines), c.status);
  }
}

TEST(SerialMapping, CountersThatMovedBecomeErrorFlags) {
  using Counts = serial::ErrorCounts;
  const Counts before{5, 6, 7, 8, 9};
  const struct {
    std::uint32_t Counts::*counter;
    std::uint32_t flag;
  } cases[] = {
      {&Counts::frame, serial::kErrFrame},   {&Counts::overrun, serial::kErrOverrun},
      {&Counts::parity, serial::kErrParity}, {&Counts::brk, serial::kErrBreak},
      {&Counts::bufOverrun, serial::kErrRxOverflow},
  };
  EXPECT_EQ(serial::ErrorFlagsFromCounts(before, before), 0u);
  std::uint32_t all = 0;
  Counts allMoved = before;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    Counts after = before;
    after.*c.counter += 3;
    EXPECT_EQ(serial::ErrorFlagsFromCounts(before, after), c.flag);
    allMoved.*c.counter += 1;
    all |= c.flag;
  }
  EXPECT_EQ(serial::ErrorFlagsFromCounts(before, allMoved), all);

  Counts nearTheTop = before;  // a counter wrapping round still moved
  nearTheTop.parity = UINT_MAX;
  Counts wrapped = nearTheTop;
  wrapped.parity = 1;
  EXPECT_EQ(serial::ErrorFlagsFromCounts(nearTheTop, wrapped), serial::kErrParity);
}

TEST(SerialMapping, ComNamesMapToDevices) {
  serial::DeviceMap map;
  map.Set(2, "/dev/ttyUSB0");
  const struct {
    const char* name;
    const char* device;
  } cases[] = {
      {"COM1", "/dev/ttyS0"},       {"COM2", "/dev/ttyUSB0"}, {"COM3", "/dev/ttyS2"},
      {"COM16", "/dev/ttyS15"},     {"COM0", "COM0"},         {"COM", "COM"},
      {"COM1x", "COM1x"},           {"COM-1", "COM-1"},       {"/dev/ttyACM0", "/dev/ttyACM0"},
      // One rule for port names everywhere: any case, leading zeros; past COM16 a path.
      {"com1", "/dev/ttyS0"},       {"COM01", "/dev/ttyS0"},  {"com02", "/dev/ttyUSB0"},
      {"COM17", "COM17"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(map.DeviceFor(c.name), c.device);
  }
  EXPECT_EQ(serial::DefaultDevice(1), "/dev/ttyS0");
}

// A driver that cannot do a format says so only by not taking it; the port reports that
// and leaves the line as it was. A pseudo-terminal is such a driver for parity and size.
// Speeds with and without a B constant, before and in the refused state: the speed too
// goes back to what it was.
TEST_F(SerialPosixTest, FormatTheDriverDropsIsReportedAndUndone) {
  auto port = OpenPort();
  ASSERT_TRUE(port);
  const struct {
    std::int32_t was, asked;
  } speeds[] = {{9600, 4800}, {9600, 56000}, {14400, 4800}, {14400, 56000}};
  for (const auto& speed : speeds) {
    SCOPED_TRACE(std::to_string(speed.was) + " -> " + std::to_string(speed.asked));
    serial::LineState before;
    ASSERT_TRUE(port->GetLineState(before));
    before.BaudRate = speed.was;
    ASSERT_TRUE(port->SetLineState(before)) << port->ErrorText();

    serial::LineState sevenEven = before;
    sevenEven.BaudRate = speed.asked;
    sevenEven.ByteSize = 7;
    sevenEven.Parity = 2;
    EXPECT_FALSE(port->SetLineState(sevenEven));
    EXPECT_EQ(port->ErrorText(), "the driver refused the character format");
    EXPECT_EQ(KernelSpeed(pty.KeeperFd()), speed.was);
    serial::LineState now;
    ASSERT_TRUE(port->GetLineState(now));
    EXPECT_TRUE(now == before);
  }
}

TEST_F(SerialPosixTest, SpeedsAreReportedAsNumbers) {
  auto port = OpenPort();
  ASSERT_TRUE(port);
  const struct {
    speed_t code;
    std::int32_t rate;
  } speeds[] = {{B75, 75}, {B9600, 9600}, {B57600, 57600}, {B921600, 921600}, {B3500000, 3500000}};
  for (const auto& s : speeds) {
    termios tio = Settings();
    ASSERT_EQ(::cfsetospeed(&tio, s.code), 0);
    ASSERT_EQ(::tcsetattr(pty.KeeperFd(), TCSANOW, &tio), 0);
    serial::LineState state;
    ASSERT_TRUE(port->GetLineState(state));
    EXPECT_EQ(state.BaudRate, s.rate);
  }
}

// Speeds without a B constant go to the driver as numbers and read back as numbers.
TEST_F(SerialPosixTest, SpeedsWithoutACodeReachTheLine) {
  auto port = OpenPort();
  ASSERT_TRUE(port);
  serial::LineState state;
  ASSERT_TRUE(port->GetLineState(state));
  for (const std::int32_t rate : {14400, 56000, 100, 12345, 9600}) {
    SCOPED_TRACE(rate);
    state.BaudRate = rate;
    ASSERT_TRUE(port->SetLineState(state)) << port->ErrorText();
    EXPECT_EQ(KernelSpeed(pty.KeeperFd()), rate);
    serial::LineState back;
    ASSERT_TRUE(port->GetLineState(back));
    EXPECT_TRUE(back == state);
  }
  const termios tio = Settings();  // after a speed without a code, one with a code again
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
}

TEST_F(SerialPosixTest, SettingsTheTtyCannotTakeAreRefusedAndNothingChanges) {
  auto port = OpenPort();
  ASSERT_TRUE(port);
  serial::LineState good;
  ASSERT_TRUE(port->GetLineState(good));
  good.BaudRate = 9600;
  ASSERT_TRUE(port->SetLineState(good));

  const struct {
    std::function<void(serial::LineState&)> change;
    const char* reason;
  } cases[] = {
      {[](serial::LineState& s) { s.BaudRate = 0; }, "unsupported speed 0"},
      {[](serial::LineState& s) { s.BaudRate = -9600; }, "unsupported speed -9600"},
      {[](serial::LineState& s) { s.ByteSize = 9; }, "unsupported character size 9"},
      {[](serial::LineState& s) { s.Parity = 5; }, "unsupported parity 5"},
      {[](serial::LineState& s) { s.StopBits = 3; }, "unsupported stop bits 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    serial::LineState bad = good;
    bad.fOutX = true;  // would show if the refused state were partly applied
    c.change(bad);
    EXPECT_FALSE(port->SetLineState(bad));
    EXPECT_EQ(port->ErrorText(), c.reason);
    EXPECT_FALSE(port->Lost());
    const termios tio = Settings();
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(tio.c_iflag & IXON, 0u);
    serial::LineState now;
    ASSERT_TRUE(port->GetLineState(now));
    EXPECT_TRUE(now == good);
  }
}

TEST_F(SerialPosixTest, ReadTakesWhatWaitsWithoutWaitingForMore) {
  auto port = OpenPort();
  ASSERT_TRUE(port);
  EXPECT_TRUE(port->SetupQueues(4096, 4096));
  std::uint8_t buffer[16];
  std::uint32_t got = 99;
  ASSERT_TRUE(port->Read(buffer, sizeof buffer, got));  // returns at once when nothing waits
  EXPECT_EQ(got, 0u);

  const Bytes in{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_TRUE(pty.WriteMaster(in));
  ASSERT_TRUE(WaitFor([&] { return Waiting(*port) == in.size(); }));
  ASSERT_TRUE(port->Read(buffer, 4, got));
  EXPECT_EQ(Bytes(buffer, buffer + got), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(Waiting(*port), 6u);
  ASSERT_TRUE(port->Read(buffer, sizeof buffer, got));
  EXPECT_EQ(Bytes(buffer, buffer + got), (Bytes{5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(Waiting(*port), 0u);
}

TEST_F(SerialPosixTest, LongWritesArriveWhole) {
  auto port = OpenPort();
  ASSERT_TRUE(port);
  Bytes out(3000);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 13);
  std::uint32_t written = 0;
  ASSERT_TRUE(port->Write(out.data(), static_cast<std::uint32_t>(out.size()), written)) << port->ErrorText();
  EXPECT_EQ(written, out.size());
  EXPECT_EQ(pty.ReadMaster(out.size()), out);
}

// A write longer than the tty takes comes back short from the system; the port waits for
// room and goes on where it stopped. The reader starts only once the tty is full, so the
// writer has certainly been held up midway; the bytes must arrive whole and in order.
TEST_F(SerialPosixTest, AWriteThatComesBackShortGoesOnWhereItStopped) {
  auto port = OpenPort();
  ASSERT_TRUE(port);
  Bytes out(256 * 1024);  // far beyond what a pseudo-terminal buffers
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  bool filled = false;
  Bytes got;
  std::thread reader([&] {
    filled = WaitFor([&] {
      pollfd pfd{pty.KeeperFd(), POLLOUT, 0};
      return ::poll(&pfd, 1, 0) == 0;
    });
    got = pty.ReadMaster(out.size(), std::chrono::seconds(10));
  });
  std::uint32_t written = 0;
  const bool ok = port->Write(out.data(), static_cast<std::uint32_t>(out.size()), written);
  reader.join();
  EXPECT_TRUE(filled) << "the tty never filled up";
  EXPECT_TRUE(ok) << port->ErrorText();
  EXPECT_EQ(written, out.size());
  EXPECT_EQ(got.size(), out.size());
  EXPECT_TRUE(got == out) << "the bytes arrived changed or out of order";
}

TEST_F(SerialPosixTest, PurgeEmptiesTheReceiveQueue) {
  auto port = OpenPort();
  ASSERT_TRUE(port);
  ASSERT_TRUE(pty.WriteMaster(Bytes(10, 0x55)));
  ASSERT_TRUE(WaitFor([&] { return Waiting(*port) == 10; }));
  EXPECT_TRUE(port->Purge(serial::kPurgeTxAbort | serial::kPurgeRxAbort));  // nothing to abort
  EXPECT_EQ(Waiting(*port), 10u);
  EXPECT_TRUE(port->Purge(serial::kPurgeRxClear)) << port->ErrorText();
  EXPECT_EQ(Waiting(*port), 0u);

  ASSERT_TRUE(pty.WriteMaster(Bytes(3, 0x66)));
  ASSERT_TRUE(WaitFor([&] { return Waiting(*port) == 3; }));
  EXPECT_TRUE(port->Purge(0x0F)) << port->ErrorText();
  EXPECT_EQ(Waiting(*port), 0u);
}

// A pseudo-terminal has no modem lines: these fail, with the system's reason.
TEST_F(SerialPosixTest, ModemLinesFailOnAPseudoTerminal) {
  auto port = OpenPort();
  ASSERT_TRUE(port);
  std::uint32_t status = 0;
  EXPECT_FALSE(port->ModemStatus(status));
  EXPECT_FALSE(port->ErrorText().empty());
  for (serial::Escape e : {serial::Escape::SetRts, serial::Escape::ClearRts, serial::Escape::SetDtr,
                           serial::Escape::ClearDtr}) {
    EXPECT_FALSE(port->EscapeFunction(e));
  }
  // The port is still fine.
  EXPECT_FALSE(port->Lost());
  std::uint32_t written = 0;
  const std::uint8_t b = 0x42;
  EXPECT_TRUE(port->Write(&b, 1, written));
  EXPECT_EQ(pty.ReadMaster(1), Bytes{0x42});
}

// Whether the tty is held exclusively (TIOCEXCL), which root would not notice by opening.
int Exclusive(int fd) {
  int on = -1;
  EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &on), 0) << std::strerror(errno);
  return on;
}

TEST_F(SerialPosixTest, OnlyOneOpenAtATime) {
  EXPECT_EQ(Exclusive(pty.KeeperFd()), 0);
  auto first = OpenPort();
  ASSERT_TRUE(first);
  EXPECT_EQ(Exclusive(pty.KeeperFd()), 1);
  std::string reason;
  EXPECT_FALSE(services.Open("COM1", reason));
  EXPECT_EQ(reason, pty.SlavePath() + ": busy \u2014 another program holds the port");
  EXPECT_EQ(Exclusive(pty.KeeperFd()), 1);  // the failed open leaves the holder's claim

  first->Close();
  EXPECT_EQ(Exclusive(pty.KeeperFd()), 0);
  first->Close();  // twice is harmless
  std::uint32_t written = 0;
  const std::uint8_t b = 1;
  EXPECT_FALSE(first->Write(&b, 1, written));
  auto second = OpenPort();
  ASSERT_TRUE(second);
  second.reset();  // destroying closes too
  EXPECT_TRUE(OpenPort());
}

TEST_F(SerialPosixTest, OpenFailuresSayWhy) {
  const TempFile notATty;
  const std::string file = notATty.Path();
  const struct {
    std::string device;
    std::string why;
  } cases[] = {
      {"/dev/orvane-no-such-port", "no such device"},
      {"/nonexistent-dir/ttyS0", "no such device"},
      {file, "not a serial port"},
      {"/dev/null", "not a serial port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    std::string reason;
    EXPECT_FALSE(services.Open(c.device, reason));  // a path passes through the map as it is
    EXPECT_EQ(reason, c.device + ": " + c.why);
    serial::Devices().Set(3, c.device);
    reason.clear();
    EXPECT_FALSE(services.Open("COM3", reason));
    EXPECT_EQ(reason, c.device + ": " + c.why);
  }
  serial::Devices().Set(3, "/dev/ttyS2");
}

// From here on the kernel answers every TCGETS (tcgetattr) of this process with EIO: a
// seccomp filter, no privileges needed. Only for a child process that ends afterwards.
bool MakeSettingsReadsFail() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ioctl, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TCGETS, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EIO & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Reading the settings can fail for other reasons than not being a tty; the user hears
// the system's own. The child opens a pseudo-terminal, a tty all right, whose settings
// cannot be read.
TEST_F(SerialPosixTest, SettingsThatCannotBeReadGiveTheSystemsReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!MakeSettingsReadsFail()) std::_Exit(3);
        std::string reason;
        const bool opened = services.Open("COM1", reason) != nullptr;
        std::fprintf(stderr, "[%s]\n", reason.c_str());
        std::fflush(stderr);
        std::_Exit(opened ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "\\[/dev/pts/[0-9]+: Input/output error\\]");
}

TEST_F(SerialPosixTest, AVanishedDeviceFailsWritesAndQueries) {
  auto port = OpenPort();
  ASSERT_TRUE(port);
  pty.CloseMaster();
  pty.CloseKeeper();
  std::uint32_t written = 0;
  const std::uint8_t b = 0x42;
  EXPECT_FALSE(port->Write(&b, 1, written));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(port->ErrorText(), std::strerror(EIO));
  EXPECT_TRUE(port->Lost());
  std::uint32_t errors = 0, waiting = 0;
  EXPECT_FALSE(port->ClearError(errors, waiting));
  port->Close();
}

// A device whose node is gone is lost whatever the failing call said; with the node there,
// a call the device does not support (the modem lines of a pseudo-terminal) is no loss.
TEST_F(SerialPosixTest, ANodeThatIsGoneMeansTheDeviceWentAway) {
  const std::string link = ::testing::TempDir() + "orvane-lost-" + std::to_string(::getpid());
  ::unlink(link.c_str());
  ASSERT_EQ(::symlink(pty.SlavePath().c_str(), link.c_str()), 0) << std::strerror(errno);
  serial::Devices().Set(1, link);
  auto port = OpenPort();
  ASSERT_TRUE(port);
  std::uint32_t status = 0;
  EXPECT_FALSE(port->ModemStatus(status));
  EXPECT_FALSE(port->Lost());
  ASSERT_EQ(::unlink(link.c_str()), 0);
  EXPECT_FALSE(port->ModemStatus(status));
  EXPECT_TRUE(port->Lost());
}

// Output held back (here: stopped by the tty, as flow control would) must not hang the
// program: the write gives up after its bounded wait.
TEST_F(SerialPosixTest, HeldBackOutputGivesUpInsteadOfHanging) {
  auto port = OpenPort();
  ASSERT_TRUE(port);
  ASSERT_EQ(::tcflow(pty.KeeperFd(), TCOOFF), 0) << std::strerror(errno);
  std::uint32_t written = 0;
  const std::uint8_t b = 0x42;
  EXPECT_FALSE(port->Write(&b, 1, written));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(port->ErrorText(), "output stalled for 2 s (is the handshake line held off?)");
  EXPECT_FALSE(port->Lost());

  ASSERT_EQ(::tcflow(pty.KeeperFd(), TCOON), 0);
  EXPECT_TRUE(port->Write(&b, 1, written)) << port->ErrorText();
  EXPECT_EQ(pty.ReadMaster(1), Bytes{0x42});
}

}  // namespace
