#pragma once
// An observer of everything that crosses a serial::Line, as the program sees it: the bytes of
// each write and each read, RTS as the program drives it, and the error flags the driver
// reports. A capture of the line is one; the line itself knows nothing of what is done with it.
// Called on the line's own thread, after the call on the port.

#include <cstddef>
#include <cstdint>

namespace serial {

class LineTap {
public:
  virtual ~LineTap() = default;
  // The bytes one Send or Write put out (those that went, when a write failed on the way).
  virtual void Wrote(const std::uint8_t* bytes, std::size_t count) = 0;
  // The bytes one read took.
  virtual void Received(const std::uint8_t* bytes, std::size_t count) = 0;
  // RTS as it was just driven (also when it was driven to what it already was).
  virtual void Rts(bool on) = 0;
  // Error flags (kErr...) of one status query; never 0.
  virtual void Errors(std::uint32_t flags) = 0;
};

}  // namespace serial
