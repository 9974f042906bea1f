#pragma once
// camsim's side of a Telnet session with the com port option (RFC 2217), as a serial device
// server has it: the client's bytes are cut into serial data and port commands in the order
// they came, so that an RTS switch is known to fall between exactly those two data bytes;
// every command is answered as a server answers it (code + 100, the value as set). No socket
// here; camsim's loop owns the connection.
//
// Written apart from the tool's client on purpose, so that a fault in one is not mirrored in
// the other.

#include <cstdint>
#include <vector>

#include "camsim/Wire.h"

namespace camsim {

// One thing the client said, in stream order.
struct PortEvent {
  enum class Kind : std::uint8_t { Data, Rts, Dtr, Speed, Purge };
  Kind kind = Kind::Data;
  Bytes data;      // Data: serial bytes for the line
  bool on = false;  // Rts, Dtr
  int speed = 0;    // Speed: the line's new speed in bps

  bool operator==(const PortEvent&) const = default;
};

class ComPortServer {
public:
  // The longest subnegotiation taken; a longer one is dropped unanswered.
  static constexpr std::size_t kMaxSubnegotiation = 64;

  // `speed`: what the port runs at before the client sets a speed (a speed question answers it).
  explicit ComPortServer(int speed = 9600) : speed_(speed) {}

  // Decodes the client's bytes; what they say is appended to `events` (consecutive data in one
  // event). Answers wait in TakeSend().
  void Feed(const std::uint8_t* bytes, std::size_t count, std::vector<PortEvent>& events);
  // Answers to the client's requests and commands, since the last call.
  Bytes TakeSend();
  // Serial data from the line as it goes to the client: IAC doubled.
  static void EncodeData(const Bytes& data, Bytes& out);

  int Speed() const { return speed_; }

private:
  enum class Parse : std::uint8_t { Data, Iac, Verb, Sub, SubIac };
  void Negotiate(std::uint8_t verb, std::uint8_t option);
  void Command(std::vector<PortEvent>& events);
  void Answer(std::uint8_t code, const Bytes& value);
  void PutData(std::uint8_t byte, std::vector<PortEvent>& events);

  Parse at_ = Parse::Data;
  std::uint8_t verb_ = 0;
  Bytes sub_;
  bool subTooLong_ = false;
  Bytes out_;
  int speed_;
  // Options already agreed, so that a repeated request is not answered again (no loops).
  bool binaryUs_ = false, binaryThem_ = false, comPort_ = false;
};

}  // namespace camsim
