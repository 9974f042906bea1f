#include "comm/net/TcpLink.h"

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
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/Durations.h"

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0  // SO_NOSIGPIPE is set on the socket instead
#endif

namespace serial {

std::string NoAnswerWithin(std::chrono::milliseconds timeout) { return "no answer within " + SecondsText(timeout); }

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// ---- Name lookup with a time limit -------------------------------------------------------

// The system's lookup has no time limit of its own and cannot be cancelled, so a name runs
// on a thread of its own; when it takes too long the thread is left to finish alone and its
// result is thrown away.
struct Lookup {
  std::mutex Mutex;
  std::condition_variable Done;
  bool Finished = false;
  int Result = 0;
  int Errno = 0;
  addrinfo* List = nullptr;
  ~Lookup() {
    if (List) ::freeaddrinfo(List);
  }
};

std::string LookupFailure(int rc, int error) {
  switch (rc) {
    case EAI_NONAME:
#if defined(EAI_NODATA) && EAI_NODATA != EAI_NONAME
    case EAI_NODATA:
#endif
    case EAI_FAIL: return "unknown host";
    case EAI_AGAIN: return "the host name cannot be looked up now";
    case EAI_SYSTEM: return std::strerror(error);
    default: return ::gai_strerror(rc);
  }
}

bool Resolve(const std::string& host, std::uint16_t port, Clock::time_point deadline, milliseconds timeout,
             addrinfo*& list, std::string& why) {
  const std::string service = std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) == 0) return true;

  auto job = std::make_shared<Lookup>();
  try {
    std::thread([job, host, service] {
      addrinfo h{};
      h.ai_family = AF_UNSPEC;
      h.ai_socktype = SOCK_STREAM;
      h.ai_flags = AI_NUMERICSERV;
      addrinfo* found = nullptr;
      const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &h, &found);
      const int error = errno;
      std::lock_guard<std::mutex> lock(job->Mutex);
      job->Result = rc;
      job->Errno = error;
      job->List = found;
      job->Finished = true;
      job->Done.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    why = std::string("cannot look up the host: ") + e.what();
    return false;
  }
  std::unique_lock<std::mutex> lock(job->Mutex);
  if (!job->Done.wait_until(lock, deadline, [&job] { return job->Finished; })) {
    why = NoAnswerWithin(timeout);
    return false;
  }
  if (job->Result != 0) {
    why = LookupFailure(job->Result, job->Errno);
    return false;
  }
  list = job->List;
  job->List = nullptr;
  return true;
}
// ---- Connecting ---------------------------------------------------------------------------

// The socket's error once a non-blocking connect ends; ETIMEDOUT when the deadline comes first.
int WaitConnected(int fd, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return ETIMEDOUT;
    pollfd p{fd, POLLOUT, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) continue;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
  }
}

bool SetNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// Small writes go out at once (a command packet must not wait for the last one's
// acknowledgement), and a server that vanishes without closing is noticed within seconds,
// idle or not, instead of after the system's many minutes.
void Tune(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#ifdef SO_NOSIGPIPE
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
  const int idle = 5, interval = 2, count = 3;
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
#ifdef TCP_USER_TIMEOUT
  const unsigned int unacknowledged = 10000;  // ms that sent data may stay unacknowledged
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged, sizeof unacknowledged);
#endif
}

std::string ConnectFailure(int error, milliseconds timeout) {
  switch (error) {
    case ECONNREFUSED: return "connection refused";
    case ETIMEDOUT: return NoAnswerWithin(timeout);
    default: return std::strerror(error);
  }
}
}  // namespace

std::unique_ptr<TcpLink> TcpLink::Connect(const std::string& host, std::uint16_t port, milliseconds timeout,
                                          std::string& why) {
  const auto deadline = Clock::now() + timeout;
  addrinfo* list = nullptr;
  if (!Resolve(host, port, deadline, timeout, list, why)) return nullptr;
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(list, ::freeaddrinfo);

  why = "unknown host";
  // A name may stand for several addresses (::1 and 127.0.0.1): each in turn, in the time left.
  for (const addrinfo* a = list; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    if (!SetNonBlocking(fd)) {
      why = std::strerror(errno);
      ::close(fd);
      continue;
    }
    int error = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    if (error == EINPROGRESS || error == EINTR) error = WaitConnected(fd, deadline);
    if (error == 0) {
      Tune(fd);
      return std::make_unique<TcpLink>(fd);
    }
    ::close(fd);
    why = ConnectFailure(error, timeout);
    if (error == ETIMEDOUT) break;  // no time left for another address
  }
  return nullptr;
}

TcpLink::~TcpLink() {
  if (Fd >= 0) ::close(Fd);
}

namespace {

// Gathering (corking) is the system's; where it has none, each write goes as it comes.
void SetCork(int fd, bool on) {
#if defined(TCP_CORK)
  const int value = on ? 1 : 0;
  ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &value, sizeof value);
#elif defined(TCP_NOPUSH)
  const int value = on ? 1 : 0;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NOPUSH, &value, sizeof value);
#else
  (void)fd;
  (void)on;
#endif
}

}  // namespace

bool TcpLink::SendMore(const std::vector<std::uint8_t>& bytes) {
  if (!Flush()) return false;
  if (Queue.size() + bytes.size() > kQueueLimit) {
    return Fail("output stalled: the server takes no more data", false);
  }
  if (!Corked) {
    SetCork(Fd, true);
    Corked = true;
  }
  Queue.insert(Queue.end(), bytes.begin(), bytes.end());
  return Flush();
}

void TcpLink::Push() {
  if (!Corked || Fd < 0) return;
  Corked = false;
  SetCork(Fd, false);
}

bool TcpLink::Fail(std::string why, bool lost) {
  LastError = std::move(why);
  IsLost = IsLost || lost;
  return false;
}

bool TcpLink::FailErrno(int error) {
  switch (error) {
    case ECONNRESET: return Fail("the server reset the connection", true);
    case EPIPE:
    case ENOTCONN: return Fail("the server closed the connection", true);
    case ETIMEDOUT: return Fail("the connection timed out: the server no longer answers", true);
    default: return Fail(std::strerror(error), true);
  }
}

bool TcpLink::Flush() {
  if (IsLost) return false;
  if (Held) return true;
  std::size_t sent = 0;
  while (sent < Queue.size()) {
    const ssize_t n = ::send(Fd, Queue.data() + sent, Queue.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    Queue.erase(Queue.begin(), Queue.begin() + static_cast<std::ptrdiff_t>(sent));
    return FailErrno(n < 0 ? errno : EPIPE);
  }
  Queue.erase(Queue.begin(), Queue.begin() + static_cast<std::ptrdiff_t>(sent));
  return true;
}

bool TcpLink::Send(const std::vector<std::uint8_t>& bytes) {
  if (!Flush()) return false;
  if (Queue.size() + bytes.size() > kQueueLimit) {
    return Fail("output stalled: the server takes no more data", false);
  }
  Queue.insert(Queue.end(), bytes.begin(), bytes.end());
  const bool ok = Flush();
  Push();
  return ok;
}

std::size_t TcpLink::Unsent() const {
  int unacknowledged = 0;
#if defined(__linux__) && defined(SIOCOUTQ)
  if (Fd >= 0 && ::ioctl(Fd, SIOCOUTQ, &unacknowledged) != 0) unacknowledged = 0;
#endif
  return Queue.size() + static_cast<std::size_t>(std::max(unacknowledged, 0));
}

void TcpLink::WaitSent(milliseconds timeout) {
  // Room in the socket wakes the wait; the server's acknowledgement does not, so look again soon.
  pollfd p{Fd, static_cast<short>(Queue.empty() || Held ? 0 : POLLOUT), 0};
  ::poll(&p, 1, static_cast<int>(std::min<long long>(timeout.count(), 2)));
}

void TcpLink::Close(milliseconds linger) {
  if (Fd < 0) return;
  if (!IsLost) {
    Held = false;
    Push();
    Flush();
    ::shutdown(Fd, SHUT_WR);
    const auto deadline = Clock::now() + linger;
    std::uint8_t buffer[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{Fd, POLLIN, 0};
      const int n = ::poll(&p, 1, static_cast<int>(left));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      const ssize_t got = ::recv(Fd, buffer, sizeof buffer, 0);
      if (got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN))) continue;
      break;  // the server's end of the stream, or an error: nothing more to read
    }
  }
  ::close(Fd);
  Fd = -1;
  IsLost = true;
  if (LastError.empty()) LastError = "the port is closed";
}

bool TcpLink::Receive(std::vector<std::uint8_t>& into, std::size_t limit) {
  if (IsLost) return false;
  std::uint8_t buffer[4096];
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t n = ::recv(Fd, buffer, std::min(sizeof buffer, limit - got), 0);
    if (n > 0) {
      into.insert(into.end(), buffer, buffer + n);
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return Fail("the server closed the connection", true);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    return FailErrno(errno);
  }
  return true;
}

bool TcpLink::Discard(std::size_t limit) {
  std::vector<std::uint8_t> dropped;
  return Receive(dropped, limit);
}

bool TcpLink::WaitReadable(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{Fd, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n > 0) return true;  // data, or a hang-up the next read reports
    if (n < 0 && errno != EINTR) return false;
  }
}
}  // namespace serial
