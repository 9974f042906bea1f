// A line that sends without end (a babbling device, a port on the wrong bus, a device server
// pouring out data or Telnet's doubled IAC) is said to flood, with how much came, and counted
// as an overflow; the bytes are read and thrown away as they come, so nothing piles up.
// Over the recording fake on a scripted clock, and over scripted device servers on loopback.
#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeSerial.h"
#include "RecordingMessages.h"
#include "ScriptedPeer.h"
#include "comm/Comm.h"
#include "comm/net/SerialNet.h"
#include "protocol/BlockTransfer.h"
#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"
#include "protocol/Exchange.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t IAC = 255;
constexpr std::size_t kChunk = 512;  // what the fake's line brings each millisecond of a wait

enum class Over { Fake, Socket, Rfc2217 };

struct FloodCase {
  const char* name;
  Over over;
};

class Flood : public ::testing::TestWithParam<FloodCase> {};

// The peer agrees to what it is asked, waits for the request, then pours `chunk` out until the
// client goes or 5 s have passed.
std::unique_ptr<ScriptedPeer> Pouring(bool telnet, PeerBytes chunk) {
  return std::make_unique<ScriptedPeer>([telnet, chunk](PeerConnection& c) {
    const auto requested = [&] { return (telnet ? c.Data.size() : c.Wire.size()) >= 9; };
    if (!(telnet ? c.Serve(requested) : c.Read(requested))) return;
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline && c.Send(chunk)) {
    }
  });
}

TEST_P(Flood, IsSaidAsAFloodWithTheBytesCountedAndNothingPilesUp) {
  const FloodCase& row = GetParam();
  RecordingMessages boxes;
  FakeSerial fake;
  std::unique_ptr<ScriptedPeer> peer;
  std::size_t mostQueued = 0;
  TransferHooks hooks;
  if (row.over == Over::Fake) {
    serial::SetServices(&fake);
    // A scripted clock: each millisecond of the wait for the answer brings another chunk.
    hooks.Wait = [&](std::uint32_t ms, const std::function<bool()>& done) {
      if (!done || ms != BlockTransfer::kReplyTimeoutMs) return;
      for (std::uint32_t t = 0; t < ms; ++t) {
        fake.Received.insert(fake.Received.end(), kChunk, 0x41);
        mostQueued = std::max(mostQueued, fake.Received.size());
        if (done()) return;
      }
    };
  } else {
    const bool telnet = row.over == Over::Rfc2217;
    // Over RFC 2217 a data byte 255 comes doubled: the stream is all IAC IAC.
    peer = Pouring(telnet, PeerBytes(64 * 1024, telnet ? IAC : 0x41));
    serial::Devices().Set(1, peer->Url(telnet ? "rfc2217" : "socket"));
  }
  {
    TComm comm(nullptr);
    comm.SetRTSStatus(true);
    comm.SetPortOpen(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !comm.Line().Connecting(); }, 5000));
    ASSERT_TRUE(comm.PortOpen()) << (boxes.Shown.empty() ? "" : boxes.Shown[0]);

    ByteArray cmd = NewCmdPacket(), tx, rx, frame, std, title, pzone;
    SetCameraId(cmd, 5);
    InitData(std, title, pzone);
    frame.SetLength(kRxFrameLength);
    BlockTransfer transfer(comm, {cmd, tx, rx, frame, std, title, pzone}, hooks);
    const TransferResult r = transfer.ReadData({true, false, false});

    ASSERT_EQ(r.Replies.size(), 1u);
    EXPECT_EQ(r.Replies[0].Class, ReplyClass::Flood) << r.Replies[0].Sentence;
    EXPECT_EQ(r.Replies[0].Errors.Overflow, 1u);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    const std::string& shown = boxes.Shown[0];
    EXPECT_EQ(shown.rfind("Communication Error\nFlood: ", 0), 0u) << shown;
    EXPECT_EQ(shown.find("No reply"), std::string::npos) << shown;
    EXPECT_NE(shown.find("overflow 1."), std::string::npos) << shown;
    if (row.over == Over::Fake) {
      EXPECT_EQ(r.Replies[0].Sentence, "Flood: " + std::to_string(BlockTransfer::kReplyTimeoutMs * kChunk) +
                                           " bytes came back, more than any answer holds (31 bytes); the first " +
                                           std::to_string(Exchange::kMaxGathered) +
                                           " were looked at, the rest thrown away.");
      // Read as it came: never more than one millisecond's worth waits.
      EXPECT_EQ(mostQueued, kChunk);
    } else {
      // More than the device server's port ever holds: it was read on, not left to pile up.
      const std::size_t counted = std::stoul(shown.substr(std::string("Communication Error\nFlood: ").size()));
      EXPECT_GT(counted, serial::NetPort::kReceiveLimit) << shown;
    }
    comm.SetPortOpen(false);
  }
  serial::SetServices(nullptr);
  serial::Devices().Clear(1);
  if (peer) peer->Join();
}

INSTANTIATE_TEST_SUITE_P(Exchange, Flood,
                         ::testing::Values(FloodCase{"Fake", Over::Fake}, FloodCase{"Socket", Over::Socket},
                                           FloodCase{"Rfc2217DoubledIac", Over::Rfc2217}),
                         [](const ::testing::TestParamInfo<FloodCase>& p) { return std::string(p.param.name); });

}  // namespace
