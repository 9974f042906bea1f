// The seconds a message names: rounded up, so that a limit never reads shorter than it is.
#include <gtest/gtest.h>

#include <chrono>

#include "base/Durations.h"

TEST(Durations, SecondsAreRoundedUp) {
  using std::chrono::milliseconds;
  const struct {
    milliseconds duration;
    const char* text;
  } cases[] = {
      {milliseconds(0), "0 s"},    {milliseconds(1), "1 s"},    {milliseconds(999), "1 s"},
      {milliseconds(1000), "1 s"}, {milliseconds(1001), "2 s"}, {milliseconds(2500), "3 s"},
      {milliseconds(3000), "3 s"}, {milliseconds(90000), "90 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.duration.count());
    EXPECT_EQ(SecondsText(c.duration), c.text);
  }
  // The bus scan's "about 1:05 left" counts from the same whole seconds.
  EXPECT_EQ(WholeSecondsUp(milliseconds(64001)), 65);
}
