// Who turns the line round, from the command line, on the simulated camera's pseudo-terminal
// (a driver without RS-485 mode): the driver's mode asked for by name is a port error, "auto"
// says once that the tool switches and goes on, RTS active low is every switch inverted in the
// trace, COM1 turns round as the window keeps it, and values out of range are usage errors.
#include <QSettings>

#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CliFixture.h"

namespace clitest {
namespace {

using ::testing::HasSubstr;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The RTS switches of a trace, in order.
std::vector<std::string> RtsOfTrace(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (line.find("RTS on") != std::string::npos) out.push_back("on");
    if (line.find("RTS off") != std::string::npos) out.push_back("off");
  }
  return out;
}

TEST_F(CliOnCamSim, TheDriversModeOnAPseudoTerminal) {
  StartCam({"--id", "5"});
  const std::string refusal =
      Cam->DevicePath() + ": RS-485 mode refused by the driver: it has none (Inappropriate ioctl for device)";

  const CliRun driver = Cli({"--rs485", "driver", "--id", "5", "get", "shutter"});
  EXPECT_EQ(driver.Status, 3);
  EXPECT_EQ(Lines(driver.Err), (std::vector<std::string>{"orvane-cli: Error setting serial port", "  " + refusal}));
  EXPECT_TRUE(Cam->TraceLines().empty());

  const CliRun automatic = Cli({"--rs485", "auto", "--id", "5", "get", "shutter"});
  EXPECT_EQ(automatic.Status, 0) << automatic.Err;
  EXPECT_EQ(automatic.Out, "shutter=1/60 (1/50)\n");
  EXPECT_EQ(Count(automatic.Err, "RS-485 mode refused"), 1u) << automatic.Err;
  EXPECT_THAT(automatic.Err, HasSubstr(refusal + "; the tool switches RTS itself."));

  // The adapter switches: nothing to refuse, nothing said.
  const CliRun adapter = Cli({"--rs485", "adapter", "--id", "5", "get", "shutter"});
  EXPECT_EQ(adapter.Status, 0) << adapter.Err;
  EXPECT_EQ(adapter.Err, "");
}

TEST_F(CliOnCamSim, RtsActiveLowInvertsEverySwitchInTheTrace) {
  StartCam({"--id", "5"});
  const std::string high = TempPath("high.txt");
  const std::string low = TempPath("low.txt");
  ASSERT_EQ(Cli({"--trace", high, "--id", "5", "get", "shutter"}).Status, 0);
  const CliRun inverted = Cli({"--trace", low, "--rts-active", "low", "--rts-after", "3", "--id", "5", "get", "shutter"});
  EXPECT_EQ(inverted.Status, 0) << inverted.Err;
  EXPECT_EQ(inverted.Out, "shutter=1/60 (1/50)\n");
  std::vector<std::string> expected = RtsOfTrace(high);
  ASSERT_FALSE(expected.empty());
  for (std::string& s : expected) s = s == "on" ? "off" : "on";
  EXPECT_EQ(RtsOfTrace(low), expected);
}

TEST_F(CliOnCamSim, Com1TurnsRoundAsTheWindowKeepsItAndTheOptionsWin) {
  StartCam({"--id", "5"});
  {
    QSettings saved(QString::fromStdString(Config() + "/Orvane/Orvane.conf"), QSettings::IniFormat);
    saved.setValue("Ports/COM1", QString::fromStdString(Cam->DevicePath()));
    saved.setValue("Direction/COM1/By", "driver");
  }
  const CliRun kept = RunCli({"--port", "COM1", "--id", "5", "get", "shutter"}, {Config()});
  EXPECT_EQ(kept.Status, 3);
  EXPECT_THAT(kept.Err, HasSubstr("RS-485 mode refused by the driver"));
  const CliRun overridden = RunCli({"--port", "COM1", "--rs485", "tool", "--id", "5", "get", "shutter"}, {Config()});
  EXPECT_EQ(overridden.Status, 0) << overridden.Err;
}

TEST_F(CliOnCamSim, DirectionOptionsOutOfRangeAreUsageErrors) {
  StartCam({"--id", "5"});
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--rs485", "kernel", "get"}, "--rs485: kernel not in {auto,driver,tool,adapter}"},
      {{"--rts-active", "1", "get"}, "--rts-active: 1 not in {high,low}"},
      {{"--rts-after", "1001", "get"}, "--rts-after: Value 1001 not in range 0 to 1000"},
      {{"--rts-before", "0x5", "get"}, "not a delay in ms: \"0x5\""},
      {{"--rs485", "auto", "settings"}, "are for the commands that use the line\n  settings does not"},
  };
  for (const auto& c : cases) {
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.Status, 2) << run.Err;
    EXPECT_THAT(run.Err, HasSubstr(c.err));
  }
  EXPECT_TRUE(Cam->TraceLines().empty());
}

// End to end behind camsim's adapter whose driver is on while RTS is low, reached through its
// RFC 2217 server where RTS is seen: doctor finds that active low brings whole answers and says
// the option to use, and with it the camera answers. The camera answers after 500 ms, as Read
// Data holds the bus 100 ms after each request.
TEST_F(CliOnCamSim, DoctorFindsTheRtsPolarityBehindAnAdapterKeyedLow) {
  StartCam({"--id", "5", "--rfc2217", "0", "--paced", "--reply-delay", "500", "--adapter", "rts-low"});
  const CliRun doctor = Cli({"--id", "5", "doctor", "--asks", "2"});
  EXPECT_EQ(doctor.Status, 1) << doctor.Out;
  const std::vector<std::string> lines = Lines(doctor.Out);
  ASSERT_GE(lines.size(), 2u) << doctor.Out;
  EXPECT_EQ(lines[1], "Verdict: With RTS active high no answer comes; with active low all are whole.");
  EXPECT_THAT(doctor.Out, HasSubstr("Direction tuned on camera 5: with RTS active high no answer comes; with active "
                                    "low all are whole: choose active low.\n"));
  EXPECT_EQ(lines.back(), "Options to use: --rts-active low");

  const CliRun get = Cli({"--rts-active", "low", "--id", "5", "get", "shutter"});
  EXPECT_EQ(get.Status, 0) << get.Err;
  EXPECT_EQ(get.Out, "shutter=1/60 (1/50)\n");
}

}  // namespace
}  // namespace clitest
