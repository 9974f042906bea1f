#pragma once
// Runs the orvane-cli executable for a test, the way a script or a person at a terminal does.
//
//   CliRun r = RunCli({"--port", cam.DevicePath(), "--id", "5", "get"}, config.Path());
//   EXPECT_EQ(r.Status, 0);
//
// Every run has a deadline: a child still running at it is killed and the run reports
// TimedOut. The child gets its own settings folder (HOME and XDG_CONFIG_HOME), no display and
// QT_QPA_PLATFORM=xcb, so a program that needed a window system would fail at once.
// Standard error can be a pseudo-terminal (raw, so no line-end translation), for progress.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct CliRun {
  int Status = -1;  // exit status 0..255; -1 if killed or ended by a signal
  bool TimedOut = false;
  std::string Out;
  std::string Err;
};

struct CliOptions {
  std::string ConfigDir;         // HOME and XDG_CONFIG_HOME of the child; empty: a fresh one
  bool ErrOnTerminal = false;    // standard error on a pseudo-terminal
  std::chrono::milliseconds Timeout = std::chrono::seconds(20);
  std::optional<std::string> Stdin = std::nullopt;  // standard input's bytes; none: /dev/null
  // Standard output: a pipe read here (empty), or a file opened for it ("/dev/full"), or
  // closed ("-", as the shell's ">&-" leaves it).
  std::string OutTo = {};
};

class CliProcess {
public:
  CliProcess(const std::vector<std::string>& args, CliOptions options = {});
  ~CliProcess();  // kills a child still running
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  void Signal(int signal) const;
  // The reader of standard output goes away, as `head` does after its lines.
  void CloseOutput();
  // Reads standard output until it holds `text` or the timeout passes.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The same for standard error.
  bool WaitForError(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads until the child ends (killing it at its deadline) and gives what it printed.
  CliRun Finish();

private:
  void Pump(int timeoutMs);

  pid_t Pid = -1;
  int OutFd = -1;
  int ErrFd = -1;
  std::string OwnConfig;  // made here, removed with the object
  std::chrono::steady_clock::time_point Deadline;
  CliRun Run;
  bool Reaped = false;
};

CliRun RunCli(const std::vector<std::string>& args, CliOptions options = {});
