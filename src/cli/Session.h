#pragma once
// One command's use of the line: the port opened as the window opens it, the camera ID, the
// waits that a stop request (Ctrl+C) ends, and the port closed again with RTS on, however the
// command ends.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cli/LineTrace.h"
#include "cli/Output.h"
#include "base/LineSession.h"
#include "comm/Comm.h"
#include "comm/Direction.h"

namespace cli {

struct Common {
  std::string Port = "COM1";
  int Baud = 9600;
  int Id = 0;
  bool Json = false;
  bool Quiet = false;
  bool ReleaseBus = false;  // RTS on only while a packet goes out
  double LockWaitS = 0;          // how long to wait for a port another program holds
  int WaitMs = 800;              // --wait: each answer's wait, ms (Read Data's by default)
  LineTrace* Trace = nullptr;    // --trace and -v; null or without sinks: no trace
  serial::LineTap* Capture = nullptr;  // --capture: sees everything on the line; null: none
  // --rs485, --rts-active, --rts-before, --rts-after: over what COM1/COM2 keep (Tools > Serial
  // Ports), or over the defaults for a device given by path.
  serial::DirectionChoice Direction;
};

// Stop requests. The signal handler only calls RequestStop; everything else looks at
// StopSignal between steps and in every wait.
void RequestStop(int signal);
int StopSignal();  // 0 while no stop was asked for
void ClearStop();  // for tests that run several commands in one process
// Ctrl+C, a terminal hanging up and a polite kill all stop a command the same way; a second
// one of them ends the process at once.
void InstallStopHandlers();

// Thrown out of a wait when a stop was asked for; the command's RAII guards put RTS back on.
struct Stopped {
  int Signal;
};
inline int StoppedStatus(int signal) { return 128 + signal; }

// Waits up to `ms`, ending early when `done` (if any) holds; throws Stopped on a stop request.
void WaitOrStop(std::uint32_t ms, const std::function<bool()>& done = {});

class Session {
public:
  enum class Rts : std::uint8_t {
    Talk,    // RTS on (the PC may drive the line), as the window keeps it
    Listen,  // RTS off the whole time: the converter never drives the bus
  };

  Session(const Common& common, Output& out, StderrMessages& messages);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Opens the port. False, with the reason on standard error, when it cannot be opened or
  // refuses the line settings.
  bool Open(Rts rts = Rts::Talk);

  TComm& Comm() { return *Port; }
  // The one long step on the line at a time: every command's transfer, batch or scan takes it.
  LineSession& Line() { return OnLine; }
  const std::string& Device() const { return DevicePath; }
  int Id() const { return Settings.Id; }
  // "ID 5 on /dev/ttyUSB0", the detail line of messages about the camera.
  std::string Where() const;
  // Each answer's wait (--wait), for the readers the commands make.
  std::uint32_t ReplyWaitMs() const { return static_cast<std::uint32_t>(Settings.WaitMs); }

private:
  const Common& Settings;
  Output& Out;
  StderrMessages& Messages;
  std::string DevicePath;
  LineTrace NoTrace;
  std::unique_ptr<TracingServices> Services;
  std::unique_ptr<TComm> Port;
  LineSession OnLine;
  bool Talking = true;
};

}  // namespace cli
