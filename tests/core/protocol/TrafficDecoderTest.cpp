// The traffic window's decoded view for a recorded session: one line per packet, frame and
// answer, with its time, direction, gap and meaning, however the answers came in pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WireBytes.h"
#include "protocol/Blocks.h"
#include "protocol/TrafficDecoder.h"

namespace {

using namespace wire;

// at is in milliseconds and bytes is one write or one read, which may be only a piece of an
// answer.
struct Event {
  bool sent;
  std::int64_t at;
  Bytes bytes;
};

std::vector<std::string> Play(const std::vector<Event>& session) {
  // One decoder serves the whole session, because echoes and gaps are judged against the last
  // request sent.
  traffic::Decoder d;
  std::vector<std::string> out;
  const auto take = [&out](const std::vector<traffic::Line>& lines) {
    for (const traffic::Line& l : lines) out.push_back(traffic::TextLine(l));
  };
  // A call returns the lines that are settled by then. A line can therefore come out after later
  // bytes have arrived, yet it carries the time of its own first byte.
  for (const Event& e : session) take(e.sent ? d.Sent(e.bytes, e.at) : d.Received(e.bytes, e.at));
  // Without the flush, an answer still held at the end of the session would be missing.
  take(d.Flush());
  return out;
}

Bytes Std() { return DefaultStdData().ToVector(); }
// The end is exclusive, so 0 to 10 and 10 to 31 join without gap or overlap; from <= to <= size
// must hold.
Bytes Part(const Bytes& b, std::size_t from, std::size_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

TEST(TrafficDecoder, ARecordedSession) {
  const Bytes request = Packet(5, 0x10);
  const Bytes reply = Reply(Std());
  const std::vector<Event> session{
      {true, 1000, Packet(5, 0x83, 9)},
      // An echoing line: the request comes back first, then the answer in two pieces.
      {true, 1200, request},
      {false, 1201, request},
      {false, 1230, Part(reply, 0, 10)},
      {false, 1245, Part(reply, 10, 31)},
      // Only the echo, then a cut answer, then noise.
      {true, 2500, Packet(6, 0x10)},
      {false, 2501, Packet(6, 0x10)},
      {true, 3500, request},
      {false, 3540, Part(reply, 0, 20)},
      {true, 4500, Frame(5, 0x1B, 0x10, Std())},
      {false, 4600, Bytes{0x13, 0x37}},
  };
  // The two pieces at 1230 and 1245 become one line timed 1.230. Its gap is 30 ms, counted from
  // the request at 1200 and not from the echo at 1201. An echo with no answer before the next
  // request is worded differently from one with an answer behind it.
  EXPECT_EQ(Play(session), (std::vector<std::string>{
                               "    1.000  →  camera 5: Shutter = AES",
                               "    1.200  →  camera 5: read the standard block",
                               "    1.201  ←  the echo of the request (1 ms after the request)",
                               "    1.230  ←  standard block, 31 bytes, complete (30 ms after the request)",
                               "    2.500  →  camera 6: read the standard block",
                               "    2.501  ←  only the echo (1 ms after the request)",
                               "    3.500  →  camera 5: read the standard block",
                               "    3.540  ←  standard block, 20 bytes, incomplete (40 ms after the request)",
                               "    4.500  →  camera 5: write the standard block",
                               "    4.600  ←  2 bytes not understood: 13 37 (100 ms after the request)",
                           }));
}

TEST(TrafficDecoder, CsvLinesQuoteWhatNeedsIt) {
  traffic::Decoder d;
  const std::vector<traffic::Line> sent = d.Sent(Packet(5, 0x89, 5), 12);
  const std::vector<traffic::Line> got = d.Received(Bytes{0x13}, 40);
  const std::vector<traffic::Line> rest = d.Flush();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(rest.size(), 1u);
  // A single odd byte could still grow into something longer, so it is held until Flush.
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(traffic::CsvHeader(), "time_ms,direction,gap_ms,meaning,bytes");
  EXPECT_EQ(traffic::CsvLine(sent[0]), "12,sent,,camera 5: AGC = 30 dB,A1 05 00 89 05 00 00 00 55");
  // The gap is 40 - 12 = 28 ms.
  EXPECT_EQ(traffic::CsvLine(rest[0]), "40,received,28,1 byte not understood: 13,13");
  // A gap of -1 means none and leaves its field empty. The comma and the quotes in the meaning
  // force quoting, with inner quotes doubled; having no bytes leaves the last field empty after
  // its comma.
  EXPECT_EQ(traffic::CsvLine({7, true, -1, "say \"hi\", twice", {}}), "7,sent,,\"say \"\"hi\"\", twice\",");
}

}  // namespace

namespace {

// A block request that nothing answered gets one line once its wait ran out; an answered
// one, a command that asks for nothing, or a wait not yet over gets none.
TEST(TrafficDecoder, ARequestWithoutAReplySaysSo) {
  const struct {
    const char* what;
    Bytes sent;
    Bytes received;
    std::int64_t now;
    std::vector<std::string> lines;
  } cases[] = {
      {"unanswered", Packet(5, 0x10), {}, 1800, {"    1.800  \u2190  no reply within 800 ms"}},
      {"wait not over", Packet(5, 0x10), {}, 1799, {}},
      {"answered in part", Packet(5, 0x10), {0xA1, 0x00}, 5000, {}},
      {"a setting", Packet(5, 0x83, 9), {}, 5000, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    traffic::Decoder d;
    static_cast<void>(d.Sent(c.sent, 1000));
    if (!c.received.empty()) static_cast<void>(d.Received(c.received, 1100));
    std::vector<std::string> out;
    for (const traffic::Line& l : d.NoReply(c.now, 800)) out.push_back(traffic::TextLine(l));
    EXPECT_EQ(out, c.lines);
    EXPECT_TRUE(d.NoReply(c.now + 1000, 800).empty() || c.lines.empty()) << "said twice";
  }
}

}  // namespace
