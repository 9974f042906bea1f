#pragma once
// What goes over the line, for --trace FILE and -v: every byte written and read, with the
// time in ms since the command started, its direction, and each change of RTS and DTR, one
// line per packet or read, the same for every command:
//
//        0.0 open /dev/ttyUSB0
//        1.2 TX A1 05 00 10 00 00 00 00 55
//      101.4 RTS off
//      142.9 RX A1 00 00 01 00 00 01 05 13 08 01 05 07 05 05 01 05 05 03 01 01 09 09 00 02 01 02 00 00 00 55
//      902.0 RTS on
//      902.1 close
//
// It sits between TComm and the serial services, so nothing above it knows it is there. The
// same seam waits for a busy port (--lock-wait).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "comm/SerialPort.h"

namespace cli {

class LineTrace {
public:
  LineTrace() = default;
  void AddSink(std::ostream* sink) { Sinks.push_back(sink); }
  bool Active() const { return !Sinks.empty(); }

  void Event(const std::string& text);
  // Bytes written one call at a time make up one line while they follow each other closely.
  void Sent(const std::uint8_t* data, std::size_t count);
  void Received(const std::uint8_t* data, std::size_t count);
  // Ends a line of bytes sent that is still being collected.
  void Flush();

private:
  double Now() const;
  void Put(double at, const std::string& text);

  std::vector<std::ostream*> Sinks;
  const std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
  std::vector<std::uint8_t> Pending;
  double PendingAt = 0;
  double LastSent = 0;
};

// Serial services that trace through `trace` (when it has sinks) and, when the port is busy
// (another program holds it), try again until `lockWait` has passed or `stopped` holds.
class TracingServices final : public serial::Services {
public:
  TracingServices(serial::Services& inner, LineTrace& trace, std::chrono::milliseconds lockWait,
                  std::function<bool()> stopped);
  std::unique_ptr<serial::Port> Open(const std::string& name, std::string& reason) override;

private:
  serial::Services& Inner;
  LineTrace& Trace;
  std::chrono::milliseconds LockWait;
  std::function<bool()> Stopped;
};

// The reason of a failed open says another program holds the port.
bool BusyReason(const std::string& reason);

}  // namespace cli
