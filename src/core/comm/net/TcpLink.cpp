/*
 * Opens a TCP connection by turning a host into addresses and trying them in turn under one
 * deadline, then moves bytes both ways over it. Outgoing bytes pass through Queue, and older bytes
 * are flushed before new ones join, so their order holds. A socket error in Flush or Receive goes
 * through FailWith, which sets IsLost; from then on both refuse at once, and so do the sends built
 * on them. Corked tracks whether the socket is gathering small writes, and Held stops Flush from
 * draining the queue.
 */
#include "comm/net/TcpLink.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/Durations.h"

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
  bool Found = false;
  std::vector<SocketAddress> List;
  std::string Why;
};

bool Resolve(const std::string& host, std::uint16_t port, Clock::time_point deadline, milliseconds timeout,
             std::vector<SocketAddress>& list, std::string& why) {
  // This first attempt runs on the caller's thread; its failure text is dropped because the second
  // lookup supplies the reason.
  std::string notAnAddress;
  if (LookUp(host, port, true, list, notAnAddress)) return true;

  // The thread holds its own reference to the job and copies of host and port, so it can still
  // finish after this function has timed out and returned.
  auto job = std::make_shared<Lookup>();
  try {
    std::thread([job, host, port] {
      // The lookup fills locals and takes the lock only to publish them. Holding it during the
      // lookup would keep the waiter from returning at its deadline, since wait_until must retake
      // the mutex first.
      std::vector<SocketAddress> found;
      std::string failure;
      const bool ok = LookUp(host, port, false, found, failure);
      std::lock_guard<std::mutex> lock(job->Mutex);
      job->Found = ok;
      job->List = std::move(found);
      job->Why = std::move(failure);
      job->Finished = true;
      job->Done.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    why = std::string("cannot look up the host: ") + e.what();
    return false;
  }
  std::unique_lock<std::mutex> lock(job->Mutex);
  // The predicate is tested before sleeping, so a thread that finished earlier is not missed.
  if (!job->Done.wait_until(lock, deadline, [&job] { return job->Finished; })) {
    why = NoAnswerWithin(timeout);
    return false;
  }
  if (!job->Found) {
    why = job->Why;
    return false;
  }
  list = std::move(job->List);
  return true;
}
// ---- Connecting ---------------------------------------------------------------------------

std::string ConnectFailure(const SocketError& error, milliseconds timeout) {
  switch (error.kind) {
    case SocketError::Kind::Refused: return "connection refused";
    case SocketError::Kind::TimedOut: return NoAnswerWithin(timeout);
    default: return error.text;
  }
}
}  // namespace

std::unique_ptr<TcpLink> TcpLink::Connect(const std::string& host, std::uint16_t port, milliseconds timeout,
                                          std::string& why) {
  // Lookup and connection attempts share this deadline: with a 3 s timeout and a 1 s lookup, 2 s
  // remain for the addresses together.
  const auto deadline = Clock::now() + timeout;
  std::vector<SocketAddress> addresses;
  if (!Resolve(host, port, deadline, timeout, addresses, why)) return nullptr;

  // Survives only when the list is empty; otherwise the caller gets the reason of the last address
  // tried.
  why = "unknown host";
  // A name may stand for several addresses (::1 and 127.0.0.1): each in turn, in the time left.
  for (const SocketAddress& address : addresses) {
    SocketError error;
    Socket socket = Socket::Connect(address, deadline, error);
    if (socket.IsOpen()) return std::make_unique<TcpLink>(std::move(socket));
    why = ConnectFailure(error, timeout);
    if (error.kind == SocketError::Kind::TimedOut) break;  // no time left for another address
  }
  return nullptr;
}

bool TcpLink::SendMore(const std::vector<std::uint8_t>& bytes) {
  if (!Flush()) return false;
  // Refused whole, before anything is queued. With 65000 bytes waiting, 536 more just fit and 537
  // fail; the link is not marked lost and the queue stays.
  if (Queue.size() + bytes.size() > kQueueLimit) {
    return Fail("output stalled: the server takes no more data", false);
  }
  if (!Corked) {
    Sock.Gather(true);
    Corked = true;
  }
  Queue.insert(Queue.end(), bytes.begin(), bytes.end());
  return Flush();
}

void TcpLink::Push() {
  if (!Corked || !Sock.IsOpen()) return;
  Corked = false;
  Sock.Gather(false);
}

// Returns false so that callers can return it directly. A lost link stays lost even if a later
// failure passes false.
bool TcpLink::Fail(std::string why, bool lost) {
  LastError = std::move(why);
  IsLost = IsLost || lost;
  return false;
}

bool TcpLink::FailWith(const SocketError& error) {
  switch (error.kind) {
    case SocketError::Kind::Reset: return Fail("the server reset the connection", true);
    case SocketError::Kind::Closed: return Fail("the server closed the connection", true);
    case SocketError::Kind::TimedOut: return Fail("the connection timed out: the server no longer answers", true);
    default: return Fail(error.text, true);
  }
}

// True does not mean the queue is empty: bytes stay when the socket is full or the link is held.
bool TcpLink::Flush() {
  if (IsLost) return false;
  if (Held) return true;
  std::size_t sent = 0;
  while (sent < Queue.size()) {
    std::size_t n = 0;
    SocketError error;
    if (!Sock.Send(Queue.data() + sent, Queue.size() - sent, n, error)) {
      // Bytes the socket already took must leave the queue, or they would be counted twice in
      // Unsent.
      Queue.erase(Queue.begin(), Queue.begin() + static_cast<std::ptrdiff_t>(sent));
      return FailWith(error);
    }
    if (n == 0) break;  // no room: the rest goes with the next call
    sent += n;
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
  // Flush comes before Push so that these bytes join the gathered ones before the socket releases
  // them.
  const bool ok = Flush();
  Push();
  return ok;
}

std::size_t TcpLink::Unsent() const { return Queue.size() + Sock.Unacknowledged(); }

// Room is asked for only when bytes can go out; otherwise a writable socket would end the wait at
// once. One call lasts 2 ms at most, so a caller waiting longer must repeat it.
void TcpLink::WaitSent(milliseconds timeout) {
  // Room in the socket wakes the wait; the server's acknowledgement does not, so look again soon.
  Sock.Wait(false, !(Queue.empty() || Held), std::min(timeout, milliseconds(2)));
}

void TcpLink::Close(milliseconds linger) {
  if (!Sock.IsOpen()) return;
  if (!IsLost) {
    // Flush sends nothing while the link is held, so the hold ends first.
    Held = false;
    Push();
    Flush();
    Sock.ShutdownSending();
    // Fixed once, so a server that keeps sending cannot prolong the close. Less than 1 ms left
    // truncates to 0 and ends the loop.
    const auto deadline = Clock::now() + linger;
    std::uint8_t buffer[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      const Socket::Ready ready = Sock.Wait(true, false, left);
      if (ready == Socket::Ready::Interrupted) continue;
      if (ready != Socket::Ready::Yes) break;
      std::size_t got = 0;
      SocketError error;
      // The server's end of the stream, or an error: nothing more to read.
      if (!Sock.Receive(buffer, sizeof buffer, got, error)) break;
    }
  }
  Sock.Close();
  IsLost = true;
  // An earlier failure is kept, as it says more than the close does.
  if (LastError.empty()) LastError = "the port is closed";
}

bool TcpLink::Receive(std::vector<std::uint8_t>& into, std::size_t limit) {
  if (IsLost) return false;
  std::uint8_t buffer[4096];
  std::size_t got = 0;
  while (got < limit) {
    std::size_t n = 0;
    SocketError error;
    // With a limit of 5000 the reads ask for 4096 and then at most 904. On an error, bytes
    // appended by earlier rounds stay in the caller's vector.
    if (!Sock.Receive(buffer, std::min(sizeof buffer, limit - got), n, error)) return FailWith(error);
    if (n == 0) return true;  // nothing more waits
    into.insert(into.end(), buffer, buffer + n);
    got += n;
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
    // An interrupted wait comes back here and continues with only the time that remains.
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    const Socket::Ready ready = Sock.Wait(true, false, left);
    if (ready == Socket::Ready::Yes) return true;  // data, or a hang-up the next read reports
    if (ready == Socket::Ready::Failed) return false;
  }
}
}  // namespace serial
