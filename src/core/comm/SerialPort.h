#pragma once
// The serial services TComm talks to: a small interface of our own, with one
// implementation per platform (SerialPosix) and a recording fake for tests.
// Results are plain booleans; a failing call keeps the system's reason in ErrorText().

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "comm/NativeHandle.h"

namespace serial {

// Line settings of an open port. TComm reads them, changes only the fields it owns and
// writes them back, so everything else stays as the driver reported it.
struct LineState {
  std::int32_t BaudRate = 9600;
  bool fBinary = true;
  bool fParity = false;        // driver's parity checking
  bool fOutxCtsFlow = false;   // CTS output flow control
  bool fOutxDsrFlow = false;
  std::uint8_t fDtrControl = 0;
  bool fDsrSensitivity = false;
  bool fTXContinueOnXoff = false;
  bool fOutX = false;          // XON/XOFF on output
  bool fInX = false;           // XON/XOFF on input
  bool fErrorChar = false;
  bool fNull = false;
  std::uint8_t fRtsControl = 0;  // 0 off, 1 on, 2 handshake
  bool fAbortOnError = false;
  std::uint16_t XonLim = 0;
  std::uint16_t XoffLim = 0;
  std::uint8_t ByteSize = 8;   // 5..8
  std::uint8_t Parity = 0;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::uint8_t StopBits = 0;   // 0 one, 1 one and a half, 2 two
  char XonChar = 0x11;
  char XoffChar = 0x13;
  char ErrorChar = 0;
  char EofChar = 0;
  char EvtChar = 0;

  bool operator==(const LineState&) const = default;
};

// Purge flags.
inline constexpr std::uint32_t kPurgeTxAbort = 0x01;
inline constexpr std::uint32_t kPurgeRxAbort = 0x02;
inline constexpr std::uint32_t kPurgeTxClear = 0x04;
inline constexpr std::uint32_t kPurgeRxClear = 0x08;

// Modem-line functions.
enum class Escape : std::uint8_t { SetRts = 3, ClearRts = 4, SetDtr = 5, ClearDtr = 6 };

// Modem status bits.
inline constexpr std::uint32_t kModemCts = 0x10;
inline constexpr std::uint32_t kModemDsr = 0x20;
inline constexpr std::uint32_t kModemRing = 0x40;
inline constexpr std::uint32_t kModemCd = 0x80;

// Line error flags reported by ClearError.
inline constexpr std::uint32_t kErrRxOverflow = 0x01;
inline constexpr std::uint32_t kErrOverrun = 0x02;
inline constexpr std::uint32_t kErrParity = 0x04;
inline constexpr std::uint32_t kErrFrame = 0x08;
inline constexpr std::uint32_t kErrBreak = 0x10;

// The driver's own RS-485 mode, where it has one: the driver sets RTS for the bytes it sends
// and back after them, so the program does not switch it.
struct Rs485Mode {
  bool Enabled = false;
  bool RtsOnSend = true;      // RTS high while sending
  bool RtsAfterSend = false;  // RTS high after sending
  std::uint32_t DelayBeforeMs = 0;  // from RTS set for sending to the first byte
  std::uint32_t DelayAfterMs = 0;   // from the last byte sent to RTS set back
  bool RxDuringTx = false;    // receive while sending (an echo of our own bytes)
  bool operator==(const Rs485Mode&) const = default;
};

// One open port. Destroying it closes it.
class Port {
public:
  virtual ~Port() = default;
  virtual bool SetupQueues(std::uint32_t rxSize, std::uint32_t txSize) = 0;
  virtual bool Purge(std::uint32_t flags) = 0;
  virtual bool GetLineState(LineState& state) = 0;
  virtual bool SetLineState(const LineState& state) = 0;
  virtual bool EscapeFunction(Escape function) = 0;
  // Error flags since the last call, and the bytes waiting in the receive queue.
  virtual bool ClearError(std::uint32_t& errors, std::uint32_t& waiting) = 0;
  virtual bool ModemStatus(std::uint32_t& status) = 0;
  // Reads what is there, up to count bytes, without waiting for more.
  virtual bool Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) = 0;
  virtual bool Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) = 0;
  // The bytes written so far make a whole (a packet written a byte at a time): a backend
  // that gathers writes sends them now.
  virtual void EndOfOutput() {}
  // Waits until every byte written has left the line (not just the driver's queue).
  virtual bool Drain() = 0;
  // The driver's RS-485 mode: as it is, and set. A driver that has none fails with the reason
  // in ErrorText() (a pseudo-terminal: "Inappropriate ioctl for device"); so does a port
  // that does not say why (ErrorText() empty: the port has no such mode).
  virtual bool GetRs485(Rs485Mode& /*mode*/) { return false; }
  virtual bool SetRs485(const Rs485Mode& /*mode*/) { return false; }
  virtual void Close() = 0;
  // The device this port was opened on, and the reason of the last failed call.
  virtual std::string Device() const = 0;
  virtual std::string ErrorText() const = 0;
  // True once a call failed because the line itself went away (an adapter pulled out, a
  // network connection dropped), as opposed to a refused setting or a busy line: the port
  // cannot be used again, only reopened.
  virtual bool Lost() const { return false; }
  // What a LineWatch waits on for the line going away; kNoHandle where there is none.
  virtual NativeHandle Handle() const { return kNoHandle; }
  // What the user should know about how this port runs (shown in the status bar's tool
  // tip), for instance settings a device server does not confirm; usually empty.
  virtual std::string Note() const { return {}; }
};

class Services {
public:
  virtual ~Services() = default;
  // Opens "COM1".."COM16" exclusively. On failure gives null and sets `reason` to
  // "<device>: <why>", fit for the second line of a message.
  virtual std::unique_ptr<Port> Open(const std::string& name, std::string& reason) = 0;
  // Whether opening `name` may wait for a far end (a device server's connection and
  // answers): such an open is run beside the window's thread rather than on it.
  virtual bool MayWait(const std::string& /*name*/) const { return false; }
};

// Waits beside the caller, on a thread of its own that sleeps until something happens, for
// the line behind a handle to go away: hung up (an adapter pulled out, the far end of a pty
// gone), an error, the far end of a connection closed. Then calls `gone` once, on that
// thread. Destroying the watch ends it; do so before the handle is closed.
class LineWatch {
public:
  virtual ~LineWatch() = default;
};
// Defined by each platform's backend; null where the handle cannot be watched.
std::unique_ptr<LineWatch> WatchLine(NativeHandle handle, std::function<void()> gone);
// What the event loop can watch for bytes arriving on `handle` (a descriptor where the
// platform's loop takes one), or -1 where it cannot; defined by each platform's backend.
std::intptr_t ReadinessDescriptor(NativeHandle handle);

// Each platform defines these two in its own backend file (SerialPosix.cpp on Linux and the
// other POSIX systems), chosen by the build, so nothing above needs to know which it is.
// The device that stands for "COMn" when none is given; on Linux /dev/ttyS(n-1).
std::string DefaultDevice(int comNumber);
// The platform's own serial ports, opened by device path (or by "COMn", mapped first).
Services& LocalServices();

// Which device stands for a port name ("COM1", "com01": PortName.h has the rule):
// DefaultDevice unless one was set. Anything else stands for itself.
class DeviceMap {
public:
  void Set(int comNumber, std::string device) { Overrides[comNumber] = std::move(device); }
  // Back to the platform's default device for COMn.
  void Clear(int comNumber) { Overrides.erase(comNumber); }
  std::string DeviceFor(const std::string& name) const;

private:
  std::map<int, std::string> Overrides;
};

// Where the user changes which device a port name ("COM1") stands for, as a line added
// under the detail of a failed open. Empty (the default), or giving "": nothing is added.
using HintFor = std::function<std::string(const std::string& name)>;
HintFor& OpenFailureHint();

// How long an open may wait for the far end of a line that has one (a device server on the
// network: its connection, its first answers). Unlimited by default, so each backend keeps
// its own limit; a reopen that runs every second after a loss is given a short one, so that
// a server that is still away does not hold the window for long on each try.
class OpenTimeLimit {
public:
  explicit OpenTimeLimit(std::chrono::milliseconds limit);
  ~OpenTimeLimit();
  OpenTimeLimit(const OpenTimeLimit&) = delete;
  OpenTimeLimit& operator=(const OpenTimeLimit&) = delete;
  // The shortest limit in force on this thread, or `fallback` when there is none.
  static std::chrono::milliseconds Within(std::chrono::milliseconds fallback);

private:
  std::chrono::milliseconds Previous;
};

// The services of this platform, set up with the application's device map.
DeviceMap& Devices();
Services& PlatformServices();

// Tests (and the application) may put other services in place; null restores the platform's.
void SetServices(Services* services);
Services& CurrentServices();

}  // namespace serial
