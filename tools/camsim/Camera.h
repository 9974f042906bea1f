#pragma once
// The cameras on the bus and what each does with the packets and frames addressed to it.

#include <array>
#include <optional>
#include <vector>

#include "camsim/Framer.h"
#include "camsim/Wire.h"

namespace camsim {

class Camera {
public:
  explicit Camera(int id);

  int Id() const { return id_; }
  const Bytes& Block(BlockType type) const { return blocks_[BlockIndex(type)]; }

  // Applies a packet or frame (already known to be addressed to this camera) and returns the
  // reply if it asked for one. Key codes without an effect here change nothing.
  std::optional<Bytes> Apply(const Item& item);

  void Reset();
  // Writes to this register (code 0x80..0x97) leave its byte as it was.
  void IgnoreRegister(std::optional<std::uint8_t> code) { ignored_ = code; }

private:
  std::optional<Bytes> ApplyPacket(const Bytes& p);
  void ApplyFrame(const Bytes& f);
  Bytes ReplyWith(BlockType type) const;

  int id_;
  std::array<Bytes, 3> blocks_;
  std::optional<std::uint8_t> ignored_;
};

// Every camera on one line. Packets for an ID nobody has are ignored, as on a real bus.
class Bus {
public:
  explicit Bus(const std::vector<int>& ids);

  std::optional<Bytes> Apply(const Item& item);

  const Camera* Find(int id) const;
  Camera* Find(int id);
  const std::vector<Camera>& Cameras() const { return cameras_; }

private:
  std::vector<Camera> cameras_;
};

}  // namespace camsim
