#include "camsim/Framer.h"

#include <optional>

namespace camsim {
namespace {

enum class Verdict { Complete, Incomplete, Invalid };

struct Candidate {
  Verdict verdict = Verdict::Invalid;
  std::size_t size = 0;
  Item::Kind kind = Item::Kind::Packet;
};

// Judges the bytes starting at an A1.
Candidate Judge(const std::uint8_t* p, std::size_t available) {
  if (available < 4) return {Verdict::Incomplete};
  if (p[3] != kFrameMark) {
    if (available < kPacketSize) return {Verdict::Incomplete};
    if (p[kPacketSize - 1] != kEndMark) return {Verdict::Invalid};
    return {Verdict::Complete, kPacketSize, Item::Kind::Packet};
  }
  if (available < kFrameHeaderSize) return {Verdict::Incomplete};
  const std::optional<BlockType> type = BlockTypeFromByte(p[5]);
  if (!type) return {Verdict::Invalid};
  // The count byte is not trusted: the tool's values differ between block types.
  const std::size_t size = kFrameHeaderSize + BlockSize(*type);
  if (available < size) return {Verdict::Incomplete};
  if (p[size - 1] != kEndMark) return {Verdict::Invalid};
  return {Verdict::Complete, size, Item::Kind::Frame};
}

}  // namespace

std::vector<Item> Framer::Feed(const std::uint8_t* data, std::size_t count) {
  buffer_.insert(buffer_.end(), data, data + count);
  return Drain(false);
}

std::vector<Item> Framer::Flush() {
  return Drain(true);
}

std::vector<Item> Framer::Drain(bool giveUp) {
  std::vector<Item> out;
  // buffer_[run, pos) are skipped bytes not handed back yet. The held run at the front was
  // judged before and stays skipped (a failed candidate had all the bytes it needed), so the
  // scan goes on where the last one stopped.
  std::size_t run = 0;
  std::size_t pos = scanned_;
  auto emitSkipped = [&](std::size_t end) {
    if (end == run) return;
    const auto first = buffer_.begin();
    out.push_back({Item::Kind::Skipped, Bytes(first + static_cast<std::ptrdiff_t>(run),
                                              first + static_cast<std::ptrdiff_t>(end))});
    run = end;
  };

  while (pos < buffer_.size()) {
    if (pos - run >= kMaxSkipRun) emitSkipped(pos);
    if (buffer_[pos] != kStartMark) {
      ++pos;
      continue;
    }
    const Candidate c = Judge(buffer_.data() + pos, buffer_.size() - pos);
    if (c.verdict == Verdict::Incomplete && !giveUp) break;
    if (c.verdict != Verdict::Complete) {
      ++pos;
      continue;
    }
    emitSkipped(pos);
    const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(pos);
    out.push_back({c.kind, Bytes(first, first + static_cast<std::ptrdiff_t>(c.size))});
    pos += c.size;
    run = pos;
  }
  if (giveUp) emitSkipped(pos);
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(run));
  scanned_ = pos - run;
  return out;
}

}  // namespace camsim
