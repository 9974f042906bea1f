// orvane-cli doctor (Check Bus) against the simulated line's faults: the verdict names the
// fault's cause first, in the text and in the JSON, and a healthy bus is said to be healthy.
#include <QJsonArray>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CliFixture.h"

namespace clitest {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Fault {
  const char* name;
  std::vector<std::string> camsim;
  std::vector<std::string> cli;  // before "doctor"
  int status;
  std::string verdict;           // the first likely cause
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class DoctorOnFaults : public CliOnCamSim, public ::testing::WithParamInterface<Fault> {};

TEST_P(DoctorOnFaults, NamesTheCauseFirst) {
  const Fault& f = GetParam();
  StartCam(f.camsim);
  std::vector<std::string> args = f.cli;
  args.insert(args.end(), {"--json", "doctor", "--asks", "3"});
  const CliRun run = Cli(args);
  EXPECT_EQ(run.Status, f.status) << run.Err;
  const QJsonObject doc = Json(run.Out);
  EXPECT_EQ(doc["command"].toString(), "doctor");
  EXPECT_EQ(doc["verdict"].toString().toStdString(), f.verdict) << run.Out;
  EXPECT_TRUE(doc["opens"].toBool());
  EXPECT_TRUE(doc["holds"].toBool());
  // A pseudo-terminal has no RTS line: the check says so rather than guess.
  EXPECT_EQ(doc["direction"].toString(), "no_rts_line");

  const QJsonArray causes = doc["causes"].toArray();
  ASSERT_FALSE(causes.isEmpty());
  EXPECT_EQ(causes.at(0).toObject()["cause"].toString().toStdString(), f.verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, DoctorOnFaults,
    ::testing::Values(
        Fault{"Healthy", {"--id", "5"}, {"--id", "5"}, 0, "Nothing wrong: every camera answered every request."},
        Fault{"Echo", {"--id", "5", "--echo"}, {"--id", "5"}, 0, "Nothing wrong: every camera answered every request."},
        Fault{"EchoNoCamera", {"--id", "5", "--echo"}, {"--id", "6"}, 1,
              "Only the requests came back: the adapter echoes what it sends and camera 6 did not answer."},
        Fault{"OtherSpeed", {"--id", "5", "--camera-speed", "4800"}, {"--id", "5"}, 1,
              "Camera 5 runs at 4800 bps, not at 9600 bps."},
        Fault{"TwoOnOneId", {"--id", "5", "--duplicate", "5"}, {"--id", "5"}, 1,
              "Two cameras answer to ID 5: their answers overlap."},
        Fault{"DirectionByItself", {"--id", "5", "--auto-direction", "40"}, {"--id", "5"}, 1,
              "The start of camera 5's answers is lost: the adapter switches direction by itself and takes the "
              "line back too late."},
        Fault{"Silent", {"--id", "5", "--silent"}, {"--id", "5"}, 1, "Camera 5 does not answer at any speed tried."},
        Fault{"Late", {"--id", "5", "--late", "950"}, {"--id", "5"}, 1, "Camera 5 answers only after the wait."}),
    [](const ::testing::TestParamInfo<Fault>& p) { return std::string(p.param.name); });

// The echo is reported as such, and the reply times are there for the cameras that answer;
// the text says the same as the JSON.
TEST_F(CliOnCamSim, DoctorReportsTheEchoAndTheReplyTimes) {
  StartCam({"--id", "5", "--id", "7", "--echo", "--camera-speed", "9600"});
  const CliRun text = Cli({"doctor", "--ids", "5,7", "--asks", "2"});
  EXPECT_EQ(text.Status, 0) << text.Err;
  const std::vector<std::string> lines = Lines(text.Out);
  ASSERT_GE(lines.size(), 7u) << text.Out;
  // The device given with --port is the port: no "COM1" in front that nobody gave.
  EXPECT_EQ(lines[0], "Check Bus: " + Cam->DevicePath() + ", 9600 bps");
  EXPECT_EQ(lines[1], "Verdict: Nothing wrong: every camera answered every request.");
  EXPECT_EQ(lines[2], "The port opens and holds.");
  EXPECT_EQ(lines[3], "The adapter echoes what it sends; the echo is dropped from every answer.");
  EXPECT_THAT(lines[5], StartsWith("Camera 5 at 9600 bps: 2 of 2 answered; reply time min "));
  EXPECT_THAT(lines[6], StartsWith("Camera 7 at 9600 bps: 2 of 2 answered; reply time min "));

  StartCam({"--id", "5", "--echo"});
  const QJsonObject doc = Json(Cli({"--id", "5", "--json", "doctor", "--asks", "2"}).Out);
  EXPECT_EQ(doc["port"].toString().toStdString(), Cam->DevicePath());
  EXPECT_TRUE(doc["echo"].toBool());
  const QJsonObject camera = doc["cameras"].toArray().at(0).toObject();
  EXPECT_EQ(camera["asked"].toInt(), 2);
  EXPECT_EQ(camera["answered"].toInt(), 2);
  const QJsonObject ms = camera["reply_ms"].toObject();
  EXPECT_LE(ms["min"].toInt(), ms["median"].toInt());
  EXPECT_LE(ms["median"].toInt(), ms["max"].toInt());
  EXPECT_GE(ms["min"].toInt(), 15);  // camsim's reply delay is 20 ms
}

}  // namespace
}  // namespace clitest
