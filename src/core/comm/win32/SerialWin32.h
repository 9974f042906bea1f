#pragma once
// The serial services on Windows: a COM port opened exclusively with CreateFile, in binary
// mode, with reads that return at once with what waits and writes bounded in time.
//
// A LineState is the driver's DCB field for field, so what was written is what is read back.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "comm/SerialPort.h"

namespace serial {

// The mapping between a LineState and a DCB, apart from any device. ToDcb changes only the
// fields a LineState speaks for.
void ToDcb(const LineState& state, DCB& dcb);
LineState FromDcb(const DCB& dcb);

// What CreateFile is given for a device: "COM21" (any case) becomes "\\.\COM21", the form
// every COM port opens by (the bare name opens COM1..COM9 only); anything else is left alone.
std::string Win32DevicePath(const std::string& device);

// What a user can act on, for the reasons an open fails ("no such device", "busy ...").
std::string OpenFailure(DWORD error);

class Win32Port final : public Port {
public:
  // Takes over an open handle already set up for binary reads and writes.
  Win32Port(HANDLE handle, std::string device);
  ~Win32Port() override;
  Win32Port(const Win32Port&) = delete;
  Win32Port& operator=(const Win32Port&) = delete;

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
  // The driver's RTS toggle (RTS_CONTROL_TOGGLE): RTS high while bytes go out, low after.
  // It has no delays and no other polarity; asked for either, it is refused with the reason.
  bool GetRs485(Rs485Mode& mode) override;
  bool SetRs485(const Rs485Mode& mode) override;
  void Close() override;
  std::string Device() const override { return DevicePath; }
  std::string ErrorText() const override { return LastError; }
  bool Lost() const override { return LineGone; }
  NativeHandle Handle() const override {
    return Port_ != INVALID_HANDLE_VALUE
               ? NativeHandle{NativeHandle::Kind::Device, reinterpret_cast<std::intptr_t>(Port_)}
               : kNoHandle;
  }

  // How long a write may wait for the driver to take its bytes (flow control holding it
  // back) before it gives up.
  static constexpr DWORD kWriteTimeoutMs = 2000;

private:
  bool Fail();                                     // the system's text for GetLastError()
  bool FailWith(std::string reason, DWORD error);  // a reason of our own
  bool NeedOpen();

  HANDLE Port_;
  bool Toggle = false;            // the RTS toggle is on: every DCB written keeps it
  std::uint8_t RtsControl = 0;    // the RTS control last written, for when the toggle goes off
  std::string DevicePath;
  std::string LastError;
  bool LineGone = false;
};

class Win32Services final : public Services {
public:
  // "COMn" is mapped through Devices(); anything else is taken as a device name.
  std::unique_ptr<Port> Open(const std::string& name, std::string& reason) override;
};

// The system's words for a Windows error code, without the trailing full stop and line end.
std::string SystemErrorText(DWORD error);

}  // namespace serial
