#include "comm/posix/SerialPosix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/serial.h>  // serial_icounter_struct for TIOCGICOUNT, serial_rs485
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "base/Durations.h"
#include "comm/posix/SerialSpeed.h"

namespace serial {

namespace {

struct Speed {
  speed_t code;
  std::int32_t rate;
};

constexpr Speed kSpeeds[] = {
    {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},
    {B150, 150},       {B200, 200},       {B300, 300},       {B600, 600},
    {B1200, 1200},     {B1800, 1800},     {B2400, 2400},     {B4800, 4800},
    {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
#ifdef B57600
    {B57600, 57600},
#endif
#ifdef B115200
    {B115200, 115200},
#endif
#ifdef B230400
    {B230400, 230400},
#endif
#ifdef B460800
    {B460800, 460800},
#endif
#ifdef B500000
    {B500000, 500000},
#endif
#ifdef B576000
    {B576000, 576000},
#endif
#ifdef B921600
    {B921600, 921600},
#endif
#ifdef B1000000
    {B1000000, 1000000},
#endif
#ifdef B1152000
    {B1152000, 1152000},
#endif
#ifdef B1500000
    {B1500000, 1500000},
#endif
#ifdef B2000000
    {B2000000, 2000000},
#endif
#ifdef B2500000
    {B2500000, 2500000},
#endif
#ifdef B3000000
    {B3000000, 3000000},
#endif
#ifdef B3500000
    {B3500000, 3500000},
#endif
#ifdef B4000000
    {B4000000, 4000000},
#endif
};

bool CodeOf(std::int32_t rate, speed_t& code) {
  for (const Speed& s : kSpeeds) {
    if (s.rate == rate) {
      code = s.code;
      return true;
    }
  }
  return false;
}

// 0 for a speed we have no number for (B0, or a custom divisor).
std::int32_t RateOf(speed_t code) {
  for (const Speed& s : kSpeeds) {
    if (s.code == code) return s.rate;
  }
  return 0;
}

#ifdef CMSPAR
constexpr tcflag_t kParityBits = PARENB | PARODD | CMSPAR;
#else
constexpr tcflag_t kParityBits = PARENB | PARODD;
#endif

// Linux has one flag for both directions of hardware handshake.
bool WantsCrtscts(const LineState& s) { return s.fRtsControl == 2 || s.fOutxCtsFlow; }

// What a user can act on, for the reasons an open fails.
std::string OpenFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "no such device";
    case EACCES:
    case EPERM:
      return "permission denied \u2014 add your user to the 'dialout' group (or 'uucp' on some "
             "distributions) and log in again";
    case EBUSY:
    case EWOULDBLOCK:
      return "busy \u2014 another program holds the port";
    case ENOTTY:
      return "not a serial port";
    default:
      return std::strerror(error);
  }
}

// Undoes what Open took: exclusivity (it would outlive us on a tty someone else keeps
// open), the lock, the descriptor. Exclusivity only if it is ours: the flag belongs to the
// tty, and a failed open must not take it from the program that holds the port.
void Release(int fd, bool exclusive) {
  if (exclusive) ::ioctl(fd, TIOCNXCL);
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

}  // namespace

bool HasSpeedCode(std::int32_t rate) {
  speed_t code = 0;
  return CodeOf(rate, code);
}

EscapeIoctl EscapeRequest(Escape function) {
  switch (function) {
    case Escape::SetRts: return {TIOCMBIS, TIOCM_RTS};
    case Escape::ClearRts: return {TIOCMBIC, TIOCM_RTS};
    case Escape::SetDtr: return {TIOCMBIS, TIOCM_DTR};
    case Escape::ClearDtr: return {TIOCMBIC, TIOCM_DTR};
  }
  return {TIOCMBIC, 0};  // not reached: every function is listed
}

std::uint32_t ModemStatusFromTiocm(int lines) {
  std::uint32_t status = 0;
  if (lines & TIOCM_CTS) status |= kModemCts;
  if (lines & TIOCM_DSR) status |= kModemDsr;
  if (lines & TIOCM_RNG) status |= kModemRing;
  if (lines & TIOCM_CAR) status |= kModemCd;
  return status;
}

std::uint32_t ErrorFlagsFromCounts(const ErrorCounts& before, const ErrorCounts& after) {
  // A counter that moved, by however much: unsigned differences stay right across a
  // counter wrapping round.
  std::uint32_t errors = 0;
  if (after.frame != before.frame) errors |= kErrFrame;
  if (after.overrun != before.overrun) errors |= kErrOverrun;
  if (after.parity != before.parity) errors |= kErrParity;
  if (after.brk != before.brk) errors |= kErrBreak;
  if (after.bufOverrun != before.bufOverrun) errors |= kErrRxOverflow;
  return errors;
}

std::string DefaultDevice(int comNumber) { return "/dev/ttyS" + std::to_string(comNumber - 1); }

Services& LocalServices() {
  static PosixServices services;
  return services;
}

std::unique_ptr<Port> PosixServices::Open(const std::string& name, std::string& reason) {
  const std::string device = Devices().DeviceFor(name);
  // Non-blocking so that opening a port whose carrier is down does not wait for it.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = device + ": " + OpenFailure(errno);
    return nullptr;
  }
  bool exclusive = false;
  auto fail = [&](int error) -> std::unique_ptr<Port> {
    Release(fd, exclusive);
    reason = device + ": " + OpenFailure(error);
    return nullptr;
  };

  // Other tools honour either the lock or TIOCEXCL; take both. TIOCEXCL does not stop root,
  // so the lock is also what keeps a second open in this process out.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno);
  termios tio{};
  // ENOTTY is "not a serial port"; anything else (an I/O error) keeps its own words.
  if (::tcgetattr(fd, &tio) != 0) return fail(errno);
  if (::ioctl(fd, TIOCEXCL) != 0) return fail(errno);
  exclusive = true;

  // Raw binary 8N1, no flow control, reads that return at once with what waits. A setting
  // left behind by another program (CRTSCTS in particular, which would hold every write
  // back) must not carry over. The descriptor stays non-blocking, so a write held back by
  // a stuck adapter waits for room with a limit instead of freezing the program.
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | CRTSCTS);
  tio.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY | INPCK);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return fail(errno);

  return std::make_unique<PosixPort>(fd, device);
}

PosixPort::PosixPort(int fd, std::string device) : Fd(fd), DevicePath(std::move(device)) {
  // The driver's counters run from boot; errors before we opened are not ours.
  HaveCounts = ReadCounts(LastCounts);
}

PosixPort::~PosixPort() { Close(); }

bool PosixPort::Fail() {
  const int error = errno;
  LastError = std::strerror(error);
  NoteIfGone(error);
  errno = error;
  return false;
}

bool PosixPort::FailWith(std::string reason, int error) {
  LastError = std::move(reason);
  NoteIfGone(error);
  errno = error;
  return false;
}

// A tty whose device was unplugged is hung up: every call on it fails with EIO (ENXIO or
// ENODEV from some drivers) for good, and its node usually goes too. A refused setting or a
// stalled write leaves the device where it was.
void PosixPort::NoteIfGone(int error) {
  if (Fd < 0) return;  // closed by us: nothing is known of the device
  if (error == EIO || error == ENXIO || error == ENODEV) {
    LineGone = true;
    return;
  }
  struct stat node {};
  if (::stat(DevicePath.c_str(), &node) != 0 && (errno == ENOENT || errno == ENOTDIR)) LineGone = true;
}

bool PosixPort::NeedOpen() { return Fd >= 0 || FailWith("the port is closed", EBADF); }

bool PosixPort::ReadCounts(ErrorCounts& counts) const {
#if defined(__linux__) && defined(TIOCGICOUNT)
  serial_icounter_struct ic{};
  if (::ioctl(Fd, TIOCGICOUNT, &ic) != 0) return false;
  counts.frame = static_cast<std::uint32_t>(ic.frame);
  counts.overrun = static_cast<std::uint32_t>(ic.overrun);
  counts.parity = static_cast<std::uint32_t>(ic.parity);
  counts.brk = static_cast<std::uint32_t>(ic.brk);
  counts.bufOverrun = static_cast<std::uint32_t>(ic.buf_overrun);
  return true;
#else
  (void)counts;
  return false;
#endif
}

bool PosixPort::SetupQueues(std::uint32_t, std::uint32_t) {
  // The kernel sizes its own queues; there is nothing to set.
  return NeedOpen();
}

bool PosixPort::Purge(std::uint32_t flags) {
  if (!NeedOpen()) return false;
  // The abort flags need nothing: no read or write is ever left running in the background.
  const bool rx = (flags & kPurgeRxClear) != 0;
  const bool tx = (flags & kPurgeTxClear) != 0;
  if (!rx && !tx) return true;
  const int which = rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH;
  return ::tcflush(Fd, which) == 0 || Fail();
}

LineState FromTermios(const termios& tio, const LineState& remembered) {
  LineState s = remembered;
  s.BaudRate = RateOf(::cfgetospeed(&tio));
  s.fBinary = true;
  switch (tio.c_cflag & CSIZE) {
    case CS5: s.ByteSize = 5; break;
    case CS6: s.ByteSize = 6; break;
    case CS7: s.ByteSize = 7; break;
    default: s.ByteSize = 8; break;
  }
  const tcflag_t parity = tio.c_cflag & kParityBits;
  if ((parity & PARENB) == 0) {
    s.Parity = 0;
#ifdef CMSPAR
  } else if ((parity & CMSPAR) != 0) {
    s.Parity = (parity & PARODD) != 0 ? 3 : 4;
#endif
  } else {
    s.Parity = (parity & PARODD) != 0 ? 1 : 2;
  }
  // CSTOPB stands for both one and a half and two; keep the one that was asked for.
  if ((tio.c_cflag & CSTOPB) == 0) {
    s.StopBits = 0;
  } else {
    s.StopBits = remembered.StopBits == 1 ? 1 : 2;
  }
  s.fParity = (tio.c_iflag & INPCK) != 0;

  const bool crtscts = (tio.c_cflag & CRTSCTS) != 0;
  s.fOutxCtsFlow = crtscts;
  // termios has no RTS mode: report the one written, unless the handshake was changed
  // behind our back.
  if (crtscts != WantsCrtscts(remembered)) s.fRtsControl = crtscts ? 2 : 0;
  s.fOutX = (tio.c_iflag & IXON) != 0;
  s.fInX = (tio.c_iflag & IXOFF) != 0;
  s.XonChar = static_cast<char>(tio.c_cc[VSTART]);
  s.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
  return s;
}

bool ToTermios(const LineState& state, termios& tio, std::string& reason) {
  termios t = tio;  // tio stays as it was when the state cannot be expressed
  speed_t code = 0;
  if (CodeOf(state.BaudRate, code)) {
    if (::cfsetispeed(&t, code) != 0 || ::cfsetospeed(&t, code) != 0) {
      reason = "unsupported speed " + std::to_string(state.BaudRate);
      return false;
    }
  } else if (!kAnySpeed || state.BaudRate <= 0) {
    reason = "unsupported speed " + std::to_string(state.BaudRate);
    return false;
  }

  tcflag_t size = 0;
  switch (state.ByteSize) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: reason = "unsupported character size " + std::to_string(state.ByteSize); return false;
  }
  t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | size;

  tcflag_t parity = 0;
  switch (state.Parity) {
    case 0: break;
    case 1: parity = PARENB | PARODD; break;
    case 2: parity = PARENB; break;
#ifdef CMSPAR
    case 3: parity = PARENB | PARODD | CMSPAR; break;
    case 4: parity = PARENB | CMSPAR; break;
#endif
    default: reason = "unsupported parity " + std::to_string(state.Parity); return false;
  }
  t.c_cflag = (t.c_cflag & ~kParityBits) | parity;

  // There is no one and a half stop bits on Linux; two is the nearest the receiver accepts.
  switch (state.StopBits) {
    case 0: t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB); break;
    case 1:
    case 2: t.c_cflag |= CSTOPB; break;
    default: reason = "unsupported stop bits " + std::to_string(state.StopBits); return false;
  }

  auto setFlag = [](tcflag_t& field, tcflag_t flag, bool on) {
    field = on ? (field | flag) : (field & ~flag);
  };
  setFlag(t.c_iflag, INPCK, state.fParity);
  setFlag(t.c_cflag, CRTSCTS, WantsCrtscts(state));
  setFlag(t.c_iflag, IXON, state.fOutX);
  setFlag(t.c_iflag, IXOFF, state.fInX);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VSTART] = static_cast<cc_t>(state.XonChar);
  t.c_cc[VSTOP] = static_cast<cc_t>(state.XoffChar);
  tio = t;
  return true;
}

std::int32_t PosixPort::Speed(const termios& tio) const {
  // A B constant stands for its nominal speed (a driver may report the exact rate its
  // divisor gives, a little off); any other speed is the number the driver holds.
  std::int32_t rate = RateOf(::cfgetospeed(&tio));
  if (rate == 0) LineSpeed(Fd, rate);  // left at 0 where the system cannot tell
  return rate;
}

bool PosixPort::GetLineState(LineState& state) {
  if (!NeedOpen()) return false;
  termios tio{};
  if (::tcgetattr(Fd, &tio) != 0) return Fail();
  state = FromTermios(tio, Remembered);
  state.BaudRate = Speed(tio);
  return true;
}

void PosixPort::Restore(const termios& before, std::int32_t rate) {
  ::tcsetattr(Fd, TCSANOW, &before);
  // tcsetattr cannot carry a speed without a B constant: the tty kept the one it had last.
  std::int32_t now = 0;
  if (rate > 0 && LineSpeed(Fd, now) && now != rate) SetLineSpeed(Fd, rate);
}

bool PosixPort::SetLineState(const LineState& state) {
  if (!NeedOpen()) return false;
  termios before{};
  if (::tcgetattr(Fd, &before) != 0) return Fail();
  const std::int32_t beforeRate = Speed(before);
  termios wanted = before;
  std::string reason;
  if (!ToTermios(state, wanted, reason)) return FailWith(reason, EINVAL);
  // glibc reports EINVAL when the driver dropped part of the format after the rest was
  // applied; the check below says which part and puts the line back.
  if (::tcsetattr(Fd, TCSANOW, &wanted) != 0 && errno != EINVAL) {
    const int error = errno;
    Restore(before, beforeRate);
    return FailWith(std::strerror(error), error);
  }
  if (!HasSpeedCode(state.BaudRate) && !SetLineSpeed(Fd, state.BaudRate)) {
    const int error = errno;
    const std::string why = "speed " + std::to_string(state.BaudRate) + " refused: " + std::strerror(error);
    Restore(before, beforeRate);
    return FailWith(why, error);
  }

  // tcsetattr succeeds when any part was taken, and a driver may quietly refuse a speed or
  // a character format it cannot do (a pseudo-terminal keeps 8 bits, no parity), or run
  // at the nearest speed it can. Then put back what was there, so the line is never left
  // half changed and never runs at a speed other than the one asked for.
  termios now{};
  if (::tcgetattr(Fd, &now) != 0) return Fail();
  const tcflag_t checked = CSIZE | kParityBits | CSTOPB | CRTSCTS;
  std::string refused;
  if (Speed(now) != state.BaudRate) {
    refused = "the driver refused speed " + std::to_string(state.BaudRate);
  } else if ((now.c_cflag & checked) != (wanted.c_cflag & checked)) {
    refused = "the driver refused the character format";
  }
  if (!refused.empty()) {
    Restore(before, beforeRate);
    return FailWith(refused, EINVAL);
  }

  Remembered = state;
  return true;
}

bool PosixPort::EscapeFunction(Escape function) {
  if (!NeedOpen()) return false;
  const EscapeIoctl e = EscapeRequest(function);
  int bit = e.bit;
  return ::ioctl(Fd, e.request, &bit) == 0 || Fail();
}

bool PosixPort::ClearError(std::uint32_t& errors, std::uint32_t& waiting) {
  errors = 0;
  waiting = 0;
  if (!NeedOpen()) return false;
  int queued = 0;
  if (::ioctl(Fd, FIONREAD, &queued) != 0) return Fail();
  waiting = queued > 0 ? static_cast<std::uint32_t>(queued) : 0;

  // Where the driver keeps no counts (pseudo-terminals, some USB adapters) there is
  // nothing to report, which is not a failure.
  ErrorCounts now;
  if (HaveCounts && ReadCounts(now)) {
    errors = ErrorFlagsFromCounts(LastCounts, now);
    LastCounts = now;
  }
  return true;
}

bool PosixPort::ModemStatus(std::uint32_t& status) {
  status = 0;
  if (!NeedOpen()) return false;
  int lines = 0;
  if (::ioctl(Fd, TIOCMGET, &lines) != 0) return Fail();
  status = ModemStatusFromTiocm(lines);
  return true;
}

bool PosixPort::Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  got = 0;
  if (!NeedOpen()) return false;
  if (count == 0) return true;
  for (;;) {
    const ssize_t n = ::read(Fd, buffer, count);
    if (n >= 0) {
      got = static_cast<std::uint32_t>(n);
      return true;
    }
    if (errno == EINTR) continue;
    // Nothing waits.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    return Fail();
  }
}

bool PosixPort::Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) {
  written = 0;
  if (!NeedOpen()) return false;
  if (count == 0) return true;

  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
  while (written < count) {
    const ssize_t n = ::write(Fd, data + written, count - written);
    if (n > 0) {
      written += static_cast<std::uint32_t>(n);
      deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Fail();

    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return FailWith("output stalled for " + SecondsText(std::chrono::milliseconds(kWriteTimeoutMs)) +
                          " (is the handshake line held off?)",
                      ETIMEDOUT);
    }
    pollfd pfd{Fd, POLLOUT, 0};
    // A hang-up or error shows in the next write; only a failing poll itself ends here.
    if (::poll(&pfd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return Fail();
  }
  return true;
}

bool PosixPort::Drain() {
  if (!NeedOpen()) return false;
  while (::tcdrain(Fd) != 0) {
    if (errno != EINTR) return Fail();
  }
  return true;
}

// Drivers without an RS-485 mode (PC ports' 8250 without it, USB adapters, pseudo-terminals)
// answer ENOTTY, or EINVAL on older kernels.
bool PosixPort::FailRs485() {
  const int error = errno;
  if (error == ENOTTY || error == EINVAL) {
    return FailWith(std::string("it has none (") + std::strerror(error) + ")", error);
  }
  return Fail();
}

bool PosixPort::GetRs485(Rs485Mode& mode) {
  if (!NeedOpen()) return false;
#if defined(__linux__) && defined(TIOCGRS485)
  serial_rs485 rs{};
  if (::ioctl(Fd, TIOCGRS485, &rs) != 0) return FailRs485();
  mode.Enabled = (rs.flags & SER_RS485_ENABLED) != 0;
  mode.RtsOnSend = (rs.flags & SER_RS485_RTS_ON_SEND) != 0;
  mode.RtsAfterSend = (rs.flags & SER_RS485_RTS_AFTER_SEND) != 0;
  mode.RxDuringTx = (rs.flags & SER_RS485_RX_DURING_TX) != 0;
  mode.DelayBeforeMs = rs.delay_rts_before_send;
  mode.DelayAfterMs = rs.delay_rts_after_send;
  return true;
#else
  (void)mode;
  return FailWith("this system has no RS-485 mode for serial ports", ENOTTY);
#endif
}

bool PosixPort::SetRs485(const Rs485Mode& mode) {
  if (!NeedOpen()) return false;
#if defined(__linux__) && defined(TIOCSRS485)
  // What the driver has besides (bus termination, the address mode) stays as it is.
  serial_rs485 rs{};
  if (::ioctl(Fd, TIOCGRS485, &rs) != 0) return FailRs485();
  const auto flag = [&rs](std::uint32_t bit, bool on) { rs.flags = on ? (rs.flags | bit) : (rs.flags & ~bit); };
  flag(SER_RS485_ENABLED, mode.Enabled);
  flag(SER_RS485_RTS_ON_SEND, mode.RtsOnSend);
  flag(SER_RS485_RTS_AFTER_SEND, mode.RtsAfterSend);
  flag(SER_RS485_RX_DURING_TX, mode.RxDuringTx);
  rs.delay_rts_before_send = mode.DelayBeforeMs;
  rs.delay_rts_after_send = mode.DelayAfterMs;
  if (::ioctl(Fd, TIOCSRS485, &rs) != 0) return FailRs485();
  // A driver may take the call and keep its own mind (no RS-485 on this port, delays clamped):
  // what it runs with is what counts.
  serial_rs485 now{};
  if (::ioctl(Fd, TIOCGRS485, &now) != 0) return FailRs485();
  if (((now.flags & SER_RS485_ENABLED) != 0) != mode.Enabled) {
    return FailWith(mode.Enabled ? "the driver did not turn it on" : "the driver did not turn it off", EINVAL);
  }
  if (mode.Enabled && ((now.flags & SER_RS485_RTS_ON_SEND) != 0) != mode.RtsOnSend) {
    return FailWith("the driver does not drive RTS " + std::string(mode.RtsOnSend ? "high" : "low") + " while sending",
                    EINVAL);
  }
  return true;
#else
  (void)mode;
  return FailWith("this system has no RS-485 mode for serial ports", ENOTTY);
#endif
}

void PosixPort::Close() {
  if (Fd < 0) return;
  Release(Fd, true);
  Fd = -1;
}

// ---- Watching for a line that goes away -------------------------------------------------

namespace {

// poll() with no events asked for still reports a hang-up and an error; a peer's close of a
// connection is reported only when asked for (POLLRDHUP). Data arriving wakes nothing, so
// the watch costs nothing while the line is healthy and idle.
class PollWatch final : public LineWatch {
public:
  PollWatch(int handle, std::function<void()> gone, int wake[2]) : Wake{wake[0], wake[1]} {
    Thread = std::thread([handle, gone = std::move(gone), in = Wake[0]] {
      short events = 0;
#ifdef POLLRDHUP
      events = POLLRDHUP;
#endif
      pollfd p[2] = {{handle, events, 0}, {in, POLLIN, 0}};
      for (;;) {
        const int n = ::poll(p, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (p[1].revents & POLLIN) != 0) return;  // asked to stop
        if ((p[0].revents & (POLLHUP | POLLERR | POLLNVAL | events)) != 0) {
          gone();
          return;
        }
      }
    });
  }
  ~PollWatch() override {
    const char stop = 1;
    while (::write(Wake[1], &stop, 1) < 0 && errno == EINTR) {
    }
    Thread.join();
    ::close(Wake[0]);
    ::close(Wake[1]);
  }
  PollWatch(const PollWatch&) = delete;
  PollWatch& operator=(const PollWatch&) = delete;

private:
  int Wake[2];
  std::thread Thread;
};

// Both ends are closed on exec, as every descriptor here is. pipe2 sets that with the pipe;
// where there is none, fcntl sets it just after.
bool OpenWakePipe(int wake[2]) {
#ifdef __linux__
  return ::pipe2(wake, O_CLOEXEC) == 0;
#else
  if (::pipe(wake) != 0) return false;
  if (::fcntl(wake[0], F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(wake[1], F_SETFD, FD_CLOEXEC) == 0) return true;
  ::close(wake[0]);
  ::close(wake[1]);
  return false;
#endif
}

}  // namespace

// A descriptor, whether of a tty or a socket: poll() waits on both alike.
// Devices and sockets alike are descriptors the event loop can poll.
std::intptr_t ReadinessDescriptor(NativeHandle handle) { return handle ? handle.value : -1; }

std::unique_ptr<LineWatch> WatchLine(NativeHandle handle, std::function<void()> gone) {
  if (!handle || handle.value < 0) return nullptr;
  int wake[2];
  if (!OpenWakePipe(wake)) return nullptr;
  return std::make_unique<PollWatch>(static_cast<int>(handle.value), std::move(gone), wake);
}

}  // namespace serial
