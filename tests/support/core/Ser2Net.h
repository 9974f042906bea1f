#pragma once
// Runs Debian's ser2net for a test: a serial device (camsim's pseudo-terminal) served on a
// free port of the loopback interface, in RFC 2217 or raw TCP mode, with a configuration of
// its own. Only 127.0.0.1 is ever used.
//
//   CamSimProcess cam;
//   Ser2NetProcess server(cam.DevicePath(), Ser2NetProcess::Mode::Rfc2217);
//   serial::Devices().Set(1, server.Url());        // "rfc2217://127.0.0.1:PORT"
//
// The constructor returns once ser2net listens and throws std::runtime_error if it does not
// within the timeout; the destructor stops it (SIGTERM, SIGKILL after a bounded wait) and
// removes its files. ser2net also ends when the test process dies.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

class Ser2NetProcess {
public:
  enum class Mode { Rfc2217, Raw };
  friend void PrintTo(Mode mode, std::ostream* os) { *os << (mode == Mode::Rfc2217 ? "rfc2217" : "raw"); }

  Ser2NetProcess(const std::string& device, Mode mode,
                 std::chrono::milliseconds startTimeout = std::chrono::seconds(10));
  ~Ser2NetProcess();
  Ser2NetProcess(const Ser2NetProcess&) = delete;
  Ser2NetProcess& operator=(const Ser2NetProcess&) = delete;

  std::uint16_t Port() const { return port_; }
  // The device name the tool takes: rfc2217://127.0.0.1:PORT or socket://127.0.0.1:PORT.
  std::string Url() const;
  pid_t Pid() const { return pid_; }
  // What ser2net wrote to its standard output and error so far (for failure messages).
  std::string Output() const;

  // Stops ser2net; later calls do nothing.
  void Stop(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
  bool Start(const std::string& device, std::chrono::steady_clock::time_point deadline);

  Mode mode_;
  std::string dir_;
  std::string config_;
  std::string log_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// A port on 127.0.0.1 that nothing listens on right now.
std::uint16_t FreeLoopbackPort();
