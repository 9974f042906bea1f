// orvane-cli monitor on a pseudo-terminal fed a recorded stream of another controller and its
// cameras, cut into reads of odd sizes: its lines as a table, the time stamps' forms, the JSON
// lines, and not one byte sent.
#include <sys/file.h>

#include <csignal>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CliFixture.h"
#include "Pty.h"
#include "WireBytes.h"

namespace clitest {
namespace {

using wire::Frame;
using wire::Packet;
using wire::Reply;

const Bytes kStd{0, 1, 0, 0, 9, 5, 19, 8, 1, 5, 7, 5, 5, 1, 5, 5, 3, 1, 1, 9, 9, 0, 2, 1, 2, 0, 0, 0, 0x55};
const Bytes kTitle{'G', 'A', 'T', 'E', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 4, 1, 0, 0x55};

// The recorded stream and what the monitor makes of it, one line each.
const std::vector<std::pair<Bytes, std::string>> kStream{
    {Packet(5, 0x83, 9), "ID 5 set Shutter = AES"},
    {Packet(5, 0x10), "ID 5 read standard block"},
    {Reply(kStd), "reply 31 bytes, complete"},
    {{0x13, 0x7E}, "2 bytes not understood: 13 7E"},
    {Frame(7, 0x14, 0x11, kTitle), "ID 7 write title block"},
    {Packet(5, 0x11), "ID 5 read title block"},
    {Reply(kTitle, 10), "reply 10 bytes, incomplete"},
    {Packet(9, 0x10), "ID 9 read standard block"},
    {Packet(5, 0x95, 1), "ID 5 set Color Killer = OFF / Burst = ON"},
    {Packet(2, 0x81, 0x18, 1), "ID 2 set V - Phase = 280"},
    // Said when the monitor stops: nothing may follow it.
    {{0x00, 0x01, 0x02}, "3 bytes not understood: 00 01 02"},
};
const std::string kMarker = "ID 0 start-up";

class MonitorOnPty : public ::testing::Test {
protected:
  // Starts the monitor and waits until it listens: a start-up packet, sent until it shows.
  std::unique_ptr<CliProcess> Start(std::vector<std::string> options, std::vector<std::string> monitorOptions = {}) {
    std::vector<std::string> args{"--port", Line.SlavePath()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("monitor");
    args.insert(args.end(), monitorOptions.begin(), monitorOptions.end());
    auto monitor = std::make_unique<CliProcess>(args);
    const Bytes startup = Packet(0, 0x00);
    for (int i = 0; i < 50; ++i) {
      Line.WriteMaster(startup);
      if (monitor->WaitForOutput(kMarker, std::chrono::milliseconds(200))) return monitor;
    }
    ADD_FAILURE() << "the monitor never showed the start-up packet";
    return monitor;
  }

  // Sends the stream in reads of odd sizes, a moment apart.
  void Feed() {
    Bytes all;
    for (const auto& [bytes, line] : kStream) all.insert(all.end(), bytes.begin(), bytes.end());
    const std::size_t cuts[] = {5, 13, 1, 30, 2, 17};
    std::size_t at = 0;
    for (int i = 0; at < all.size(); ++i) {
      const std::size_t n = std::min(cuts[i % 6], all.size() - at);
      Line.WriteMaster(Bytes(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + n)));
      at += n;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  }

  // Feeds the stream, waits for its last line but the one only a stop brings, and stops.
  CliRun FeedAndStop(CliProcess& monitor) {
    Feed();
    EXPECT_TRUE(monitor.WaitForOutput("V - Phase = 280"));
    monitor.Signal(SIGINT);
    return monitor.Finish();
  }

  // The lines after the last start-up marker.
  static std::vector<std::string> AfterMarker(const std::string& out) {
    std::vector<std::string> lines = Lines(out);
    std::size_t last = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(kMarker) != std::string::npos) last = i + 1;
    }
    return {lines.begin() + static_cast<long>(last), lines.end()};
  }

  Pty Line;
};

TEST_F(MonitorOnPty, PrintsALineForEachPacketFrameReplyAndNoise) {
  auto monitor = Start({});
  const CliRun run = FeedAndStop(*monitor);
  EXPECT_EQ(run.Status, 130) << run.Err;
  EXPECT_EQ(run.Err, "");
  const std::vector<std::string> lines = AfterMarker(run.Out);
  ASSERT_EQ(lines.size(), kStream.size()) << run.Out;
  const std::regex wallClock(R"(^\d\d:\d\d:\d\d\.\d\d\d  )");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_search(lines[i], wallClock)) << lines[i];
    EXPECT_EQ(lines[i].substr(14), kStream[i].second);
  }
  // A listener sends nothing, not even when it stops.
  EXPECT_TRUE(Line.ReadMaster(1, std::chrono::milliseconds(100)).empty());
}

// --count and --duration end the listening by themselves, with status 0.
TEST_F(MonitorOnPty, CountAndDurationEndItWithoutAStop) {
  auto counted = Start({}, {"--count", "5"});
  Feed();
  const CliRun run = counted->Finish();
  EXPECT_FALSE(run.TimedOut);
  EXPECT_EQ(run.Status, 0) << run.Err;
  ASSERT_EQ(Lines(run.Out).size(), 5u) << run.Out;
  const std::vector<std::string> after = AfterMarker(run.Out);
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].substr(14), kStream[i].second);

  auto timed = Start({}, {"--duration", "2"});
  const CliRun over = timed->Finish();
  EXPECT_FALSE(over.TimedOut);
  EXPECT_EQ(over.Status, 0) << over.Err;
}

TEST_F(MonitorOnPty, RelativeTimesAndBytesOnRequest) {
  auto monitor = Start({}, {"--relative", "--hex"});
  const CliRun result = FeedAndStop(*monitor);
  const std::vector<std::string> lines = AfterMarker(result.Out);
  ASSERT_EQ(lines.size(), kStream.size()) << result.Out;
  const std::regex form(R"(^ *(\d+\.\d\d\d)  (.*) \| ([0-9A-F]{2}( [0-9A-F]{2})*)$)");
  double previous = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, form)) << lines[i];
    EXPECT_GE(std::stod(m[1]), previous);
    previous = std::stod(m[1]);
    EXPECT_EQ(m[2], kStream[i].second);
    EXPECT_EQ(m[3].str().size(), kStream[i].first.size() * 3 - 1) << lines[i];
  }
}

TEST_F(MonitorOnPty, JsonGivesOneObjectPerLine) {
  auto monitor = Start({"--json"});
  const CliRun run = FeedAndStop(*monitor);
  EXPECT_EQ(run.Status, 130);
  const std::vector<std::string> lines = AfterMarker(run.Out);
  ASSERT_EQ(lines.size(), kStream.size()) << run.Out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const QJsonObject o = Json(lines[i]);
    EXPECT_EQ(o["text"].toString().toStdString(), kStream[i].second);
    EXPECT_TRUE(o["time"].toString().contains('T')) << lines[i];
    EXPECT_TRUE(o.contains("elapsed"));
  }
  const QJsonObject set = Json(lines[0]);
  EXPECT_EQ(set["kind"].toString(), "packet");
  EXPECT_EQ(set["id"].toInt(), 5);
  EXPECT_EQ(set["setting"].toString(), "shutter");
  EXPECT_EQ(set["value"].toString(), "AES");
  EXPECT_EQ(set["bytes"].toString(), "A1 05 00 83 09 00 00 00 55");
  const QJsonObject reply = Json(lines[6]);
  EXPECT_EQ(reply["kind"].toString(), "reply");
  EXPECT_EQ(reply["block"].toString(), "title");
  EXPECT_FALSE(reply["complete"].toBool());
}

// The line going away (an adapter pulled out) ends listening with status 3 and the reason.
TEST_F(MonitorOnPty, ALostLineIsStatusThree) {
  auto monitor = Start({});
  Line.CloseMaster();
  Line.CloseKeeper();
  const CliRun run = monitor->Finish();
  EXPECT_EQ(run.Status, 3);
  EXPECT_THAT(run.Err, ::testing::HasSubstr("orvane-cli: Error reading from serial port\n  " + Line.SlavePath()));
}

}  // namespace
}  // namespace clitest
