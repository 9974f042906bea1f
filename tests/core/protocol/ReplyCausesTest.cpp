// What the "Communication Error" box puts an answer down to agrees with Check Bus: an answer
// whose start is missing is the adapter's late turn, not the speed, the wires or noise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WireBytes.h"
#include "protocol/Blocks.h"
#include "protocol/ReplyClass.h"
#include "protocol/TransferMessages.h"

namespace {

using namespace wire;

TEST(ReplyCauses, ALostStartIsPutDownToTheAdapter) {
  const Bytes request = Packet(5, 0x10);
  const Bytes whole = Reply(DefaultStdData().ToVector());
  const Bytes tail(whole.begin() + 6, whole.end());  // the first bytes lost, the end mark there
  Bytes wrongStart = whole;
  wrongStart[0] = 0x5A;
  const struct {
    const char* what;
    Bytes received;
    bool adapter;  // put down to the adapter's turn
  } cases[] = {
      {"start lost", tail, true},
      {"whole length, wrong first byte", wrongStart, false},
      {"no end mark", Bytes(whole.begin() + 6, whole.end() - 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Heard heard;
    heard.Request = request;
    heard.Received = c.received;
    heard.ReplyLength = whole.size();
    const Judgement judged = Classify(heard);
    ASSERT_EQ(judged.Class, ReplyClass::Garbled);
    EXPECT_EQ(StartLost(judged, whole.size()), c.adapter);
    const std::string causes = LikelyCausesOf(judged, heard);
    EXPECT_EQ(causes.find("switches direction by itself") != std::string::npos, c.adapter) << causes;
    EXPECT_EQ(causes.find("another speed") != std::string::npos, !c.adapter) << causes;
    const std::string box = CommunicationErrorText(Block::Standard, judged, heard, {5, "COM1", "/dev/ttyUSB0", 9600}, {});
    EXPECT_NE(box.find(causes), std::string::npos) << box;
  }
}

}  // namespace
