#pragma once
// The speed a tty runs at as the kernel holds it (termios2), read without the serial
// layer under test. Its own file: the kernel's header cannot share one with <termios.h>.
#include <cstdint>

// -1 where the kernel does not tell.
std::int64_t KernelSpeed(int fd);
