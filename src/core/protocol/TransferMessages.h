#pragma once
// What the user is told when a block's answer cannot be taken. "Communication Error" stays
// the first line; the lines under it name what came back (its class), from which camera over
// which line, and the likely causes.

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Registers.h"
#include "protocol/ReplyClass.h"

// The camera asked and the line asked over.
struct LinePlace {
  int CameraId = 0;
  std::string Port;    // "COM1"
  std::string Device;  // "/dev/ttyUSB0"; left out when it is the port's own name
  std::int32_t Speed = 0;
};

// "standard block", "title block", "privacy zone block".
std::string BlockNoun(Block block);
// "COM1, /dev/ttyUSB0, 9600 bps"
std::string LineText(const LinePlace& place);

// The whole message, first line included. `notRead`: blocks that were chosen but not read
// because the camera did not answer the first request (the one asked included); named on a
// line of their own when there are more than one.
std::string CommunicationErrorText(Block which, const Judgement& judged, const Heard& seen,
                                   const LinePlace& place, const std::vector<Block>& notRead = {});
