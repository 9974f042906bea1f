#pragma once
// What the system knows an open line by, for waiting on it beside the serial layer's calls:
// a descriptor on POSIX; on Windows a HANDLE (a serial port) or a SOCKET (a network line),
// both pointer-sized and each waited on in its own way, hence the kind. Only the platform's
// own backend looks inside.

#include <cstdint>

namespace serial {

struct NativeHandle {
  enum class Kind : std::uint8_t { None, Device, Socket };
  Kind kind = Kind::None;
  // -1 where there is none: also what an invalid HANDLE or SOCKET is, as a number.
  std::intptr_t value = -1;

  explicit operator bool() const { return kind != Kind::None; }
  bool operator==(const NativeHandle&) const = default;
};

inline constexpr NativeHandle kNoHandle{};

}  // namespace serial
