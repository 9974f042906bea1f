#pragma once
// Runs the simulated camera (the camsim executable) for a test.
//
//   CamSimProcess cam({"--id", "5"});            // starts camsim, waits until it serves
//   int fd = open(cam.DevicePath().c_str(), O_RDWR | O_NOCTTY);   // like a serial port
//   ... talk to the camera ...
//   ASSERT_TRUE(cam.WaitForTraceLines(2));       // what camsim received, one line each
//   EXPECT_EQ(cam.TraceLines()[0], "id=5 packet A1 05 00 83 09 00 00 00 55");
//
// Each instance gets a fresh temporary directory holding the link to the pty ("cam") and
// the trace file ("trace.txt"); the destructor stops camsim (SIGTERM) and removes both.
// Trace lines: "id=N packet <hex>", "id=N frame <hex>", "skip <hex>", hex being two-digit
// uppercase bytes separated by single spaces (see camsim --help).
// Construction throws std::runtime_error if camsim does not come up within the timeout.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

class CamSimProcess {
public:
  // extraArgs go to camsim as they are (e.g. "--id", "5", "--silent"); the fixture adds
  // --link and --trace itself. linkPath: where to put the link instead of the fresh
  // directory (the directory and trace file are still fresh ones).
  explicit CamSimProcess(std::vector<std::string> extraArgs = {}, std::string linkPath = {},
                         std::chrono::milliseconds startTimeout = std::chrono::seconds(10));
  ~CamSimProcess();
  CamSimProcess(const CamSimProcess&) = delete;
  CamSimProcess& operator=(const CamSimProcess&) = delete;

  // The link to open as the serial port (e.g. the tool's COM1 device).
  const std::string& DevicePath() const { return link_; }
  // The pty slave the link points to, as camsim printed it.
  const std::string& SlavePath() const { return slave_; }
  const std::string& TracePath() const { return trace_; }
  pid_t Pid() const { return pid_; }

  // The trace as written so far, complete lines only.
  std::vector<std::string> TraceLines() const;
  // Polls the trace until it has at least n lines; false if the timeout passes first.
  bool WaitForTraceLines(std::size_t n,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  // Sends SIGTERM and waits for camsim to end (SIGKILL after the timeout). Returns its exit
  // status (0..255), or -1 if it died of a signal. Later calls return the same value.
  int Stop(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
  std::string dir_;
  std::string link_;
  std::string trace_;
  std::string slave_;
  pid_t pid_ = -1;
  int stdout_ = -1;  // read end of camsim's standard output, kept open while it runs
  int status_ = -1;
  bool stopped_ = false;
};

// Runs camsim to completion (killing it after the timeout) and collects what it printed;
// for checking how it treats bad arguments and the like.
struct CamSimRun {
  int exitCode = -1;  // -1 if it died of a signal or was killed at the timeout
  std::string out;
  std::string err;
};
CamSimRun RunCamSim(const std::vector<std::string>& args,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5));
