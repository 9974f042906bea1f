#include "comm/posix/SerialSpeed.h"

#include <cerrno>

#ifdef __linux__
#include <asm/termbits.h>
#include <sys/ioctl.h>
#endif

namespace serial {

// termios2 is Linux's, and not there on every architecture Linux runs on; without it only
// the speeds with a B constant can be set.
#if defined(__linux__) && defined(TCGETS2) && defined(BOTHER)

extern const bool kAnySpeed = true;

bool SetLineSpeed(int fd, std::int32_t rate) {
  if (rate <= 0) {
    errno = EINVAL;
    return false;
  }
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return false;
  // BOTHER: the speed is the number in c_ospeed. No separate input speed (CIBAUD 0), so
  // input follows output, also after a later tcsetattr with a B constant.
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD);
  tio.c_cflag |= BOTHER;
  tio.c_ospeed = static_cast<speed_t>(rate);
  tio.c_ispeed = static_cast<speed_t>(rate);
  return ::ioctl(fd, TCSETS2, &tio) == 0;
}

bool LineSpeed(int fd, std::int32_t& rate) {
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return false;
  rate = static_cast<std::int32_t>(tio.c_ospeed);
  return true;
}

#else

extern const bool kAnySpeed = false;

bool SetLineSpeed(int, std::int32_t) {
  errno = EINVAL;
  return false;
}

bool LineSpeed(int, std::int32_t&) { return false; }

#endif

}  // namespace serial
