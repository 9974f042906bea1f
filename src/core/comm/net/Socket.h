#pragma once
// The few socket calls a TCP connection to a device server needs, so that TcpLink is the same
// on every platform. One implementation per platform, chosen by the build (BSD sockets in
// comm/posix/SocketPosix.cpp); each sets up the system's socket library itself where it needs
// that. No call blocks past the time it is given, apart from a name lookup, which the system
// gives no limit (TcpLink runs it beside the caller).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/NativeHandle.h"

namespace serial {

// Why a socket call failed: the kinds a user is told apart, and the system's own words.
struct SocketError {
  enum class Kind : std::uint8_t {
    Refused,   // nothing listens at the address
    TimedOut,  // the deadline came first, or the system gave up on the far end
    Reset,     // the far end reset the connection
    Closed,    // the far end closed it (also: not connected any more)
    Other,
  };
  Kind kind = Kind::Other;
  std::string text;
};

// One address a host name stands for, as the system gave it (its socket address, as bytes).
struct SocketAddress {
  int family = 0;
  int type = 0;
  int protocol = 0;
  std::vector<std::uint8_t> bytes;
};

// The TCP addresses of `host` (a name, an IPv4 or an IPv6 address) and `port`, in the order to
// try them. `numericOnly`: an address only, not a name, so that nothing is asked of anyone and
// the call returns at once. False with the reason ("unknown host") when there is none.
bool LookUp(const std::string& host, std::uint16_t port, bool numericOnly, std::vector<SocketAddress>& found,
            std::string& why);

// A TCP connection. It never blocks: a call that would wait gives what it could do at once.
class Socket {
public:
  using Clock = std::chrono::steady_clock;

  // The connection's tuning: small writes go out at once (a command packet must not wait
  // for the last one's acknowledgement), and a server that vanishes without closing is
  // noticed within seconds, idle or not, instead of after the system's many minutes. Where
  // a system cannot set one of these, it keeps its own.
  static constexpr std::chrono::seconds kKeepAliveIdle{5};
  static constexpr std::chrono::seconds kKeepAliveInterval{2};
  static constexpr int kKeepAliveProbes = 3;
  static constexpr std::chrono::milliseconds kUnacknowledgedLimit{10000};  // for sent data

  // Connects to `address` by `deadline`, tuned as above. A closed socket on failure.
  static Socket Connect(const SocketAddress& address, Clock::time_point deadline, SocketError& error);

  Socket() = default;
  ~Socket() { Close(); }
  Socket(Socket&& other) noexcept : Native(other.Native) { other.Native = kNoHandle; }
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      Close();
      Native = other.Native;
      other.Native = kNoHandle;
    }
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool IsOpen() const { return static_cast<bool>(Native); }
  NativeHandle Handle() const { return Native; }

  // Hands the socket what it takes at once; `sent` is 0 when it has no room.
  bool Send(const std::uint8_t* data, std::size_t size, std::size_t& sent, SocketError& error);
  // Takes what has arrived, up to `size`; `got` is 0 when nothing waits. The far end's close
  // is a failure (Closed).
  bool Receive(std::uint8_t* buffer, std::size_t size, std::size_t& got, SocketError& error);

  // One wait, of up to `timeout`, for bytes to read and/or room to send. The connection
  // breaking (or an error on it) ends it too, even a wait for neither; so may a signal
  // (Interrupted), for the caller to wait again. On a closed socket it waits out the time.
  enum class Ready : std::uint8_t { Yes, TimedOut, Interrupted, Failed };
  Ready Wait(bool readable, bool writable, std::chrono::milliseconds timeout) const;

  // While on, what is sent gathers into full segments (the system sends them by itself
  // after 200 ms at the latest); turning it off sends what gathered. Nothing where the
  // system cannot gather.
  void Gather(bool on);
  // Bytes the socket holds that the far end has not acknowledged; 0 where the system cannot
  // tell.
  std::size_t Unacknowledged() const;
  // Ends our direction of the stream (the far end reads its end); reading goes on.
  void ShutdownSending();
  void Close();

private:
  explicit Socket(NativeHandle native) : Native(native) {}

  NativeHandle Native;
};

}  // namespace serial
