#pragma once
// Captures of the line in pcapng, as Wireshark, tshark and capinfos read them: one Section
// Header Block, one Interface Description Block, then one Enhanced Packet Block per record,
// timestamps in microseconds since 1970 (UTC).
//
// Link type 162 (LINKTYPE_USER15, one of the link types pcap keeps for private use). The
// registered types for serial lines do not carry what the tool knows: LINKTYPE_RTAC_SERIAL
// has one event per record (a record cannot say "read, with a parity error"), no overrun
// apart from an overflow, and hands the data on only through a "Decode As" choice. USER15,
// the last of the private ones, is the least likely to clash with another local use of them;
// the dissector checks the header's version and leaves other frames alone.
//
// Every packet starts with our header of four bytes, then the bytes of the record:
//   offset 0  version      1
//   offset 1  kind         0 written by the tool (sent), 1 read by the tool (received),
//                          2 RTS driven, 3 line errors reported, 4 the capture ended
//   offset 2  RTS          1 on, 0 off: as the tool drove it when the record was made
//   offset 3  errors       kind 3: 0x01 receive queue overflow, 0x02 overrun, 0x04 parity,
//                          0x08 frame, 0x10 break (the serial layer's flags); else 0
//   offset 4  data         kinds 0 and 1: the bytes, as one write or one read had them
// All numbers of the blocks are little-endian, as the section's byte-order mark says.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace capture {

inline constexpr std::uint16_t kLinkType = 162;
inline constexpr std::uint8_t kHeaderVersion = 1;
inline constexpr std::size_t kHeaderLength = 4;

enum class Kind : std::uint8_t { Written = 0, Read = 1, Rts = 2, Errors = 3, End = 4 };

struct Record {
  std::int64_t Micros = 0;  // since 1970, UTC
  Kind What = Kind::Written;
  bool Rts = false;
  std::uint8_t Errors = 0;
  std::vector<std::uint8_t> Bytes;
  bool operator==(const Record&) const = default;
};

// The blocks, byte for byte.
std::vector<std::uint8_t> SectionHeader(const std::string& application);
// `name`: the port as the user named it ("COM1", "/dev/ttyUSB0").
std::vector<std::uint8_t> InterfaceDescription(const std::string& name);
std::vector<std::uint8_t> PacketBlock(const Record& record);
// Our header and the data: what Wireshark hands the dissector.
std::vector<std::uint8_t> Payload(const Record& record);

struct Capture {
  std::string Interface;        // the interface's name, when the file gives one
  std::vector<Record> Records;  // every whole record of ours, in order
  bool CutOff = false;          // the file ends inside a block (killed while writing, a full disk)
  bool Ended = false;           // the capture's own end record is there
};

// Reads a capture; false with the reason when it is no pcapng file of this link type. Blocks
// of other kinds are passed over; a block cut short ends the reading (CutOff).
bool Parse(const std::vector<std::uint8_t>& file, Capture& capture, std::string& reason);
bool ReadCaptureFile(const std::string& path, Capture& capture, std::string& reason);

}  // namespace capture
