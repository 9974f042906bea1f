// Check Bus against the recording fake, where RTS and the speed can be seen: which way the
// adapter turns, the verdict when nothing answers, and buses with two cameras that each need
// something of their own. (The simulated line's faults are checked end to end with the
// command line.)
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FakeSerial.h"
#include "RecordingMessages.h"
#include "ScanReplies.h"
#include "TestAdapter.h"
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

// A bus of cameras, each answering by the speed it is asked at and how often it was asked.
class BusCheckCameras : public ::testing::Test {
protected:
  using Camera = std::function<std::vector<std::uint8_t>(std::int32_t speed, int ask)>;

  void SetUp() override {
    serial::SetServices(&Fake);
    Comm = std::make_unique<TComm>(nullptr);
    Comm->SetRTSStatus(true);
    Comm->SetPortOpen(true);
    Hooks.Wait = [this](std::uint32_t, const std::function<bool()>& done) {
      // A request just went out: its camera answers it once.
      if (Fake.BytesWritten.size() >= Answered + 9) {
        const std::vector<std::uint8_t> request(Fake.BytesWritten.end() - 9, Fake.BytesWritten.end());
        Answered = Fake.BytesWritten.size();
        const int id = request[1] + 256 * request[2];
        AskedAt[id].push_back(Fake.Line.BaudRate);
        const auto camera = Cameras.find(id);
        if (camera != Cameras.end()) {
          const std::vector<std::uint8_t> reply =
              camera->second(Fake.Line.BaudRate, static_cast<int>(AskedAt[id].size()));
          Fake.Received.insert(Fake.Received.end(), reply.begin(), reply.end());
        }
      }
      if (done) done();
    };
  }
  void TearDown() override {
    Comm.reset();
    serial::SetServices(nullptr);
  }
  check::Report Run(std::vector<int> ids) {
    check::BusCheck c(*Comm, Hooks);
    check::Options o;
    o.Ids = std::move(ids);
    o.Asks = 3;
    return c.Run(o);
  }

  FakeSerial Fake;
  RecordingMessages Boxes;
  std::unique_ptr<TComm> Comm;
  check::Hooks Hooks;
  std::map<int, Camera> Cameras;
  std::map<int, std::vector<std::int32_t>> AskedAt;  // by ID, the speed of each request
  std::size_t Answered = 0;                           // bytes written when the last request was answered
};

// Found at the other speed, the first camera leaves the port at its own for the next one.
TEST_F(BusCheckCameras, ACameraAtTheOtherSpeedThenOneAtThePortsOwn) {
  Cameras[5] = [](std::int32_t speed, int) { return speed == 4800 ? CompleteReply() : std::vector<std::uint8_t>{}; };
  Cameras[7] = [](std::int32_t speed, int) { return speed == 9600 ? CompleteReply() : std::vector<std::uint8_t>{}; };
  const check::Report r = Run({5, 7});
  ASSERT_EQ(r.Cameras.size(), 2u);
  EXPECT_EQ(r.Cameras[0].AnswersAt, std::optional<TBaudRate>(4800));
  EXPECT_EQ(r.Cameras[1].Speed, 9600);
  EXPECT_EQ(r.Cameras[1].Answered, 3);
  EXPECT_FALSE(r.Cameras[1].AnswersAt);
  EXPECT_EQ(AskedAt[5], (std::vector<std::int32_t>{9600, 9600, 9600, 4800}));
  EXPECT_EQ(AskedAt[7].at(0), 9600);
  EXPECT_EQ(Comm->BaudRate(), 9600);
  ASSERT_EQ(r.Causes.size(), 1u);
  EXPECT_EQ(r.Causes[0].What, "Camera 5 runs at 4800 bps, not at 9600 bps.");
}

// Found in the other order, the likelier cause still comes first and is the verdict.
TEST_F(BusCheckCameras, TheLikeliestOfTwoCausesMakesTheVerdict) {
  // Camera 7 misses its second request; camera 5 is two cameras whose answers overlap.
  Cameras[7] = [](std::int32_t, int ask) { return ask == 2 ? std::vector<std::uint8_t>{} : CompleteReply(); };
  Cameras[5] = [](std::int32_t, int) {
    const std::vector<std::uint8_t> one = CompleteReply();
    std::vector<std::uint8_t> both(one.begin(), one.begin() + 20);
    both.insert(both.end(), one.begin(), one.end());
    return both;
  };
  const check::Report r = Run({7, 5});
  ASSERT_EQ(r.Cameras.size(), 2u);
  EXPECT_EQ(r.Cameras[0].Answered, 2);
  EXPECT_EQ(r.Cameras[1].Failures.at(ReplyClass::Overlapping), 3);
  EXPECT_EQ(AskedAt[5], (std::vector<std::int32_t>{9600, 9600, 9600}));  // overlapping answers: no other speed
  ASSERT_EQ(r.Causes.size(), 2u);
  EXPECT_EQ(r.Causes[0].What, "Two cameras answer to ID 5: their answers overlap.");
  EXPECT_EQ(r.Causes[1].What, "Camera 7 answered 2 of 3 requests.");
  EXPECT_EQ(check::ReportText(r).rfind("Check Bus: COM1, 9600 bps\nVerdict: Two cameras answer to ID 5: their answers overlap.\n", 0),
            0u);
}

}  // namespace

namespace {

class BusCheckTuning : public ::testing::Test {
protected:
  void SetUp() override {
    serial::SetServices(&Fake);
    Comm = std::make_unique<TComm>(nullptr);
  }
  void TearDown() override {
    Comm.reset();
    serial::SetServices(nullptr);
  }
  check::Report Run(const serial::Direction& port) {
    Comm->Line().SetDirection(port);
    Comm->SetRTSStatus(true);
    Comm->SetPortOpen(true);  // the model sees the open's RTS among the calls
    check::Hooks hooks;
    hooks.Wait = [this](std::uint32_t ms, const std::function<bool()>& done) { Adapter(Fake, ms, done); };
    check::BusCheck c(*Comm, hooks);
    check::Options o;
    o.Ids = {5};
    o.Asks = 3;
    check::Report r = c.Run(o);
    Comm->SetPortOpen(false);
    return r;
  }

  FakeSerial Fake;
  RecordingMessages Boxes;
  std::unique_ptr<TComm> Comm;
  TestAdapter Adapter;
};

}  // namespace

// Check Bus tries the polarity and the holds after sending on the camera, says which bring
// whole answers, picks the one to choose (the port's polarity first, then the shortest hold)
// and gives the port its own setting back.
TEST_F(BusCheckTuning, PicksTheSettingThatBringsWholeAnswers) {
  using serial::Direction;
  using serial::DirectionBy;
  const struct {
    const char* name;
    bool sendsOnHigh;
    std::uint32_t needsHold;
    Direction port;
    std::optional<Direction> choice;
    const char* text;
    const char* options;
  } cases[] = {
      {"a converter that sends with RTS low", false, 0, {}, Direction{DirectionBy::Tool, true, 0, 0},
       "with RTS active high no answer comes; with active low all are whole: choose active low", "--rts-active low"},
      {"an adapter that cuts the request's end", true, 3, {}, Direction{DirectionBy::Tool, false, 0, 5},
       "with RTS active high no answer comes; with active low no answer comes; with active high and a hold of 2 ms "
       "after sending no answer comes; with active high and a hold of 5 ms after sending all are whole; with active "
       "high and a hold of 10 ms after sending every answer is cut; with active high and a hold of 20 ms after "
       "sending every answer is cut: choose a hold of 5 ms after sending",
       "--rts-after 5"},
      {"a hold set too long, that cuts the answers' start", true, 0, {DirectionBy::Tool, false, 0, 20},
       Direction{DirectionBy::Tool, false, 0, 0},
       "with RTS active high and a hold of 20 ms after sending every answer is cut; with active low and a hold of 20 "
       "ms after sending no answer comes; with active high and a hold of 0 ms after sending all are whole; with "
       "active high and a hold of 2 ms after sending all are whole; with active high and a hold of 5 ms after "
       "sending all are whole; with active high and a hold of 10 ms after sending every answer is cut: choose a "
       "hold of 0 ms after sending",
       "--rts-after 0"},
      {"a converter keyed by RTS high, as set", true, 0, {}, std::nullopt,
       "with RTS active high all are whole; with active low no answer comes: keep it", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Adapter = TestAdapter{};
    Adapter.SendsOnHigh = c.sendsOnHigh;
    Adapter.NeedsHoldMs = c.needsHold;
    const check::Report r = Run(c.port);
    ASSERT_TRUE(r.Tune.Ran) << r.Tune.NotRun;
    EXPECT_EQ(r.Tune.CameraId, 5);
    EXPECT_EQ(r.Tune.Choice, c.choice);
    EXPECT_EQ(check::TuningText(r.Tune), c.text);
    EXPECT_EQ(Comm->Line().GetDirection(), c.port);  // the port's own setting back
    if (c.choice) {
      EXPECT_EQ(check::ChoiceOptions(c.port, *c.choice), c.options);
      ASSERT_FALSE(r.Causes.empty());
      // The tuning is the verdict, and what it put right is not said again.
      EXPECT_EQ(r.Causes[0].Try.find("Choose "), 0u) << r.Causes[0].Try;
      EXPECT_NE(r.Causes[0].Try.find(c.options), std::string::npos) << r.Causes[0].Try;
      EXPECT_EQ(r.Causes.size(), 1u) << r.Causes.back().What;
      EXPECT_NE(check::ReportText(r).find("Direction tuned on camera 5: " + std::string(c.text) + "."),
                std::string::npos);
    } else {
      EXPECT_EQ(r.Causes.at(0).What, "Nothing wrong: every camera answered every request.");
    }
  }
  EXPECT_TRUE(Boxes.Shown.empty());
}

// Where RTS makes no difference the tuning does not run, and says why.
TEST_F(BusCheckTuning, NotRunWhereRtsMakesNoDifference) {
  const check::Report r = Run({serial::DirectionBy::Adapter, false, 0, 0});
  EXPECT_FALSE(r.Tune.Ran);
  EXPECT_EQ(r.Dir, check::Direction::ByAdapter);
  EXPECT_NE(check::ReportText(r).find(
                "Direction not tuned: the adapter turns the line round by itself, so RTS makes no difference."),
            std::string::npos);
}
