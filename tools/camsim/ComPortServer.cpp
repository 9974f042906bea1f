/*
 * Decodes a Telnet stream one byte at a time with a state machine whose position outlives each
 * call, so a command may arrive split anywhere. Serial data and port commands become events in the
 * caller's list, while replies collect in out_ until TakeSend hands them over. Negotiate handles
 * the option requests and Command the finished subnegotiations. The server only records and
 * answers: acting on the events is left to the caller.
 */
#include "camsim/ComPortServer.h"

namespace camsim {

namespace {

constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr std::uint8_t kBinary = 0, kComPort = 44;

// Client commands of the com port option; the server's answer is the code + 100.
constexpr std::uint8_t kSignature = 0, kSetBaud = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4,
                       kSetControl = 5, kSetLineStateMask = 10, kSetModemStateMask = 11, kPurge = 12;
constexpr std::uint8_t kAnswerOffset = 100;
// SET-CONTROL values: 0 and 4, 7, 10, 13 ask for the state; the others set it.
constexpr std::uint8_t kDtrOn = 8, kDtrOff = 9, kRtsOn = 11, kRtsOff = 12;

// Command sends exactly six characters of this, so a name of another length needs that count
// changed too.
constexpr const char* kServerName = "camsim";

}  // namespace

// Data joins the last event only if that is data too. A command's event in between therefore
// starts a new one, which keeps the switch at its place: A1, RTS off, 55 gives three events.
void ComPortServer::PutData(std::uint8_t byte, std::vector<PortEvent>& events) {
  if (events.empty() || events.back().kind != PortEvent::Kind::Data) events.push_back({});
  events.back().data.push_back(byte);
}

void ComPortServer::Feed(const std::uint8_t* bytes, std::size_t count, std::vector<PortEvent>& events) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    switch (at_) {
      case Parse::Data:
        if (b == kIac) at_ = Parse::Iac;
        else PutData(b, events);
        break;
      case Parse::Iac:
        // A doubled IAC is one data byte of 255.
        if (b == kIac) {
          PutData(b, events);
          at_ = Parse::Data;
        } else if (b == kSb) {
          // Both are reset here because an abandoned or overlong subnegotiation leaves its remains
          // behind.
          sub_.clear();
          subTooLong_ = false;
          at_ = Parse::Sub;
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          at_ = Parse::Verb;
        } else {
          at_ = Parse::Data;  // NOP, break, and the like: nothing to do for a camera line
        }
        break;
      case Parse::Verb:
        Negotiate(verb_, b);
        at_ = Parse::Data;
        break;
      case Parse::Sub:
        if (b == kIac) at_ = Parse::SubIac;
        else if (sub_.size() < kMaxSubnegotiation) sub_.push_back(b);
        else subTooLong_ = true;
        break;
      case Parse::SubIac:
        if (b == kIac) {
          // A doubled IAC inside a subnegotiation stores one 255 and counts once towards the
          // limit.
          if (sub_.size() < kMaxSubnegotiation) sub_.push_back(b);
          else subTooLong_ = true;
          at_ = Parse::Sub;
        } else {
          // Only IAC SE completes the command. Any other byte after the IAC abandons the
          // subnegotiation and returns to data.
          if (b == kSe && !subTooLong_) Command(events);
          at_ = Parse::Data;
        }
        break;
    }
  }
}

// Binary both ways and the com port option are agreed to; every other option is refused.
void ComPortServer::Negotiate(std::uint8_t verb, std::uint8_t option) {
  const auto reply = [this](std::uint8_t v, std::uint8_t o) { out_.insert(out_.end(), {kIac, v, o}); };
  if (option == kBinary) {
    // DO and DONT concern what this side sends, WILL and WONT what the client sends, so each
    // direction has its own flag.
    bool& side = verb == kDo || verb == kDont ? binaryUs_ : binaryThem_;
    const bool want = verb == kDo || verb == kWill;
    if (side == want) return;
    side = want;
    // The answer mirrors the request: DO gets WILL, DONT gets WONT, WILL gets DO and WONT gets
    // DONT.
    reply(verb == kDo ? kWill : verb == kDont ? kWont : verb == kWill ? kDo : kDont, option);
    return;
  }
  // The com port option is accepted only as the client's offer. A DO for it falls through and is
  // refused with WONT.
  if (option == kComPort && (verb == kWill || verb == kWont)) {
    const bool want = verb == kWill;
    if (comPort_ == want) return;
    comPort_ = want;
    reply(want ? kDo : kDont, option);
    return;
  }
  // DONT and WONT for other options need no reply, as those options were never on.
  if (verb == kDo) reply(kWont, option);
  if (verb == kWill) reply(kDont, option);
}

void ComPortServer::Answer(std::uint8_t code, const Bytes& value) {
  out_.insert(out_.end(), {kIac, kSb, kComPort, static_cast<std::uint8_t>(code + kAnswerOffset)});
  // Only the value is escaped, since the IACs framing it must stay single. A value byte of 255
  // goes out twice, or the client would take it for the start of a Telnet command.
  for (const std::uint8_t b : value) {
    out_.push_back(b);
    if (b == kIac) out_.push_back(kIac);
  }
  out_.insert(out_.end(), {kIac, kSe});
}

void ComPortServer::Command(std::vector<PortEvent>& events) {
  // sub_ holds the option, the command code and then the value, which may be empty; each case
  // checks the length it needs.
  if (sub_.size() < 2 || sub_[0] != kComPort) return;
  const std::uint8_t code = sub_[1];
  const Bytes value(sub_.begin() + 2, sub_.end());
  switch (code) {
    case kSignature:
      Answer(code, Bytes(kServerName, kServerName + 6));
      return;
    case kSetBaud: {
      if (value.size() != 4) return;
      // The speed comes high byte first: 00 00 25 80 is 0x25 * 256 + 0x80 = 9600.
      const std::uint32_t asked = (std::uint32_t{value[0]} << 24) | (std::uint32_t{value[1]} << 16) |
                                  (std::uint32_t{value[2]} << 8) | value[3];
      // Zero asks for the speed and anything above 4000000 is not taken. Both raise no event and
      // are answered with the speed still in force.
      if (asked > 0 && asked <= 4000000) {
        speed_ = static_cast<int>(asked);
        events.push_back({PortEvent::Kind::Speed, {}, false, speed_});
      }
      const auto s = static_cast<std::uint32_t>(speed_);
      Answer(code, {static_cast<std::uint8_t>(s >> 24), static_cast<std::uint8_t>(s >> 16),
                    static_cast<std::uint8_t>(s >> 8), static_cast<std::uint8_t>(s)});
      return;
    }
    case kSetDataSize:
    case kSetParity:
    case kSetStopSize: {
      if (value.size() != 1) return;
      // The camera line is 8N1 whatever is asked; a question (0) is answered with that.
      const std::uint8_t held = code == kSetDataSize ? 8 : 1;
      Answer(code, {value[0] == 0 ? held : value[0]});
      return;
    }
    case kSetControl: {
      if (value.size() != 1) return;
      const std::uint8_t v = value[0];
      if (v == kRtsOn || v == kRtsOff) events.push_back({PortEvent::Kind::Rts, {}, v == kRtsOn, 0});
      if (v == kDtrOn || v == kDtrOff) events.push_back({PortEvent::Kind::Dtr, {}, v == kDtrOn, 0});
      Answer(code, {v});
      return;
    }
    case kSetLineStateMask:
    case kSetModemStateMask:
      if (value.size() == 1) Answer(code, value);
      return;
    case kPurge:
      if (value.size() != 1) return;
      // The event does not carry the value, so the caller cannot tell which buffer the client
      // meant.
      events.push_back({PortEvent::Kind::Purge, {}, false, 0});
      Answer(code, value);
      return;
    default:
      return;  // suspend, resume and notifications: a camera line has no flow control
  }
}

// The swap leaves out_ empty, so each answer is handed over once and in the order it was made.
Bytes ComPortServer::TakeSend() {
  Bytes out;
  out.swap(out_);
  return out;
}

// Appends to `out` without clearing it. Answers from TakeSend are already escaped and must not
// pass through here, or their framing IACs would be doubled.
void ComPortServer::EncodeData(const Bytes& data, Bytes& out) {
  for (const std::uint8_t b : data) {
    out.push_back(b);
    if (b == kIac) out.push_back(kIac);
  }
}

}  // namespace camsim
