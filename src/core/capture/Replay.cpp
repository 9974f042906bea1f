/*
 * Runs a capture's records through a fresh decoder in order, with their recorded times as its
 * clock, and gathers the lines it returns.
 */
#include "capture/Replay.h"

namespace capture {

std::vector<traffic::Line> Decoded(const std::vector<Record>& records) {
  std::vector<traffic::Line> out;
  if (records.empty()) return out;
  const std::int64_t zero = records.front().Micros;
  traffic::Decoder decoder;
  // Negative until the first traffic, since 0 ms is a real time.
  std::int64_t lastTraffic = -1;
  const auto take = [&out](std::vector<traffic::Line> lines) {
    out.insert(out.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
  };
  for (const Record& r : records) {
    const std::int64_t ms = (r.Micros - zero) / 1000;
    if (decoder.Pending() && lastTraffic >= 0 && ms - lastTraffic >= traffic::kQuietMs) take(decoder.Flush());
    if (r.What == Kind::Written) {
      take(decoder.Sent(r.Bytes, ms));
      lastTraffic = ms;
    } else if (r.What == Kind::Read && !r.Bytes.empty()) {
      take(decoder.Received(r.Bytes, ms));
      lastTraffic = ms;
    }
  }
  // No later record can end the wait for an answer still held.
  take(decoder.Flush());
  return out;
}

}  // namespace capture
