// camsim's RFC 2217 server side and the adapter it plays: what the client's bytes say, in
// order, and which bytes an adapter lets through as RTS goes by.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bytes.h"
#include "camsim/Adapter.h"
#include "camsim/ComPortServer.h"

namespace camsim {
namespace {

using namespace camsim::test;
using std::chrono::milliseconds;
using Kind = PortEvent::Kind;

constexpr std::uint8_t IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;

Bytes Sub(std::uint8_t code, const Bytes& value) { return Cat({{IAC, SB, 44, code}, value, {IAC, SE}}); }

std::vector<PortEvent> FeedAll(ComPortServer& server, const Bytes& bytes) {
  std::vector<PortEvent> events;
  server.Feed(bytes.data(), bytes.size(), events);
  return events;
}

TEST(CamSimComPort, NegotiatesBinaryAndTheComPortOptionOnlyOnce) {
  ComPortServer server;
  // The tool's opening, then the same again: a second request of an agreed option is not answered.
  const Bytes opening{IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 44};
  EXPECT_TRUE(FeedAll(server, opening).empty());
  EXPECT_EQ(server.TakeSend(), (Bytes{IAC, DO, 0, IAC, WILL, 0, IAC, DO, 44}));
  FeedAll(server, opening);
  EXPECT_EQ(server.TakeSend(), Bytes{});
  // Anything else is refused; a refusal of binary is followed.
  FeedAll(server, {IAC, DO, 1, IAC, WILL, 24, IAC, DONT, 0, IAC, WONT, 44});
  EXPECT_EQ(server.TakeSend(), (Bytes{IAC, WONT, 1, IAC, DONT, 24, IAC, WONT, 0, IAC, DONT, 44}));
}

TEST(CamSimComPort, CommandsAreAnsweredAsAServerAnswersThem) {
  struct Case {
    const char* name;
    Bytes command;
    Bytes answer;
    std::vector<PortEvent> events;
  };
  const Case cases[] = {
      {"speed question", Sub(1, {0, 0, 0, 0}), Sub(101, {0, 0, 0x25, 0x80}), {}},
      {"speed 4800", Sub(1, {0, 0, 0x12, 0xC0}), Sub(101, {0, 0, 0x12, 0xC0}), {{Kind::Speed, {}, false, 4800}}},
      {"data size", Sub(2, {8}), Sub(102, {8}), {}},
      {"data size question", Sub(2, {0}), Sub(102, {8}), {}},
      {"parity none", Sub(3, {1}), Sub(103, {1}), {}},
      {"stop bits question", Sub(4, {0}), Sub(104, {1}), {}},
      {"no flow control", Sub(5, {1}), Sub(105, {1}), {}},
      {"RTS on", Sub(5, {11}), Sub(105, {11}), {{Kind::Rts, {}, true, 0}}},
      {"RTS off", Sub(5, {12}), Sub(105, {12}), {{Kind::Rts, {}, false, 0}}},
      {"DTR on", Sub(5, {8}), Sub(105, {8}), {{Kind::Dtr, {}, true, 0}}},
      {"line state mask", Sub(10, {0x1E}), Sub(110, {0x1E}), {}},
      {"purge from the line", Sub(12, {1}), Sub(112, {1}), {{Kind::Purge, {}, false, 0}}},
      {"signature", Sub(0, {}), Sub(100, {'c', 'a', 'm', 's', 'i', 'm'}), {}},
      {"a value with IAC, doubled", Sub(1, {0, 0, IAC, IAC, IAC, IAC}), Sub(101, {0, 0, IAC, IAC, IAC, IAC}),
       {{Kind::Speed, {}, false, 0xFFFF}}},
      {"a speed of no size", Sub(1, {0x25}), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPortServer server;
    EXPECT_EQ(FeedAll(server, c.command), c.events);
    EXPECT_EQ(server.TakeSend(), c.answer);
  }
}

// An RTS switch falls between exactly the data bytes it came between, however the stream
// was cut; IAC IAC is one data byte 0xFF.
TEST(CamSimComPort, DataAndSwitchesComeInTheirOrder) {
  const Bytes stream = Cat({{0xA1, 0x05, IAC, IAC}, Sub(5, {12}), {0x55}, Sub(5, {11}), {0x10}});
  const std::vector<PortEvent> expected{{Kind::Data, {0xA1, 0x05, 0xFF}, false, 0},
                                        {Kind::Rts, {}, false, 0},
                                        {Kind::Data, {0x55}, false, 0},
                                        {Kind::Rts, {}, true, 0},
                                        {Kind::Data, {0x10}, false, 0}};
  ComPortServer whole;
  EXPECT_EQ(FeedAll(whole, stream), expected);

  ComPortServer bytewise;
  std::vector<PortEvent> events;
  for (const std::uint8_t b : stream) bytewise.Feed(&b, 1, events);
  // Byte by byte the data comes in more pieces; joined they are the same.
  std::vector<PortEvent> joined;
  for (const PortEvent& e : events) {
    if (e.kind == Kind::Data && !joined.empty() && joined.back().kind == Kind::Data)
      joined.back().data.insert(joined.back().data.end(), e.data.begin(), e.data.end());
    else
      joined.push_back(e);
  }
  EXPECT_EQ(joined, expected);
  EXPECT_EQ(bytewise.TakeSend(), whole.TakeSend());

  Bytes out;
  ComPortServer::EncodeData({0xA1, 0xFF, 0x55}, out);
  EXPECT_EQ(out, (Bytes{0xA1, IAC, IAC, 0x55}));
}

TEST(CamSimComPort, AnOverlongSubnegotiationIsDropped) {
  ComPortServer server;
  Bytes huge(ComPortServer::kMaxSubnegotiation + 10, 0x01);
  const std::vector<PortEvent> events = FeedAll(server, Cat({Sub(5, huge), {0xA1}}));
  EXPECT_EQ(events, (std::vector<PortEvent>{{Kind::Data, {0xA1}, false, 0}}));
  EXPECT_EQ(server.TakeSend(), Bytes{});
}

// Which bytes pass, as RTS goes: on (the open's state), off at 100 ms, on at 300 ms.
TEST(CamSimAdapter, PassesBytesAsItsDriverFollowsRts) {
  struct Case {
    const char* name;
    AdapterModel model;
    // At 50 ms (RTS on), 105, 130 and 250 ms (RTS off since 100), and 310 ms (on again).
    bool sends50, hears50, hears105, hears130, sends250, hears250, hears310;
  };
  const Case cases[] = {
      {"no adapter played", {}, true, true, true, true, true, true, true},
      {"driver on with RTS on", {true, false, 0}, true, false, true, true, false, true, false},
      {"driver on with RTS off", {true, true, 0}, false, true, false, false, true, false, true},
      {"needs 20 ms to turn round", {true, false, 20}, true, false, false, true, false, true, false},
      {"RTS low and 20 ms", {true, true, 20}, false, true, false, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Adapter a(c.model);
    const auto ms = [](int n) { return Nanos{milliseconds(n)}; };
    EXPECT_EQ(a.Sends(ms(50)), c.sends50);
    EXPECT_EQ(a.Hears(ms(50)), c.hears50);
    a.SetRts(false, ms(100));
    EXPECT_EQ(a.Hears(ms(105)), c.hears105);
    EXPECT_EQ(a.Hears(ms(130)), c.hears130);
    EXPECT_EQ(a.Sends(ms(250)), c.sends250);
    EXPECT_EQ(a.Hears(ms(250)), c.hears250);
    a.SetRts(true, ms(300));
    EXPECT_EQ(a.Hears(ms(310)), c.hears310);
  }
}

TEST(CamSimAdapter, ByteTimeIsTenBits) {
  EXPECT_EQ(9 * ByteTime(9600), Nanos{9'374'994});  // 9.375 ms, to the nanosecond's rounding
  EXPECT_EQ(31 * ByteTime(4800), Nanos{64'583'323});
}

}  // namespace
}  // namespace camsim
