#pragma once
// Makes sense of what another controller and the cameras put on the bus, for a listener that
// sends nothing: command packets, block frames, block replies, and whatever fits none of them.
//
// Bytes arrive in pieces of any size; the decoder keeps what it cannot judge yet. A reply
// carries no camera ID and no length of its own, so it is recognised by the request before
// it: after a request for a block, an A1 that does not begin a proper packet starts that
// block's reply, complete once the end mark sits at the block's place. A reply cut short ends
// where the next packet or frame begins, or when the line has been quiet for kQuietMs.
// Bytes that fit nothing are skipped up to the next A1 and handed back as one run, so the
// decoder finds its step again after noise.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Registers.h"

namespace bus {

enum class Kind : std::uint8_t { Packet, Frame, Reply, Noise };

struct Item {
  Kind What = Kind::Noise;
  std::vector<std::uint8_t> Bytes;
  std::int64_t AtMs = 0;  // when its first byte arrived, on the caller's clock
  int Id = -1;            // Packet and Frame: the camera addressed
  std::optional<Block> Which;  // Frame, Reply and a block request: the block
  bool Complete = true;   // Reply: the end mark at its place
};

// One line of meaning: "ID 5 set Shutter = AES", "ID 5 read standard block",
// "reply 31 bytes, complete", "7 bytes not understood: 13 7E ...".
std::string Describe(const Item& item);

// What a set packet sets, for machine-readable output; empty name for other items.
struct SetMeaning {
  std::string Name;   // the setting's stable name ("shutter"); for 0x95 both, "color_killer/burst"
  std::string Value;  // the value as the user sees it
};
SetMeaning MeaningOf(const Item& item);

// Two-digit uppercase hex, blank-separated: "A1 05 00".
std::string HexText(const std::vector<std::uint8_t>& bytes);

class Decoder {
public:
  // A started packet, frame or reply, or a run of noise, is given up after this much quiet.
  static constexpr std::int64_t kQuietMs = 500;

  // Adds bytes that arrived at `nowMs` and returns everything now decided, in line order.
  std::vector<Item> Feed(const std::uint8_t* data, std::size_t count, std::int64_t nowMs);
  // Called now and then while nothing arrives: once the line has been quiet for kQuietMs,
  // what is held back is decided as far as it goes.
  std::vector<Item> Idle(std::int64_t nowMs);
  // Decides everything held back (at the end of listening).
  std::vector<Item> Flush();

  std::size_t Pending() const { return Buffer.size() + Noise.size(); }

private:
  enum class Try : std::uint8_t { NeedMore, Fail, Found };
  struct Candidate {
    Try Result = Try::Fail;
    Item Found;
    std::size_t Length = 0;
  };

  std::vector<Item> Drain(bool giveUp);
  Candidate TryAt(std::size_t pos, bool giveUp) const;
  Candidate TryPacketOrFrame(std::size_t pos, bool strict, bool giveUp) const;
  Candidate TryReply(std::size_t pos, bool giveUp) const;
  void EmitNoise(std::vector<Item>& out);

  std::vector<std::uint8_t> Buffer;
  std::vector<std::int64_t> Times;  // arrival time of each byte in Buffer
  std::vector<std::uint8_t> Noise;  // bytes judged not understood, not yet handed back
  std::int64_t NoiseAt = 0;
  std::optional<Block> Expected;    // the block a request asked for, until its reply
  std::int64_t LastByteMs = 0;
};

}  // namespace bus
