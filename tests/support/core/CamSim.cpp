/*
 * Starts camsim as a child process, learns its device path from the first line it prints, and
 * follows it through the trace and state files it writes. The constructor returns only after that
 * line has arrived; the wait methods reread a file until a condition holds or a deadline passes.
 * Stop ends and reaps the child, and the destructor calls it before deleting the files. RunCamSim
 * shares the spawning and reaping code but makes no directory and collects both output streams
 * instead.
 */
#include "CamSim.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kPollStep{5};

// The message takes its reason from errno, so call this before anything else can change errno.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("CamSimProcess: " + what + ": " + std::strerror(errno));
}

// Spawns camsim with its standard output (and standard error, unless errFd is -1) going
// to the given pipe ends and standard input from /dev/null.
pid_t Spawn(const std::vector<std::string>& args, int outFd, int errFd) {
  std::vector<std::string> all{CAMSIM_PATH};
  all.insert(all.end(), args.begin(), args.end());
  // argv points into the strings of `all`, so `all` must be complete by now and outlive the
  // posix_spawn call.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The pipes are close-on-exec, but dup2 clears that flag on the copies, so the child keeps them
  // as its descriptors 1 and 2 and loses the originals.
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // posix_spawn returns its error code and need not set errno, which Fail reads.
    errno = rc;
    Fail(std::string("cannot start ") + CAMSIM_PATH);
  }
  return pid;
}

// Waits for the child to end; kills it once the timeout has passed. Exit status or -1.
int Reap(pid_t pid, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  int status = 0;
  for (;;) {
    // WNOHANG gives 0 while the child still runs. The check comes before the deadline test, so
    // even a zero timeout collects a child that has already ended.
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // A killed child stays a zombie until it is waited for, so this wait blocks and repeats when
      // a signal interrupts it.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    std::this_thread::sleep_for(kPollStep);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void MakePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) Fail("pipe");
}

std::string TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/camsim-XXXXXX";
  if (!mkdtemp(pattern.data())) Fail("mkdtemp");
  return pattern;
}

// The file's lines that end with a newline (a line still being written is left out).
std::vector<std::string> CompleteLines(const std::string& path) {
  // A file that does not exist yet reads as empty text and gives no lines, so callers can poll
  // before camsim has created it.
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();

  std::vector<std::string> lines;
  std::size_t start = 0;
  // "a\nb\nc" gives "a" and "b"; "c" has no newline yet and is left for a later read.
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

bool IsSymlink(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself, so a link whose pty has already gone still counts.
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

CamSimProcess::CamSimProcess(std::vector<std::string> extraArgs, std::string linkPath,
                             milliseconds startTimeout) {
  dir_ = TempDir();
  link_ = linkPath.empty() ? dir_ + "/cam" : linkPath;
  trace_ = dir_ + "/trace.txt";
  state_ = dir_ + "/state.txt";
  // An RFC 2217 camsim has no pty to link: its device is the address it prints.
  const bool network = std::find(extraArgs.begin(), extraArgs.end(), "--rfc2217") != extraArgs.end();
  if (!network) extraArgs.insert(extraArgs.end(), {"--link", link_});
  extraArgs.insert(extraArgs.end(), {"--trace", trace_, "--state", state_});

  int out[2];
  MakePipe(out);
  try {
    pid_ = Spawn(extraArgs, out[1], -1);
  } catch (...) {
    close(out[0]);
    close(out[1]);
    rmdir(dir_.c_str());
    throw;
  }
  // With the parent's copy of the write end closed, read reports end of file if camsim dies during
  // start-up.
  close(out[1]);
  stdout_ = out[0];

  // camsim prints the slave's path once the pty and the link are ready.
  std::string line;
  std::string failure;
  const auto deadline = Clock::now() + startTimeout;
  while (failure.empty() && line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      failure = "camsim printed no device path within the timeout";
      break;
    }
    pollfd p{stdout_, POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    // Nothing arrived in time: go round again, where the deadline check sets the failure.
    if (n <= 0) continue;
    char buf[256];
    const ssize_t got = read(stdout_, buf, sizeof buf);
    if (got > 0)
      line.append(buf, static_cast<std::size_t>(got));
    else if (got == 0 || errno != EINTR)
      failure = "camsim ended before serving";
  }

  // The destructor does not run when a constructor throws, so the child, the pipe and the files
  // are released here.
  if (!failure.empty()) {
    kill(pid_, SIGTERM);
    const int code = Reap(pid_, milliseconds(2000));
    close(stdout_);
    RemoveFiles();
    throw std::runtime_error("CamSimProcess: " + failure + " (exit status " +
                             std::to_string(code) + ")");
  }
  slave_ = line.substr(0, line.find('\n'));
  // From here DevicePath gives the printed address, which the destructor must not treat as a file
  // path.
  if (network) link_ = slave_;
}

CamSimProcess::~CamSimProcess() {
  Stop();
  if (stdout_ >= 0) close(stdout_);
  // camsim removes its link on SIGTERM; this is for one that had to be killed.
  if (link_.rfind("rfc2217://", 0) != 0 && IsSymlink(link_)) unlink(link_.c_str());
  RemoveFiles();
}

void CamSimProcess::RemoveFiles() const {
  unlink(trace_.c_str());
  unlink(state_.c_str());
  unlink((state_ + ".tmp").c_str());  // left over only if camsim was killed mid-write
  // rmdir removes only an empty directory, so it has to follow the unlinks.
  rmdir(dir_.c_str());
}

int CamSimProcess::Stop(milliseconds timeout) {
  // Once the child is reaped, its pid may belong to another process, so a later call must not
  // signal it again.
  if (stopped_) return status_;
  stopped_ = true;
  kill(pid_, SIGTERM);
  status_ = Reap(pid_, timeout);
  return status_;
}

std::vector<std::string> CamSimProcess::TraceLines() const {
  return CompleteLines(trace_);
}

std::optional<CamSimBlocks> CamSimProcess::Blocks(int id) const {
  CamSimBlocks blocks;
  bool found = false;
  // The trailing space keeps id 5 from matching a line that starts with "id=55".
  const std::string prefix = "id=" + std::to_string(id) + " ";
  for (const std::string& line : CompleteLines(state_)) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::istringstream words(line.substr(prefix.size()));
    std::string name;
    words >> name;
    std::vector<std::uint8_t>* block = name == "std"     ? &blocks.Std
                                       : name == "title" ? &blocks.Title
                                       : name == "pzone" ? &blocks.PZone
                                                         : nullptr;
    if (!block) continue;
    found = true;
    std::string hex;
    while (words >> hex) {
      char* end = nullptr;
      const unsigned long value = std::strtoul(hex.c_str(), &end, 16);
      // "A1" gives 161. "G0" stops at the G and "-1" wraps to a huge value, so either one rejects
      // the whole result instead of returning part of a block.
      if (hex.size() != 2 || *end != '\0' || value > 0xFF) return std::nullopt;
      block->push_back(static_cast<std::uint8_t>(value));
    }
  }
  if (!found) return std::nullopt;
  return blocks;
}

bool CamSimProcess::WaitForBlocks(int id, const std::function<bool(const CamSimBlocks&)>& until,
                                  milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // A missing camera or an unreadable byte counts as not ready and is tried again; `until` sees
    // only parsed blocks.
    if (const auto blocks = Blocks(id); blocks && until(*blocks)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollStep);
  }
}

bool CamSimProcess::WaitForTraceLines(std::size_t n, milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // The count covers the whole trace since camsim started, not just the lines added during this
    // call.
    if (TraceLines().size() >= n) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollStep);
  }
}

CamSimRun RunCamSim(const std::vector<std::string>& args, milliseconds timeout) {
  int out[2];
  int err[2];
  MakePipe(out);
  MakePipe(err);
  pid_t pid = -1;
  try {
    pid = Spawn(args, out[1], err[1]);
  } catch (...) {
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    throw;
  }
  close(out[1]);
  close(err[1]);

  CamSimRun run;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  const auto deadline = Clock::now() + timeout;
  // Both pipes are served together: draining one to its end first could leave camsim blocked on
  // the other once that pipe is full.
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    const int n = poll(fds, 2, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // poll skips negative descriptors, which is how a finished stream is marked. A hang-up also
      // sets revents, so the read below gets to see the end of file.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[1024];
      const ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0)
        sinks[i]->append(buf, static_cast<std::size_t>(got));
      else if (got == 0 || errno != EINTR)
        fds[i].fd = -1;
    }
  }
  close(out[0]);
  close(err[0]);
  // Whatever is left of the timeout; a camsim still running by now gets killed.
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  // If the streams close 1200 ms into a 5000 ms timeout, camsim has 3800 ms left to exit. Past the
  // deadline `left` is negative and becomes 0, which still allows one check before the kill.
  run.exitCode = Reap(pid, std::max(left, milliseconds{0}));
  return run;
}
