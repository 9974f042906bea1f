#pragma once
// A TCP connection for the network backends of the serial layer: the only place that
// touches sockets.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace serial {

// One TCP connection to a device server. Sending never waits: what the socket cannot take at
// once waits in a bounded queue and goes out with the next call. Once the connection drops
// (the server closed or reset it, or it timed out) the link is lost for good.
class TcpLink {
public:
  // Resolves `host` and connects within `timeout`. Null on failure, with the reason.
  static std::unique_ptr<TcpLink> Connect(const std::string& host, std::uint16_t port,
                                          std::chrono::milliseconds timeout, std::string& why);
  explicit TcpLink(int fd) : Fd(fd) {}
  ~TcpLink();
  TcpLink(const TcpLink&) = delete;
  TcpLink& operator=(const TcpLink&) = delete;

  // Bytes that may wait unsent before a send fails (the server takes nothing).
  static constexpr std::size_t kQueueLimit = 64 * 1024;

  bool Send(const std::vector<std::uint8_t>& bytes);
  // Hands queued bytes to the socket, without waiting.
  bool Flush();
  // Waits until every byte sent has reached the server, up to `timeout`.
  bool Drain(std::chrono::milliseconds timeout);
  // Appends what has arrived, up to `limit` bytes, without waiting.
  bool Receive(std::vector<std::uint8_t>& into, std::size_t limit);
  // Waits up to `timeout` for bytes to arrive; false on timeout.
  bool WaitReadable(std::chrono::milliseconds timeout);
  // Reads and drops what has arrived, up to `limit` bytes.
  bool Discard(std::size_t limit);

  bool Lost() const { return IsLost; }
  int Handle() const { return Fd; }
  const std::string& Error() const { return LastError; }

private:
  bool Fail(std::string why, bool lost);
  bool FailErrno(int error);

  int Fd;
  std::vector<std::uint8_t> Queue;
  bool IsLost = false;
  std::string LastError;
};

}  // namespace serial
