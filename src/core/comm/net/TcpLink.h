#pragma once
// A TCP connection for the network backends of the serial layer, over the platform's
// socket layer (Socket.h).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "comm/net/Socket.h"

namespace serial {

// Why a connection or a server's answer failed in time: "no answer within 3 s".
std::string NoAnswerWithin(std::chrono::milliseconds timeout);

// One TCP connection to a device server. Sending never waits: what the socket cannot take at
// once waits in a bounded queue and goes out with the next call. Once the connection drops
// (the server closed or reset it, or it timed out) the link is lost for good.
class TcpLink {
public:
  // Resolves `host` and connects within `timeout`. Null on failure, with the reason.
  static std::unique_ptr<TcpLink> Connect(const std::string& host, std::uint16_t port,
                                          std::chrono::milliseconds timeout, std::string& why);
  explicit TcpLink(Socket socket) : Sock(std::move(socket)) {}
  TcpLink(const TcpLink&) = delete;
  TcpLink& operator=(const TcpLink&) = delete;

  // Bytes that may wait unsent before a send fails (the server takes nothing).
  static constexpr std::size_t kQueueLimit = 64 * 1024;

  bool Send(const std::vector<std::uint8_t>& bytes);
  // Sends like Send, but lets the bytes gather with the ones that follow until Push (or a
  // Send), so that a packet written a byte at a time leaves in one segment: a segment lost
  // on a long way then delays the packet instead of leaving a gap in its middle. The system
  // sends gathered bytes by itself after 200 ms at the latest.
  bool SendMore(const std::vector<std::uint8_t>& bytes);
  void Push();
  // Hands queued bytes to the socket, without waiting.
  bool Flush();
  // Bytes not yet acknowledged by the server: queued here or in the socket.
  std::size_t Unsent() const;
  // Waits up to `timeout` for room in the socket or the server's acknowledgement.
  void WaitSent(std::chrono::milliseconds timeout);
  // While held, nothing queued goes out (the server asked us to wait); the queue's bound holds.
  void Hold(bool held) { Held = held; }
  // Marks the link lost, for a server that cannot be talked to any longer.
  void Abort(std::string why) { Fail(std::move(why), true); }
  // An orderly close: queued bytes go, our side is shut, and the server's last bytes are read
  // for up to `linger` (a close with unread bytes makes the system reset the connection).
  void Close(std::chrono::milliseconds linger);
  // Appends what has arrived, up to `limit` bytes, without waiting.
  bool Receive(std::vector<std::uint8_t>& into, std::size_t limit);
  // Waits up to `timeout` for bytes to arrive; false on timeout.
  bool WaitReadable(std::chrono::milliseconds timeout);
  // Reads and drops what has arrived, up to `limit` bytes.
  bool Discard(std::size_t limit);

  bool Lost() const { return IsLost; }
  NativeHandle Handle() const { return Sock.Handle(); }
  const std::string& Error() const { return LastError; }

private:
  bool Fail(std::string why, bool lost);
  bool FailWith(const SocketError& error);

  Socket Sock;
  std::vector<std::uint8_t> Queue;
  bool IsLost = false;
  bool Corked = false;
  bool Held = false;
  std::string LastError;
};

}  // namespace serial
