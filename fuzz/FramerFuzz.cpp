// Any bytes as the stream camsim receives, fed whole, one byte at a time and in uneven
// pieces. Every byte comes out exactly once and in order; packets and frames have their
// shape; a run of skipped bytes is one item unless it is longer than the framer's limit; the
// framer holds no more than that limit and one unfinished frame; and how the stream was cut
// into pieces changes nothing at all.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Check.h"
#include "camsim/Framer.h"

namespace {

using camsim::Bytes;
using camsim::Item;

// Longest thing the framer can wait for: a frame header and the standard block.
constexpr std::size_t kLongest = camsim::kFrameHeaderSize + 29;

void CheckShape(const Item& item) {
  const Bytes& b = item.bytes;
  FUZZ_CHECK(!b.empty());
  switch (item.kind) {
    case Item::Kind::Packet:
      FUZZ_CHECK(b.size() == camsim::kPacketSize);
      FUZZ_CHECK(b[0] == camsim::kStartMark && b[3] != camsim::kFrameMark && b[8] == camsim::kEndMark);
      break;
    case Item::Kind::Frame: {
      FUZZ_CHECK(b.size() >= camsim::kFrameHeaderSize);
      FUZZ_CHECK(b[0] == camsim::kStartMark && b[3] == camsim::kFrameMark);
      const auto type = camsim::BlockTypeFromByte(b[5]);
      FUZZ_CHECK(type.has_value());
      FUZZ_CHECK(b.size() == camsim::kFrameHeaderSize + camsim::BlockSize(*type));
      FUZZ_CHECK(b.back() == camsim::kEndMark);
      break;
    }
    case Item::Kind::Skipped:
      FUZZ_CHECK(b.size() <= camsim::Framer::kMaxSkipRun);
      break;
  }
}

// Feeds the stream in pieces of the given sizes (cycled), then flushes.
std::vector<Item> Run(const std::uint8_t* data, std::size_t size, const std::vector<std::size_t>& pieces) {
  camsim::Framer framer;
  std::vector<Item> items;
  std::size_t pos = 0;
  for (std::size_t k = 0; pos < size; ++k) {
    const std::size_t n = std::min(pieces[k % pieces.size()], size - pos);
    for (Item& item : framer.Feed(data + pos, n)) items.push_back(std::move(item));
    pos += n;
    FUZZ_CHECK(framer.Pending() < camsim::Framer::kMaxSkipRun + kLongest);
  }
  for (Item& item : framer.Flush()) items.push_back(std::move(item));
  FUZZ_CHECK(framer.Pending() == 0);

  Bytes out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    CheckShape(item);
    if (item.kind == Item::Kind::Skipped && i + 1 < items.size() && items[i + 1].kind == Item::Kind::Skipped)
      FUZZ_CHECK(item.bytes.size() == camsim::Framer::kMaxSkipRun);
    out.insert(out.end(), item.bytes.begin(), item.bytes.end());
  }
  FUZZ_CHECK(out == Bytes(data, data + size));
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<Item> whole = Run(data, size, {size == 0 ? 1 : size});
  FUZZ_CHECK(Run(data, size, {1}) == whole);
  // Piece sizes from the stream's own bytes, so that different inputs are cut differently.
  std::vector<std::size_t> pieces;
  for (std::size_t i = 0; i < size && pieces.size() < 8; ++i) pieces.push_back(data[i] % 13 + 1);
  if (pieces.empty()) pieces.push_back(1);
  FUZZ_CHECK(Run(data, size, pieces) == whole);
  return 0;
}
