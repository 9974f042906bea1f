// The socket layer on Windows: Winsock, non-blocking, waited on with select().

#include "comm/net/Socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "comm/win32/SerialWin32.h"

#ifndef AI_NUMERICSERV
#define AI_NUMERICSERV 0x00000008
#endif

namespace serial {

namespace {

using std::chrono::milliseconds;

SOCKET Sock(NativeHandle native) { return static_cast<SOCKET>(native.value); }

// Winsock is set up once, at the first call that needs it, and stays for the process.
bool SocketsReady(std::string& why) {
  static const int started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) why = SystemErrorText(static_cast<DWORD>(started));
  return started == 0;
}

SocketError ErrorOf(int error) {
  SocketError e;
  e.text = SystemErrorText(static_cast<DWORD>(error));
  switch (error) {
    case WSAECONNREFUSED: e.kind = SocketError::Kind::Refused; break;
    case WSAETIMEDOUT: e.kind = SocketError::Kind::TimedOut; break;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET: e.kind = SocketError::Kind::Reset; break;
    case WSAENOTCONN:
    case WSAESHUTDOWN: e.kind = SocketError::Kind::Closed; break;
    default: e.kind = SocketError::Kind::Other; break;
  }
  return e;
}

SocketError ClosedByPeer() { return SocketError{SocketError::Kind::Closed, "the connection was closed"}; }

SocketError SystemError(int error) {
  return SocketError{SocketError::Kind::Other, SystemErrorText(static_cast<DWORD>(error))};
}

std::string LookupFailure(int error) {
  switch (error) {
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA:
    case WSANO_RECOVERY: return "unknown host";
    case WSATRY_AGAIN: return "the host name cannot be looked up now";
    default: return SystemErrorText(static_cast<DWORD>(error));
  }
}

// One select() on one socket. select() rather than WSAPoll, which does not report a failed
// connect on every Windows version.
int SelectOne(SOCKET s, bool readable, bool writable, bool failed, milliseconds timeout) {
  fd_set r, w, x;
  FD_ZERO(&r);
  FD_ZERO(&w);
  FD_ZERO(&x);
  if (readable) FD_SET(s, &r);
  if (writable) FD_SET(s, &w);
  if (failed) FD_SET(s, &x);
  timeval limit{};
  limit.tv_sec = static_cast<long>(timeout.count() / 1000);
  limit.tv_usec = static_cast<long>((timeout.count() % 1000) * 1000);
  return ::select(0, readable ? &r : nullptr, writable ? &w : nullptr, failed ? &x : nullptr, &limit);
}

// The socket's error once a non-blocking connect ends; WSAETIMEDOUT when the deadline comes first.
int WaitConnected(SOCKET s, Socket::Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Socket::Clock::now());
    if (left.count() <= 0) return WSAETIMEDOUT;
    const int n = SelectOne(s, false, true, true, left);
    if (n == SOCKET_ERROR) return ::WSAGetLastError();
    if (n == 0) continue;
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
      return ::WSAGetLastError();
    return error;
  }
}

void Tune(SOCKET s) {
  const BOOL on = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  // Keep-alive with our times: the first probe after the idle time, then one each interval;
  // Windows gives up after its own count of probes (ten).
  tcp_keepalive alive{};
  alive.onoff = 1;
  alive.keepalivetime = static_cast<ULONG>(std::chrono::duration_cast<milliseconds>(Socket::kKeepAliveIdle).count());
  alive.keepaliveinterval =
      static_cast<ULONG>(std::chrono::duration_cast<milliseconds>(Socket::kKeepAliveInterval).count());
  DWORD returned = 0;
  ::WSAIoctl(s, SIO_KEEPALIVE_VALS, &alive, sizeof alive, nullptr, 0, &returned, nullptr, nullptr);
#ifdef TCP_MAXRT
  // In seconds: how long sent data may stay unacknowledged before the connection is dropped.
  const DWORD seconds = static_cast<DWORD>(Socket::kUnacknowledgedLimit.count() / 1000);
  ::setsockopt(s, IPPROTO_TCP, TCP_MAXRT, reinterpret_cast<const char*>(&seconds), sizeof seconds);
#endif
}

}  // namespace

bool LookUp(const std::string& host, std::uint16_t port, bool numericOnly, std::vector<SocketAddress>& found,
            std::string& why) {
  if (!SocketsReady(why)) return false;
  const std::string service = std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (numericOnly ? AI_NUMERICHOST : 0);
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) {
    why = LookupFailure(::WSAGetLastError());
    return false;
  }
  found.clear();
  for (const addrinfo* a = list; a; a = a->ai_next) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(a->ai_addr);
    found.push_back({a->ai_family, a->ai_socktype, a->ai_protocol, {bytes, bytes + a->ai_addrlen}});
  }
  ::freeaddrinfo(list);
  return true;
}

Socket Socket::Connect(const SocketAddress& address, Clock::time_point deadline, SocketError& error) {
  std::string why;
  if (!SocketsReady(why)) {
    error = SocketError{SocketError::Kind::Other, why};
    return {};
  }
  // Not inherited by the programs we start.
  const SOCKET s = ::WSASocketW(address.family, address.type, address.protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    error = SystemError(::WSAGetLastError());
    return {};
  }
  u_long nonBlocking = 1;
  if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    error = SystemError(::WSAGetLastError());
    ::closesocket(s);
    return {};
  }
  sockaddr_storage to{};
  const std::size_t size = std::min(address.bytes.size(), sizeof to);
  std::memcpy(&to, address.bytes.data(), size);
  int result = ::connect(s, reinterpret_cast<const sockaddr*>(&to), static_cast<int>(size)) == 0 ? 0 : ::WSAGetLastError();
  if (result == WSAEWOULDBLOCK || result == WSAEINPROGRESS) result = WaitConnected(s, deadline);
  if (result != 0) {
    ::closesocket(s);
    error = ErrorOf(result);
    return {};
  }
  Tune(s);
  return Socket(NativeHandle{NativeHandle::Kind::Socket, static_cast<std::intptr_t>(s)});
}

bool Socket::Send(const std::uint8_t* data, std::size_t size, std::size_t& sent, SocketError& error) {
  sent = 0;
  const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
  const int n = ::send(Sock(Native), reinterpret_cast<const char*>(data), chunk, 0);
  if (n > 0) {
    sent = static_cast<std::size_t>(n);
    return true;
  }
  const int e = n < 0 ? ::WSAGetLastError() : WSAENOTCONN;
  if (e == WSAEWOULDBLOCK) return true;
  error = ErrorOf(e);
  return false;
}

bool Socket::Receive(std::uint8_t* buffer, std::size_t size, std::size_t& got, SocketError& error) {
  got = 0;
  const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
  const int n = ::recv(Sock(Native), reinterpret_cast<char*>(buffer), chunk, 0);
  if (n > 0) {
    got = static_cast<std::size_t>(n);
    return true;
  }
  if (n == 0) {
    error = ClosedByPeer();
    return false;
  }
  const int e = ::WSAGetLastError();
  if (e == WSAEWOULDBLOCK) return true;
  error = ErrorOf(e);
  return false;
}

Socket::Ready Socket::Wait(bool readable, bool writable, milliseconds timeout) const {
  if (!IsOpen()) {
    ::Sleep(static_cast<DWORD>(std::max<std::int64_t>(timeout.count(), 0)));
    return Ready::TimedOut;
  }
  // The far end's close shows as readable; an error on the socket in the third set.
  const int n = SelectOne(Sock(Native), readable, writable, true, timeout);
  if (n > 0) return Ready::Yes;
  if (n == 0) return Ready::TimedOut;
  return ::WSAGetLastError() == WSAEINTR ? Ready::Interrupted : Ready::Failed;
}

// Windows has no way to hold small writes back until told: each write goes as it comes.
void Socket::Gather(bool) {}

// Windows does not tell the bytes in flight to programs of every version: 0.
std::size_t Socket::Unacknowledged() const { return 0; }

void Socket::ShutdownSending() { ::shutdown(Sock(Native), SD_SEND); }

void Socket::Close() {
  if (!IsOpen()) return;
  ::closesocket(Sock(Native));
  Native = kNoHandle;
}

}  // namespace serial
