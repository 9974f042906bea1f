#pragma once
// The trace file: one line per packet, frame or run of skipped bytes received, e.g.
//   id=5 packet A1 05 00 83 09 00 00 00 55
//   id=5 frame A1 05 00 FF 1B 10 00 01 ... 55
//   skip 3F 00
// Bytes are two-digit uppercase hex, single spaces between. Packets for IDs that are not on
// the bus are traced as well.

#include <string>

#include "camsim/Framer.h"

namespace camsim {

std::string Hex(const Bytes& bytes);
std::string TraceLine(const Item& item);  // without the newline

}  // namespace camsim
