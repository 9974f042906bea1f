#pragma once
// A capture read back as the traffic window's decoded view shows it: the written records are
// what the tool sent, the read ones what it received, and an answer held back is decided once
// the line has been quiet for as long as the window waits (traffic::kQuietMs). Times count from
// the capture's first record.

#include <vector>

#include "capture/Pcapng.h"
#include "protocol/TrafficDecoder.h"

namespace capture {

std::vector<traffic::Line> Decoded(const std::vector<Record>& records);

}  // namespace capture
