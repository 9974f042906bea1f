/*
 * Starts the tool as a child process, collects its two output streams and reports how it ended.
 * The constructor wires up the streams, spawns the child and fixes the deadline; after that Pump
 * is the one place that reads, and the wait methods and Finish call it in short slices. Since all
 * of them add to the same stored result, text seen by a wait is still in what Finish returns.
 * Finish also reaps the child, and the Reaped flag tells the destructor whether there is still a
 * process to kill.
 */
#include "CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Reads errno, so it has to be called before anything else can change it.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("CliProcess: " + what + ": " + std::strerror(errno));
}

std::vector<std::string> ChildEnvironment(const std::string& config) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    // The inherited values are dropped before the new ones are added, so no name appears twice.
    // The two display variables are not added again.
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" || name == "HOME" ||
        name == "XDG_CONFIG_HOME") {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.push_back("HOME=" + config);
  env.push_back("XDG_CONFIG_HOME=" + config);
  return env;
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, CliOptions options) {
  std::string config = options.ConfigDir;
  if (config.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-cli-XXXXXX").string();
    if (!mkdtemp(pattern.data())) Fail("mkdtemp");
    // OwnConfig is set just for a folder made here; a folder given by the caller stays when the
    // object goes.
    OwnConfig = config = pattern;
  }

  int out[2];
  // Close-on-exec keeps the child from holding spare copies of the pipe ends. The copies made by
  // adddup2 below lose the flag and stay open in the child.
  if (pipe2(out, O_CLOEXEC) != 0) Fail("pipe");
  int errRead = -1;
  int errWrite = -1;
  if (options.ErrOnTerminal) {
    if (openpty(&errRead, &errWrite, nullptr, nullptr, nullptr) != 0) Fail("openpty");
    termios raw{};
    tcgetattr(errWrite, &raw);
    cfmakeraw(&raw);
    tcsetattr(errWrite, TCSANOW, &raw);
    // openpty takes no close-on-exec flag, so it is set afterwards on both ends.
    fcntl(errRead, F_SETFD, FD_CLOEXEC);
    fcntl(errWrite, F_SETFD, FD_CLOEXEC);
  } else {
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) Fail("pipe");
    errRead = err[0];
    errWrite = err[1];
  }

  std::vector<std::string> all{ORVANE_CLI_PATH};
  all.insert(all.end(), args.begin(), args.end());
  // These pointers lead into the strings of `all`, which must not change or go away before the
  // spawn. The same holds for envp and env.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = ChildEnvironment(config);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int in = -1;
  if (options.Stdin) {
    // A file already gone from its folder: the child reads it, nothing is left behind.
    std::string name = (std::filesystem::temp_directory_path() / "orvane-cli-in-XXXXXX").string();
    in = mkstemp(name.data());
    if (in < 0) Fail("mkstemp");
    unlink(name.c_str());
    const std::string& bytes = *options.Stdin;
    if (write(in, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) Fail("write");
    // The child shares this file offset; without the rewind it would start at the end and read
    // nothing.
    lseek(in, 0, SEEK_SET);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errWrite, 2);
  const int rc = posix_spawn(&Pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (in >= 0) close(in);
  // The parent must give up its write ends, or the streams would not report their end when the
  // child exits.
  close(out[1]);
  close(errWrite);
  OutFd = out[0];
  ErrFd = errRead;
  if (rc != 0) {
    // posix_spawn returns its error code instead of setting errno, which Fail reads.
    errno = rc;
    Fail(std::string("cannot start ") + ORVANE_CLI_PATH);
  }
  Deadline = Clock::now() + options.Timeout;
}

CliProcess::~CliProcess() {
  // Once reaped, the process number may belong to another process, so it must not be signalled.
  if (!Reaped && Pid > 0) {
    kill(Pid, SIGKILL);
    int status = 0;
    while (waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (OutFd >= 0) close(OutFd);
  if (ErrFd >= 0) close(ErrFd);
  if (!OwnConfig.empty()) {
    // With an error code, remove_all reports a failed removal there instead of throwing from the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(OwnConfig, ec);
  }
}

void CliProcess::Signal(int signal) const { kill(Pid, signal); }

// Reads whatever both streams have within `timeoutMs`; a stream that ends (or a pty whose
// other side has closed) is closed here.
void CliProcess::Pump(int timeoutMs) {
  // poll skips negative descriptors and leaves their revents at 0, so a stream already closed
  // needs no special case. With both closed, the call is just a pause of timeoutMs.
  pollfd fds[2] = {{OutFd, POLLIN, 0}, {ErrFd, POLLIN, 0}};
  std::string* sinks[2] = {&Run.Out, &Run.Err};
  const int n = poll(fds, 2, timeoutMs);
  if (n <= 0) return;
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    char buf[4096];
    // One read takes at most 4096 bytes per stream; the rest waits for the next call. A hang-up
    // also sets revents, and the read then gives 0 or an error, which closes the stream below.
    const ssize_t got = read(fds[i].fd, buf, sizeof buf);
    if (got > 0) {
      sinks[i]->append(buf, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      close(fds[i].fd);
      (i == 0 ? OutFd : ErrFd) = -1;
    }
  }
}

bool CliProcess::WaitForOutput(const std::string& text, milliseconds timeout) {
  // The child's own deadline caps the wait, however long a timeout is asked for.
  const auto until = std::min(Deadline, Clock::now() + timeout);
  // Searches all output so far, so text that came during an earlier wait counts at once, even if
  // the stream has since closed.
  while (Run.Out.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
    if (left <= 0 || OutFd < 0) return false;
    // With 120 ms left the slices are at most 50, 50 and 20 ms. Both streams are read, so a child
    // busy writing errors does not block on a full pipe meanwhile.
    Pump(static_cast<int>(std::min<long long>(left, 50)));
  }
  return true;
}

bool CliProcess::WaitForError(const std::string& text, milliseconds timeout) {
  const auto until = std::min(Deadline, Clock::now() + timeout);
  while (Run.Err.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
    if (left <= 0 || ErrFd < 0) return false;
    Pump(static_cast<int>(std::min<long long>(left, 50)));
  }
  return true;
}

CliRun CliProcess::Finish() {
  // A second call gives the stored result again, as the child can be waited for just once.
  if (Reaped) return Run;
  int status = 0;
  for (;;) {
    // Reading between the checks keeps a child with much output from blocking on a full pipe and
    // so not ending.
    Pump(10);
    const pid_t r = waitpid(Pid, &status, WNOHANG);
    if (r == Pid) break;
    if (Clock::now() >= Deadline) {
      kill(Pid, SIGKILL);
      while (waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
      }
      Run.TimedOut = true;
      break;
    }
  }
  // Set as soon as waitpid has taken the child. The reading that follows is limited to 20 rounds,
  // because a process started by the child could hold a stream open after it.
  Reaped = true;
  // What is still in the pipes after the end.
  for (int i = 0; i < 20 && (OutFd >= 0 || ErrFd >= 0); ++i) Pump(10);
  // A run that timed out gives -1 whatever waitpid reported.
  Run.Status = !Run.TimedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return Run;
}

CliRun RunCli(const std::vector<std::string>& args, CliOptions options) {
  // The object ends with this call, and a settings folder made for the run goes with it; pass
  // ConfigDir to look at the files afterwards.
  CliProcess process(args, std::move(options));
  return process.Finish();
}
