/*
 * Builds the text shown when a block's answer is not accepted, joining the judged reply, the
 * camera and line, and the blocks left unread into one string with newlines between its parts.
 */
#include "protocol/TransferMessages.h"

namespace {

std::string ShortName(Block block) {
  switch (block) {
    case Block::Standard: return "standard";
    case Block::Title: return "title";
    case Block::PrivacyZone: return "privacy zone";
  }
  // Reached only by a value outside the three enumerators, which then reads as standard.
  return "standard";
}

// "The standard and title blocks were not read."
std::string NotReadLine(const std::vector<Block>& blocks) {
  std::string names;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // Three blocks give "standard, title and privacy zone"; two get "and" alone.
    if (i > 0) names += i + 1 == blocks.size() ? " and " : ", ";
    names += ShortName(blocks[i]);
  }
  return "The " + names + " blocks were not read.";
}

}  // namespace

std::string BlockNoun(Block block) { return ShortName(block) + " block"; }

std::string LineText(const LinePlace& place) {
  std::string text = place.Port;
  if (!place.Device.empty() && place.Device != place.Port) text += ", " + place.Device;
  return text + ", " + std::to_string(place.Speed) + " bps";
}

std::string CommunicationErrorText(Block which, const Judgement& judged, const Heard& seen,
                                   const LinePlace& place, const std::vector<Block>& notRead) {
  std::string text = "Communication Error\n" + ClassSentence(judged, seen) + "\n";
  text += "Camera " + std::to_string(place.CameraId) + ", " + BlockNoun(which) + "; " + LineText(place) + ".\n";
  // A lone entry is the block already named above, and the sentence is worded in the plural.
  if (notRead.size() > 1) text += NotReadLine(notRead) + "\n";
  text += LikelyCausesOf(judged, seen);
  if (judged.Class == ReplyClass::NoReply || judged.Class == ReplyClass::EchoOnly) {
    // The leading space continues the line of likely causes.
    text += " Tools > Find Cameras shows which cameras answer.";
  }
  if (seen.Errors.Any()) text += "\nLine errors reported: " + LineErrorText(seen.Errors) + ".";
  return text;
}
