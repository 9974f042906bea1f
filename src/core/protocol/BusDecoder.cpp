#include "protocol/BusDecoder.h"

#include <algorithm>

#include "protocol/BlockFrames.h"
#include "protocol/CmdPacket.h"
#include "protocol/Keys.h"
#include "protocol/Settings.h"

namespace bus {

namespace {

constexpr std::uint8_t kEnd = 0x55;
constexpr std::uint8_t kFirstRegister = 0x80;
constexpr std::uint8_t kLastRegister = 0x97;
// A run of noise is handed back in pieces of at most this many bytes, so a flood of it does
// not pile up; the text shows at most kShownNoise of them.
constexpr std::size_t kMaxNoiseRun = 256;
constexpr std::size_t kShownNoise = 16;

constexpr Block kBlocks[] = {Block::Standard, Block::Title, Block::PrivacyZone};

std::optional<Block> BlockOfType(std::uint8_t type) {
  for (Block b : kBlocks) {
    if (LayoutOf(b).Type == type) return b;
  }
  return std::nullopt;
}

const char* BlockWords(Block b) {
  switch (b) {
    case Block::Standard: return "standard block";
    case Block::Title: return "title block";
    case Block::PrivacyZone: return "privacy zone block";
  }
  return "";
}

bool KnownCode(std::uint8_t code) {
  return code == cmd::Startup || KeyWithCode(code) != nullptr || BlockOfType(code).has_value() ||
         (code >= kFirstRegister && code <= kLastRegister);
}

// The settings a register write sets: one, or two where a register has two controls.
std::vector<const settings::Setting*> SettingsFor(std::uint8_t code) {
  std::vector<const settings::Setting*> found;
  for (const settings::Setting& s : settings::All()) {
    if (s.Code == code) found.push_back(&s);
  }
  return found;
}

int PacketValue(const settings::Setting& s, const std::vector<std::uint8_t>& packet) {
  if (s.Type == settings::Kind::Phase) return packet[4] + (packet[5] == 1 ? 256 : 0);
  return packet[4];
}

std::string Hex2(std::uint8_t b) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[b >> 4], digits[b & 0x0F]};
}

// The name a register write shows under: the byte list's label, but the phase by its group's
// caption (its label names only the low byte), and so the controls that share a register
// (the colour killer and the burst share one label).
std::string ShownName(const settings::Setting& s, bool shared) {
  return std::string(s.Type == settings::Kind::Phase || shared ? s.Caption : s.Label);
}

std::string DescribePacket(const Item& item) {
  const std::vector<std::uint8_t>& b = item.Bytes;
  const std::string id = "ID " + std::to_string(item.Id) + " ";
  const std::uint8_t code = b[3];
  if (code == cmd::Startup) return id + "start-up";
  if (const KeyCommand* key = KeyWithCode(code)) return id + "key " + std::string(key->Name);
  if (item.Which) return id + "read " + BlockWords(*item.Which);
  if (code >= kFirstRegister && code <= kLastRegister) {
    const std::vector<const settings::Setting*> set = SettingsFor(code);
    if (set.empty()) return id + "set register 0x" + Hex2(code) + " = " + std::to_string(b[4]);
    std::string text = id + "set ";
    for (std::size_t i = 0; i < set.size(); ++i) {
      if (i > 0) text += " / ";
      text += ShownName(*set[i], set.size() > 1);
      if (set[i]->Type != settings::Kind::Action) text += " = " + settings::ValueText(*set[i], PacketValue(*set[i], b));
    }
    return text;
  }
  return id + "command 0x" + Hex2(code) + " value " + std::to_string(b[4]);
}

}  // namespace

std::string HexText(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  text.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ' ';
    text += Hex2(bytes[i]);
  }
  return text;
}

std::string Describe(const Item& item) {
  switch (item.What) {
    case Kind::Packet: return DescribePacket(item);
    case Kind::Frame: return "ID " + std::to_string(item.Id) + " write " + BlockWords(*item.Which);
    case Kind::Reply:
      return "reply " + std::to_string(item.Bytes.size()) + " bytes, " + (item.Complete ? "complete" : "incomplete");
    case Kind::Noise: {
      const std::size_t n = item.Bytes.size();
      const std::size_t shown = std::min(n, kShownNoise);
      std::string text = std::to_string(n) + (n == 1 ? " byte" : " bytes") + " not understood: " +
                         HexText({item.Bytes.begin(), item.Bytes.begin() + static_cast<std::ptrdiff_t>(shown)});
      if (shown < n) text += " ...";
      return text;
    }
  }
  return {};
}

SetMeaning MeaningOf(const Item& item) {
  SetMeaning meaning;
  if (item.What != Kind::Packet) return meaning;
  for (const settings::Setting* s : SettingsFor(item.Bytes[3])) {
    if (!meaning.Name.empty()) {
      meaning.Name += '/';
      meaning.Value += '/';
    }
    meaning.Name += s->Name;
    meaning.Value += s->Type == settings::Kind::Action ? "" : settings::ValueText(*s, PacketValue(*s, item.Bytes));
  }
  return meaning;
}

std::vector<Item> Decoder::Feed(const std::uint8_t* data, std::size_t count, std::int64_t nowMs) {
  if (count == 0) return {};
  Buffer.insert(Buffer.end(), data, data + count);
  Times.insert(Times.end(), count, nowMs);
  LastByteMs = nowMs;
  return Drain(false);
}

std::vector<Item> Decoder::Idle(std::int64_t nowMs) {
  if (Pending() == 0 || nowMs - LastByteMs < kQuietMs) return {};
  return Drain(true);
}

std::vector<Item> Decoder::Flush() { return Drain(true); }

// A packet (9 bytes ending in 55) or a block frame (A1 ID FF count type block) at `pos`, to a
// camera ID of 0 to 999. Where a reply may be under way, `strict` asks more of a packet: a
// known command code and its reserved bytes at 0, as every controller sends them; a reply's
// bytes do not look like that.
Decoder::Candidate Decoder::TryPacketOrFrame(std::size_t pos, bool strict, bool giveUp) const {
  const std::size_t avail = Buffer.size() - pos;
  const Candidate needMore{giveUp ? Try::Fail : Try::NeedMore, {}, 0};
  const std::uint8_t* b = Buffer.data() + pos;
  if (avail < 3) return needMore;
  const int id = b[1] + 256 * b[2];
  if (id > kMaxCameraId) return {};
  if (avail < 4) return needMore;

  Candidate found{Try::Found, {}, 0};
  found.Found.Id = id;
  if (b[3] == kBlockWriteMark) {
    if (avail < kFrameHeaderLength) return needMore;
    const std::optional<Block> which = BlockOfType(b[5]);
    if (!which) return {};
    const std::size_t length = kFrameHeaderLength + LayoutOf(*which).Length;
    if (avail < length) return needMore;
    if (b[length - 1] != kEnd) return {};
    found.Found.What = Kind::Frame;
    found.Found.Which = which;
    found.Length = length;
  } else {
    if (avail < kPacketLength) return needMore;
    if (b[8] != kEnd) return {};
    if (strict && (b[6] != 0 || b[7] != 0 || !KnownCode(b[3]))) return {};
    found.Found.What = Kind::Packet;
    found.Found.Which = BlockOfType(b[3]);
    found.Length = kPacketLength;
  }
  found.Found.Bytes.assign(b, b + found.Length);
  return found;
}

// The reply to the block last asked for, at `pos`: complete once the end mark is at its
// place. One cut short ends where a proper packet or frame begins, at its full length, or,
// when giving up, with the bytes there are.
Decoder::Candidate Decoder::TryReply(std::size_t pos, bool giveUp) const {
  const std::size_t end = LayoutOf(*Expected).EndIndex;
  const std::size_t whole = end + 1;
  const std::size_t avail = Buffer.size() - pos;
  const auto reply = [&](std::size_t length, bool complete) {
    Candidate c{Try::Found, {}, length};
    c.Found.What = Kind::Reply;
    c.Found.Which = Expected;
    c.Found.Complete = complete;
    c.Found.Bytes.assign(Buffer.begin() + static_cast<std::ptrdiff_t>(pos),
                         Buffer.begin() + static_cast<std::ptrdiff_t>(pos + length));
    return c;
  };
  if (avail >= whole && Buffer[pos + end] == kEnd) return reply(whole, true);

  // Where the next thing on the line may begin; until that is clear, wait.
  const std::size_t limit = std::min(Buffer.size(), pos + whole);
  for (std::size_t q = pos + 1; q < limit; ++q) {
    if (Buffer[q] != kStartMark) continue;
    const Candidate next = TryPacketOrFrame(q, true, giveUp);
    if (next.Result == Try::Found) return reply(q - pos, false);
    if (next.Result == Try::NeedMore) return {Try::NeedMore, {}, 0};
  }
  if (avail >= whole) return reply(whole, false);
  if (giveUp) return reply(avail, false);
  return {Try::NeedMore, {}, 0};
}

Decoder::Candidate Decoder::TryAt(std::size_t pos, bool giveUp) const {
  if (!Expected) return TryPacketOrFrame(pos, false, giveUp);
  const Candidate packet = TryPacketOrFrame(pos, true, giveUp);
  if (packet.Result == Try::Found) return packet;
  const Candidate reply = TryReply(pos, giveUp);
  // Still open either way: wait, unless the reply is already whole.
  if (packet.Result == Try::NeedMore && !(reply.Result == Try::Found && reply.Found.Complete)) {
    return {Try::NeedMore, {}, 0};
  }
  return reply;
}

void Decoder::EmitNoise(std::vector<Item>& out) {
  if (Noise.empty()) return;
  Item item;
  item.What = Kind::Noise;
  item.AtMs = NoiseAt;
  item.Bytes = std::move(Noise);
  Noise.clear();
  out.push_back(std::move(item));
}

std::vector<Item> Decoder::Drain(bool giveUp) {
  std::vector<Item> out;
  std::size_t pos = 0;
  const auto skip = [&] {
    if (Noise.empty()) NoiseAt = Times[pos];
    Noise.push_back(Buffer[pos]);
    ++pos;
    if (Noise.size() >= kMaxNoiseRun) EmitNoise(out);
  };
  while (pos < Buffer.size()) {
    if (Buffer[pos] != kStartMark) {
      skip();
      continue;
    }
    Candidate c = TryAt(pos, giveUp);
    if (c.Result == Try::NeedMore) break;
    if (c.Result == Try::Fail) {
      skip();
      continue;
    }
    EmitNoise(out);
    c.Found.AtMs = Times[pos];
    // A block request makes the next reply its block's; anything else ends the wait for one.
    Expected = c.Found.What == Kind::Packet ? c.Found.Which : std::nullopt;
    out.push_back(std::move(c.Found));
    pos += c.Length;
  }
  Buffer.erase(Buffer.begin(), Buffer.begin() + static_cast<std::ptrdiff_t>(pos));
  Times.erase(Times.begin(), Times.begin() + static_cast<std::ptrdiff_t>(pos));
  if (giveUp) EmitNoise(out);
  return out;
}

}  // namespace bus
