#pragma once
// Cuts the incoming byte stream into command packets and block frames.
//
// The tool writes one byte per call, so input arrives in arbitrary pieces; the framer keeps
// what it cannot decide yet. Anything that is neither a packet nor a frame is handed back as
// skipped bytes. On a failed candidate only its first byte is dropped and the search goes on
// from the next A1 already buffered, so a real packet behind a stray A1 is still found.
//
// How the stream was cut into pieces does not show in the result: a run of skipped bytes is
// held until the packet or frame after it is complete (or Flush), so it comes out as one item
// however it arrived. Only a run longer than kMaxSkipRun is handed back in pieces of that
// size, so that a flood of noise does not pile up.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "camsim/Wire.h"

namespace camsim {

struct Item {
  enum class Kind { Packet, Frame, Skipped };
  Kind kind = Kind::Skipped;
  Bytes bytes;  // the whole packet or frame, start and end marks included; or the skipped run

  bool operator==(const Item&) const = default;
};

class Framer {
public:
  static constexpr std::size_t kMaxSkipRun = 256;

  // Adds bytes and returns everything that is now complete, in stream order.
  std::vector<Item> Feed(const std::uint8_t* data, std::size_t count);
  std::vector<Item> Feed(const Bytes& bytes) { return Feed(bytes.data(), bytes.size()); }

  // Gives up on a started but unfinished packet or frame: what is buffered is decoded as far
  // as it goes and the rest skipped, leaving the framer empty. Called when the line has gone
  // quiet, so a cut-off frame does not swallow the requests that follow it.
  std::vector<Item> Flush();

  // Bytes held back: a run of skipped bytes not yet handed back, and the start of a packet or
  // frame waiting for its rest.
  std::size_t Pending() const { return buffer_.size(); }

private:
  std::vector<Item> Drain(bool giveUp);

  Bytes buffer_;
  std::size_t scanned_ = 0;  // bytes at the front of buffer_ already judged skipped
};

}  // namespace camsim
