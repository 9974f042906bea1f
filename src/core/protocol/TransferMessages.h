#pragma once
// What the user is told when a block's answer cannot be taken. "Communication Error" stays
// the first line; the lines under it say what came back, from which camera over which line,
// and what to check.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Registers.h"

enum class ReplyFault : std::uint8_t {
  NoAnswer,   // not a byte came back
  Foreign,    // the bytes do not start with A1
  CutShort,   // they start with A1 but stop before the end mark's place
  NoEndMark,  // long enough, but the end mark is not where the block's ends
};

struct ReplyProblem {
  ReplyFault Fault = ReplyFault::NoAnswer;
  Block Which = Block::Standard;
  std::size_t Received = 0;  // bytes that came back
  std::uint8_t First = 0;    // the first of them
  std::uint8_t AtEnd = 0;    // the one where the end mark belongs
};

// The camera asked and the line asked over.
struct LinePlace {
  int CameraId = 0;
  std::string Port;    // "COM1"
  std::string Device;  // "/dev/ttyUSB0"; left out when it is the port's own name
  std::int32_t Speed = 0;
};

// "standard block", "title block", "privacy zone block".
std::string BlockNoun(Block block);

// The whole message, first line included. `notRead`: blocks that were chosen but not read
// because the camera did not answer the first request (the one asked included); named on a
// line of their own when there are more than one.
std::string CommunicationErrorText(const ReplyProblem& problem, const LinePlace& place,
                                   const std::vector<Block>& notRead = {});
