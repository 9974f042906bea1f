// The line session: one long step at a time, what it says while it runs, and its one wait.
#include <QSignalSpy>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "base/LineSession.h"

namespace {

// A wait that asks `done` once per fake millisecond and records how long it waited.
struct FakeWait {
  std::uint32_t Waited = 0;
  LineWait Hook() {
    return [this](std::uint32_t ms, const std::function<bool()>& done) {
      for (std::uint32_t t = 0; t < ms; ++t, ++Waited) {
        if (done && done()) return;
      }
    };
  }
};

TEST(LineSession, OneStepAtATimeAndTheLineIsGivenBackWhateverHappens) {
  LineSession line;
  QSignalSpy changed(&line, &LineSession::Changed);
  {
    LineSession::Hold first(line, "Camera list", "Stop is in the camera list");
    ASSERT_TRUE(first);
    EXPECT_TRUE(line.Busy());
    LineSession::Hold second(line, "Read Data");
    EXPECT_FALSE(second);
    EXPECT_EQ(line.Text(), "Camera list \u2014 Stop is in the camera list");  // the refused one changes nothing
  }
  EXPECT_FALSE(line.Busy());
  EXPECT_EQ(line.Text(), "");
  EXPECT_EQ(changed.count(), 2);  // taken, given back

  EXPECT_THROW(
      {
        LineSession::Hold hold(line, "Find Cameras");
        throw std::runtime_error("a failure inside the step");
      },
      std::runtime_error);
  EXPECT_FALSE(line.Busy());
  LineSession::Hold again(line, "Write Data");
  EXPECT_TRUE(again);
}

TEST(LineSession, TheTextSaysWhatRunsHowFarAndWhereToStopIt) {
  const struct {
    const char* what;
    const char* stop;
    const char* progress;  // null: nothing said yet
    const char* text;
  } cases[] = {
      {"Camera list", "Stop is in the camera list", "backing up 3 of 14",
       "Camera list: backing up 3 of 14 \u2014 Stop is in the camera list"},
      {"Read Data", "", nullptr, "Read Data"},
      {"Find Cameras", "Stop is in Find Cameras", nullptr, "Find Cameras \u2014 Stop is in Find Cameras"},
      {"Write Data", "", "title block", "Write Data: title block"},
  };
  for (const auto& c : cases) {
    LineSession line;
    QSignalSpy changed(&line, &LineSession::Changed);
    LineSession::Hold hold(line, c.what, c.stop);
    if (c.progress != nullptr) {
      hold.Say(c.progress);
      hold.Say(c.progress);  // the same word again is no news
    }
    EXPECT_EQ(line.Text(), c.text) << c.what;
    EXPECT_EQ(changed.count(), c.progress != nullptr ? 2 : 1) << c.what;
  }
}

TEST(LineSession, StopEndsTheWaitOfAStepThatCanBeStoppedAndIsForgottenAfterIt) {
  FakeWait clock;
  LineSession line;
  {
    LineSession::Hold hold(line, "Camera list", "Stop is in the camera list");
    EXPECT_FALSE(line.Wait(clock.Hook(), 100));
    EXPECT_EQ(clock.Waited, 100u);
    EXPECT_TRUE(line.Wait(clock.Hook(), 100, [&] { return clock.Waited == 130; }));
    EXPECT_EQ(clock.Waited, 130u);
    line.Stop();
    EXPECT_TRUE(line.Stopping());
    EXPECT_TRUE(line.Wait(clock.Hook(), 500));
    EXPECT_EQ(clock.Waited, 130u);
  }
  EXPECT_FALSE(line.Stopping());
  line.Stop();  // nothing holds the line: nothing to stop
  LineSession::Hold next(line, "Camera list");
  EXPECT_FALSE(line.Stopping());

  // A transfer cannot be stopped halfway: its waits run their time.
  LineSession other;
  LineSession::Hold transfer(other, "Read Data", {}, false);
  other.Stop();
  clock.Waited = 0;
  EXPECT_FALSE(other.Wait(clock.Hook(), 200));
  EXPECT_EQ(clock.Waited, 200u);
}

}  // namespace
