/*
 * Builds pcapng blocks as byte vectors and reads a whole capture back from memory. Writing goes
 * from the inside out: a body is put together field by field, padded to four bytes, then framed by
 * its type and length. Reading steps from block to block by total length, in the byte order the
 * section header shows, and keeps the packets that carry our header. A file that stops inside a
 * block still parses, with a flag set, while lengths that contradict each other fail with a
 * reason.
 */
#include "capture/Pcapng.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace capture {

namespace {

// Reads the same in either byte order, so Parse can test it before it knows the order.
constexpr std::uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr std::uint32_t kInterfaceDescription = 0x00000001;
constexpr std::uint32_t kEnhancedPacket = 0x00000006;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr std::uint16_t kOptEnd = 0;
constexpr std::uint16_t kShbUserAppl = 4;
constexpr std::uint16_t kIfName = 2;
constexpr std::uint16_t kIfTsResol = 9;
// Longer than any read of the receive queue (4096 bytes) with our header.
constexpr std::uint32_t kSnapLength = 65536;
// A block longer than this is taken for a broken file rather than read.
constexpr std::uint32_t kLongestBlock = 16 * 1024 * 1024;

class Out {
public:
  void U16(std::uint16_t v) {
    for (int i = 0; i < 2; ++i) Bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) Bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Raw(const std::uint8_t* data, std::size_t n) { Bytes.insert(Bytes.end(), data, data + n); }
  // Counts from the start of the body, which sits 8 bytes into its block, so alignment in the body
  // is alignment in the block.
  void Pad() {
    while (Bytes.size() % 4 != 0) Bytes.push_back(0);
  }
  void Option(std::uint16_t code, const std::uint8_t* data, std::size_t n) {
    U16(code);
    // The length leaves out the padding; a reader rounds it up to find the next option.
    U16(static_cast<std::uint16_t>(n));
    Raw(data, n);
    Pad();
  }
  void Option(std::uint16_t code, const std::string& text) {
    Option(code, reinterpret_cast<const std::uint8_t*>(text.data()), std::min<std::size_t>(text.size(), 0xFFFF));
  }
  std::vector<std::uint8_t> Bytes;
};

// Type, total length, body, total length again.
std::vector<std::uint8_t> Block(std::uint32_t type, const std::vector<std::uint8_t>& body) {
  Out b;
  // The 12 are the type and the two lengths. The body must already be a multiple of four, or Parse
  // refuses the block.
  const auto total = static_cast<std::uint32_t>(12 + body.size());
  b.U32(type);
  b.U32(total);
  b.Raw(body.data(), body.size());
  b.U32(total);
  return b.Bytes;
}

class In {
public:
  In(const std::uint8_t* data, std::size_t size, bool swap) : Data(data), Size(size), Swap(swap) {}
  // Does not check bounds: the caller makes sure that four bytes exist at `at`. Shifts make the
  // result independent of the host, so Swap means that the file is big-endian.
  std::uint32_t U32(std::size_t at) const {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const std::size_t k = Swap ? 3 - i : i;
      v |= static_cast<std::uint32_t>(Data[at + k]) << (8 * i);
    }
    return v;
  }
  std::uint16_t U16(std::size_t at) const {
    return static_cast<std::uint16_t>(Swap ? (Data[at] << 8) | Data[at + 1] : Data[at] | (Data[at + 1] << 8));
  }
  // Borrowed: the file's bytes must outlive the reader.
  const std::uint8_t* Data;
  std::size_t Size;
  bool Swap;
};

// Holds only while End has the highest value and no number below it is unused.
bool KnownKind(std::uint8_t kind) { return kind <= static_cast<std::uint8_t>(Kind::End); }

}  // namespace

std::vector<std::uint8_t> SectionHeader(const std::string& application) {
  Out b;
  b.U32(kByteOrderMagic);
  b.U16(1);  // version 1.0
  b.U16(0);
  b.U32(0xFFFFFFFF);  // section length not given
  b.U32(0xFFFFFFFF);
  if (!application.empty()) b.Option(kShbUserAppl, application);
  // One 32-bit zero is the whole end option: code 0 and length 0.
  b.U32(kOptEnd);
  return Block(kSectionHeader, b.Bytes);
}

std::vector<std::uint8_t> InterfaceDescription(const std::string& name) {
  Out b;
  b.U16(kLinkType);
  b.U16(0);
  b.U32(kSnapLength);
  if (!name.empty()) b.Option(kIfName, name);
  // A power of ten, so 6 means timestamps in units of 10^-6 seconds.
  const std::uint8_t micros = 6;
  b.Option(kIfTsResol, &micros, 1);
  b.U32(kOptEnd);
  return Block(kInterfaceDescription, b.Bytes);
}

std::vector<std::uint8_t> Payload(const Record& r) {
  // The header is there even without data: an RTS record's payload is 4 bytes.
  std::vector<std::uint8_t> p(kHeaderLength + r.Bytes.size());
  p[0] = kHeaderVersion;
  p[1] = static_cast<std::uint8_t>(r.What);
  p[2] = r.Rts ? 1 : 0;
  p[3] = r.Errors;
  std::copy(r.Bytes.begin(), r.Bytes.end(), p.begin() + static_cast<std::ptrdiff_t>(kHeaderLength));
  return p;
}

std::vector<std::uint8_t> PacketBlock(const Record& r) {
  const std::vector<std::uint8_t> payload = Payload(r);
  const auto micros = static_cast<std::uint64_t>(r.Micros);
  Out b;
  b.U32(0);  // the one interface
  // The high half of the time goes first: 4294967301 microseconds is written as 1, then 5.
  b.U32(static_cast<std::uint32_t>(micros >> 32));
  b.U32(static_cast<std::uint32_t>(micros));
  // Captured and original length are equal, as nothing is truncated, and both leave out the
  // padding. One data byte gives 5 here, a body of 20 + 8 = 28 and a block of 40.
  b.U32(static_cast<std::uint32_t>(payload.size()));
  b.U32(static_cast<std::uint32_t>(payload.size()));
  b.Raw(payload.data(), payload.size());
  b.Pad();
  return Block(kEnhancedPacket, b.Bytes);
}

bool Parse(const std::vector<std::uint8_t>& file, Capture& capture, std::string& reason) {
  // A failure further on leaves the records read up to then in `capture`.
  capture = {};
  if (file.size() < 12) {
    reason = "not a pcapng capture (too short)";
    return false;
  }
  In le(file.data(), file.size(), false);
  if (le.U32(0) != kSectionHeader) {
    reason = "not a pcapng capture";
    return false;
  }
  // A mark that does not match is tried once more in the other order, and refused if that fails
  // too.
  const bool swap = le.U32(8) != kByteOrderMagic;
  In in(file.data(), file.size(), swap);
  if (in.U32(8) != kByteOrderMagic) {
    reason = "not a pcapng capture (no byte-order mark)";
    return false;
  }
  bool ours = false;
  // The walk starts at the section header again, so its lengths are checked like any block's.
  std::size_t at = 0;
  while (at < file.size()) {
    if (file.size() - at < 12) {
      capture.CutOff = true;
      break;
    }
    const std::uint32_t type = in.U32(at);
    const std::uint32_t total = in.U32(at + 4);
    // Checked before `total` is used: 0 would never move the walk on, and less than 12 would put
    // the body's end before its start.
    if (total < 12 || total % 4 != 0 || total > kLongestBlock) {
      reason = "a broken block at byte " + std::to_string(at);
      return false;
    }
    if (file.size() - at < total) {
      capture.CutOff = true;
      break;
    }
    // The block is known to be wholly in the file by now, so its last four bytes can be read.
    if (in.U32(at + total - 4) != total) {
      reason = "a broken block at byte " + std::to_string(at);
      return false;
    }
    const std::size_t body = at + 8;
    const std::size_t bodyEnd = at + total - 4;
    if (type == kInterfaceDescription && bodyEnd - body >= 8) {
      if (in.U16(body) != kLinkType) {
        reason = "link type " + std::to_string(in.U16(body)) + ", not " + std::to_string(kLinkType) +
                 " (not a capture of this program's line)";
        return false;
      }
      ours = true;
      for (std::size_t o = body + 8; o + 4 <= bodyEnd;) {
        const std::uint16_t code = in.U16(o);
        const std::uint16_t length = in.U16(o + 2);
        // An option that runs past the body ends the options only, not the reading of the file.
        if (code == kOptEnd || o + 4 + length > bodyEnd) break;
        if (code == kIfName) capture.Interface.assign(reinterpret_cast<const char*>(file.data() + o + 4), length);
        // Steps over the padded value: a length of 5 moves on by 4 + 8 = 12.
        o += 4 + ((length + 3u) & ~3u);
      }
    } else if (type == kEnhancedPacket && bodyEnd - body >= 20) {
      if (!ours) {
        reason = "a packet before its interface's description";
        return false;
      }
      const std::uint64_t micros = (static_cast<std::uint64_t>(in.U32(body + 4)) << 32) | in.U32(body + 8);
      const std::uint32_t length = in.U32(body + 12);
      const std::size_t data = body + 20;
      // The subtraction cannot wrap, since the body holds at least the 20 fixed bytes.
      if (length > bodyEnd - data) {
        reason = "a broken packet at byte " + std::to_string(at);
        return false;
      }
      const std::uint8_t* p = file.data() + data;
      // A packet with another version or an unknown kind is skipped without an error.
      if (length >= kHeaderLength && p[0] == kHeaderVersion && KnownKind(p[1])) {
        Record r;
        r.Micros = static_cast<std::int64_t>(micros);
        r.What = static_cast<Kind>(p[1]);
        r.Rts = p[2] != 0;
        r.Errors = p[3];
        r.Bytes.assign(p + kHeaderLength, p + length);
        if (r.What == Kind::End) capture.Ended = true;
        capture.Records.push_back(std::move(r));
      }
    }
    at += total;
  }
  // A file cut off before its interface block still succeeds, with no records and CutOff set.
  if (!ours && !capture.CutOff) {
    reason = "no interface in the capture";
    return false;
  }
  return true;
}

bool ReadCaptureFile(const std::string& path, Capture& capture, std::string& reason) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) {
    reason = path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  // fread returns 0 at the end and on an error alike; only this tells them apart.
  if (std::ferror(f.get())) {
    reason = path + ": " + std::strerror(errno);
    return false;
  }
  if (!Parse(bytes, capture, reason)) {
    reason = path + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace capture
