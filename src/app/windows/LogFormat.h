#pragma once
// Texts of the monitor windows: the hex traffic log and the byte list's cells.

#include <cstdint>
#include <string>

#include "base/ByteArray.h"

// Two uppercase hex digits and two line feeds per byte: A1 -> "A1\n\n".
std::string HexLogText(const ByteArray& bytes);

// Two uppercase hex digits, a blank and "h": 10 -> "0A h".
std::string HexCellText(std::uint8_t value);
