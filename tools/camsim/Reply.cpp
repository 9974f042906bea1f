#include "camsim/Reply.h"

namespace camsim {

std::vector<Chunk> PlanReply(const Bytes& reply, const Faults& faults, int replyDelayMs,
                             std::mt19937& random) {
  if (faults.Silent || reply.empty()) return {};

  Bytes body = reply;
  if (faults.Garbage) body.front() = kGarbageStart;
  if (faults.Short) body.pop_back();

  // Noise never contains A1: it stands for line junk the tool must skip while looking for
  // the start of the reply, and stays that whatever the seed.
  Bytes out;
  std::uniform_int_distribution<int> anyButStart(0, 254);
  for (int i = 0; i < faults.Noise; ++i) {
    int b = anyButStart(random);
    if (b >= kStartMark) ++b;
    out.push_back(static_cast<std::uint8_t>(b));
  }
  out.insert(out.end(), body.begin(), body.end());
  if (out.empty()) return {};

  const int start = faults.LateMs.value_or(replyDelayMs);
  if (!faults.SplitMs || out.size() < 2) return {{start, out}};

  const auto half = out.begin() + static_cast<std::ptrdiff_t>(out.size() / 2);
  return {{start, Bytes(out.begin(), half)}, {*faults.SplitMs, Bytes(half, out.end())}};
}

}  // namespace camsim
