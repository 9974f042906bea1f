#pragma once
// How a reply goes out on the line: on time and whole, or spoilt on purpose so the tool's
// error handling can be exercised.

#include <optional>
#include <random>
#include <vector>

#include "camsim/Wire.h"

namespace camsim {

struct Faults {
  bool Silent = false;           // never answer
  int Noise = 0;                 // random bytes (never A1) before each reply
  bool Short = false;            // leave off the reply's last byte
  std::optional<int> SplitMs;    // send in two halves with this pause between
  std::optional<int> LateMs;     // start after this instead of the reply delay
  bool Garbage = false;          // wrong first byte instead of A1
  // A register the camera does not hold: writes to it (packets and block frames) leave its
  // byte as it was. A register write code, 0x80..0x97.
  std::optional<std::uint8_t> IgnoredRegister;

  bool operator==(const Faults&) const = default;
};

// The byte sent in place of A1 by --garbage.
inline constexpr std::uint8_t kGarbageStart = 0x5A;

struct Chunk {
  int DelayMs = 0;  // after the previous chunk; the first one's after the request
  Bytes Data;

  bool operator==(const Chunk&) const = default;
};

// The writes that make up one reply. Empty when nothing is to be sent.
std::vector<Chunk> PlanReply(const Bytes& reply, const Faults& faults, int replyDelayMs,
                             std::mt19937& random);

}  // namespace camsim
