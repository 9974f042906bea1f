// The network backends of the serial layer against a scripted device server on the loopback
// interface: how an open fails, what goes on the wire for data, settings, lines and purges,
// Telnet split across reads both ways, a dropped connection, and servers that never stop
// talking.
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LineStates.h"
#include "RecordingMessages.h"
#include "ScriptedPeer.h"
#include "Ser2Net.h"
#include "comm/Comm.h"
#include "comm/net/Rfc2217Codec.h"
#include "comm/net/SerialNet.h"
#include "comm/net/TcpLink.h"
#include "comm/SerialPort.h"
#include "protocol/BlockTransfer.h"
#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;

// The client's opening: binary both ways, the com port option.
const PeerBytes kOpening{IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 44};

std::unique_ptr<serial::Port> Open(const std::string& url, std::string& reason) {
  return serial::PlatformServices().Open(url, reason);
}

// Asks the port until `count` bytes wait; false after 5 s or when it fails.
bool WaitForBytes(serial::Port& port, std::uint32_t count) {
  const auto deadline = Clock::now() + 5s;
  std::uint32_t errors = 0, waiting = 0;
  while (Clock::now() < deadline) {
    if (!port.ClearError(errors, waiting)) return false;
    if (waiting >= count) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

bool Contains(const PeerBytes& haystack, const PeerBytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}


// ---- Opening --------------------------------------------------------------------------------

TEST(NetworkOpen, FailuresNameTheDeviceAsTypedAndSayWhy) {
  ScriptedPeer refuser([](PeerConnection& c) {
    c.Read([&] { return c.Wire.size() >= kOpening.size(); });
    c.Send({IAC, WONT, 0, IAC, DONT, 0, IAC, DONT, 44});
    c.ReadUntilClosed();
  });
  // A raw TCP server whose own serial port cannot be opened: it says so and hangs up.
  ScriptedPeer hangsUp([](PeerConnection& c) {
    c.Send({'D', 'e', 'v', 'i', 'c', 'e', ' ', 'o', 'p', 'e', 'n', ' ', 'f', 'a', 'i', 'l', 'u', 'r', 'e', '\r', '\n'});
    c.Close();
  });
  const std::string closed = std::to_string(FreeLoopbackPort());
  const std::string malformed = "not a valid address (rfc2217://HOST:PORT or socket://HOST:PORT)";
  const struct {
    std::string device;
    std::string why;
  } cases[] = {
      {"rfc2217://127.0.0.1:" + closed, "connection refused"},
      {"socket://127.0.0.1:" + closed, "connection refused"},
      {"socket://localhost:" + closed, "connection refused"},  // a name, looked up first
      {refuser.Url("rfc2217"), "the server does not speak RFC 2217"},
      {hangsUp.Url("socket"), "the server closed the connection, saying \"Device open failure\""},
      {"rfc2217://127.0.0.1", malformed},
      {"socket://127.0.0.1:65536", malformed},
      {"socket://127.0.0.1:0", malformed},
      {"RFC2217://cam gate:2217", malformed},
      {"socket://[::1:2217", malformed},
      {"rfc2217://127.0.0.1:2217/extra", malformed},
      {"socket://:2217", malformed},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_EQ(Open(c.device, reason), nullptr) << c.device;
    EXPECT_EQ(reason, c.device + ": " + c.why);
  }
}

// What the user sees: the message of any port that fails to open, the address as typed.
TEST(NetworkOpen, TheToolSaysErrorOpeningSerialPort) {
  RecordingMessages boxes;
  const std::string device = "rfc2217://127.0.0.1:" + std::to_string(FreeLoopbackPort());
  const std::string saved = serial::Devices().DeviceFor("COM2");
  serial::Devices().Set(2, device);
  TComm comm(nullptr);
  comm.SetCommPort(TComPortNumber::pnCOM2);
  comm.SetPortOpen(true);
  serial::Devices().Set(2, saved);
  // The open runs beside the caller and says so until it ends.
  EXPECT_EQ(comm.Line().ConnectingText(), "connecting to " + device + " (3 s at most)");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !comm.Line().Connecting(); }, 5000));
  EXPECT_FALSE(comm.PortOpen());
  EXPECT_EQ(boxes.Shown, (std::vector<std::string>{"Error opening serial port\n" + device + ": connection refused"}));
}

// A server that cannot open its own serial port takes the connection and then hangs up,
// saying why in plain text (ser2net does): the message passes that on.
TEST(NetworkOpen, AServerThatHangsUpAtTheOpenIsQuoted) {
  ScriptedPeer peer([](PeerConnection& c) {
    c.Read([&] { return c.Wire.size() >= kOpening.size(); });
    c.Send({IAC, DO, 44, IAC, DO, 0, IAC, WILL, 0});
    c.Send({'P', 'o', 'r', 't', ' ', 'a', 'l', 'r', 'e', 'a', 'd', 'y', ' ', 'i', 'n', ' ', 'u', 's', 'e', '\r', '\n'});
    // Everything the client sends before hanging up (the two commands after the options),
    // so that the close is an orderly one.
    c.Read([&] { return c.Wire.size() >= kOpening.size() + 17; });
    c.Close();
  });
  std::string reason;
  EXPECT_EQ(Open(peer.Url("rfc2217"), reason), nullptr);
  EXPECT_EQ(reason, peer.Url("rfc2217") + ": the server closed the connection, saying \"Port already in use\"");

  for (const auto mode : {Ser2NetProcess::Mode::Rfc2217, Ser2NetProcess::Mode::Raw}) {
    Ser2NetProcess server("/nonexistent/ttyUSB9", mode);
    EXPECT_EQ(Open(server.Url(), reason), nullptr);
    EXPECT_EQ(reason.rfind(server.Url() + ": the server ", 0), 0u) << reason;
    EXPECT_NE(reason.find("saying \"Device open failure"), std::string::npos) << reason;
  }
}

// Neither a server that takes the connection and then says nothing, nor one whose queue is
// full and never takes it, holds the open beyond its three seconds.
TEST(NetworkOpen, ServersThatNeverAnswerAreGivenUpWithTheReason) {
  ScriptedPeer silent([](PeerConnection& c) { c.ReadUntilClosed(); });
  std::string reason;
  EXPECT_EQ(Open(silent.Url("rfc2217"), reason), nullptr);
  EXPECT_EQ(reason, silent.Url("rfc2217") + ": no answer within 3 s");
  silent.Join();
  ASSERT_EQ(silent.Wires.size(), 1u);
  EXPECT_EQ(silent.Wires[0], kOpening);

  // A listen queue of one that a first connection fills: the next one is never taken.
  ScriptedPeer full([](PeerConnection&) {}, 0, 0);
  const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(full.Port());
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(Open(full.Url("socket"), reason), nullptr);
  EXPECT_EQ(reason, full.Url("socket") + ": no answer within 3 s");
  {
    // A reopen after a loss tries briefly: the window is not held for the whole 3 s each time.
    serial::OpenTimeLimit brief(std::chrono::milliseconds(500));
    EXPECT_EQ(Open(full.Url("socket"), reason), nullptr);
    EXPECT_EQ(reason, full.Url("socket") + ": no answer within 1 s");
  }
  close(filler);
}

TEST(NetworkOpen, ASecondOpenOfTheSameServerIsBusyUntilTheFirstCloses) {
  ScriptedPeer peer([](PeerConnection& c) { c.ReadUntilClosed(); }, 2);
  std::string reason;
  std::unique_ptr<serial::Port> first = Open(peer.Url("socket"), reason);
  ASSERT_NE(first, nullptr) << reason;
  EXPECT_EQ(Open(peer.Url("rfc2217"), reason), nullptr);
  EXPECT_EQ(reason, peer.Url("rfc2217") + ": busy \u2014 already open in this program");
  first->Close();
  EXPECT_NE(Open(peer.Url("socket"), reason), nullptr) << reason;
}

// ---- RFC 2217 on the wire -------------------------------------------------------------------

TEST(Rfc2217Port, SettingsLinesAndPurgesGoAsComPortCommands) {
  // This server runs at 9600 whatever it is asked, and knows no flow control (it answers 0).
  const auto answer = [](std::uint8_t code, const PeerBytes& value) {
    if (code == 1) return PeerBytes{0x00, 0x00, 0x25, 0x80};
    if (code == 5 && value == PeerBytes{1}) return PeerBytes{0};
    return value;
  };
  ScriptedPeer peer([&](PeerConnection& c) {
    c.Serve([&] { return c.Commands.size() >= 22 || c.ClientClosed; }, kPeerTimeout, answer);
    c.ReadUntilClosed();
  });
  std::string reason;
  std::unique_ptr<serial::Port> port = Open(peer.Url("rfc2217"), reason);
  ASSERT_NE(port, nullptr) << reason;

  EXPECT_TRUE(port->SetLineState(LineOf(9600))) << port->ErrorText();
  EXPECT_TRUE(port->EscapeFunction(serial::Escape::SetDtr));
  EXPECT_TRUE(port->EscapeFunction(serial::Escape::ClearRts));
  EXPECT_TRUE(port->Purge(serial::kPurgeRxClear | serial::kPurgeTxClear));
  EXPECT_TRUE(port->Purge(serial::kPurgeRxClear));
  EXPECT_TRUE(port->Purge(serial::kPurgeTxClear));
  EXPECT_FALSE(port->SetLineState(LineOf(19200)));
  EXPECT_EQ(port->ErrorText(), "the server refused speed 19200");
  serial::LineState now;
  ASSERT_TRUE(port->GetLineState(now));
  EXPECT_EQ(now.BaudRate, 9600);  // what the server runs at
  EXPECT_TRUE(port->SetLineState(LineOf(9600, 7, 2, 1))) << port->ErrorText();  // 7E1.5
  port->Close();
  peer.Join();

  using Command = std::pair<std::uint8_t, PeerBytes>;
  const std::vector<Command> expected{
      {10, {0x1E}},                  // line errors notified
      {1, {0x00, 0x00, 0x00, 0x00}},  // the port's speed, asked at the open
      {1, {0x00, 0x00, 0x25, 0x80}}, {2, {8}}, {3, {1}}, {4, {1}}, {5, {1}},
      {5, {8}},   // DTR on
      {5, {12}},  // RTS off
      {12, {3}},  // purge both buffers
      {12, {1}},  // the server's buffer of data from the line
      {12, {2}},  // its buffer of data towards the line
      {1, {0x00, 0x00, 0x4B, 0x00}}, {2, {8}}, {3, {1}}, {4, {1}}, {5, {1}},
      {1, {0x00, 0x00, 0x25, 0x80}}, {2, {7}}, {3, {3}}, {4, {3}}, {5, {1}},
  };
  ASSERT_EQ(peer.CommandsSeen.size(), 1u);
  EXPECT_EQ(peer.CommandsSeen[0], expected);
}

TEST(Rfc2217Port, IacAndCommandsSplitAcrossReadsInBothDirections) {
  const PeerBytes frame{0xA1, 0x07, 0x00, 0xFF, 0x14, 0x11, 'A', 0xFF, 0xFF, 0x0D, 0x00, 0x0D, 0x55};
  ScriptedPeer peer([&](PeerConnection& c) {
    if (!c.Serve([&] { return c.Data.size() >= frame.size(); })) return;
    // A1 00 FF 4E 0D 00 55 and the modem lines CD, DSR and CTS, cut in awkward places.
    const PeerBytes pieces[] = {{0xA1, 0x00, IAC}, {IAC, 0x4E, IAC, SB, 44, 107}, {0xB0, IAC}, {SE, 0x0D, 0x00, 0x55}};
    for (const PeerBytes& piece : pieces) {
      c.Send(piece);
      c.Pause(30ms);
    }
    c.ReadUntilClosed();
  });
  std::string reason;
  std::unique_ptr<serial::Port> port = Open(peer.Url("rfc2217"), reason);
  ASSERT_NE(port, nullptr) << reason;
  ASSERT_TRUE(port->SetLineState(LineOf(9600))) << port->ErrorText();
  // Byte by byte, as TComm writes.
  for (const std::uint8_t b : frame) {
    std::uint32_t written = 0;
    ASSERT_TRUE(port->Write(&b, 1, written));
    EXPECT_EQ(written, 1u);
  }
  ASSERT_TRUE(WaitForBytes(*port, 7));
  std::uint8_t got[16] = {};
  std::uint32_t count = 0;
  ASSERT_TRUE(port->Read(got, sizeof got, count));
  EXPECT_EQ(PeerBytes(got, got + count), (PeerBytes{0xA1, 0x00, 0xFF, 0x4E, 0x0D, 0x00, 0x55}));
  std::uint32_t lines = 0;
  ASSERT_TRUE(port->ModemStatus(lines));
  EXPECT_EQ(lines, serial::kModemCd | serial::kModemDsr | serial::kModemCts);
  port->Close();
  peer.Join();

  ASSERT_EQ(peer.DataSeen.size(), 1u);
  EXPECT_EQ(peer.DataSeen[0], frame);
  // On the wire every 0xFF is doubled and CR goes bare: binary was agreed.
  EXPECT_TRUE(Contains(peer.Wires[0], {0xA1, 0x07, 0x00, 0xFF, 0xFF, 0x14, 0x11, 'A', 0xFF, 0xFF, 0xFF, 0xFF, 0x0D, 0x00, 0x0D, 0x55}));
}

// ---- Dropped connections and endless talk ---------------------------------------------------

class NetworkPort : public ::testing::TestWithParam<const char*> {};

// The server goes away in the middle of an answer: the port says so, and stays lost. A write
// after the server hung up fails at once rather than pass for sent.
TEST_P(NetworkPort, ADroppedConnectionIsAPortThatWentAway) {
  ScriptedPeer peer([](PeerConnection& c) {
    if (!c.Serve([&] { return c.Data.size() >= 9; })) return;
    c.Send({0xA1, 0x00, 0x00, 0x01});
    c.Close();
  });
  const std::uint8_t request[9] = {0xA1, 0x07, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x55};
  std::string reason;
  std::unique_ptr<serial::Port> reader = Open(peer.Url(GetParam()), reason);
  ASSERT_NE(reader, nullptr) << reason;
  std::uint32_t written = 0;
  ASSERT_TRUE(reader->Write(request, 9, written));
  EXPECT_FALSE(reader->Lost());
  std::uint32_t errors = 0, waiting = 0;
  const auto deadline = Clock::now() + 5s;
  while (reader->ClearError(errors, waiting) && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
  EXPECT_TRUE(reader->Lost());
  EXPECT_EQ(reader->ErrorText(), "the server closed the connection");
  std::uint8_t buffer[16];
  EXPECT_FALSE(reader->Read(buffer, sizeof buffer, written));
  EXPECT_FALSE(reader->Write(request, 9, written));
  EXPECT_EQ(reader->ErrorText(), "the server closed the connection");
  reader.reset();
  peer.Join();

  ScriptedPeer quitter([](PeerConnection& c) {
    if (c.Serve([&] { return c.Data.size() >= 9; })) c.Close();
  });
  std::unique_ptr<serial::Port> writer = Open(quitter.Url(GetParam()), reason);
  ASSERT_NE(writer, nullptr) << reason;
  ASSERT_TRUE(writer->Write(request, 9, written));
  quitter.Join();
  EXPECT_FALSE(writer->Write(request, 1, written));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(writer->Lost());
}

// A server that sends data without end fills the receive queue to its bound and no further;
// the rest is dropped and reported as an overflow.
TEST_P(NetworkPort, EndlessDataIsBounded) {
  const bool telnet = std::string(GetParam()) == "rfc2217";
  ScriptedPeer peer([telnet](PeerConnection& c) {
    // Over RFC 2217 the flood starts once the client has negotiated (its first command).
    c.Serve([&] { return !telnet || c.Commands.size() >= 1; });
    const PeerBytes chunk(64 * 1024, 0x41);
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline && c.Send(chunk)) {
    }
  });
  std::string reason;
  std::unique_ptr<serial::Port> port = Open(peer.Url(GetParam()), reason);
  ASSERT_NE(port, nullptr) << reason;
  std::uint32_t errors = 0, waiting = 0, seen = 0;
  for (int i = 0; i < 40 && !(errors & serial::kErrRxOverflow); ++i) {
    ASSERT_TRUE(port->ClearError(errors, waiting)) << port->ErrorText();
    EXPECT_LE(waiting, serial::NetPort::kReceiveLimit);
    seen = std::max(seen, waiting);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(errors & serial::kErrRxOverflow);
  EXPECT_EQ(seen, serial::NetPort::kReceiveLimit);
  port->Close();
}

// Written a byte at a time, as TComm writes, a packet still leaves in one piece: one lost
// segment on a long way must not leave a gap in its middle.
TEST_P(NetworkPort, APacketWrittenAByteAtATimeLeavesWhole) {
  const PeerBytes packet{0xA1, 0x07, 0x00, 0x83, 0x09, 0x00, 0x00, 0x00, 0x55};
  ScriptedPeer peer([&](PeerConnection& c) {
    c.Serve([&] { return c.Data.size() >= packet.size(); });
    c.ReadUntilClosed();
  });
  std::string reason;
  std::unique_ptr<serial::Port> port = Open(peer.Url(GetParam()), reason);
  ASSERT_NE(port, nullptr) << reason;
  for (const std::uint8_t b : packet) {
    std::uint32_t written = 0;
    ASSERT_TRUE(port->Write(&b, 1, written));
    std::this_thread::sleep_for(3ms);  // time enough for a byte sent alone to arrive alone
  }
  port->EndOfOutput();
  ASSERT_TRUE(port->Drain()) << port->ErrorText();
  port->Close();
  peer.Join();
  ASSERT_EQ(peer.Wires.size(), 1u);
  const PeerBytes& wire = peer.Wires[0];
  const auto at = std::search(wire.begin(), wire.end(), packet.begin(), packet.end());
  ASSERT_NE(at, wire.end());
  const std::size_t start = static_cast<std::size_t>(at - wire.begin());
  // The read that brought the packet's first byte brought its last one too.
  const std::vector<std::size_t>& ends = peer.ReadEndsSeen[0];
  const auto read = std::upper_bound(ends.begin(), ends.end(), start);
  ASSERT_NE(read, ends.end());
  EXPECT_GE(*read, start + packet.size()) << "the packet came in pieces; reads ended at "
                                          << ::testing::PrintToString(ends);
}

// A close loses nothing and resets nothing: the server's last answers, even those sent after
// it saw our end, are read before the connection goes.
TEST_P(NetworkPort, ACloseIsOrderly) {
  bool reset = true, sawEnd = false;
  ScriptedPeer peer([&](PeerConnection& c) {
    c.Serve([&] { return c.Data.size() >= 1; });
    sawEnd = c.ReadUntilClosed();
    c.Send(PeerBytes(64, 0x41));
    c.ShutdownSend();
    reset = c.ResetWithin(300ms);
  });
  std::string reason;
  std::unique_ptr<serial::Port> port = Open(peer.Url(GetParam()), reason);
  ASSERT_NE(port, nullptr) << reason;
  const std::uint8_t b = 0x42;
  std::uint32_t written = 0;
  ASSERT_TRUE(port->Write(&b, 1, written));
  port->EndOfOutput();
  port->Close();
  peer.Join();
  EXPECT_TRUE(sawEnd);
  EXPECT_FALSE(reset);
  ASSERT_EQ(peer.DataSeen.size(), 1u);
  EXPECT_EQ(peer.DataSeen[0], PeerBytes{0x42});
}

// A server that stops reading: our output waits in the system's buffers, then in the link's
// bounded queue, and then a write fails instead of memory growing.
TEST_P(NetworkPort, OutputToAServerThatStopsReadingStallsWithinItsBound) {
  const bool telnet = std::string(GetParam()) == "rfc2217";
  std::atomic<bool> done{false};
  ScriptedPeer peer([&](PeerConnection& c) {
    c.Serve([&] { return !telnet || c.Commands.size() >= 1; });
    const auto deadline = Clock::now() + 20s;
    while (!done && Clock::now() < deadline) c.Pause(10ms);
  });
  // The most the system may buffer: our send buffer and the server's receive buffer at
  // their largest.
  const auto largest = [](const char* file) {
    std::ifstream in(file);
    std::size_t low = 0, normal = 0, high = 0;
    in >> low >> normal >> high;
    return high;
  };
  const std::size_t bound = largest("/proc/sys/net/ipv4/tcp_wmem") + largest("/proc/sys/net/ipv4/tcp_rmem") +
                            serial::TcpLink::kQueueLimit + 1024;
  std::string reason;
  std::unique_ptr<serial::Port> port = Open(peer.Url(GetParam()), reason);
  ASSERT_NE(port, nullptr) << reason;
  const std::vector<std::uint8_t> chunk(1024, 0x41);
  std::size_t sent = 0;
  std::uint32_t written = 0;
  while (sent <= bound && port->Write(chunk.data(), static_cast<std::uint32_t>(chunk.size()), written)) {
    sent += written;
  }
  done = true;
  EXPECT_LE(sent, bound);
  EXPECT_EQ(port->ErrorText(), "output stalled: the server takes no more data");
  EXPECT_FALSE(port->Lost());
  port.reset();
}

INSTANTIATE_TEST_SUITE_P(Schemes, NetworkPort, ::testing::Values("rfc2217", "socket"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

// Option requests without end, never the one that matters: the open ends on time with the
// reason, and the client's answers stay few.
TEST(Rfc2217Port, EndlessNegotiationIsBounded) {
  ScriptedPeer peer([](PeerConnection& c) {
    PeerBytes flood;
    for (int i = 0; i < 500; ++i) flood.insert(flood.end(), {IAC, WILL, 1, IAC, WONT, 1, IAC, DO, 3, IAC, SB, 44, 107});
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline && !c.ClientClosed && c.Send(flood)) c.Read([] { return false; }, 5ms);
    c.ReadUntilClosed();
  });
  std::string reason;
  EXPECT_EQ(Open(peer.Url("rfc2217"), reason), nullptr);
  EXPECT_EQ(reason, peer.Url("rfc2217") + ": the server does not stop negotiating options");
  peer.Join();
  ASSERT_EQ(peer.Wires.size(), 1u);
  EXPECT_LE(peer.Wires[0].size(), kOpening.size() + 3u * serial::Rfc2217Codec::kMaxAnswers);
}

}  // namespace

// A device server that hangs up while the port sits idle is noticed without any timer running
// while the connection was healthy; the next command says why the port is not open.
TEST(NetworkWatch, AServerThatHangsUpWhileIdleIsNoticedWithoutPolling) {
  RecordingMessages boxes;
  ScriptedPeer peer([](PeerConnection& c) {
    c.Serve([] { return false; }, std::chrono::milliseconds(1500));
    c.Close();
  });
  const std::string saved = serial::Devices().DeviceFor("COM2");
  serial::Devices().Set(2, peer.Url("rfc2217"));
  TComm comm(nullptr);
  comm.SetCommPort(TComPortNumber::pnCOM2);
  comm.SetPortOpen(true);
  serial::Devices().Set(2, saved);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !comm.Line().Connecting(); }, 5000));
  ASSERT_TRUE(comm.PortOpen()) << (boxes.Shown.empty() ? "" : boxes.Shown[0]);
  EXPECT_FALSE(comm.PollTimer().isActive());
  EXPECT_FALSE(comm.Line().ReconnectTimer().isActive());

  peer.Join();  // the server has hung up
  ASSERT_TRUE(QTest::qWaitFor([&] { return comm.Line().Lost(); }, 1000));
  EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown[0];
  EXPECT_FALSE(comm.OutputByte(ByteArray{0x01}));
  EXPECT_EQ(boxes.Shown, (std::vector<std::string>{"COM Port is not opened yet!\n" + peer.Url("rfc2217") +
                                                   ": the server closed the connection\n"
                                                   "It is opened again as soon as the device is back."}));
  comm.SetPortOpen(false);
}

// A device server that stops answering: a change of the line settings waits for its
// confirmation as long as ever, but beside the caller's thread, which goes on handling its
// events; then the refusal is said with the reason and the settings stay as the port runs.
TEST(NetworkWatch, ASettingThatIsNeverConfirmedLeavesTheThreadFree) {
  RecordingMessages boxes;
  ScriptedPeer peer([](PeerConnection& c) {
    c.Serve([&] { return !c.Data.empty(); });
    c.Read([] { return false; }, std::chrono::milliseconds(5000));  // silent from now on
  });
  const std::string saved = serial::Devices().DeviceFor("COM2");
  serial::Devices().Set(2, peer.Url("rfc2217"));
  TComm comm(nullptr);
  comm.SetCommPort(TComPortNumber::pnCOM2);
  comm.SetPortOpen(true);
  serial::Devices().Set(2, saved);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !comm.Line().Connecting(); }, 5000));
  ASSERT_TRUE(comm.PortOpen()) << (boxes.Shown.empty() ? "" : boxes.Shown[0]);
  ASSERT_TRUE(comm.OutputByte(ByteArray{0x00}));
  QTest::qWait(200);  // the server has taken the byte and says nothing more

  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(50);
  comm.SetBaudRate(4800);
  EXPECT_GT(ticks, 10);  // the wait took its 3 s, and the timer went on ticking through it
  EXPECT_EQ(boxes.Shown, (std::vector<std::string>{"Error setting serial port\n" + peer.Url("rfc2217") +
                                                   ": the server did not confirm the line settings within 3 s"}));
  EXPECT_EQ(comm.BaudRate(), 9600);
  EXPECT_TRUE(comm.PortOpen());
  comm.SetPortOpen(false);
}

namespace {

using Setting = serial::Rfc2217Codec::Setting;

const PeerBytes kRequest{0xA1, 0x07, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x55};
const PeerBytes kReply{0xA1, 0x00, 0x31, 0x32, 0x33, 0x34, 0x55};

// Writes as TComm does: a byte at a time, then the end of the packet.
bool WritePacket(serial::Port& port, const PeerBytes& packet) {
  for (const std::uint8_t b : packet) {
    std::uint32_t written = 0;
    if (!port.Write(&b, 1, written) || written != 1) return false;
  }
  port.EndOfOutput();
  return true;
}

// Asks the port for up to `within`; the bytes that came (all of them once `count` are there).
PeerBytes ReadWithin(serial::Port& port, std::uint32_t count, std::chrono::milliseconds within) {
  const auto deadline = Clock::now() + within;
  std::uint32_t errors = 0, waiting = 0;
  while (port.ClearError(errors, waiting) && waiting < count && Clock::now() < deadline) {
    std::this_thread::sleep_for(2ms);
  }
  std::uint8_t buffer[64];
  std::uint32_t got = 0;
  if (!port.Read(buffer, sizeof buffer, got)) return {};
  return PeerBytes(buffer, buffer + got);
}

const PeerBytes kSuspend{IAC, SB, 44, 108, IAC, SE};
const PeerBytes kResume{IAC, SB, 44, 109, IAC, SE};

}  // namespace

// Real servers differ from the letter of RFC 2217 in what they answer. Against each of these
// the tool opens, sets the line and talks to the camera the way the bus scan does: a purge,
// the request, the reply, in rounds of 600 ms.
TEST(Rfc2217Port, QuirkyServersStillCarryTheCameraTraffic) {
  constexpr int kRounds = 4;
  constexpr auto kRound = 600ms;
  using Answerer = PeerConnection::Answerer;
  const Answerer echo = [](std::uint8_t, const PeerBytes& value) { return value; };
  const struct Row {
    const char* what;
    Answerer answer;
    bool agreeWithWill;   // WILL COM-PORT where DO is due
    bool suspend;         // holds our output for 300 ms from the open's speed answer
    bool storm;           // negotiates without end instead of the first reply
    int firstReply;       // the first round whose reply must come; from there on every one
    std::string note;     // the port's note on unconfirmed settings
    std::string failure;  // the reason the port fails with (empty: it does not)
  } rows[] = {
      {"answers everything", echo, false, false, false, 0, "", ""},
      // Until a purge has gone unanswered for its second, what comes after the request that
      // followed it is its reply; after that a purge drops nothing that comes after it.
      {"no purge answers",
       [](std::uint8_t code, const PeerBytes& value) -> std::optional<PeerBytes> {
         if (code == 12) return std::nullopt;
         return value;
       },
       false, false, false, 0, "", ""},
      {"an 8-byte speed answer",
       [](std::uint8_t code, const PeerBytes& value) {
         PeerBytes v = value;
         if (code == 1) v.insert(v.end(), 4, 0);
         return v;
       },
       false, false, false, 0, "", ""},
      {"WILL instead of DO", echo, true, false, false, 0, "", ""},
      {"no flow-control answer",
       [](std::uint8_t code, const PeerBytes& value) -> std::optional<PeerBytes> {
         if (code == 5 && !value.empty() && value[0] <= 3) return std::nullopt;
         return value;
       },
       false, false, false, 0, "The device server does not confirm these settings, taken as set: flow control.", ""},
      {"answers only the speed",
       [](std::uint8_t code, const PeerBytes& value) -> std::optional<PeerBytes> {
         if (code != 1) return std::nullopt;
         return value;
       },
       false, false, false, 0,
       "The device server does not confirm these settings, taken as set: data bits, parity, stop bits, flow control.",
       ""},
      {"SUSPEND then RESUME", echo, false, true, false, 0, "", ""},
      {"an answer storm", echo, false, false, true, kRounds, "", "the server does not stop negotiating options"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    bool heldWhileSuspended = true;
    ScriptedPeer peer([&](PeerConnection& c) {
      if (row.agreeWithWill) {
        c.OnOption = [](std::uint8_t verb, std::uint8_t option) {
          if (option == 44) return PeerBytes{IAC, WILL, 44};
          return PeerBytes{IAC, static_cast<std::uint8_t>(verb == WILL ? DO : WILL), option};
        };
      }
      // The open's speed question, then the line settings: SET-BAUDRATE `n` times.
      const auto speedAsked = [&c](long n) {
        return [&c, n] {
          return std::count_if(c.Commands.begin(), c.Commands.end(), [](const auto& k) { return k.first == 1; }) >= n;
        };
      };
      if (row.suspend) {
        // Ahead of the open's speed answer, so that the settings after it are held too.
        c.BeforeAnswer = [](std::uint8_t code, const PeerBytes&) { return code == 1 ? kSuspend : PeerBytes{}; };
        if (!c.Serve(speedAsked(1), kPeerTimeout, row.answer)) return;
        c.BeforeAnswer = nullptr;
        const std::size_t before = c.Wire.size();
        c.Read([] { return false; }, 300ms);
        heldWhileSuspended = c.Wire.size() == before;
        c.Send(kResume);
      }
      if (!c.Serve(speedAsked(2), kPeerTimeout, row.answer)) return;
      PeerBytes flood;
      for (int i = 0; i < 100; ++i) flood.insert(flood.end(), {IAC, DONT, 0, IAC, DO, 0, IAC, WONT, 0, IAC, WILL, 0});
      std::size_t answered = 0;
      while (c.Serve([&] { return c.Data.size() >= (answered + 1) * kRequest.size() || c.ClientClosed; },
                     kPeerTimeout, row.answer) &&
             !c.ClientClosed) {
        c.Send(row.storm && answered == 0 ? flood : kReply);
        ++answered;
      }
    });
    std::string reason;
    std::unique_ptr<serial::Port> port = Open(peer.Url("rfc2217"), reason);
    ASSERT_NE(port, nullptr) << reason;
    EXPECT_TRUE(port->SetLineState(LineOf(9600))) << port->ErrorText();
    serial::LineState now;
    ASSERT_TRUE(port->GetLineState(now));
    EXPECT_EQ(now.BaudRate, 9600);
    EXPECT_EQ(port->Note(), row.note);
    std::string replies;
    for (int round = 0; round < kRounds; ++round) {
      const auto start = Clock::now();
      const bool sent = port->Purge(serial::kPurgeRxClear | serial::kPurgeTxClear) && WritePacket(*port, kRequest) &&
                        port->Drain();
      const PeerBytes got = sent ? ReadWithin(*port, static_cast<std::uint32_t>(kReply.size()), kRound - 100ms) : PeerBytes{};
      replies += got == kReply ? '1' : '0';
      std::this_thread::sleep_until(start + kRound);
    }
    EXPECT_EQ(replies.substr(static_cast<std::size_t>(row.firstReply)), std::string(kRounds - row.firstReply, '1'))
        << "replies by round: " << replies;
    EXPECT_EQ(port->Lost(), !row.failure.empty());
    if (!row.failure.empty()) {
      EXPECT_EQ(port->ErrorText(), row.failure);
    }
    port->Close();
    peer.Join();
    EXPECT_TRUE(heldWhileSuspended) << "bytes went out while the server held them";
  }
}

TEST(NetworkPort, LineTimeCountsEveryBitOfACharacter) {
  const struct {
    std::int32_t rate;
    std::uint8_t size, parity, stop;
    std::uint64_t bytes;
    std::int64_t micros;
  } cases[] = {
      {9600, 8, 0, 0, 9, 9375},    // 8N1: ten bits a character
      {4800, 8, 0, 0, 9, 18750},
      {9600, 8, 0, 0, 33, 34375},
      {9600, 7, 2, 2, 9, 10313},   // 7E2: eleven, rounded up
      {1200, 8, 1, 1, 1, 9584},    // 8O1.5: eleven and a half
      {9600, 8, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serial::NetPort::LineTime(LineOf(c.rate, c.size, c.parity, c.stop), c.bytes).count(), c.micros)
        << c.rate << " bps, " << int(c.size) << " bits, " << c.bytes << " bytes";
  }
}

// The server's acknowledgement comes when the bytes reach it, long before its port has sent
// them: RTS may go off only after the request's time on the line. Measured on the server's
// side, from the read that brought the request's last byte to the one that brought RTS off.
// And a close (which makes the server flush its port) waits the same.
TEST(Rfc2217Port, RtsGoesOffAndTheCloseComeOnlyAfterTheRequestsLineTime) {
  for (const std::int32_t rate : {4800, 9600}) {
    SCOPED_TRACE(std::to_string(rate) + " bps");
    const auto lineTime = serial::NetPort::LineTime(LineOf(rate), kRequest.size());
    // A measurement counts only where the two came in separate reads: a server thread that
    // woke late and found both waiting saw no gap, whatever the client did.
    bool measured = false;
    for (int attempt = 0; attempt < 5 && !measured; ++attempt) {
      Clock::time_point dataAt{}, rtsAt{};
      std::size_t dataRead = 0, rtsRead = 0;
      ScriptedPeer peer([&](PeerConnection& c) {
        const auto rtsOff = [&c] {
          return std::any_of(c.Commands.begin(), c.Commands.end(),
                             [](const auto& k) { return k.first == 5 && k.second == PeerBytes{12}; });
        };
        c.Serve([&] {
          if (dataRead == 0 && c.Data.size() >= kRequest.size()) {
            dataAt = Clock::now();
            dataRead = c.ReadEnds.size();
          }
          if (dataRead != 0 && rtsRead == 0 && rtsOff()) {
            rtsAt = Clock::now();
            rtsRead = c.ReadEnds.size();
          }
          return rtsRead != 0;
        });
        c.Serve([&] { return c.ClientClosed; });
      });
      std::string reason;
      std::unique_ptr<serial::Port> port = Open(peer.Url("rfc2217"), reason);
      ASSERT_NE(port, nullptr) << reason;
      ASSERT_TRUE(port->SetLineState(LineOf(rate))) << port->ErrorText();
      // The bus scan's order: the request, the drain, RTS off.
      ASSERT_TRUE(WritePacket(*port, kRequest));
      ASSERT_TRUE(port->Drain()) << port->ErrorText();
      ASSERT_TRUE(port->EscapeFunction(serial::Escape::ClearRts));
      // The command-line tool's: a packet, then the close.
      ASSERT_TRUE(WritePacket(*port, kRequest));
      const auto closing = Clock::now();
      port->Close();
      EXPECT_GE(Clock::now() - closing, lineTime);
      peer.Join();
      ASSERT_NE(rtsRead, 0u) << "RTS never went off";
      if (rtsRead == dataRead) continue;
      measured = true;
      EXPECT_GE(rtsAt - dataAt, lineTime) << "reads " << dataRead << " and " << rtsRead;
    }
    EXPECT_TRUE(measured) << "the request and RTS off always came together";
  }
}

namespace {

// What `orvane-cli get` does on a line: the component opens the port (a purge among its
// steps), then Read Data asks for the standard block: the receive queue emptied (a purge),
// the request, 100 ms, RTS off, the answer taken as it comes. Against each server the
// camera's answer must be what the transfer takes, and nothing else in front of it.
TEST(Rfc2217Port, TheFirstRequestAfterAPurgeGetsItsAnswer) {
  PeerBytes block = DefaultStdData().ToVector();
  block.at(4) = 9;
  block.at(11) = 2;
  PeerBytes reply{0xA1, 0x00};
  reply.insert(reply.end(), block.begin(), block.end());
  const PeerBytes stale{0xA1, 0x00, 0x31, 0x32};  // the end of an earlier answer, still on its way

  const struct Row {
    const char* what;
    bool answersPurges;
    std::chrono::milliseconds answerDelay;  // from the purge to its answer, stale bytes in front
  } rows[] = {
      // Taken as one that does not answer purges only a second after the first one: the
      // command's answer comes long before that.
      {"never answers a purge", false, 0ms},
      {"answers each purge 150 ms late", true, 150ms},
      {"answers each purge at once", true, 0ms},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScriptedPeer peer([&](PeerConnection& c) {
      const auto noPurgeAnswers = [](std::uint8_t code, const PeerBytes& value) -> std::optional<PeerBytes> {
        if (code == 12) return std::nullopt;
        return value;
      };
      const auto count = [&c](std::uint8_t code, const PeerBytes& value) {
        return static_cast<std::size_t>(std::count(c.Commands.begin(), c.Commands.end(), std::make_pair(code, value)));
      };
      std::size_t purgesSeen = 0;
      bool replied = false;
      while (!c.ClientClosed) {
        // A purge of the buffer from the line, or the request followed by RTS off.
        const auto next = [&] {
          return count(12, {3}) + count(12, {1}) > purgesSeen ||
                 (!replied && c.Data.size() >= kRequest.size() && count(5, {12}) >= 1) || c.ClientClosed;
        };
        if (!c.Serve(next, kPeerTimeout, noPurgeAnswers)) return;
        if (count(12, {3}) + count(12, {1}) > purgesSeen) {
          ++purgesSeen;
          // What the server had from the line before the purge reached it: at the open, and
          // from a server that answers purges before each answer. (Without an answer nothing
          // tells bytes sent before the purge from the camera's answer to what followed it;
          // on a camera bus nothing is left over between two exchanges.)
          if (row.answersPurges || purgesSeen == 1) c.Send(stale);
          if (!row.answersPurges) continue;
          // Late, and out of order: what comes meanwhile is answered first.
          c.Serve([] { return false; }, row.answerDelay, noPurgeAnswers);
          std::size_t n = 0;
          PeerBytes which;
          for (const auto& [code, value] : c.Commands) {
            if (code == 12 && value != PeerBytes{2} && ++n == purgesSeen) which = value;
          }
          c.Send({IAC, SB, 44, 112, which.empty() ? std::uint8_t{3} : which[0], IAC, SE});
        } else if (!replied && c.Data.size() >= kRequest.size()) {
          c.Send(reply);  // the camera answers as soon as RTS is off
          replied = true;
        }
      }
    });
    RecordingMessages boxes;
    const std::string saved = serial::Devices().DeviceFor("COM2");
    serial::Devices().Set(2, peer.Url("rfc2217"));
    TComm comm(nullptr);
    comm.SetCommPort(TComPortNumber::pnCOM2);
    comm.SetRTSStatus(true);
    comm.SetPortOpen(true);
    serial::Devices().Set(2, saved);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !comm.Line().Connecting(); }, 5000));
    ASSERT_TRUE(comm.PortOpen()) << (boxes.Shown.empty() ? "" : boxes.Shown[0]);

    ByteArray cmdPacket = NewCmdPacket(), txFrame, rxData, rxFrame, stdData = DefaultStdData(),
              titleData = DefaultTitleData(), pzoneData = DefaultPZoneData();
    rxFrame.SetLength(kRxFrameLength);
    SetCameraId(cmdPacket, 7);
    PeerBytes received;
    TransferHooks hooks;
    hooks.LogReceived = [&received](const ByteArray& bytes) {
      const std::vector<std::uint8_t> piece = bytes.ToVector();
      received.insert(received.end(), piece.begin(), piece.end());
    };
    BlockTransfer transfer(comm, {cmdPacket, txFrame, rxData, rxFrame, stdData, titleData, pzoneData}, hooks);
    const TransferResult result = transfer.ReadData({true, false, false});
    EXPECT_EQ(result.Outcome, TransferOutcome::Done);
    EXPECT_EQ(result.Blocks, (std::vector<BlockResult>{{Block::Standard, BlockStatus::Taken}}));
    EXPECT_EQ(received, reply);
    EXPECT_EQ(stdData.ToVector(), block);
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown[0];
    comm.SetPortOpen(false);
    peer.Join();
  }
}

// A server that passes the bytes as they are has no purge of its own to ask: a purge of the
// buffer from the line throws away what has reached us, taken into the port's queue or still
// in the system's buffer; a purge of the buffer towards the line alone keeps it.
TEST(SocketPort, AReceivePurgeDropsWhatHasAlreadyReachedUs) {
  const PeerBytes queued{0xA1, 0x00, 0x31};  // read by the port before the purge
  const PeerBytes buffered{0x32, 0x33, 0x55};  // in the system's buffer, not yet read by the port
  PeerBytes all = queued;
  all.insert(all.end(), buffered.begin(), buffered.end());
  all.insert(all.end(), kReply.begin(), kReply.end());
  const struct {
    const char* what;
    std::uint32_t flags;
    PeerBytes expected;
  } rows[] = {
      {"both buffers", serial::kPurgeRxClear | serial::kPurgeTxClear, kReply},
      {"the buffer from the line", serial::kPurgeRxClear, kReply},
      {"the buffer towards the line alone", serial::kPurgeTxClear, all},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::uint8_t go = 0x00;
    ScriptedPeer peer([&](PeerConnection& c) {
      c.Send(queued);
      c.Read([&] { return c.Wire.size() >= 1; });  // the port holds `queued`
      c.Send(buffered);
      c.Read([&] { return c.Wire.size() >= 1 + kRequest.size(); });
      c.Send(kReply);
      c.ReadUntilClosed();
    });
    std::string reason;
    std::unique_ptr<serial::Port> port = Open(peer.Url("socket"), reason);
    ASSERT_NE(port, nullptr) << reason;
    ASSERT_TRUE(WaitForBytes(*port, static_cast<std::uint32_t>(queued.size())));
    std::uint32_t written = 0;
    ASSERT_TRUE(port->Write(&go, 1, written));
    port->EndOfOutput();
    // Wait, without the port reading it, until `buffered` is in the socket's buffer.
    const int fd = static_cast<int>(port->Handle().value);
    int inKernel = 0;
    const auto deadline = Clock::now() + 5s;
    while (ioctl(fd, FIONREAD, &inKernel) == 0 && inKernel < static_cast<int>(buffered.size()) &&
           Clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(inKernel, static_cast<int>(buffered.size()));

    ASSERT_TRUE(port->Purge(row.flags)) << port->ErrorText();
    ASSERT_TRUE(WritePacket(*port, kRequest));
    EXPECT_EQ(ReadWithin(*port, static_cast<std::uint32_t>(row.expected.size()), 5s), row.expected);
    port->Close();
    peer.Join();
  }
}

}  // namespace
