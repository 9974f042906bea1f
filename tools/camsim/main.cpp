// camsim: simulated cameras on a pseudo-terminal. The decoding and the cameras live in
// camsim_core; this file owns the pty, the link, the trace and state files and a
// single-threaded event loop in which replies wait on timers while input goes on being framed.

#include <fcntl.h>
#include <poll.h>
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

#include "camsim/Camera.h"
#include "camsim/Framer.h"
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
  Server(const Options& options, int master, std::FILE* trace)
      : options_(options), master_(master), trace_(trace), bus_(options.Ids),
        random_(options.Seed ? *options.Seed : std::random_device{}()) {
    for (const int id : options.Ids) bus_.Find(id)->IgnoreRegister(FaultsFor(options, id).IgnoredRegister);
  }

  // The state file as it is at start; false with `error` set if it cannot be written.
  bool WriteInitialState(std::string& error) {
    if (options_.StatePath.empty()) return true;
    state_ = StateText(bus_);
    return WriteStateFile(options_.StatePath, state_, error);
  }

  // Serves until stopFd becomes readable.
  void Run(int stopFd) {
    for (;;) {
      Clock::time_point now = Clock::now();
      WriteDue(now);
      const milliseconds idle{options_.IdleFlushMs};
      if (framer_.Pending() > 0 && idle.count() > 0 && now - lastInput_ >= idle)
        Handle(framer_.Flush(), now);

      const bool backingOff = now < backoffUntil_;
      Clock::time_point wake = now + kMaxWait;
      if (!out_.empty() && !writeBlocked_) wake = std::min(wake, out_.front().due);
      if (framer_.Pending() > 0 && idle.count() > 0) wake = std::min(wake, lastInput_ + idle);
      if (backingOff) wake = std::min(wake, backoffUntil_);
      const auto wait = std::max(milliseconds{0}, std::chrono::ceil<milliseconds>(wake - now));

      short events = 0;
      if (!backingOff) events = static_cast<short>(POLLIN | (writeBlocked_ ? POLLOUT : 0));
      pollfd fds[2] = {{stopFd, POLLIN, 0}, {events ? master_ : -1, events, 0}};
      if (poll(fds, 2, static_cast<int>(wait.count())) < 0) {
        if (errno == EINTR) continue;
        std::perror("camsim: poll");
        backoffUntil_ = Clock::now() + kErrorBackoff;
        continue;
      }
      if (fds[0].revents != 0) return;

      now = Clock::now();
      const short r = fds[1].revents;
      if (r & POLLOUT) writeBlocked_ = false;
      if (r & POLLIN)
        ReadInput(now);
      else if (r & (POLLHUP | POLLERR | POLLNVAL))
        backoffUntil_ = now + kErrorBackoff;
    }
  }

private:
  struct Pending {
    Clock::time_point due;
    Bytes data;
    std::size_t sent = 0;
  };

  void ReadInput(Clock::time_point now) {
    std::uint8_t buf[4096];
    // Bounded, so a flood of input cannot hold back replies that are due.
    for (int round = 0; round < 16; ++round) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) {
        lastInput_ = now;
        Handle(framer_.Feed(buf, static_cast<std::size_t>(n)), now);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      // EIO (no slave open) or end of file: nothing to read for now.
      backoffUntil_ = now + kErrorBackoff;
      return;
    }
  }

  void Handle(const std::vector<Item>& items, Clock::time_point now) {
    for (const Item& item : items) {
      if (trace_) {
        std::fputs(TraceLine(item).c_str(), trace_);
        std::fputc('\n', trace_);
        std::fflush(trace_);
      }
      if (const auto reply = bus_.Apply(item)) Schedule(*reply, FaultsFor(options_, AddressOf(item.bytes)), now);
      if (item.kind != Item::Kind::Skipped) UpdateState();
    }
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

  void Schedule(const Bytes& reply, const Faults& faults, Clock::time_point requestEnd) {
    // Replies never overtake each other: one that comes due while an earlier one is still
    // going out starts when that one is done, and keeps its own pauses from there.
    Clock::time_point at = requestEnd;
    bool first = true;
    for (Chunk& c : PlanReply(reply, faults, options_.ReplyDelayMs, random_)) {
      at += milliseconds{c.DelayMs};
      if (first && !out_.empty()) at = std::max(at, out_.back().due);
      first = false;
      out_.push_back({at, std::move(c.Data)});
    }
  }

  void WriteDue(Clock::time_point now) {
    while (!out_.empty() && !writeBlocked_ && now >= backoffUntil_ && out_.front().due <= now) {
      Pending& p = out_.front();
      const ssize_t n = write(master_, p.data.data() + p.sent, p.data.size() - p.sent);
      if (n >= 0) {
        p.sent += static_cast<std::size_t>(n);
        if (p.sent == p.data.size()) out_.pop_front();
        continue;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        writeBlocked_ = true;
      } else {
        backoffUntil_ = now + kErrorBackoff;
      }
      return;
    }
  }

  const Options& options_;
  int master_;
  std::FILE* trace_;
  Framer framer_;
  Bus bus_;
  std::mt19937 random_;
  std::deque<Pending> out_;
  bool writeBlocked_ = false;
  Clock::time_point lastInput_ = Clock::now();
  Clock::time_point backoffUntil_{};
  std::string state_;  // as last written to the state file
};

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
  Server server(options, pty->master, trace);
  if (!server.WriteInitialState(error)) {
    std::fprintf(stderr, "camsim: %s\n", error.c_str());
    if (!options.Link.empty()) RemoveLink(options.Link, pty->slavePath);
    return 1;
  }

  std::printf("%s\n", pty->slavePath.c_str());
  std::fflush(stdout);

  server.Run(gStopPipe[0]);

  if (!options.Link.empty()) RemoveLink(options.Link, pty->slavePath);
  if (trace) std::fclose(trace);
  close(pty->slave);
  close(pty->master);
  return 0;
}
