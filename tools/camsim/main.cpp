// camsim: simulated cameras on a pseudo-terminal or behind an RFC 2217 server on the loopback.
// The decoding, the cameras and the adapter live in camsim_core; this file owns the pty (or
// the listening socket and its one client), the link, the trace and state files and a
// single-threaded event loop in which replies and paced bytes wait on timers while input goes
// on being framed.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "camsim/Adapter.h"
#include "camsim/Camera.h"
#include "camsim/ComPortServer.h"
#include "camsim/Framer.h"
#include "camsim/LineFaults.h"
#include "camsim/Options.h"
#include "camsim/Reply.h"
#include "camsim/State.h"
#include "camsim/Trace.h"

namespace {

using namespace camsim;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// After a read or write error on the master, stay away from it this long rather than spin.
constexpr milliseconds kErrorBackoff{100};
// Longest sleep of the loop; nothing depends on it, it only bounds the wait.
constexpr milliseconds kMaxWait{1000};

int gStopPipe[2] = {-1, -1};

void OnStopSignal(int) {
  const int saved = errno;
  const char c = 1;
  const ssize_t ignored = write(gStopPipe[1], &c, 1);
  (void)ignored;
  errno = saved;
}

std::string SystemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

bool SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool SetCloseOnExec(int fd) {
  const int flags = fcntl(fd, F_GETFD);
  return flags >= 0 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

struct Pty {
  int master = -1;
  int slave = -1;  // held for camsim's whole life, see OpenPty
  std::string slavePath;
};

std::optional<Pty> OpenPty(std::string& error) {
  Pty p;
  p.master = posix_openpt(O_RDWR | O_NOCTTY);
  if (p.master < 0) {
    error = SystemError("posix_openpt");
    return std::nullopt;
  }
  if (grantpt(p.master) != 0 || unlockpt(p.master) != 0) {
    error = SystemError("grantpt/unlockpt");
    return std::nullopt;
  }
  const char* name = ptsname(p.master);
  if (!name) {
    error = SystemError("ptsname");
    return std::nullopt;
  }
  p.slavePath = name;

  // Keeping a slave descriptor open means the master never sees a hang-up when the tool
  // closes and reopens the port. Raw mode on it means no echo and no CR/LF translation
  // before the tool has set up the line itself.
  p.slave = open(p.slavePath.c_str(), O_RDWR | O_NOCTTY);
  if (p.slave < 0) {
    error = SystemError("open " + p.slavePath);
    return std::nullopt;
  }
  termios t{};
  if (tcgetattr(p.slave, &t) != 0) {
    error = SystemError("tcgetattr");
    return std::nullopt;
  }
  cfmakeraw(&t);
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  if (tcsetattr(p.slave, TCSANOW, &t) != 0) {
    error = SystemError("tcsetattr");
    return std::nullopt;
  }
  if (!SetNonBlocking(p.master) || !SetCloseOnExec(p.master) || !SetCloseOnExec(p.slave)) {
    error = SystemError("fcntl");
    return std::nullopt;
  }
  return p;
}

// A symlink already there is taken to be left over from an earlier run and replaced;
// anything else is somebody's file and is not touched.
bool MakeLink(const std::string& link, const std::string& target, std::string& error) {
  struct stat st {};
  if (lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      error = link + " exists and is not a symbolic link; not replacing it";
      return false;
    }
    if (unlink(link.c_str()) != 0 && errno != ENOENT) {
      error = SystemError("cannot remove the old link " + link);
      return false;
    }
  } else if (errno != ENOENT) {
    error = SystemError(link);
    return false;
  }
  // Fails with EEXIST if something appeared meanwhile, which is then left alone too.
  if (symlink(target.c_str(), link.c_str()) != 0) {
    error = SystemError("symlink " + link);
    return false;
  }
  return true;
}

// Only our own link: if another camsim has taken the name over since, it stays.
void RemoveLink(const std::string& link, const std::string& target) {
  std::vector<char> buf(target.size() + 2);
  const ssize_t n = readlink(link.c_str(), buf.data(), buf.size());
  if (n >= 0 && std::string(buf.data(), static_cast<std::size_t>(n)) == target)
    unlink(link.c_str());
}

class Server {
public:
  // `master`: the pty's master, or -1 when the bus is served through `listener` (RFC 2217).
  Server(const Options& options, int master, int listener, std::FILE* trace)
      : options_(options), master_(master), listener_(listener), trace_(trace), bus_(options.Ids),
        random_(options.Seed ? *options.Seed : std::random_device{}()), adapter_(options.Adapter) {
    for (const int id : options.Ids) bus_.Find(id)->IgnoreRegister(FaultsFor(options, id).IgnoredRegister);
  }
  ~Server() {
    if (conn_ >= 0) close(conn_);
  }

  // The state file as it is at start; false with `error` set if it cannot be written.
  bool WriteInitialState(std::string& error) {
    if (options_.StatePath.empty()) return true;
    state_ = StateText(bus_);
    return WriteStateFile(options_.StatePath, state_, error);
  }

  // The pty's slave side, whose line settings (the speed the tool set) camsim reads.
  void WatchLine(int slave) { slave_ = slave; }

  // Serves until stopFd becomes readable.
  void Run(int stopFd) {
    for (;;) {
      Clock::time_point now = Clock::now();
      FeedDue(now);
      WriteDue(now);
      const milliseconds idle{options_.IdleFlushMs};
      if (framer_.Pending() > 0 && inbound_.empty() && idle.count() > 0 && now - lastInput_ >= idle)
        Handle(framer_.Flush(), now);

      const bool backingOff = now < backoffUntil_;
      Clock::time_point wake = now + kMaxWait;
      if (const auto next = NextOut()) wake = std::min(wake, *next);
      if (!inbound_.empty()) wake = std::min(wake, inbound_.front().due);
      if (framer_.Pending() > 0 && idle.count() > 0) wake = std::min(wake, lastInput_ + idle);
      if (backingOff) wake = std::min(wake, backoffUntil_);
      // To the nanosecond: a paced byte at 9600 bps is due every 1.04 ms.
      const auto wait = std::max(Nanos{0}, std::chrono::duration_cast<Nanos>(wake - now));
      const timespec timeout{static_cast<time_t>(wait.count() / 1'000'000'000),
                             static_cast<long>(wait.count() % 1'000'000'000)};

      const int io = Io();
      short events = 0;
      if (!backingOff && io >= 0) events = static_cast<short>(POLLIN | (writeBlocked_ ? POLLOUT : 0));
      pollfd fds[3] = {{stopFd, POLLIN, 0},
                       {events ? io : -1, events, 0},
                       {listener_ >= 0 && conn_ < 0 ? listener_ : -1, POLLIN, 0}};
      if (ppoll(fds, 3, &timeout, nullptr) < 0) {
        if (errno == EINTR) continue;
        std::perror("camsim: poll");
        backoffUntil_ = Clock::now() + kErrorBackoff;
        continue;
      }
      if (fds[0].revents != 0) return;

      now = Clock::now();
      const short r = fds[1].revents;
      if (r & POLLOUT) {
        writeBlocked_ = false;
        Flush(now);
      }
      if (r & POLLIN)
        ReadInput(now);
      else if (r & (POLLHUP | POLLERR | POLLNVAL))
        Broken(now);
      if (fds[2].revents & POLLIN) Accept();
    }
  }

private:
  struct Pending {
    Clock::time_point due;
    Bytes data;
    std::size_t sent = 0;
    int id = -1;  // the camera whose answer this is; -1 for the adapter's echo
    std::size_t lost = 0;
    Clock::time_point began{};  // when its first byte began to go out (paced)
  };
  struct InByte {
    Clock::time_point due;  // when the byte has reached the camera
    std::uint8_t value;
  };

  bool Network() const { return master_ < 0; }
  int Io() const { return Network() ? conn_ : master_; }
  Nanos Since(Clock::time_point t) const { return std::chrono::duration_cast<Nanos>(t - start_); }
  // The answers and trace lines that show the adapter and the line's time.
  bool TracesAnswers() const { return trace_ && (options_.Paced || options_.Adapter.FollowsRts); }

  std::string At(Clock::time_point t) const {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double, std::milli>(t - start_).count());
    return text;
  }
  std::string Span(Clock::time_point from, Clock::time_point to) const {
    return options_.Paced ? " t=" + At(from) + ".." + At(to) : "";
  }
  void TraceOut(const std::string& line) {
    if (!trace_) return;
    std::fputs(line.c_str(), trace_);
    std::fputc('\n', trace_);
    std::fflush(trace_);
  }

  void Accept() {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    conn_ = fd;
    // A new client opens the port afresh: 9600 bps, RTS on as an open leaves it, nothing on
    // its way to the last one.
    codec_ = ComPortServer();
    adapter_ = Adapter(options_.Adapter);
    wire_.clear();
    out_.clear();
    writeBlocked_ = false;
  }

  void Broken(Clock::time_point now) {
    if (!Network()) {
      backoffUntil_ = now + kErrorBackoff;
      return;
    }
    close(conn_);
    conn_ = -1;
    wire_.clear();
    writeBlocked_ = false;
  }

  void ReadInput(Clock::time_point now) {
    std::uint8_t buf[4096];
    // Bounded, so a flood of input cannot hold back replies that are due.
    for (int round = 0; round < 16; ++round) {
      const int io = Io();
      if (io < 0) return;
      const ssize_t n = read(io, buf, sizeof buf);
      if (n > 0) {
        if (!Network()) {
          FromTool(Bytes(buf, buf + n), now);
          continue;
        }
        std::vector<PortEvent> events;
        codec_.Feed(buf, static_cast<std::size_t>(n), events);
        for (const PortEvent& e : events) {
          if (e.kind == PortEvent::Kind::Data) FromTool(e.data, now);
          if (e.kind == PortEvent::Kind::Rts) {
            TraceLost();
            adapter_.SetRts(e.on, Since(now));
            TraceOut(std::string("rts ") + (e.on ? "on" : "off") + (options_.Paced ? " t=" + At(now) : ""));
          }
        }
        const Bytes answers = codec_.TakeSend();
        wire_.insert(wire_.end(), answers.begin(), answers.end());
        Flush(now);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      // pty: EIO (no slave open) or end of file, nothing to read for now. Socket: the
      // client hung up.
      Broken(now);
      return;
    }
  }

  // The tool's bytes as they reach the adapter at `now`.
  void FromTool(const Bytes& bytes, Clock::time_point now) {
    if (!options_.Paced) {
      ToBus(bytes, now, nullptr);
      return;
    }
    // On the line one after the other, each its byte time after the one before.
    const Nanos byte = ByteTime(LineSpeed());
    for (const std::uint8_t b : bytes) {
      inFree_ = std::max(now, inFree_) + byte;
      inbound_.push_back({inFree_, b});
    }
  }

  // The paced bytes that have reached the camera by `now`.
  void FeedDue(Clock::time_point now) {
    Bytes batch;
    std::vector<Clock::time_point> ends;
    while (!inbound_.empty() && inbound_.front().due <= now) {
      batch.push_back(inbound_.front().value);
      ends.push_back(inbound_.front().due);
      inbound_.pop_front();
    }
    if (!batch.empty()) ToBus(batch, ends.back(), &ends);
  }

  // Bytes of the tool's that the adapter puts onto the bus (the driver on), at `now`; `ends`:
  // when each of them has reached the camera, when paced.
  void ToBus(const Bytes& bytes, Clock::time_point now, const std::vector<Clock::time_point>* ends) {
    if (!adapter_.Sends(Since(now))) {
      lostRun_.insert(lostRun_.end(), bytes.begin(), bytes.end());
      if (inbound_.empty()) TraceLost();
      return;
    }
    TraceLost();
    lastInput_ = now;
    if (ends) fedEnds_.insert(fedEnds_.end(), ends->begin(), ends->end());
    if (options_.Line.Echo) Echo(bytes, now);
    Handle(framer_.Feed(bytes.data(), bytes.size()), now);
  }

  // A run of the tool's bytes that did not reach the bus, as one line once it has ended.
  void TraceLost() {
    if (lostRun_.empty()) return;
    TraceOut("lost " + Hex(lostRun_));
    lostRun_.clear();
  }

  void Handle(const std::vector<Item>& items, Clock::time_point now) {
    for (const Item& item : items) {
      Clock::time_point end = now;
      if (options_.Paced) {
        // Every byte fed comes back in exactly one item, in order.
        const std::size_t n = std::min(item.bytes.size(), fedEnds_.size());
        const Nanos byte = ByteTime(LineSpeed());
        const Clock::time_point begin = n ? fedEnds_.front() - byte : now;
        if (n) end = fedEnds_[n - 1];
        fedEnds_.erase(fedEnds_.begin(), fedEnds_.begin() + static_cast<std::ptrdiff_t>(n));
        TraceOut(TraceLine(item) + Span(begin, end));
      } else {
        TraceOut(TraceLine(item));
      }
      if (const auto reply = bus_.Apply(item)) {
        const Faults faults = FaultsFor(options_, AddressOf(item.bytes));
        Schedule(OnTheLine(*reply, AddressOf(item.bytes), faults), faults, end, AddressOf(item.bytes));
      }
      if (item.kind != Item::Kind::Skipped) UpdateState();
    }
  }

  // The speed the tool runs the line at; 9600 when it cannot be read.
  int LineSpeed() const {
    if (Network()) return codec_.Speed();
    termios t{};
    if (slave_ < 0 || tcgetattr(slave_, &t) != 0) return 9600;
    return cfgetospeed(&t) == B4800 ? 4800 : 9600;
  }

  // What the bus and the adapter make of a camera's answer on its way to the tool.
  Bytes OnTheLine(Bytes reply, int id, const Faults& faults) const {
    const LineFaults& line = options_.Line;
    if (std::find(line.Duplicates.begin(), line.Duplicates.end(), id) != line.Duplicates.end())
      reply = Overlap(reply, reply, kDuplicateOffset);
    const int speed = LineSpeed();
    if (line.CameraSpeed) reply = Resample(reply, *line.CameraSpeed, speed);
    if (line.TurnaroundMs)
      reply = AfterLateTurnaround(reply, faults.LateMs.value_or(options_.ReplyDelayMs), *line.TurnaroundMs, speed);
    return reply;
  }

  // The adapter's echo goes out at once, ahead of any answer still waiting for its time.
  void Echo(Bytes bytes, Clock::time_point now) {
    auto at = out_.begin();
    if (at != out_.end() && at->sent > 0) ++at;
    while (at != out_.end() && at->due <= now) ++at;
    out_.insert(at, Pending{now, std::move(bytes)});
  }

  void UpdateState() {
    if (options_.StatePath.empty()) return;
    std::string text = StateText(bus_);
    if (text == state_) return;
    std::string error;
    // A failed write is reported and tried again at the next change; serving goes on.
    if (WriteStateFile(options_.StatePath, text, error))
      state_ = std::move(text);
    else
      std::fprintf(stderr, "camsim: %s\n", error.c_str());
  }

  void Schedule(const Bytes& reply, const Faults& faults, Clock::time_point requestEnd, int id) {
    // Replies never overtake each other: one that comes due while an earlier one is still
    // going out starts when that one is done, and keeps its own pauses from there.
    Clock::time_point at = requestEnd;
    bool first = true;
    for (Chunk& c : PlanReply(reply, faults, options_.ReplyDelayMs, random_)) {
      at += milliseconds{c.DelayMs};
      if (first && !out_.empty()) at = std::max(at, out_.back().due);
      first = false;
      out_.push_back({at, std::move(c.Data), 0, id});
    }
  }

  // When the next byte of the front answer may go: a paced one once its byte time on the line
  // has passed since the line was last free (a write never comes sooner than a byte time
  // after the one before); none while a write is blocked or nothing waits.
  std::optional<Clock::time_point> NextOut() const {
    if (out_.empty() || writeBlocked_ || !wire_.empty()) return std::nullopt;
    const Pending& p = out_.front();
    if (!options_.Paced || p.id < 0) return p.due;
    const Clock::time_point begins = p.sent == 0 ? std::max(p.due, outFree_) : outFree_;
    return begins + ByteTime(LineSpeed());
  }

  void WriteDue(Clock::time_point now) {
    while (now >= backoffUntil_) {
      const auto next = NextOut();
      if (!next || *next > now) return;
      Pending& p = out_.front();
      const std::size_t count = options_.Paced && p.id >= 0 ? 1 : p.data.size() - p.sent;
      if (p.sent == 0) p.began = *next - (count == 1 && options_.Paced && p.id >= 0 ? ByteTime(LineSpeed()) : Nanos{0});
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = p.data[p.sent++];
        // The adapter's echo is its own receiver hearing its driver: not subject to it. A byte
        // is judged at its own time on the line, not when a late write got to it.
        if (p.id >= 0 && !adapter_.Hears(Since(*next))) {
          ++p.lost;
          continue;
        }
        if (Io() >= 0) {
          if (Network()) ComPortServer::EncodeData({b}, wire_);
          else wire_.push_back(b);
        }
      }
      // The line's own time: a write that came late does not make the next byte later.
      if (options_.Paced && p.id >= 0) outFree_ = *next;
      if (p.sent == p.data.size()) {
        if (p.id >= 0 && TracesAnswers()) {
          std::string line = "reply id=" + std::to_string(p.id) + " " + std::to_string(p.data.size()) + " bytes";
          line += Span(p.began, *next);
          if (p.lost) line += " lost " + std::to_string(p.lost);
          TraceOut(line);
        }
        out_.pop_front();
      }
      Flush(now);
    }
  }

  // What waits for the tool's side, as far as it takes it now.
  void Flush(Clock::time_point now) {
    while (!wire_.empty() && !writeBlocked_ && Io() >= 0) {
      const ssize_t n = write(Io(), wire_.data(), wire_.size());
      if (n >= 0) {
        wire_.erase(wire_.begin(), wire_.begin() + n);
        continue;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        writeBlocked_ = true;
      } else {
        Broken(now);
      }
      return;
    }
    // No one to take it: a pty without its slave keeps nothing either.
    if (Io() < 0) wire_.clear();
  }

  const Options& options_;
  int master_;
  int listener_;
  int conn_ = -1;  // the RFC 2217 client
  std::FILE* trace_;
  Framer framer_;
  Bus bus_;
  std::mt19937 random_;
  ComPortServer codec_;
  Adapter adapter_;
  std::deque<Pending> out_;
  Bytes wire_;  // bytes for the tool's side not written yet
  std::deque<InByte> inbound_;
  Bytes lostRun_;  // the tool's bytes the adapter did not put on the bus, not traced yet
  std::deque<Clock::time_point> fedEnds_;  // paced bytes fed to the framer, not yet in an item
  Clock::time_point inFree_{};   // when the line from the tool is done with what it was given
  Clock::time_point outFree_{};  // when the last paced answer byte was written
  bool writeBlocked_ = false;
  const Clock::time_point start_ = Clock::now();
  Clock::time_point lastInput_ = Clock::now();
  Clock::time_point backoffUntil_{};
  std::string state_;  // as last written to the state file
  int slave_ = -1;
};

// A TCP socket listening on 127.0.0.1:port (0: any free port); -1 with `error` set.
int Listen(int port, int& bound, std::string& error) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = SystemError("socket");
    return -1;
  }
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  socklen_t length = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    error = SystemError("listen on 127.0.0.1:" + std::to_string(port));
    close(fd);
    return -1;
  }
  bound = ntohs(a.sin_port);
  return fd;
}

bool InstallStopHandlers(std::string& error) {
  if (pipe(gStopPipe) != 0) {
    error = SystemError("pipe");
    return false;
  }
  for (int fd : gStopPipe) {
    if (!SetNonBlocking(fd) || !SetCloseOnExec(fd)) {
      error = SystemError("fcntl");
      return false;
    }
  }
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigaction(sig, &sa, nullptr) != 0) {
      error = SystemError("sigaction");
      return false;
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const ParsedArgs parsed = ParseArgs(std::vector<std::string>(argv + 1, argv + argc));
  switch (parsed.outcome) {
    case ParsedArgs::Outcome::Help:
      std::fputs(HelpText().c_str(), stdout);
      return 0;
    case ParsedArgs::Outcome::Error:
      std::fprintf(stderr, "camsim: %s\nTry 'camsim --help'.\n", parsed.error.c_str());
      return 2;
    case ParsedArgs::Outcome::Run:
      break;
  }
  const Options& options = parsed.options;

  std::string error;
  if (!InstallStopHandlers(error)) {
    std::fprintf(stderr, "camsim: %s\n", error.c_str());
    return 1;
  }

  std::FILE* trace = nullptr;
  if (!options.TracePath.empty()) {
    trace = std::fopen(options.TracePath.c_str(), "w");
    if (!trace) {
      std::fprintf(stderr, "camsim: %s\n", SystemError(options.TracePath).c_str());
      return 1;
    }
  }

  if (options.Rfc2217Port) {
    int bound = 0;
    const int listener = Listen(*options.Rfc2217Port, bound, error);
    if (listener < 0) {
      std::fprintf(stderr, "camsim: %s\n", error.c_str());
      return 1;
    }
    Server server(options, -1, listener, trace);
    if (!server.WriteInitialState(error)) {
      std::fprintf(stderr, "camsim: %s\n", error.c_str());
      close(listener);
      return 1;
    }
    std::printf("rfc2217://127.0.0.1:%d\n", bound);
    std::fflush(stdout);
    server.Run(gStopPipe[0]);
    close(listener);
    if (trace) std::fclose(trace);
    return 0;
  }

  const std::optional<Pty> pty = OpenPty(error);
  if (!pty) {
    std::fprintf(stderr, "camsim: %s\n", error.c_str());
    return 1;
  }
  if (!options.Link.empty() && !MakeLink(options.Link, pty->slavePath, error)) {
    std::fprintf(stderr, "camsim: %s\n", error.c_str());
    return 1;
  }

  // The state file is there before the device path is printed, so whoever waits for the
  // path can read it at once.
  {
    Server server(options, pty->master, -1, trace);
    server.WatchLine(pty->slave);
    if (!server.WriteInitialState(error)) {
      std::fprintf(stderr, "camsim: %s\n", error.c_str());
      if (!options.Link.empty()) RemoveLink(options.Link, pty->slavePath);
      return 1;
    }

    std::printf("%s\n", pty->slavePath.c_str());
    std::fflush(stdout);

    server.Run(gStopPipe[0]);
  }

  if (!options.Link.empty()) RemoveLink(options.Link, pty->slavePath);
  if (trace) std::fclose(trace);
  close(pty->slave);
  close(pty->master);
  return 0;
}
