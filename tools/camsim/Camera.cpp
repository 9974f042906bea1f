/*
 * Holds the three setting blocks of each simulated camera and turns framed bytes into changes or
 * replies. Bus::Apply picks the camera by the address in the item, and Camera::Apply passes it on
 * by kind; only a packet that asks for a block produces a reply. The fixed byte positions read
 * here rely on the framer having checked each item's length.
 */
#include "camsim/Camera.h"

#include <algorithm>

namespace camsim {

Camera::Camera(int id) : id_(id) {
  Reset();
}

// ignored_ is left alone, so a register that refuses writes still goes back to its default here.
void Camera::Reset() {
  for (BlockType t : {BlockType::Standard, BlockType::Title, BlockType::Privacy})
    blocks_[BlockIndex(t)] = DefaultBlock(t);
}

std::optional<Bytes> Camera::Apply(const Item& item) {
  switch (item.kind) {
    case Item::Kind::Packet: return ApplyPacket(item.bytes);
    case Item::Kind::Frame: ApplyFrame(item.bytes); return std::nullopt;
    case Item::Kind::Skipped: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<Bytes> Camera::ApplyPacket(const Bytes& p) {
  const std::uint8_t c = p.at(3);
  const std::uint8_t value = p.at(4);
  const std::uint8_t extension = p.at(5);

  if (const auto type = BlockTypeFromByte(c)) return ReplyWith(*type);

  if (c == code::Reset) {
    Reset();
    return std::nullopt;
  }
  // An empty ignored_ compares unequal to every code, so without that fault the whole register
  // range is writable.
  if (c >= code::FirstRegister && c <= code::LastRegister && c != ignored_) {
    Bytes& standard = blocks_[BlockIndex(BlockType::Standard)];
    const std::size_t index = c - code::RegisterBase;
    standard.at(index) = value;
    // This code carries two registers in one packet: the extension goes into the byte after the
    // value.
    if (c == code::VerticalPhase) standard.at(index + 1) = extension;
  }
  // Start-up, the keys, Cancel and Exit/Save leave the registers as they are.
  return std::nullopt;
}

void Camera::ApplyFrame(const Bytes& f) {
  const auto type = BlockTypeFromByte(f.at(5));
  if (!type) return;
  Bytes& block = blocks_[BlockIndex(*type)];
  const auto first = f.begin() + static_cast<std::ptrdiff_t>(kFrameHeaderSize);
  // A block of another length is dropped whole, so the blocks keep the sizes their defaults gave
  // them.
  if (static_cast<std::size_t>(f.end() - first) != block.size()) return;
  const Bytes before = block;
  block.assign(first, f.end());
  // The frame replaces the block first, then the one ignored byte is put back from the copy.
  if (ignored_ && *type == BlockType::Standard) {
    const std::size_t index = *ignored_ - code::RegisterBase;
    block.at(index) = before.at(index);
  }
}

Bytes Camera::ReplyWith(BlockType type) const {
  const Bytes& block = Block(type);
  Bytes reply(2 + block.size());
  reply[0] = kStartMark;
  reply[1] = kReplyStatus;
  std::copy(block.begin(), block.end(), reply.begin() + 2);
  return reply;
}

Bus::Bus(const std::vector<int>& ids) {
  for (int id : ids) cameras_.emplace_back(id);
}

std::optional<Bytes> Bus::Apply(const Item& item) {
  // Skipped bytes carry no address and may be too few to read one from, so they must be turned
  // away before AddressOf.
  if (item.kind == Item::Kind::Skipped) return std::nullopt;
  const int id = AddressOf(item.bytes);
  auto it = std::find_if(cameras_.begin(), cameras_.end(),
                         [id](const Camera& c) { return c.Id() == id; });
  if (it == cameras_.end()) return std::nullopt;
  return it->Apply(item);
}

Camera* Bus::Find(int id) {
  for (Camera& c : cameras_)
    if (c.Id() == id) return &c;
  return nullptr;
}

const Camera* Bus::Find(int id) const {
  for (const Camera& c : cameras_)
    if (c.Id() == id) return &c;
  return nullptr;
}

}  // namespace camsim
