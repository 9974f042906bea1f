#pragma once
// A port's line settings in one call, for tests that set or expect them.
#include <cstdint>

#include "comm/SerialPort.h"

inline serial::LineState LineOf(std::int32_t rate, std::uint8_t size = 8, std::uint8_t parity = 0, std::uint8_t stop = 0) {
  serial::LineState s;
  s.BaudRate = rate;
  s.ByteSize = size;
  s.Parity = parity;
  s.StopBits = stop;
  return s;
}
