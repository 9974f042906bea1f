#include "comm/win32/SerialWin32.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/Durations.h"

namespace serial {

namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// Errors after which the port cannot be used again, only reopened: the adapter was pulled
// out (USB serial drivers answer with any of these), or the device behind the handle is gone.
bool MeansGone(DWORD error) {
  switch (error) {
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NOT_READY:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_BROKEN_PIPE:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string SystemErrorText(DWORD error) {
  char* text = nullptr;
  const DWORD size = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<char*>(&text), 0, nullptr);
  std::string words = size > 0 && text ? std::string(text, size) : "error " + std::to_string(error);
  if (text) ::LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
    words.pop_back();
  return words;
}

std::string OpenFailure(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      return "no such device";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      return "busy \u2014 another program holds the port";
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
      return "not a serial port";
    default:
      return SystemErrorText(error);
  }
}

std::string Win32DevicePath(const std::string& device) {
  if (device.size() < 4) return device;
  const bool com = std::equal(device.begin(), device.begin() + 3, "COM", [](char d, char c) {
    return std::toupper(static_cast<unsigned char>(d)) == c;
  });
  const bool digits = std::all_of(device.begin() + 3, device.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  return com && digits ? "\\\\.\\" + device : device;
}

// The name users write (and the Serial Ports box shows); the open adds the \\.\ prefix.
std::string DefaultDevice(int comNumber) { return "COM" + std::to_string(comNumber); }

Services& LocalServices() {
  static Win32Services services;
  return services;
}

void ToDcb(const LineState& s, DCB& dcb) {
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = static_cast<DWORD>(s.BaudRate);
  dcb.fBinary = s.fBinary;
  dcb.fParity = s.fParity;
  dcb.fOutxCtsFlow = s.fOutxCtsFlow;
  dcb.fOutxDsrFlow = s.fOutxDsrFlow;
  dcb.fDtrControl = s.fDtrControl & 3u;
  dcb.fDsrSensitivity = s.fDsrSensitivity;
  dcb.fTXContinueOnXoff = s.fTXContinueOnXoff;
  dcb.fOutX = s.fOutX;
  dcb.fInX = s.fInX;
  dcb.fErrorChar = s.fErrorChar;
  dcb.fNull = s.fNull;
  dcb.fRtsControl = s.fRtsControl & 3u;
  dcb.fAbortOnError = s.fAbortOnError;
  dcb.XonLim = s.XonLim;
  dcb.XoffLim = s.XoffLim;
  dcb.ByteSize = s.ByteSize;
  dcb.Parity = s.Parity;
  dcb.StopBits = s.StopBits;
  dcb.XonChar = s.XonChar;
  dcb.XoffChar = s.XoffChar;
  dcb.ErrorChar = s.ErrorChar;
  dcb.EofChar = s.EofChar;
  dcb.EvtChar = s.EvtChar;
}

LineState FromDcb(const DCB& dcb) {
  LineState s;
  s.BaudRate = static_cast<std::int32_t>(dcb.BaudRate);
  s.fBinary = dcb.fBinary;
  s.fParity = dcb.fParity;
  s.fOutxCtsFlow = dcb.fOutxCtsFlow;
  s.fOutxDsrFlow = dcb.fOutxDsrFlow;
  s.fDtrControl = static_cast<std::uint8_t>(dcb.fDtrControl);
  s.fDsrSensitivity = dcb.fDsrSensitivity;
  s.fTXContinueOnXoff = dcb.fTXContinueOnXoff;
  s.fOutX = dcb.fOutX;
  s.fInX = dcb.fInX;
  s.fErrorChar = dcb.fErrorChar;
  s.fNull = dcb.fNull;
  s.fRtsControl = static_cast<std::uint8_t>(dcb.fRtsControl);
  s.fAbortOnError = dcb.fAbortOnError;
  s.XonLim = dcb.XonLim;
  s.XoffLim = dcb.XoffLim;
  s.ByteSize = dcb.ByteSize;
  s.Parity = dcb.Parity;
  s.StopBits = dcb.StopBits;
  s.XonChar = dcb.XonChar;
  s.XoffChar = dcb.XoffChar;
  s.ErrorChar = dcb.ErrorChar;
  s.EofChar = dcb.EofChar;
  s.EvtChar = dcb.EvtChar;
  return s;
}

std::unique_ptr<Port> Win32Services::Open(const std::string& name, std::string& reason) {
  const std::string device = Devices().DeviceFor(name);
  // No sharing: the port is ours alone until it is closed.
  HANDLE handle = ::CreateFileW(Wide(Win32DevicePath(device)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    reason = device + ": " + OpenFailure(::GetLastError());
    return nullptr;
  }
  auto fail = [&](DWORD error) -> std::unique_ptr<Port> {
    ::CloseHandle(handle);
    reason = device + ": " + OpenFailure(error);
    return nullptr;
  };

  // A file or another device has no line state: not a serial port.
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(handle, &dcb)) return fail(ERROR_NOT_SUPPORTED);

  // Binary 8N1, no flow control. A handshake left behind by another program (RTS/CTS in
  // particular, which would hold every write back) must not carry over.
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  if (dcb.fDtrControl == DTR_CONTROL_HANDSHAKE) dcb.fDtrControl = DTR_CONTROL_ENABLE;
  if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE || dcb.fRtsControl == RTS_CONTROL_TOGGLE)
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  if (!::SetCommState(handle, &dcb)) return fail(::GetLastError());

  // Reads return at once with what waits; a write gives up after kWriteTimeoutMs without
  // the driver taking its bytes.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = Win32Port::kWriteTimeoutMs;
  if (!::SetCommTimeouts(handle, &timeouts)) return fail(::GetLastError());

  return std::make_unique<Win32Port>(handle, device);
}

Win32Port::Win32Port(HANDLE handle, std::string device) : Port_(handle), DevicePath(std::move(device)) {}

Win32Port::~Win32Port() { Close(); }

bool Win32Port::Fail() {
  const DWORD error = ::GetLastError();
  return FailWith(SystemErrorText(error), error);
}

bool Win32Port::FailWith(std::string reason, DWORD error) {
  LastError = std::move(reason);
  if (Port_ != INVALID_HANDLE_VALUE && MeansGone(error)) LineGone = true;
  ::SetLastError(error);
  return false;
}

bool Win32Port::NeedOpen() { return Port_ != INVALID_HANDLE_VALUE || FailWith("the port is closed", ERROR_SUCCESS); }

bool Win32Port::SetupQueues(std::uint32_t rxSize, std::uint32_t txSize) {
  if (!NeedOpen()) return false;
  return ::SetupComm(Port_, rxSize, txSize) || Fail();
}

bool Win32Port::Purge(std::uint32_t flags) {
  if (!NeedOpen()) return false;
  // The flags are the system's own values.
  return ::PurgeComm(Port_, flags) || Fail();
}

bool Win32Port::GetLineState(LineState& state) {
  if (!NeedOpen()) return false;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(Port_, &dcb)) return Fail();
  state = FromDcb(dcb);
  return true;
}

bool Win32Port::SetLineState(const LineState& state) {
  if (!NeedOpen()) return false;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(Port_, &dcb)) return Fail();
  ToDcb(state, dcb);
  RtsControl = state.fRtsControl;
  if (Toggle) dcb.fRtsControl = RTS_CONTROL_TOGGLE;
  // The driver takes the whole DCB or none of it.
  if (!::SetCommState(Port_, &dcb)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_INVALID_PARAMETER)
      return FailWith("the driver refused speed " + std::to_string(state.BaudRate) + " or the character format",
                      error);
    return FailWith(SystemErrorText(error), error);
  }
  return true;
}

bool Win32Port::EscapeFunction(Escape function) {
  if (!NeedOpen()) return false;
  // Escape's values are the system's SETRTS, CLRRTS, SETDTR, CLRDTR.
  return ::EscapeCommFunction(Port_, static_cast<DWORD>(function)) || Fail();
}

bool Win32Port::ClearError(std::uint32_t& errors, std::uint32_t& waiting) {
  errors = 0;
  waiting = 0;
  if (!NeedOpen()) return false;
  DWORD flags = 0;
  COMSTAT stat{};
  if (!::ClearCommError(Port_, &flags, &stat)) return Fail();
  // CE_RXOVER, CE_OVERRUN, CE_RXPARITY, CE_FRAME and CE_BREAK are our kErr values.
  errors = flags & (kErrRxOverflow | kErrOverrun | kErrParity | kErrFrame | kErrBreak);
  waiting = stat.cbInQue;
  return true;
}

bool Win32Port::ModemStatus(std::uint32_t& status) {
  status = 0;
  if (!NeedOpen()) return false;
  DWORD lines = 0;
  if (!::GetCommModemStatus(Port_, &lines)) return Fail();
  // MS_CTS_ON, MS_DSR_ON, MS_RING_ON and MS_RLSD_ON are our kModem values.
  status = lines & (kModemCts | kModemDsr | kModemRing | kModemCd);
  return true;
}

bool Win32Port::Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  got = 0;
  if (!NeedOpen()) return false;
  if (count == 0) return true;
  DWORD n = 0;
  if (!::ReadFile(Port_, buffer, count, &n, nullptr)) return Fail();
  got = n;
  return true;
}

bool Win32Port::Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) {
  written = 0;
  if (!NeedOpen()) return false;
  while (written < count) {
    DWORD n = 0;
    if (!::WriteFile(Port_, data + written, count - written, &n, nullptr)) return Fail();
    written += n;
    // The write's time limit ran out with bytes not taken.
    if (n == 0)
      return FailWith("output stalled for " + SecondsText(std::chrono::milliseconds(kWriteTimeoutMs)) +
                          " (is the handshake line held off?)",
                      ERROR_TIMEOUT);
  }
  return true;
}

bool Win32Port::Drain() {
  if (!NeedOpen()) return false;
  return ::FlushFileBuffers(Port_) || Fail();
}

bool Win32Port::GetRs485(Rs485Mode& mode) {
  if (!NeedOpen()) return false;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(Port_, &dcb)) return Fail();
  mode = Rs485Mode{};
  mode.Enabled = dcb.fRtsControl == RTS_CONTROL_TOGGLE;
  return true;
}

bool Win32Port::SetRs485(const Rs485Mode& mode) {
  if (!NeedOpen()) return false;
  if (mode.Enabled && (!mode.RtsOnSend || mode.RtsAfterSend)) {
    return FailWith("Windows' RTS toggle drives RTS high while sending, never low", ERROR_NOT_SUPPORTED);
  }
  if (mode.Enabled && (mode.DelayBeforeMs > 0 || mode.DelayAfterMs > 0)) {
    return FailWith("Windows' RTS toggle has no delays before or after sending", ERROR_NOT_SUPPORTED);
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(Port_, &dcb)) return Fail();
  dcb.fRtsControl = mode.Enabled ? RTS_CONTROL_TOGGLE : (RtsControl & 3u) == RTS_CONTROL_TOGGLE ? RTS_CONTROL_DISABLE : RtsControl & 3u;
  // A driver without the toggle (many USB adapters' drivers) refuses the DCB.
  if (!::SetCommState(Port_, &dcb)) {
    const DWORD error = ::GetLastError();
    return FailWith("the driver has no RTS toggle (" + SystemErrorText(error) + ")", error);
  }
  Toggle = mode.Enabled;
  return true;
}

void Win32Port::Close() {
  if (Port_ == INVALID_HANDLE_VALUE) return;
  ::CloseHandle(Port_);
  Port_ = INVALID_HANDLE_VALUE;
}

// ---- Watching for a line that goes away -------------------------------------------------

// No watch: WaitCommEvent's reports cannot be trusted everywhere the programs run (Wine's
// misreports), and the interface allows none, so a port that went away is found at its
// next call. A socket is not watched either: a second waiter on it would take its events
// from the event loop's notifier, which already wakes on the far end's close.
std::unique_ptr<LineWatch> WatchLine(NativeHandle, std::function<void()>) { return nullptr; }

// Qt's event loop watches sockets on Windows, but not device handles: a serial port's
// bytes are looked for by the line's waits.
std::intptr_t ReadinessDescriptor(NativeHandle handle) {
  return handle.kind == NativeHandle::Kind::Socket ? handle.value : -1;
}

}  // namespace serial
