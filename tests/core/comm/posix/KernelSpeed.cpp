/*
 * Fetches a tty's output speed with one ioctl.
 */
#include "KernelSpeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

std::int64_t KernelSpeed(int fd) {
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return -1;
  // The rate itself, such as 14400, not a B code.
  return tio.c_ospeed;
}
