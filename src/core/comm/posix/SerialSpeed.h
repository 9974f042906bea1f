#pragma once
// Line speeds as numbers, for the speeds that have no B constant (14400, 56000, 100 ...).
// Kept apart from SerialPosix: the kernel's termios2 header cannot share a file with
// <termios.h>.

#include <cstdint>

namespace serial {

// Whether this system takes a speed without a B constant (set where the kernel's headers
// are seen, which this header cannot include).
extern const bool kAnySpeed;

// Sets both directions of the tty to `rate` bits per second. False, with errno set, when
// the system refuses it; a driver that cannot do the speed may also take a nearby one
// instead, which only LineSpeed shows.
bool SetLineSpeed(int fd, std::int32_t rate);
// The speed the tty runs at, however it was set. False where the system cannot tell.
bool LineSpeed(int fd, std::int32_t& rate);

}  // namespace serial
