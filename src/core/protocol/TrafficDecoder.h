#pragma once
// The traffic monitor's decoded view: one line per packet or frame the tool sent and per
// answer it got, with the time since the session started, the direction, the gap before an
// answer, and the meaning from the settings table ("camera 5: Shutter = AES", "standard
// block, 31 bytes, complete", "only the echo").
//
// What the tool sends is known whole; what comes back arrives in pieces and is held until
// it makes a whole answer to the last request, until the tool sends again, or until Flush
// (the window calls it once the line has been quiet for a moment). A copy of the request in
// front of the answer is an adapter's echo and gets a line of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Registers.h"

namespace traffic {

// After this much quiet on the line an answer held back is decided (the window's decoded view
// and a capture read back wait alike).
inline constexpr std::int64_t kQuietMs = 300;

struct Line {
  std::int64_t AtMs = 0;  // since the session started; an answer: its first byte
  bool Sent = false;
  std::int64_t GapMs = -1;  // an answer: after the request; -1 otherwise
  std::string Meaning;
  std::vector<std::uint8_t> Bytes;
  bool operator==(const Line&) const = default;
};

class Decoder {
public:
  std::vector<Line> Sent(const std::vector<std::uint8_t>& bytes, std::int64_t atMs);
  std::vector<Line> Received(const std::vector<std::uint8_t>& bytes, std::int64_t atMs);
  std::vector<Line> Flush();
  bool Pending() const { return !Held.empty(); }
  // The last packet sent asks for an answer (a block request) and nothing has come yet.
  bool AwaitsAnswer() const { return Asked.has_value() && !Answered; }
  // Once `limitMs` have passed since such a request without a byte back: its line, once
  // ("← no reply within 800 ms", at the time the wait ran out); else nothing.
  std::vector<Line> NoReply(std::int64_t nowMs, std::int64_t limitMs);

private:
  std::vector<Line> Decide(bool giveUp);

  std::vector<std::uint8_t> LastRequest;  // the last packet sent
  std::optional<Block> Asked;             // the block it asked for
  std::int64_t SentAtMs = -1;
  std::vector<std::uint8_t> Held;         // answer bytes not yet decided
  std::vector<std::int64_t> HeldTimes;    // when each of them came
  bool EchoSaid = false;                  // the echo of LastRequest has its line
  bool Answered = false;                  // a byte came after LastRequest, or its silence was said
};

// "   1.234  →  camera 5: Shutter = AES", "   1.275  ←  standard block, 31 bytes, complete (41 ms after the request)"
std::string TextLine(const Line& line);
// time_ms,direction,gap_ms,meaning,bytes
std::string CsvHeader();
std::string CsvLine(const Line& line);

}  // namespace traffic
