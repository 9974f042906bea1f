// The socket layer as the network backends rely on it: what each platform's implementation
// has to do alike (the lookup, the kinds of failure, calls that never wait).

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptedPeer.h"
#include "Ser2Net.h"
#include "comm/net/Socket.h"

namespace {

using namespace std::chrono_literals;
using serial::Socket;
using serial::SocketAddress;
using serial::SocketError;
using Clock = std::chrono::steady_clock;

SocketAddress Loopback(std::uint16_t port) {
  std::vector<SocketAddress> found;
  std::string why;
  EXPECT_TRUE(serial::LookUp("127.0.0.1", port, true, found, why)) << why;
  return found.empty() ? SocketAddress{} : found.front();
}

// Appends what arrives until `count` bytes came; false on a failure or after 5 s.
bool ReceiveAll(Socket& socket, std::size_t count, std::vector<std::uint8_t>& into, SocketError& error) {
  const auto deadline = Clock::now() + 5s;
  std::uint8_t buffer[64];
  while (into.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    socket.Wait(true, false, left);
    std::size_t got = 0;
    if (!socket.Receive(buffer, sizeof buffer, got, error)) return false;
    into.insert(into.end(), buffer, buffer + got);
  }
  return true;
}

TEST(SocketLayer, AnAddressIsTakenAtOnceAndANameOnlyWhenAsked) {
  const struct {
    std::string host;
    bool numericOnly;
    bool found;
  } cases[] = {
      {"127.0.0.1", true, true},
      {"::1", true, true},
      {"localhost", true, false},
      {"localhost", false, true},
  };
  for (const auto& c : cases) {
    std::vector<SocketAddress> found;
    std::string why;
    EXPECT_EQ(serial::LookUp(c.host, 2217, c.numericOnly, found, why), c.found) << c.host;
    if (c.found) {
      ASSERT_FALSE(found.empty()) << c.host;
      EXPECT_FALSE(found.front().bytes.empty()) << c.host;
    } else {
      EXPECT_FALSE(why.empty()) << c.host;
    }
  }
}

TEST(SocketLayer, APortNobodyListensOnRefuses) {
  SocketError error;
  const Socket socket = Socket::Connect(Loopback(FreeLoopbackPort()), Clock::now() + 3s, error);
  EXPECT_FALSE(socket.IsOpen());
  EXPECT_EQ(socket.Handle(), serial::kNoHandle);
  EXPECT_EQ(error.kind, SocketError::Kind::Refused);
  EXPECT_FALSE(error.text.empty());
}

// Bytes both ways on calls that never wait, then the far end goes, in order or with a reset,
// and the next read says which.
TEST(SocketLayer, BytesGoBothWaysAndTheFarEndsGoingIsToldByItsKind) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "closed in order");
    ScriptedPeer peer([reset](PeerConnection& c) {
      c.Read([&] { return c.Wire.size() >= 3; });
      c.Send({'x', 'y'});
      c.Read([&] { return c.Wire.size() >= 4; });  // the client has read them
      if (reset) {
        c.Reset();
      } else {
        c.Close();
      }
    });
    SocketError error;
    Socket socket = Socket::Connect(Loopback(peer.Port()), Clock::now() + 3s, error);
    ASSERT_TRUE(socket.IsOpen()) << error.text;
    EXPECT_EQ(socket.Handle().kind, serial::NativeHandle::Kind::Socket);

    std::uint8_t buffer[16];
    std::size_t got = 99;
    EXPECT_TRUE(socket.Receive(buffer, sizeof buffer, got, error));  // nothing waits, and no wait
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(socket.Wait(true, false, 0ms), Socket::Ready::TimedOut);

    const std::uint8_t abc[] = {'a', 'b', 'c'};
    std::size_t sent = 0;
    ASSERT_TRUE(socket.Send(abc, sizeof abc, sent, error)) << error.text;
    EXPECT_EQ(sent, sizeof abc);
    std::vector<std::uint8_t> in;
    ASSERT_TRUE(ReceiveAll(socket, 2, in, error)) << error.text;
    EXPECT_EQ(in, (std::vector<std::uint8_t>{'x', 'y'}));
    const std::uint8_t done = '!';
    ASSERT_TRUE(socket.Send(&done, 1, sent, error)) << error.text;

    EXPECT_EQ(socket.Wait(true, false, 5000ms), Socket::Ready::Yes);
    EXPECT_FALSE(socket.Receive(buffer, sizeof buffer, got, error));
    EXPECT_EQ(error.kind, reset ? SocketError::Kind::Reset : SocketError::Kind::Closed);
    EXPECT_FALSE(error.text.empty());

    socket.Close();
    EXPECT_FALSE(socket.IsOpen());
    peer.Join();
    ASSERT_EQ(peer.Wires.size(), 1u);
    EXPECT_EQ(peer.Wires[0], (PeerBytes{'a', 'b', 'c', '!'}));
  }
}

}  // namespace
