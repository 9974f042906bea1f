#pragma once
// Runs the simulated camera (the camsim executable) for a test.
//
//   CamSimProcess cam({"--id", "5"});            // starts camsim, waits until it serves
//   int fd = open(cam.DevicePath().c_str(), O_RDWR | O_NOCTTY);   // like a serial port
//   ... talk to the camera ...
//   ASSERT_TRUE(cam.WaitForTraceLines(2));       // what camsim received, one line each
//   EXPECT_EQ(cam.TraceLines()[0], "id=5 packet A1 05 00 83 09 00 00 00 55");
//
// Each instance gets a fresh temporary directory holding the link to the pty ("cam"), the
// trace file ("trace.txt") and the state file ("state.txt"); the destructor stops camsim
// (SIGTERM) and removes them.
// Trace lines: "id=N packet <hex>", "id=N frame <hex>", "skip <hex>", hex being two-digit
// uppercase bytes separated by single spaces (see camsim --help).
// The state file holds each camera's blocks as camsim has them now:
//   ASSERT_TRUE(cam.WaitForBlocks(5, [](const CamSimBlocks& b) { return b.Std[4] == 9; }));
// With "--rfc2217", "0" among the arguments camsim serves the bus as an RFC 2217 server on a
// free loopback port and DevicePath() (and SlavePath()) is its address, "rfc2217://127.0.0.1:PORT".
// Construction throws std::runtime_error if camsim does not come up within the timeout.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One camera's three blocks, end marks included.
struct CamSimBlocks {
  std::vector<std::uint8_t> Std;
  std::vector<std::uint8_t> Title;
  std::vector<std::uint8_t> PZone;
  bool operator==(const CamSimBlocks&) const = default;
};

class CamSimProcess {
public:
  // extraArgs go to camsim as they are (e.g. "--id", "5", "--silent"); the fixture adds
  // --link, --trace and --state itself. linkPath: where to put the link instead of the fresh
  // directory (the directory and trace file are still fresh ones).
  explicit CamSimProcess(std::vector<std::string> extraArgs = {}, std::string linkPath = {},
                         std::chrono::milliseconds startTimeout = std::chrono::seconds(10));
  ~CamSimProcess();
  CamSimProcess(const CamSimProcess&) = delete;
  CamSimProcess& operator=(const CamSimProcess&) = delete;

  // The link to open as the serial port (e.g. the tool's COM1 device); the server's address
  // for an RFC 2217 camsim.
  const std::string& DevicePath() const { return link_; }
  // The pty slave the link points to, as camsim printed it.
  const std::string& SlavePath() const { return slave_; }
  const std::string& TracePath() const { return trace_; }
  const std::string& StatePath() const { return state_; }
  pid_t Pid() const { return pid_; }

  // The trace as written so far, complete lines only.
  std::vector<std::string> TraceLines() const;
  // Polls the trace until it has at least n lines; false if the timeout passes first.
  bool WaitForTraceLines(std::size_t n,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  // The blocks of camera `id` as the state file has them now; nullopt if it has no such
  // camera (or cannot be read).
  std::optional<CamSimBlocks> Blocks(int id) const;
  // Polls the state file until camera `id`'s blocks satisfy `until`; false if the timeout
  // passes first.
  bool WaitForBlocks(int id, const std::function<bool(const CamSimBlocks&)>& until,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  // Sends SIGTERM and waits for camsim to end (SIGKILL after the timeout). Returns its exit
  // status (0..255), or -1 if it died of a signal. Later calls return the same value.
  int Stop(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
  void RemoveFiles() const;

  std::string dir_;
  std::string link_;
  std::string trace_;
  std::string state_;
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
