#include "protocol/BlockFrames.h"

#include <algorithm>

#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"

const BlockLayout& LayoutOf(Block block) {
  // The privacy zone's count byte is its frame length, not its block length less two:
  // that is what the camera takes.
  static const BlockLayout standard{0x10, kStdLength, 27, 30, "Standard Data"};
  static const BlockLayout title{0x11, kTitleLength, 20, 23, "Camera Title Data"};
  static const BlockLayout pzone{0x12, kPZoneLength, 24, 19, "Privacy Zone Data"};
  switch (block) {
    case Block::Standard: return standard;
    case Block::Title: return title;
    case Block::PrivacyZone: return pzone;
  }
  return standard;
}

ByteArray BuildBlockFrame(const ByteArray& cmdPacket, Block kind, const ByteArray& block) {
  const BlockLayout& layout = LayoutOf(kind);
  ByteArray frame;
  frame.SetLength(kFrameHeaderLength + layout.Length);
  frame[0] = kStartMark;
  frame[1] = cmdPacket[1];
  frame[2] = cmdPacket[2];
  frame[3] = kBlockWriteMark;
  frame[4] = layout.Count;
  frame[5] = layout.Type;
  for (std::size_t i = 0; i < layout.Length; ++i) frame[kFrameHeaderLength + i] = block[i];
  return frame;
}

void SetBlockRequest(ByteArray& cmdPacket, Block kind) {
  SetCommand(cmdPacket, LayoutOf(kind).Type);
}

ReplyCheck CheckReply(const ByteArray& reply, Block kind, ByteArray& rxFrame, ByteArray& block) {
  if (reply.Empty() || reply[0] != kStartMark) return ReplyCheck::CommunicationError;

  const std::size_t length = std::min(reply.Length(), kRxFrameLength);
  for (std::size_t i = 0; i < length; ++i) rxFrame[i] = reply[i];

  // The length matters: a short reply leaves an earlier reply's bytes in rxFrame behind it,
  // and those must not pass for this one's end mark.
  const std::size_t end = LayoutOf(kind).EndIndex;
  if (length < end + 1 || rxFrame[end] != kEndMark) return ReplyCheck::Incomplete;
  for (std::size_t i = 2; i <= end; ++i) block[i - 2] = rxFrame[i];
  return ReplyCheck::Taken;
}
