#include "cli/Platform.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>

#include <csignal>

#include "cli/Session.h"

namespace cli {

static_assert(SIGPIPE == kBrokenPipeSignal);

namespace {

extern "C" void OnStopSignal(int signal) { RequestStop(signal); }

}  // namespace

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // The second request finds the default action back in place and ends the process.
  action.sa_flags = SA_RESETHAND;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  // A reader that goes away shows as a failed write, not as a signal that would leave the
  // port without its clean close.
  std::signal(SIGPIPE, SIG_IGN);
}

bool PrepareStandardStreams() {
  // Started with standard output closed: the next file opened, the serial port among them,
  // would get its number and receive the results. Hold the number with /dev/null.
  if (fcntl(STDOUT_FILENO, F_GETFD) != -1) return false;
  const int fd = open("/dev/null", O_WRONLY);
  if (fd >= 0 && fd != STDOUT_FILENO) close(fd);
  return fd == STDOUT_FILENO;
}

bool ErrorsToTerminal() { return isatty(STDERR_FILENO) == 1; }

void PrepareHookProcess(QProcess& process) {
  // In the child, before the hook's program starts: only async-signal-safe calls.
  process.setChildProcessModifier([] {
    setpgid(0, 0);
    std::signal(SIGPIPE, SIG_DFL);
  });
}

void EndHookProcess(QProcess& process) {
  const auto pid = static_cast<pid_t>(process.processId());
  if (pid <= 0) return;
  // Asked first, as systemd asks; what does not go within a second is killed.
  kill(-pid, SIGTERM);
  if (!process.waitForFinished(1000)) {
    kill(-pid, SIGKILL);
    process.waitForFinished(1000);
  } else {
    kill(-pid, SIGKILL);  // what the hook started and left behind
  }
}

}  // namespace cli
