// The real camsim executable on a real pseudo-terminal, driven the way the tool drives a
// serial port: the link opened as a device, raw mode, one byte per write.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Bytes.h"
#include "CamSim.h"

namespace camsim {
namespace {

using namespace camsim::test;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kDeadline{5000};
// How long to listen for a reply that must not come: the reply delay plus a margin.
constexpr milliseconds kNoReplyWindow{20 + 300};

const Bytes kStdReply = ReplyWith(DefaultBlock(BlockType::Standard));

struct Received {
  Bytes bytes;
  std::vector<Clock::time_point> at;  // arrival time of each byte, as seen here
};

class Port {
public:
  explicit Port(const std::string& path, speed_t speed = B4800) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd_ < 0) return;
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(fd_, TCSANOW, &t);
  }
  ~Port() {
    if (fd_ >= 0) close(fd_);
  }
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  // One byte per call, as the tool does.
  void Send(const Bytes& bytes) {
    for (std::uint8_t b : bytes) ASSERT_EQ(write(fd_, &b, 1), 1) << std::strerror(errno);
  }
  void SendAtOnce(const Bytes& bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << std::strerror(errno);
  }

  // Reads until `count` bytes are in or `timeout` has passed.
  Received Read(std::size_t count, milliseconds timeout = kDeadline) {
    Received r;
    const auto deadline = Clock::now() + timeout;
    while (r.bytes.size() < count) {
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      std::uint8_t buf[256];
      const ssize_t n = read(fd_, buf, std::min(sizeof buf, count - r.bytes.size()));
      const auto now = Clock::now();
      for (ssize_t i = 0; i < n; ++i) {
        r.bytes.push_back(buf[i]);
        r.at.push_back(now);
      }
    }
    return r;
  }

  // Everything that arrives within the window; for replies that must not come.
  Bytes ReadFor(milliseconds window) { return Read(SIZE_MAX, window).bytes; }

private:
  int fd_ = -1;
};

// ---- The camera answering --------------------------------------------------------------

TEST(CamSimProcess, RegisterWriteShowsInTheStandardBlockReply) {
  CamSimProcess cam({"--id", "5"});
  Port port(cam.DevicePath());
  ASSERT_TRUE(port.IsOpen());

  port.Send(Packet(5, 0x83, 9));
  port.Send(Packet(5, 0x10));
  const Bytes reply = port.Read(31).bytes;
  ASSERT_EQ(reply.size(), 31u);
  EXPECT_EQ(reply[6], 9);
  EXPECT_EQ(reply, ReplyWith(With(DefaultBlock(BlockType::Standard), 4, 9)));
}

TEST(CamSimProcess, BlockFrameIsReadBack) {
  CamSimProcess cam({"--id", "700"});
  Port port(cam.DevicePath());
  ASSERT_TRUE(port.IsOpen());

  const Bytes title = With(With(DefaultBlock(BlockType::Title), 0, 'O'), 1, 'K');
  port.Send(Frame(700, BlockType::Title, title, 0x14));
  port.Send(Packet(700, 0x11));
  EXPECT_EQ(port.Read(24).bytes, ReplyWith(title));
}

TEST(CamSimProcess, RequestForAnotherIdGetsNoReply) {
  CamSimProcess cam({"--id", "5"});
  Port port(cam.DevicePath());
  ASSERT_TRUE(port.IsOpen());

  port.Send(Packet(6, 0x10));
  ASSERT_TRUE(cam.WaitForTraceLines(1));
  EXPECT_EQ(port.ReadFor(kNoReplyWindow), Bytes{});

  // Still serving its own ID.
  port.Send(Packet(5, 0x10));
  EXPECT_EQ(port.Read(31).bytes, kStdReply);
}

TEST(CamSimProcess, KeepsServingWhenThePortIsClosedAndReopened) {
  CamSimProcess cam;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Port port(cam.DevicePath());
    ASSERT_TRUE(port.IsOpen());
    port.Send(Packet(0, 0x12));
    EXPECT_EQ(port.Read(20).bytes, ReplyWith(DefaultBlock(BlockType::Privacy)));
  }
}

TEST(CamSimProcess, AnswersAfterAFloodOfGarbage) {
  CamSimProcess cam({"--id", "5"});
  Port port(cam.DevicePath());
  ASSERT_TRUE(port.IsOpen());

  std::mt19937 random(3);
  std::uniform_int_distribution<int> byte(0, 255);
  Bytes garbage;
  for (int i = 0; i < 3000; ++i) garbage.push_back(static_cast<std::uint8_t>(byte(random)));
  // Ends inside what looks like a started frame, which only the quiet line resolves.
  garbage.insert(garbage.end(), {0xA1, 0x05, 0x00, 0xFF, 0x1B, 0x10, 0x00});
  port.Send(garbage);
  port.Send(Packet(5, 0x10));

  const Bytes reply = port.Read(31).bytes;
  EXPECT_EQ(reply, kStdReply);
}

// ---- Fault modes ----------------------------------------------------------------------

TEST(CamSimFaults, SilentNeverAnswers) {
  CamSimProcess cam({"--silent"});
  Port port(cam.DevicePath());
  ASSERT_TRUE(port.IsOpen());
  port.Send(Packet(0, 0x10));
  ASSERT_TRUE(cam.WaitForTraceLines(1));  // it did get the request
  EXPECT_EQ(port.ReadFor(kNoReplyWindow), Bytes{});
}

// Faults given with one camera's ID spoil its replies only.
TEST(CamSimFaults, OneCameraOfTheBusCanBeSilent) {
  CamSimProcess cam({"--id", "0:silent", "--id", "1"});
  Port port(cam.DevicePath());
  ASSERT_TRUE(port.IsOpen());
  port.Send(Packet(0, 0x10));
  ASSERT_TRUE(cam.WaitForTraceLines(1));
  EXPECT_EQ(port.ReadFor(kNoReplyWindow), Bytes{});
  port.Send(Packet(1, 0x10));
  const Bytes reply = port.Read(31).bytes;
  ASSERT_EQ(reply.size(), 31u);
  EXPECT_EQ(reply[0], kStartMark);
}

TEST(CamSimFaults, NoiseComesBeforeAnIntactReply) {
  CamSimProcess cam({"--noise", "7", "--seed", "11"});
  Port port(cam.DevicePath());
  ASSERT_TRUE(port.IsOpen());
  port.Send(Packet(0, 0x10));
  const Bytes got = port.Read(7 + 31).bytes;
  ASSERT_EQ(got.size(), 38u);
  const Bytes noise(got.begin(), got.begin() + 7);
  EXPECT_EQ(std::count(noise.begin(), noise.end(), kStartMark), 0);
  EXPECT_EQ(Bytes(got.begin() + 7, got.end()), kStdReply);
}

// Two short replies back to back: if the first had its last byte, the second would not
// start at byte 30.
TEST(CamSimFaults, ShortLeavesOffTheLastByte) {
  CamSimProcess cam({"--short"});
  Port port(cam.DevicePath());
  ASSERT_TRUE(port.IsOpen());
  const Bytes expected(kStdReply.begin(), kStdReply.end() - 1);
  port.Send(Packet(0, 0x10));
  EXPECT_EQ(port.Read(30).bytes, expected);
  port.Send(Packet(0, 0x10));
  EXPECT_EQ(port.Read(30).bytes, expected);
}

TEST(CamSimFaults, GarbageSpoilsTheFirstByte) {
  CamSimProcess cam({"--garbage"});
  Port port(cam.DevicePath());
  ASSERT_TRUE(port.IsOpen());
  port.Send(Packet(0, 0x10));
  const Bytes got = port.Read(31).bytes;
  ASSERT_EQ(got.size(), 31u);
  EXPECT_NE(got[0], kStartMark);
  EXPECT_EQ(Bytes(got.begin() + 1, got.end()), Bytes(kStdReply.begin() + 1, kStdReply.end()));
}

// Both checks are lower bounds, which a slow machine cannot break: camsim cannot send
// before it has been asked, nor the second half before the pause is over.
TEST(CamSimFaults, LateStartsAfterTheGivenTime) {
  CamSimProcess cam({"--late", "800"});
  Port port(cam.DevicePath());
  ASSERT_TRUE(port.IsOpen());
  const auto sent = Clock::now();
  port.Send(Packet(0, 0x10));
  const Received got = port.Read(31);
  ASSERT_EQ(got.bytes, kStdReply);
  EXPECT_GE(got.at.front() - sent, milliseconds(800));
}

// Two requests at once: the second reply, though due during the first one's pause, must
// not cut into it, and has its own pause.
TEST(CamSimFaults, SplitPausesInTheMiddle) {
  CamSimProcess cam({"--split", "1000"});
  Port port(cam.DevicePath());
  ASSERT_TRUE(port.IsOpen());
  port.Send(Cat({Packet(0, 0x10), Packet(0, 0x10)}));
  const Received got = port.Read(62);
  ASSERT_EQ(got.bytes, Cat({kStdReply, kStdReply}));
  // The halves are 15 and 16 bytes. Seen from here the gap can only look shorter than it
  // was if the first half was noticed late, so half the pause leaves room for that.
  EXPECT_GE(got.at[15] - got.at[14], milliseconds(500));
  EXPECT_GE(got.at[31 + 15] - got.at[31 + 14], milliseconds(500));
}

// ---- The paced line ---------------------------------------------------------------------

// The times a paced trace line ends in, "... t=START..END", in ms; none without them.
struct LineTimes {
  double start = -1, end = -1;
  double Span() const { return end - start; }
};
std::optional<LineTimes> TimesOf(const std::string& line) {
  const auto at = line.rfind(" t=");
  if (at == std::string::npos) return std::nullopt;
  LineTimes t;
  if (std::sscanf(line.c_str() + at, " t=%lf..%lf", &t.start, &t.end) != 2) return std::nullopt;
  return t;
}

// The trace's own times, not the clock of this test: what camsim paced, at the speed the
// tool's side set. A 9-byte request is on the line 9 byte times at least (more only if it
// reached camsim in pieces); an answer starts its reply delay after the request's end and
// takes its 31 byte times; a second answer waits for the first.
TEST(CamSimPaced, BytesTakeTheirTimeAtTheLinesSpeed) {
  struct Case {
    speed_t speed;
    double byteMs;
  };
  for (const Case c : {Case{B9600, 10.0 / 9.6}, Case{B4800, 10.0 / 4.8}}) {
    SCOPED_TRACE(c.byteMs);
    CamSimProcess cam({"--id", "5", "--paced"});
    Port port(cam.DevicePath(), c.speed);
    ASSERT_TRUE(port.IsOpen());
    port.SendAtOnce(Cat({Packet(5, 0x10), Packet(5, 0x10)}));
    EXPECT_EQ(port.Read(62).bytes, Cat({kStdReply, kStdReply}));
    ASSERT_TRUE(cam.WaitForTraceLines(4));
    const std::vector<std::string> lines = cam.TraceLines();
    ASSERT_EQ(lines.size(), 4u);
    ASSERT_EQ(lines[0].rfind("id=5 packet A1 05 00 10 00 00 00 00 55 t=", 0), 0u) << lines[0];
    ASSERT_EQ(lines[1].rfind("id=5 packet A1 05 00 10 00 00 00 00 55 t=", 0), 0u) << lines[1];
    ASSERT_EQ(lines[2].rfind("reply id=5 31 bytes t=", 0), 0u) << lines[2];
    ASSERT_EQ(lines[3].rfind("reply id=5 31 bytes t=", 0), 0u) << lines[3];
    const LineTimes first = *TimesOf(lines[0]), second = *TimesOf(lines[1]);
    const LineTimes reply = *TimesOf(lines[2]), next = *TimesOf(lines[3]);
    constexpr double kRounding = 0.002;  // each time is printed to the microsecond
    EXPECT_GE(first.Span(), 9 * c.byteMs - kRounding);
    EXPECT_GE(second.start, first.end - kRounding) << "the second request follows the first on the line";
    EXPECT_NEAR(reply.start, first.end + 20, kRounding) << "the reply delay counts from the request's end";
    EXPECT_NEAR(reply.Span(), 31 * c.byteMs, kRounding);
    EXPECT_GE(next.start, reply.end - kRounding) << "answers never overlap";
    EXPECT_NEAR(next.Span(), 31 * c.byteMs, kRounding);
  }
}

// ---- Trace, state, link and command line ----------------------------------------------

// The state file is there as soon as camsim serves, and follows every change of a block:
// register writes, frames and Reset, each camera on its own.
TEST(CamSimProcess, StateFileFollowsTheBlocks) {
  CamSimProcess cam({"--id", "5", "--id", "700"});
  const CamSimBlocks defaults{DefaultBlock(BlockType::Standard), DefaultBlock(BlockType::Title),
                              DefaultBlock(BlockType::Privacy)};
  EXPECT_EQ(cam.Blocks(5), defaults);
  EXPECT_EQ(cam.Blocks(700), defaults);
  EXPECT_EQ(cam.Blocks(6), std::nullopt);

  Port port(cam.DevicePath());
  ASSERT_TRUE(port.IsOpen());
  const Bytes title = With(DefaultBlock(BlockType::Title), 0, 'O');
  port.Send(Packet(5, 0x83, 9));
  port.Send(Packet(5, 0x81, 0x18, 1));  // vertical phase 280: low byte and high part
  port.Send(Frame(700, BlockType::Title, title, 0x14));

  CamSimBlocks five = defaults;
  five.Std[2] = 0x18;
  five.Std[3] = 1;
  five.Std[4] = 9;
  EXPECT_TRUE(cam.WaitForBlocks(5, [&](const CamSimBlocks& b) { return b == five; }));
  CamSimBlocks seven = defaults;
  seven.Title = title;
  EXPECT_TRUE(cam.WaitForBlocks(700, [&](const CamSimBlocks& b) { return b == seven; }));
  EXPECT_EQ(cam.Blocks(5), five);

  port.Send(Packet(5, 0x0D));  // Reset
  EXPECT_TRUE(cam.WaitForBlocks(5, [&](const CamSimBlocks& b) { return b == defaults; }));
  EXPECT_EQ(cam.Blocks(700), seven);
}

TEST(CamSimProcess, TracesEveryPacketFrameAndSkip) {
  CamSimProcess cam({"--id", "5"});
  Port port(cam.DevicePath());
  ASSERT_TRUE(port.IsOpen());

  port.Send(Packet(5, 0x83, 9));
  port.Send({0x3F, 0x00});
  port.Send(Frame(5, BlockType::Privacy, DefaultBlock(BlockType::Privacy), 0x18));
  port.Send(Packet(261, 0x10));
  ASSERT_TRUE(cam.WaitForTraceLines(4));
  EXPECT_EQ(cam.TraceLines(),
            (std::vector<std::string>{
                "id=5 packet A1 05 00 83 09 00 00 00 55",
                "skip 3F 00",
                "id=5 frame A1 05 00 FF 18 12 00 00 00 00 00 00 00 00 00 00 00 00 01 01 01 01 00 55",
                "id=261 packet A1 05 01 10 00 00 00 00 55",
            }));
}

TEST(CamSimProcess, LinkPointsToTheSlaveAndGoesOnSigterm) {
  CamSimProcess cam;
  char target[256] = {};
  ASSERT_GT(readlink(cam.DevicePath().c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), cam.SlavePath());

  EXPECT_EQ(cam.Stop(), 0);
  struct stat st {};
  EXPECT_NE(lstat(cam.DevicePath().c_str(), &st), 0);
  EXPECT_EQ(errno, ENOENT);
}

class CamSimLinkDir : public testing::Test {
protected:
  void SetUp() override {
    std::string pattern = "/tmp/camsim-link-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    link_ = dir_ + "/cam";
  }
  void TearDown() override {
    unlink(link_.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
  std::string link_;
};

TEST_F(CamSimLinkDir, ReplacesAStaleSymlink) {
  ASSERT_EQ(symlink("/dev/pts/no-such-pty", link_.c_str()), 0);
  CamSimProcess cam({}, link_);
  Port port(link_);
  ASSERT_TRUE(port.IsOpen());
  port.Send(Packet(0, 0x10));
  EXPECT_EQ(port.Read(31).bytes, kStdReply);
}

TEST_F(CamSimLinkDir, RefusesToReplaceARegularFile) {
  { std::ofstream(link_) << "keep me"; }
  const CamSimRun run = RunCamSim({"--link", link_});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.exitCode, -1) << "it should fail, not hang";
  EXPECT_NE(run.err.find(link_), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  std::ifstream in(link_);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "keep me");
}

TEST_F(CamSimLinkDir, StateFileThatCannotBeWrittenFailsAtStart) {
  const std::string state = dir_ + "/no-such-dir/state.txt";
  const CamSimRun run = RunCamSim({"--link", link_, "--state", state});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(state), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  struct stat st {};
  EXPECT_NE(lstat(link_.c_str(), &st), 0) << "the link is not left behind";
}

TEST(CamSimCommandLine, BadArgumentsExitWithTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--id", "1000"}, {"--split"}, {"--frobnicate"}}) {
    const CamSimRun run = RunCamSim(args);
    EXPECT_EQ(run.exitCode, 2) << args[0];
    EXPECT_NE(run.err.find(args[0]), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(CamSimCommandLine, HelpDescribesEveryOptionAndTheTrace) {
  const CamSimRun run = RunCamSim({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  for (const char* word : {"--link", "--id", "--reply-delay", "--trace", "--silent", "--noise",
                           "--short", "--split", "--late", "--garbage", "--state", "id=5 packet", "skip",
                           "id=5 std", "id=5 title", "id=5 pzone", "--paced", "--rfc2217", "--adapter",
                           "rts-low", "turnaround=", "rts off", "lost ", "reply id=5", "t=", "but not RTS"})
    EXPECT_NE(run.out.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace camsim
