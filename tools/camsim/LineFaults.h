#pragma once
// Faults of the line rather than of a camera: what the adapter and the bus do to the bytes.
//
// - An echoing adapter gives back every byte the tool sends, at once.
// - A camera at another speed: its answers are sent at its own speed, so a tool listening at
//   another speed receives what its UART makes of them (garbled bytes). The camera itself
//   takes the requests whatever their speed, so that there is something to answer.
// - Two cameras on one address: a second camera answers a few bytes after the first; where
//   both drive the bus, the receiver sees the wired AND of their bytes.
// - An adapter that switches direction by itself and turns round late: it keeps the line in
//   transmit for a while after the tool's last byte, and the answer's bytes sent in that time
//   are lost.

#include <cstddef>
#include <optional>
#include <vector>

#include "camsim/Wire.h"

namespace camsim {

struct LineFaults {
  bool Echo = false;
  std::optional<int> CameraSpeed;   // bps; none: the cameras follow the line's speed
  std::vector<int> Duplicates;      // IDs answered by two cameras
  std::optional<int> TurnaroundMs;  // the adapter's own switch back to receive

  bool operator==(const LineFaults&) const = default;
};

// How many byte times the second camera of a duplicate address starts after the first.
inline constexpr std::size_t kDuplicateOffset = 3;

// What a UART at `receiveBps` makes of `bytes` sent at `sendBps` (8N1, back to back): each
// start bit is found on the line's level and the bits are sampled in the middle of the
// receiver's bit times. The same speed gives the bytes back unchanged.
Bytes Resample(const Bytes& bytes, int sendBps, int receiveBps);

// Two answers on the bus at once, the second `offset` bytes after the first.
Bytes Overlap(const Bytes& first, const Bytes& second, std::size_t offset);

// The answer as it reaches the tool when the adapter holds the line `holdMs` after the
// request and the answer starts `delayMs` after it, at `bps`: its first bytes are lost.
Bytes AfterLateTurnaround(const Bytes& answer, int delayMs, int holdMs, int bps);

}  // namespace camsim
