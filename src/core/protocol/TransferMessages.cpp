#include "protocol/TransferMessages.h"

#include "protocol/BlockFrames.h"

namespace {

std::string Hex(std::uint8_t b) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[b >> 4], digits[b & 0x0F]};
}

// "COM1, /dev/ttyUSB0, 9600 bps"
std::string Line(const LinePlace& place) {
  std::string text = place.Port;
  if (!place.Device.empty() && place.Device != place.Port) text += ", " + place.Device;
  return text + ", " + std::to_string(place.Speed) + " bps";
}

std::string ShortName(Block block) {
  switch (block) {
    case Block::Standard: return "standard";
    case Block::Title: return "title";
    case Block::PrivacyZone: return "privacy zone";
  }
  return "standard";
}

// "The standard and title blocks were not read."
std::string NotReadLine(const std::vector<Block>& blocks) {
  std::string names;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) names += i + 1 == blocks.size() ? " and " : ", ";
    names += ShortName(blocks[i]);
  }
  return "The " + names + " blocks were not read.";
}

}  // namespace

std::string BlockNoun(Block block) { return ShortName(block) + " block"; }

std::string CommunicationErrorText(const ReplyProblem& problem, const LinePlace& place,
                                   const std::vector<Block>& notRead) {
  // A camera that answers with something is there at this ID; the line is what to look at.
  static const std::string kCheckLine = "Check the speed, the A/B wiring and the line termination.";
  const std::string where = "Camera " + std::to_string(place.CameraId) + ", " + BlockNoun(problem.Which) +
                            "; " + Line(place) + ".";
  const std::size_t whole = LayoutOf(problem.Which).EndIndex + 1;

  std::string text = "Communication Error\n";
  switch (problem.Fault) {
    case ReplyFault::NoAnswer:
      text += "Camera " + std::to_string(place.CameraId) + " did not answer (" + BlockNoun(problem.Which) +
              "; " + Line(place) + ").\n";
      if (notRead.size() > 1) text += NotReadLine(notRead) + "\n";
      return text +
             "Check the camera ID, the speed, the A/B wiring and the line termination; "
             "Tools > Find Cameras shows which cameras answer.";
    case ReplyFault::Foreign:
      text += "The answer started with " + Hex(problem.First) + ", not with A1 (hex).\n";
      break;
    case ReplyFault::CutShort:
      text += "The answer was cut short: " + std::to_string(problem.Received) + " of " +
              std::to_string(whole) + " bytes.\n";
      break;
    case ReplyFault::NoEndMark:
      text += "The answer has no end mark: byte " + std::to_string(whole) + " is " + Hex(problem.AtEnd) +
              ", not 55 (hex).\n";
      break;
  }
  return text + where + "\n" + kCheckLine;
}
