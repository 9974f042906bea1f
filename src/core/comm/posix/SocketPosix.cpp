// The socket layer on Linux and other POSIX systems: BSD sockets, non-blocking, waited on
// with poll().

#include "comm/net/Socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/sockios.h>  // SIOCOUTQ
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0  // SO_NOSIGPIPE is set on the socket instead
#endif

namespace serial {

namespace {

using std::chrono::milliseconds;

int Fd(NativeHandle native) { return static_cast<int>(native.value); }

// Send and Receive also pass EPIPE when the system gave no errno, so a far end that closed in
// order comes out as Closed, apart from a Reset.
SocketError ErrorOf(int error) {
  SocketError e;
  e.text = std::strerror(error);
  switch (error) {
    case ECONNREFUSED: e.kind = SocketError::Kind::Refused; break;
    case ETIMEDOUT: e.kind = SocketError::Kind::TimedOut; break;
    case ECONNRESET: e.kind = SocketError::Kind::Reset; break;
    case EPIPE:
    case ENOTCONN: e.kind = SocketError::Kind::Closed; break;
    default: e.kind = SocketError::Kind::Other; break;
  }
  return e;
}

// An error before any connection was tried is the system's, whatever its number.
SocketError SystemError(int error) { return SocketError{SocketError::Kind::Other, std::strerror(error)}; }

// `error` is the errno saved from the lookup; it counts only for EAI_SYSTEM, the other codes carry
// their meaning in `rc`.
std::string LookupFailure(int rc, int error) {
  switch (rc) {
    case EAI_NONAME:
#if defined(EAI_NODATA) && EAI_NODATA != EAI_NONAME
    // Guarded because two case labels of equal value would not compile.
    case EAI_NODATA:
#endif
    case EAI_FAIL: return "unknown host";
    case EAI_AGAIN: return "the host name cannot be looked up now";
    case EAI_SYSTEM: return std::strerror(error);
    default: return ::gai_strerror(rc);
  }
}

// The socket's error once a non-blocking connect ends; ETIMEDOUT when the deadline comes first.
int WaitConnected(int fd, Socket::Clock::time_point deadline) {
  for (;;) {
    // Worked out anew on each pass, so signals cannot stretch the deadline. The cast cuts
    // fractions: with 0.6 ms left this is 0, and the wait ends as ETIMEDOUT without another poll.
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Socket::Clock::now()).count();
    if (left <= 0) return ETIMEDOUT;
    pollfd p{fd, POLLOUT, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) continue;
    int error = 0;
    socklen_t size = sizeof error;
    // poll reports a failed connect as ready too, so only SO_ERROR tells the outcome; 0 means
    // connected.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
  }
}

bool SetNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  // The flags already set are kept. FD_CLOEXEC stops programs started from this process from
  // inheriting the connection and holding it open.
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// Results are ignored on purpose of use: an option the system refuses leaves its default, and the
// connection still works. TCP_NODELAY sends small writes without waiting for earlier ones to be
// acknowledged.
void Tune(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#ifdef SO_NOSIGPIPE
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
  // The idle time and interval go to the system as whole seconds, and count() drops the unit, so
  // the constants must be in seconds.
  const int idle = static_cast<int>(Socket::kKeepAliveIdle.count());
  const int interval = static_cast<int>(Socket::kKeepAliveInterval.count());
  const int count = Socket::kKeepAliveProbes;
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
#ifdef TCP_USER_TIMEOUT
  const auto unacknowledged = static_cast<unsigned int>(Socket::kUnacknowledgedLimit.count());
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged, sizeof unacknowledged);
#endif
}

}  // namespace

// Blocks while the resolver works, unless `numericOnly` limits it to literal addresses. `found` is
// replaced only on success, `why` is set only on failure.
bool LookUp(const std::string& host, std::uint16_t port, bool numericOnly, std::vector<SocketAddress>& found,
            std::string& why) {
  const std::string service = std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (numericOnly ? AI_NUMERICHOST : 0);
  addrinfo* list = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) {
    why = LookupFailure(rc, errno);
    return false;
  }
  found.clear();
  for (const addrinfo* a = list; a; a = a->ai_next) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(a->ai_addr);
    // The address bytes are copied, since the list they sit in is freed below.
    found.push_back({a->ai_family, a->ai_socktype, a->ai_protocol, {bytes, bytes + a->ai_addrlen}});
  }
  ::freeaddrinfo(list);
  return true;
}

// Tries one address and returns a default Socket on failure, with the descriptor closed. The
// socket is made non-blocking before connect, or the deadline could not be kept.
Socket Socket::Connect(const SocketAddress& address, Clock::time_point deadline, SocketError& error) {
  const int fd = ::socket(address.family, address.type, address.protocol);
  if (fd < 0) {
    error = SystemError(errno);
    return {};
  }
  if (!SetNonBlocking(fd)) {
    error = SystemError(errno);
    ::close(fd);
    return {};
  }
  // Copied into a sockaddr_storage for its alignment, which a byte buffer does not promise; the
  // size is capped to fit.
  sockaddr_storage to{};
  const std::size_t size = std::min(address.bytes.size(), sizeof to);
  std::memcpy(&to, address.bytes.data(), size);
  int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), static_cast<socklen_t>(size)) == 0 ? 0 : errno;
  // After EINTR the connect goes on in the background, so it is waited for like EINPROGRESS, not
  // called again.
  if (result == EINPROGRESS || result == EINTR) result = WaitConnected(fd, deadline);
  if (result != 0) {
    ::close(fd);
    error = ErrorOf(result);
    return {};
  }
  Tune(fd);
  return Socket(NativeHandle{NativeHandle::Kind::Socket, fd});
}

// May take only part of the data: the caller goes on from `sent`. True with `sent` 0 means the
// send buffer is full, and Wait for writable tells when to retry.
bool Socket::Send(const std::uint8_t* data, std::size_t size, std::size_t& sent, SocketError& error) {
  sent = 0;
  for (;;) {
    const ssize_t n = ::send(Fd(Native), data, size, MSG_NOSIGNAL);
    if (n > 0) {
      sent = static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    error = ErrorOf(n < 0 ? errno : EPIPE);
    return false;
  }
}

// True with `got` 0 means nothing has arrived yet; the far end's close is a false return. `size`
// must be above 0, because recv's 0 is read as that close.
bool Socket::Receive(std::uint8_t* buffer, std::size_t size, std::size_t& got, SocketError& error) {
  got = 0;
  for (;;) {
    const ssize_t n = ::recv(Fd(Native), buffer, size, 0);
    if (n > 0) {
      got = static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0) {
      error = ErrorOf(EPIPE);
      return false;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    error = ErrorOf(errno);
    return false;
  }
}

// Yes can also mean an error or hang-up, which poll reports unasked; the next Send or Receive
// shows it. A signal is returned as Interrupted, so the caller works out the time left.
Socket::Ready Socket::Wait(bool readable, bool writable, milliseconds timeout) const {
  pollfd p{Fd(Native), static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0)), 0};
  const int n = ::poll(&p, 1, static_cast<int>(timeout.count()));
  if (n > 0) return Ready::Yes;
  if (n == 0) return Ready::TimedOut;
  return errno == EINTR ? Ready::Interrupted : Ready::Failed;
}

// Gathering (corking) is the system's; where it has none, each write goes as it comes.
void Socket::Gather(bool on) {
#if defined(TCP_CORK)
  const int value = on ? 1 : 0;
  ::setsockopt(Fd(Native), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
#elif defined(TCP_NOPUSH)
  const int value = on ? 1 : 0;
  ::setsockopt(Fd(Native), IPPROTO_TCP, TCP_NOPUSH, &value, sizeof value);
#else
  (void)on;
#endif
}

// Counts bytes sent but not acknowledged plus those not yet sent. 0 also stands for a closed
// socket, a failed query or a system without the call, so it does not prove delivery.
std::size_t Socket::Unacknowledged() const {
  int unacknowledged = 0;
#if defined(__linux__) && defined(SIOCOUTQ)
  if (IsOpen() && ::ioctl(Fd(Native), SIOCOUTQ, &unacknowledged) != 0) unacknowledged = 0;
#endif
  return static_cast<std::size_t>(std::max(unacknowledged, 0));
}

// Ends only the sending side, after the queued bytes; Receive still works.
void Socket::ShutdownSending() { ::shutdown(Fd(Native), SHUT_WR); }

void Socket::Close() {
  if (!IsOpen()) return;
  ::close(Fd(Native));
  // Makes a second Close do nothing; the system may have given the same number to another
  // descriptor by then.
  Native = kNoHandle;
}

}  // namespace serial
