// orvane-cli through camsim's RFC 2217 server, where RTS is seen: the tool must reach the
// camera there byte for byte as on the pseudo-terminal, and the adapters camsim plays must
// take or lose what today's tool sends (RTS switched by the tool, active high) as a real one
// would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CliFixture.h"

namespace clitest {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Trace lines without the times a paced camsim adds, and without the RTS switches a pty
// cannot show: what reached the cameras.
std::vector<std::string> WhatArrived(const CamSimProcess& cam) {
  std::vector<std::string> lines;
  for (std::string line : cam.TraceLines()) {
    if (line.rfind("rts ", 0) == 0 || line.rfind("reply ", 0) == 0) continue;
    if (const auto t = line.rfind(" t="); t != std::string::npos) line.resize(t);
    lines.push_back(line);
  }
  return lines;
}

// How many answer bytes the trace says were lost, over all answers.
int LostAnswerBytes(const CamSimProcess& cam) {
  int lost = 0;
  for (const std::string& line : cam.TraceLines()) {
    const auto at = line.find(" lost ");
    if (line.rfind("reply ", 0) == 0 && at != std::string::npos) lost += std::stoi(line.substr(at + 6));
  }
  return lost;
}

// The same commands on a pty camsim and on a paced RFC 2217 one: the same output, and the
// same packets and frames at the cameras (the IAC 0xFF in a title included).
TEST_F(CliOnCamSim, ThroughCamSimsRfc2217ServerTheCamerasGetWhatThePtyGets) {
  const std::vector<std::vector<std::string>> commands = {
      {"--id", "5", "set", "shutter=AES", "agc=30 dB", "bright_day=12"},
      {"--id", "5", "get"},
      {"--id", "5", "read", "-o", "-"},
      {"--id", "7", "write", "-"},
      {"--id", "7", "read", "-o", "-"},
      {"scan", "--from", "3", "--to", "8"},
  };
  std::vector<std::string> outputs[2];
  std::vector<std::string> arrived[2];
  for (const bool network : {false, true}) {
    SCOPED_TRACE(network ? "rfc2217" : "pty");
    std::vector<std::string> args{"--id", "5", "--id", "7"};
    if (network) args.insert(args.end(), {"--rfc2217", "0", "--paced"});
    StartCam(args);
    std::string block;  // camera 5's blocks, read and then written to camera 7
    for (const auto& command : commands) {
      CliOptions options;
      // A title with 0xFF in it, the Telnet IAC, which must pass both ways as a data byte.
      if (command[2] == "write") options.Stdin = block;
      const CliRun run = Cli(command, options);
      EXPECT_EQ(run.Status, 0) << command[2] << ": " << run.Err;
      if (command[2] == "read" && command[1] == "5") {
        block = run.Out;
        // Line 30 of the file is the title's first byte.
        std::vector<std::string> lines = Lines(block);
        ASSERT_GT(lines.size(), 30u);
        lines[29] = "255";
        block.clear();
        for (const std::string& l : lines) block += l + "\n";
      }
      // Messages name the port; what they say of it must not differ.
      std::string out = run.Out;
      for (std::size_t at; (at = out.find(Cam->DevicePath())) != std::string::npos;)
        out.replace(at, Cam->DevicePath().size(), "PORT");
      outputs[network].push_back(out);
    }
    arrived[network] = WhatArrived(*Cam);
    EXPECT_THAT(arrived[network], Contains(HasSubstr("frame A1 07 00 FF 14 11 FF"))) << "the title as written";
    Cam.reset();
  }
  for (std::size_t i = 0; i < commands.size(); ++i) EXPECT_EQ(outputs[1][i], outputs[0][i]) << commands[i][2];
  EXPECT_EQ(arrived[1], arrived[0]);
}

// Today's tool drives RTS active high: on while a request goes out, off while it listens.
// Read Data holds RTS 100 ms after the request, so these cameras answer after 500 ms (a camera
// answering sooner would be talking while the tool still holds the bus).
struct AdapterCase {
  const char* name;
  const char* adapter;
  bool answered;
  bool requestLost;  // the adapter kept the request off the bus
  int lostAtLeast;   // answer bytes the tool did not hear
};

void PrintTo(const AdapterCase& c, std::ostream* os) { *os << c.name; }

class CliOnAdapter : public CliOnCamSim, public ::testing::WithParamInterface<AdapterCase> {};

TEST_P(CliOnAdapter, TakesOrLosesWhatTodaysToolSends) {
  const AdapterCase& c = GetParam();
  StartCam({"--id", "5", "--rfc2217", "0", "--paced", "--reply-delay", "500", "--adapter", c.adapter});
  const CliRun run = Cli({"--id", "5", "get", "shutter"});
  const std::vector<std::string> trace = Cam->TraceLines();
  if (c.answered) {
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "shutter=1/60 (1/50)\n");
  } else {
    EXPECT_EQ(run.Status, 1) << run.Out;
    EXPECT_THAT(run.Err, HasSubstr("Communication Error"));
  }
  // The switches the tool made are on the server's side, around the request.
  EXPECT_THAT(trace, Contains(HasSubstr("rts on")));
  EXPECT_THAT(trace, Contains(HasSubstr("rts off")));
  if (c.requestLost) {
    EXPECT_THAT(trace, Contains("lost A1 05 00 10 00 00 00 00 55"));
    EXPECT_THAT(trace, Not(Contains(HasSubstr("id=5 packet"))));
  } else {
    EXPECT_THAT(trace, Contains(HasSubstr("id=5 packet A1 05 00 10 00 00 00 00 55 t=")));
    EXPECT_THAT(trace, Contains(HasSubstr("reply id=5 31 bytes t=")));
  }
  EXPECT_GE(LostAnswerBytes(*Cam), c.lostAtLeast);
  if (c.answered) {
    EXPECT_EQ(LostAnswerBytes(*Cam), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, CliOnAdapter,
    ::testing::Values(
        AdapterCase{"driver on with RTS on: the tool's polarity", "rts-high", true, false, 0},
        AdapterCase{"driver on with RTS low: every switch inverted", "rts-low", false, true, 0},
        AdapterCase{"a 5 ms turnaround, well within the wait", "turnaround=5", true, false, 0},
        // RTS goes off 100 ms after the request (or later); the answer comes from 509 ms to
        // 542 ms, and the adapter hears nothing until 520 ms at the soonest: 10 bytes at least.
        AdapterCase{"a 420 ms turnaround cuts the answer's start", "turnaround=420", false, false, 10}),
    [](const ::testing::TestParamInfo<AdapterCase>& param) {
      std::string name = param.param.adapter;
      std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
      return name;
    });

}  // namespace
}  // namespace clitest
