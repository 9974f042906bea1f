// Any bytes as the reply to a block request, for each block kind. The receive frame keeps
// its 33 bytes and its storage and takes the reply's first 33 bytes over its front; the block
// changes, in place, only when the reply is long enough and carries the end mark where the
// block ends, and then holds the reply's bytes 2 to E. Nothing throws.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Check.h"
#include "protocol/BlockFrames.h"
#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"

namespace {

// rxFrame starts full of end marks, as if an earlier reply had left them: a reply too short to
// reach E must not pass on the strength of those.
void CheckKind(const ByteArray& reply, Block kind) {
  const BlockLayout& layout = LayoutOf(kind);
  ByteArray rxFrame(std::vector<std::uint8_t>(kRxFrameLength, kEndMark));
  ByteArray block;
  block.SetLength(layout.Length);
  for (std::size_t i = 0; i < layout.Length; ++i) block[i] = static_cast<std::uint8_t>(0xC0 + i);
  const std::vector<std::uint8_t> rxBefore = rxFrame.ToVector();
  const std::vector<std::uint8_t> blockBefore = block.ToVector();
  const ByteArray rxHolder = rxFrame;  // shares storage: sees what happens in place
  const ByteArray blockHolder = block;

  const ReplyCheck result = CheckReply(reply, kind, rxFrame, block);

  FUZZ_CHECK(rxFrame.Length() == kRxFrameLength);
  FUZZ_CHECK(rxFrame.SharesStorageWith(rxHolder));
  FUZZ_CHECK(block.Length() == layout.Length);
  FUZZ_CHECK(block.SharesStorageWith(blockHolder));

  const std::vector<std::uint8_t> in = reply.ToVector();
  if (in.empty() || in[0] != kStartMark) {
    FUZZ_CHECK(result == ReplyCheck::CommunicationError);
    FUZZ_CHECK(rxFrame.ToVector() == rxBefore);
    FUZZ_CHECK(block.ToVector() == blockBefore);
    return;
  }

  std::vector<std::uint8_t> rxExpected = rxBefore;
  const std::size_t taken = std::min(in.size(), kRxFrameLength);
  std::copy(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(taken), rxExpected.begin());
  FUZZ_CHECK(rxFrame.ToVector() == rxExpected);

  const std::size_t end = layout.EndIndex;
  const bool complete = in.size() > end && in[end] == kEndMark;
  if (!complete) {
    FUZZ_CHECK(result == ReplyCheck::Incomplete);
    FUZZ_CHECK(block.ToVector() == blockBefore);
    return;
  }
  FUZZ_CHECK(result == ReplyCheck::Taken);
  FUZZ_CHECK(end - 1 == layout.Length);
  const std::vector<std::uint8_t> expected(in.begin() + 2, in.begin() + static_cast<std::ptrdiff_t>(end) + 1);
  FUZZ_CHECK(block.ToVector() == expected);
  FUZZ_CHECK(block[layout.Length - 1] == kEndMark);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteArray reply(data, size);
  for (Block kind : {Block::Standard, Block::Title, Block::PrivacyZone}) CheckKind(reply, kind);
  return 0;
}
