// Check Bus against the recording fake, where RTS can be seen: which way the adapter turns,
// and the verdict when nothing answers. (The simulated line's faults are checked end to end
// with the command line.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FakeSerial.h"
#include "RecordingMessages.h"
#include "ScanReplies.h"
#include "comm/Comm.h"
#include "discovery/BusCheck.h"

namespace {

class BusCheckFake : public ::testing::Test {
protected:
  void SetUp() override {
    serial::SetServices(&Fake);
    Comm = std::make_unique<TComm>(nullptr);
    Comm->SetRTSStatus(true);
    Comm->SetPortOpen(true);
    // The camera answers a request that reached the bus: with RTS on as it went out, or
    // always behind an adapter that switches by itself.
    Hooks.Wait = [this](std::uint32_t, const std::function<bool()>& done) {
      bool rtsOn = true;
      for (const std::string& c : Fake.Calls) {
        if (c == "Escape 3") rtsOn = true;
        if (c == "Escape 4") rtsOn = false;
        if (c.rfind("Write 1 A1", 0) == 0) SentWithRts = rtsOn;
      }
      if (Answers && (SentWithRts || ByItself)) {
        const std::vector<std::uint8_t> reply = CompleteReply();
        Fake.Received.insert(Fake.Received.end(), reply.begin(), reply.end());
      }
      Fake.Calls.clear();
      if (done) done();
    };
  }
  void TearDown() override {
    Comm.reset();
    serial::SetServices(nullptr);
  }
  check::Report Run() {
    check::BusCheck c(*Comm, Hooks);
    check::Options o;
    o.Ids = {5};
    o.Asks = 3;
    return c.Run(o);
  }

  FakeSerial Fake;
  RecordingMessages Boxes;
  std::unique_ptr<TComm> Comm;
  check::Hooks Hooks;
  bool Answers = true;
  bool ByItself = false;
  bool SentWithRts = true;
};

TEST_F(BusCheckFake, TellsTheAdapterKeyedByRtsFromOneThatTurnsByItself) {
  for (const bool byItself : {false, true}) {
    SCOPED_TRACE(byItself ? "by itself" : "by RTS");
    ByItself = byItself;
    const check::Report r = Run();
    EXPECT_EQ(r.Dir, byItself ? check::Direction::ByItself : check::Direction::ByRts);
    EXPECT_TRUE(r.Healthy());
    ASSERT_EQ(r.Cameras.size(), 1u);
    EXPECT_EQ(r.Cameras[0].Answered, 3);
    EXPECT_EQ(r.Echoes, std::optional<bool>(false));
    EXPECT_EQ(r.Causes.at(0).What, "Nothing wrong: every camera answered every request.");
    EXPECT_TRUE(Comm->GetRTSStatus());  // the line handed back
  }
  EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(BusCheckFake, NothingAnsweringAtAnySpeedIsTheVerdict) {
  Answers = false;
  const check::Report r = Run();
  EXPECT_EQ(r.Dir, check::Direction::Unknown);
  ASSERT_EQ(r.Cameras.size(), 1u);
  EXPECT_EQ(r.Cameras[0].Failures.at(ReplyClass::NoReply), 3);
  EXPECT_FALSE(r.Cameras[0].AnswersAt);
  EXPECT_EQ(Comm->BaudRate(), 9600);  // the other speed tried, and the old one back
  ASSERT_FALSE(r.Causes.empty());
  EXPECT_EQ(r.Causes[0].What, "Camera 5 does not answer at any speed tried.");
  EXPECT_EQ(check::ReportText(r).rfind("Check Bus: COM1, 9600 bps\nVerdict: Camera 5 does not answer at any speed tried.\n", 0),
            0u);
}

// A line that pours out bytes without end: the flood is the verdict, counted as overflows, and
// no other speed is tried for it.
TEST_F(BusCheckFake, AFloodIsTheVerdictAndNoOtherSpeedIsTried) {
  Hooks.Wait = [this](std::uint32_t ms, const std::function<bool()>& done) {
    for (std::uint32_t t = 0; t < ms; ++t) {
      Fake.Received.insert(Fake.Received.end(), 1024, 0x00);
      if (done && done()) return;
    }
  };
  const check::Report r = Run();
  ASSERT_EQ(r.Cameras.size(), 1u);
  EXPECT_EQ(r.Cameras[0].Failures.at(ReplyClass::Flood), 3);
  EXPECT_EQ(r.Errors.Overflow, 3u);
  EXPECT_TRUE(std::none_of(Fake.Written.begin(), Fake.Written.end(),
                           [](const serial::LineState& s) { return s.BaudRate == 4800; }));
  ASSERT_FALSE(r.Causes.empty());
  EXPECT_EQ(r.Causes[0].What, "The line floods: far more bytes came back to camera 5's requests than any answer holds.");
  const std::string text = check::ReportText(r);
  EXPECT_NE(text.find("Camera 5 at 9600 bps: 0 of 3 answered (flood 3)."), std::string::npos) << text;
  EXPECT_NE(text.find("overflow 3"), std::string::npos) << text;
}

}  // namespace
