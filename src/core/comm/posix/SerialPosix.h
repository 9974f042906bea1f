#pragma once
// The serial services on Linux and other POSIX systems: a tty opened exclusively, in raw
// binary mode, with synchronous reads and writes.
//
// termios holds only part of a LineState (speed, character size, parity, stop bits, flow
// control, the XON/XOFF characters). The rest is kept in the port object, so what was
// written is what is read back.

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>

#include "comm/SerialPort.h"

namespace serial {

// The mapping between a LineState and a tty's settings, apart from any device.
// ToTermios changes only the fields a LineState speaks for; when the state has no termios
// form it leaves `tio` alone and gives the reason. A speed without a B constant leaves the
// speed bits as they are where the system takes such speeds (kAnySpeed): the port sets it
// on its own. FromTermios gives speed 0 for a speed it has no number for.
bool ToTermios(const LineState& state, termios& tio, std::string& reason);
// `remembered` (the state last written) supplies what termios cannot hold.
LineState FromTermios(const termios& tio, const LineState& remembered);

// Whether `rate` has a B constant on this system.
bool HasSpeedCode(std::int32_t rate);

// The ioctl request and modem-line bit that carry out an escape function.
struct EscapeIoctl {
  unsigned long request;
  int bit;
};
EscapeIoctl EscapeRequest(Escape function);

// The modem status bits (kModemCts ...) for the lines TIOCMGET reports.
std::uint32_t ModemStatusFromTiocm(int lines);

// The driver's line error counters (TIOCGICOUNT), which run from boot.
struct ErrorCounts {
  std::uint32_t frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
};
// The error flags (kErrFrame ...) for the counters that moved between two readings.
std::uint32_t ErrorFlagsFromCounts(const ErrorCounts& before, const ErrorCounts& after);

class PosixPort final : public Port {
public:
  // Takes over an open, locked descriptor already in raw mode.
  PosixPort(int fd, std::string device);
  ~PosixPort() override;
  PosixPort(const PosixPort&) = delete;
  PosixPort& operator=(const PosixPort&) = delete;

  bool SetupQueues(std::uint32_t rxSize, std::uint32_t txSize) override;
  bool Purge(std::uint32_t flags) override;
  bool GetLineState(LineState& state) override;
  bool SetLineState(const LineState& state) override;
  bool EscapeFunction(Escape function) override;
  bool ClearError(std::uint32_t& errors, std::uint32_t& waiting) override;
  bool ModemStatus(std::uint32_t& status) override;
  bool Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
  bool Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override;
  bool Drain() override;
  bool GetRs485(Rs485Mode& mode) override;
  bool SetRs485(const Rs485Mode& mode) override;
  void Close() override;
  std::string Device() const override { return DevicePath; }
  std::string ErrorText() const override { return LastError; }
  bool Lost() const override { return LineGone; }
  NativeHandle Handle() const override {
    return Fd >= 0 ? NativeHandle{NativeHandle::Kind::Device, Fd} : kNoHandle;
  }

  // How long a write may wait for room in the output queue (flow control holding it back)
  // before it gives up.
  static constexpr int kWriteTimeoutMs = 2000;

private:
  bool Fail();                                   // the system's text for errno
  bool FailRs485();                              // errno of a refused RS-485 call, said
  bool FailWith(std::string reason, int error);  // a reason of our own; errno set to error
  void NoteIfGone(int error);                    // LineGone when the device went away
  bool NeedOpen();
  bool ReadCounts(ErrorCounts& counts) const;
  std::int32_t Speed(const termios& tio) const;  // the speed the line runs at
  void Restore(const termios& before, std::int32_t rate);

  int Fd;
  std::string DevicePath;
  std::string LastError;
  bool LineGone = false;
  // The last state written; supplies the fields termios cannot hold.
  LineState Remembered;
  bool HaveCounts = false;  // false where the driver keeps no line error counts
  ErrorCounts LastCounts;
};

class PosixServices final : public Services {
public:
  // "COMn" is mapped through Devices(); anything else is taken as a device path.
  std::unique_ptr<Port> Open(const std::string& name, std::string& reason) override;
};

}  // namespace serial
