/*
 * Runs a loopback TCP server whose thread accepts clients one after another and hands a
 * PeerConnection for each to the test's script. Reading appends raw bytes to Wire; Serve has
 * Decode walk the part not yet decoded, sort it into serial data, option requests and com port
 * commands, and send the replies. When a script returns, what its connection saw is copied to the
 * ScriptedPeer's vectors, which the thread fills without a lock, so they are to be read after
 * Join.
 */
#include "ScriptedPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr std::uint8_t BINARY = 0, COM_PORT = 44;

// Acknowledges what comes at once, as a device server that answers promptly does (the
// system would otherwise delay the acknowledgement by up to 40 ms); the setting does not
// last, so it is renewed after every read.
void QuickAck(int fd) {
#ifdef TCP_QUICKACK
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
  (void)fd;
#endif
}

// Never negative, because poll takes a negative timeout as no timeout at all. Less than a
// millisecond left counts as 0, which the loops take as expired.
int LeftMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PeerConnection::~PeerConnection() { Close(); }

void PeerConnection::Close() {
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
}

void PeerConnection::Reset() {
  if (Fd < 0) return;
  const linger now{1, 0};  // a close that lingers for no time at all resets
  ::setsockopt(Fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  Close();
}

void PeerConnection::ShutdownSend() {
  if (Fd >= 0) ::shutdown(Fd, SHUT_WR);
}

bool PeerConnection::ResetWithin(milliseconds wait) {
  // Once the client's end of the stream has been read, a read gives 0 whatever follows; a
  // reset shows only as the socket's error.
  const auto deadline = Clock::now() + wait;
  while (Fd >= 0 && LeftMs(deadline) > 0) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(Fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && (error == ECONNRESET || error == EPIPE)) {
      return true;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  return false;
}

bool PeerConnection::ReadOnce(milliseconds timeout) {
  if (Fd < 0 || ClientClosed) return false;
  pollfd p{Fd, POLLIN, 0};
  const int n = ::poll(&p, 1, static_cast<int>(timeout.count()));
  if (n <= 0) return false;
  std::uint8_t buffer[4096];
  const ssize_t got = ::recv(Fd, buffer, sizeof buffer, 0);
  if (got <= 0) {
    // An interrupted or not-ready read leaves the connection open for another try; the end of the
    // stream or another error ends reading for good, since ReadOnce refuses once ClientClosed is
    // set.
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) ClientClosed = true;
    if (got < 0 && errno == ECONNRESET) ClientReset = true;
    return false;
  }
  Wire.insert(Wire.end(), buffer, buffer + got);
  ReadEnds.push_back(Wire.size());
  QuickAck(Fd);
  return true;
}

bool PeerConnection::Read(const std::function<bool()>& done, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (ClientClosed || LeftMs(deadline) == 0) return false;
    // Waits at most 50 ms at a time, so a condition that another thread makes true is noticed soon
    // even when no bytes come.
    ReadOnce(milliseconds(std::min(LeftMs(deadline), 50)));
  }
  return true;
}

bool PeerConnection::ReadUntilClosed(milliseconds timeout) {
  Read([this] { return ClientClosed; }, timeout);
  return ClientClosed;
}

bool PeerConnection::Serve(const std::function<bool()>& done, milliseconds timeout, Answerer answer) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Decoding comes before the test, so bytes an earlier Read left undecoded are answered too,
    // and done sees the Data and Commands of what just came.
    Decode(answer);
    if (done()) return true;
    if (ClientClosed || LeftMs(deadline) == 0) return false;
    ReadOnce(milliseconds(std::min(LeftMs(deadline), 50)));
  }
}

// Takes the complete units at the front of what is not decoded yet; a unit cut by the end
// of what came waits for the rest.
void PeerConnection::Decode(const Answerer& answer) {
  PeerBytes out;
  while (Decoded < Wire.size()) {
    const std::size_t at = Decoded;
    if (Wire[at] != IAC) {
      Data.push_back(Wire[at]);
      Decoded = at + 1;
      continue;
    }
    if (at + 1 >= Wire.size()) break;
    const std::uint8_t verb = Wire[at + 1];
    if (verb == IAC) {
      Data.push_back(IAC);
      Decoded = at + 2;
    } else if (verb >= WILL) {
      if (at + 2 >= Wire.size()) break;
      const std::uint8_t option = Wire[at + 2];
      const bool known = option == BINARY || option == COM_PORT;
      if (verb == WILL || verb == DO) {
        const std::uint8_t yes = verb == WILL ? DO : WILL;
        const std::uint8_t no = verb == WILL ? DONT : WONT;
        if (known && OnOption) {
          // Each pair of verb and known option is answered once: WILL with option 44 gives the key
          // 251 * 256 + 44 = 64300. Answering repeats could leave both sides confirming each other
          // without end. Unknown options are refused every time.
          if (Agreed.insert(verb * 256 + option).second) {
            const PeerBytes said = OnOption(verb, option);
            out.insert(out.end(), said.begin(), said.end());
          }
        } else if (!known) {
          out.insert(out.end(), {IAC, no, option});
        } else if (Agreed.insert(verb * 256 + option).second) {
          out.insert(out.end(), {IAC, yes, option});
        }
      }
      // WONT and DONT also end up here, passed over without a reply.
      Decoded = at + 3;
    } else if (verb == SB) {
      PeerBytes body;
      std::size_t i = at + 2;
      bool closed = false;
      while (i < Wire.size()) {
        if (Wire[i] == IAC) {
          if (i + 1 >= Wire.size()) break;
          if (Wire[i + 1] == SE) {
            closed = true;
            i += 2;
            break;
          }
          body.push_back(Wire[i + 1]);  // IAC IAC
          i += 2;
        } else {
          body.push_back(Wire[i++]);
        }
      }
      // Decoded still points at the opening IAC, so the whole block is parsed again from its start
      // once more bytes have come.
      if (!closed) break;
      Decoded = i;
      if (body.size() >= 2 && body[0] == COM_PORT) {
        const std::uint8_t code = body[1];
        const PeerBytes value(body.begin() + 2, body.end());
        Commands.emplace_back(code, value);
        const std::optional<PeerBytes> reply = answer ? answer(code, value) : value;
        if (BeforeAnswer) {
          const PeerBytes before = BeforeAnswer(code, value);
          out.insert(out.end(), before.begin(), before.end());
        }
        if (reply) {
          out.insert(out.end(), {IAC, SB, COM_PORT, static_cast<std::uint8_t>(code + 100)});
          for (const std::uint8_t b : *reply) {
            out.push_back(b);
            // An IAC inside the value is doubled so that the client does not take it for the start
            // of a command: the value 1, 255 goes out as 1, 255, 255.
            if (b == IAC) out.push_back(IAC);
          }
          out.insert(out.end(), {IAC, SE});
        }
      }
    } else {
      Decoded = at + 2;
    }
  }
  if (!out.empty()) Send(out);
}

bool PeerConnection::Send(const PeerBytes& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (Fd < 0) return false;
    const ssize_t n = ::send(Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{Fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

ScriptedPeer::ScriptedPeer(Script script, int connections, int backlog) {
  Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (Listener < 0 || ::bind(Listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(Listener, backlog) != 0 || ::getsockname(Listener, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    // Taken before close, which may change errno. The destructor does not run for an object whose
    // constructor throws, so the socket is closed here.
    const std::string why = std::strerror(errno);
    if (Listener >= 0) ::close(Listener);
    throw std::runtime_error("ScriptedPeer: cannot listen: " + why);
  }
  PortNumber = ntohs(a.sin_port);

  Runner = std::thread([this, script = std::move(script), connections] {
    for (int i = 0; i < connections; ++i) {
      const auto deadline = Clock::now() + kPeerTimeout;
      int fd = -1;
      while (fd < 0 && !Stopping && LeftMs(deadline) > 0) {
        pollfd p{Listener, POLLIN, 0};
        // Short waits let the thread see Stopping within about 50 ms instead of holding up the
        // destructor until the deadline.
        if (::poll(&p, 1, 50) > 0) fd = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
      }
      // A client that does not come in time ends the whole run: later connections are not waited
      // for and get no entries in the vectors.
      if (fd < 0) return;
      const int on = 1;  // each Send its own segment, so a split stays a split
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      QuickAck(fd);
      PeerConnection c(fd);
      script(c);
      Wires.push_back(c.Wire);
      DataSeen.push_back(c.Data);
      ReadEndsSeen.push_back(c.ReadEnds);
      CommandsSeen.push_back(c.Commands);
    }
  });
}

void ScriptedPeer::Join() {
  if (Runner.joinable()) Runner.join();
}

ScriptedPeer::~ScriptedPeer() {
  // Stopping only ends the wait for a client; a script already running goes on to its own end. The
  // listener is closed after the join because the thread may still be polling it.
  Stopping = true;
  Join();
  if (Listener >= 0) ::close(Listener);
}
