// Any bytes on the bus, cut into reads of any sizes with quiet spells between some of them, as
// the command-line tool's monitor hears them. Every byte comes out in exactly one item, in
// line order; each item has its kind's shape; nothing is held back after Flush; the texts
// build. Nothing throws.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Check.h"
#include "protocol/BlockFrames.h"
#include "protocol/BusDecoder.h"

namespace {

void CheckShape(const bus::Item& item) {
  const std::vector<std::uint8_t>& b = item.Bytes;
  FUZZ_CHECK(!b.empty());
  switch (item.What) {
    case bus::Kind::Packet:
      FUZZ_CHECK(b.size() == 9 && b[0] == 0xA1 && b[8] == 0x55);
      FUZZ_CHECK(item.Id >= 0 && item.Id <= 999 && item.Id == b[1] + 256 * b[2]);
      break;
    case bus::Kind::Frame:
      FUZZ_CHECK(item.Which.has_value());
      FUZZ_CHECK(b.size() == 6 + LayoutOf(*item.Which).Length && b[0] == 0xA1 && b[3] == 0xFF && b.back() == 0x55);
      break;
    case bus::Kind::Reply:
      FUZZ_CHECK(item.Which.has_value() && b[0] == 0xA1);
      if (item.Complete) FUZZ_CHECK(b.size() == LayoutOf(*item.Which).EndIndex + 1 && b.back() == 0x55);
      FUZZ_CHECK(b.size() <= LayoutOf(*item.Which).EndIndex + 1);
      break;
    case bus::Kind::Noise: FUZZ_CHECK(b.size() <= 256); break;
  }
  FUZZ_CHECK(!bus::Describe(item).empty());
  bus::MeaningOf(item);
}

}  // namespace

// The first byte sets the read size (1..16); a read whose first byte is 0xEE is followed by a
// quiet spell long enough for the decoder to give up what it holds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 16 + 1;
  const std::vector<std::uint8_t> line(data + 1, data + size);
  bus::Decoder d;
  std::vector<bus::Item> items;
  const auto take = [&items](std::vector<bus::Item> more) {
    items.insert(items.end(), more.begin(), more.end());
  };
  std::int64_t now = 0;
  for (std::size_t at = 0; at < line.size(); at += piece) {
    const std::size_t n = std::min(piece, line.size() - at);
    take(d.Feed(line.data() + at, n, now));
    now += 1;
    take(d.Idle(now));
    if (line[at] == 0xEE) {
      now += bus::Decoder::kQuietMs;
      take(d.Idle(now));
      FUZZ_CHECK(d.Pending() == 0);
    }
  }
  take(d.Flush());
  FUZZ_CHECK(d.Pending() == 0);

  std::vector<std::uint8_t> joined;
  std::int64_t last = 0;
  for (const bus::Item& item : items) {
    CheckShape(item);
    FUZZ_CHECK(item.AtMs >= last);
    last = item.AtMs;
    joined.insert(joined.end(), item.Bytes.begin(), item.Bytes.end());
  }
  FUZZ_CHECK(joined == line);
  return 0;
}
