#include "comm/net/Rfc2217Codec.h"

#include "comm/SerialPort.h"

namespace serial {

using namespace telnet;

namespace {

#ifdef ORVANE_VERSION
constexpr const char* kSignature = "Orvane " ORVANE_VERSION;
#else
constexpr const char* kSignature = "Orvane";
#endif

std::uint32_t BigEndian(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

}  // namespace

std::vector<std::uint8_t> Rfc2217Codec::Start() {
  UsBinary = State::Asked;
  ThemBinary = State::Asked;
  UsComPort = State::Asked;
  return {kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kWill, kComPort};
}

bool Rfc2217Codec::Negotiating() const {
  return UsBinary == State::Asked || ThemBinary == State::Asked || UsComPort == State::Asked;
}

std::vector<std::uint8_t> Rfc2217Codec::TakeAnswers() {
  std::vector<std::uint8_t> out;
  out.swap(Out);
  return out;
}

void Rfc2217Codec::Reply(std::uint8_t verb, std::uint8_t option) {
  --AnswersLeft;
  Out.insert(Out.end(), {kIac, verb, option});
}

// Whether the budget is used up; a request that would need an answer or a change then marks
// the server as one that never stops.
bool Rfc2217Codec::Spent() {
  if (AnswersLeft > 0) return false;
  OverBudget = true;
  return true;
}

// Each side answers only a change of state (RFC 854's rule against negotiation loops), and
// agrees to nothing but binary and the com port option.
void Rfc2217Codec::Negotiate(std::uint8_t verb, std::uint8_t option) {
  const bool known = option == kBinary || option == kComPort;
  if (!known) {
    if ((verb == kDo || verb == kWill) && !Spent()) Reply(verb == kDo ? kWont : kDont, option);
    return;
  }
  State& us = option == kBinary ? UsBinary : UsComPort;
  State& them = option == kBinary ? ThemBinary : ThemComPort;
  // What the request leads to: the new state of the side it is about, and our answer if any.
  State& side = verb == kDo || verb == kDont ? us : them;
  State next = side;
  std::uint8_t answer = 0;
  switch (verb) {
    case kDo:
      if (us == State::No) answer = kWill;
      next = State::Yes;
      break;
    case kDont:
      if (us == State::Yes) answer = kWont;
      next = State::No;
      break;
    case kWill:
      if (them == State::No) answer = kDo;
      next = State::Yes;
      // Some servers answer our WILL COM-PORT with a WILL of their own: taken as agreement.
      if (option == kComPort && UsComPort == State::Asked && !Spent()) UsComPort = State::Yes;
      break;
    case kWont:
      if (them == State::Yes) answer = kDont;
      next = State::No;
      break;
    default: return;
  }
  if (next == side && answer == 0) return;
  if (Spent()) return;
  side = next;
  if (answer != 0) Reply(answer, option);
}

void Rfc2217Codec::Put(std::uint8_t byte, std::vector<std::uint8_t>& data) {
  if (!BinaryIn()) {
    const bool padding = AfterCr && byte == 0;
    AfterCr = byte == '\r';
    if (padding) return;
  }
  data.push_back(byte);
}

void Rfc2217Codec::Feed(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& data,
                        std::vector<std::size_t>* purgeAnswers) {
  for (std::size_t at = 0; at < count;) at += FeedOne(bytes + at, count - at, data, purgeAnswers);
}

std::size_t Rfc2217Codec::FeedOne(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& data,
                                  std::vector<std::size_t>* purgeAnswers) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    bool ended = false;  // a command or subnegotiation ended with this byte
    switch (At) {
      case Parse::Data:
        if (b == kIac) {
          At = Parse::Iac;
        } else {
          Put(b, data);
        }
        break;
      case Parse::SubIac:
        if (b == kIac) {
          if (Sub.size() < kMaxSubnegotiation) {
            Sub.push_back(b);
          } else {
            SubTooLong = true;
          }
          At = Parse::Sub;
          break;
        }
        if (b == kSe) {
          if (!SubTooLong) Subnegotiation(data, purgeAnswers);
          At = Parse::Data;
          ended = true;
          break;
        }
        // A command inside a subnegotiation: it was never closed. Drop it and take the
        // command as one.
        [[fallthrough]];
      case Parse::Iac:
        if (b == kIac) {
          Put(b, data);
          At = Parse::Data;
        } else if (b >= kWill) {
          Verb = b;
          At = Parse::Verb;
        } else if (b == kSb) {
          Sub.clear();
          SubTooLong = false;
          At = Parse::Sub;
        } else {
          At = Parse::Data;  // NOP, GA, DM, BRK, AYT ...: nothing for a serial line to do
          ended = true;
        }
        break;
      case Parse::Verb:
        Negotiate(Verb, b);
        At = Parse::Data;
        ended = true;
        break;
      case Parse::Sub:
        if (b == kIac) {
          At = Parse::SubIac;
        } else if (Sub.size() < kMaxSubnegotiation) {
          Sub.push_back(b);
        } else {
          SubTooLong = true;
        }
        break;
    }
    if (ended) return i + 1;
  }
  return count;
}

void Rfc2217Codec::Subnegotiation(const std::vector<std::uint8_t>& data, std::vector<std::size_t>* purgeAnswers) {
  if (Sub.size() < 2 || Sub[0] != kComPort) return;
  const std::uint8_t code = Sub[1];
  const std::uint8_t* value = Sub.data() + 2;
  const std::size_t size = Sub.size() - 2;
  const auto keep = [this, size, value](Setting s) {
    if (size >= 1) Answers[static_cast<std::size_t>(s)] = value[0];
    else Valueless[static_cast<std::size_t>(s)] = true;
  };
  switch (code - comport::kServer) {
    case comport::kSignature:
      if (size == 0) {
        // The server asks for ours.
        if (Spent()) break;
        --AnswersLeft;
        const std::string text = kSignature;
        EncodeCommand(comport::kSignature, std::vector<std::uint8_t>(text.begin(), text.end()), Out);
      } else {
        Signature.clear();
        for (std::size_t i = 0; i < size; ++i) {
          if (value[i] >= 0x20 && value[i] < 0x7F) Signature.push_back(static_cast<char>(value[i]));
        }
      }
      break;
    case comport::kSetBaudRate:
      // One known server appends four zero bytes to its answer: the speed is the first four.
      if (size >= 4) Answers[static_cast<std::size_t>(Setting::BaudRate)] = BigEndian(value);
      else Valueless[static_cast<std::size_t>(Setting::BaudRate)] = true;
      break;
    case comport::kSetDataSize: keep(Setting::DataSize); break;
    case comport::kSetParity: keep(Setting::Parity); break;
    case comport::kSetStopSize: keep(Setting::StopSize); break;
    case comport::kSetControl:
      if (size >= 1) {
        const std::uint8_t v = value[0];
        // The answer names the setting's family: outbound flow, inbound flow, or a line. A
        // server without flow control answers 0 ("no such setting") to the outbound one.
        if (v <= comport::kFlowHardware || (v >= 17 && v <= 19)) {
          keep(Setting::FlowOut);
        } else if (v >= comport::kInFlowNone && v <= comport::kInFlowHardware) {
          keep(Setting::FlowIn);
        }
      }
      break;
    case comport::kNotifyLineState:
      if (size >= 1) {
        const std::uint8_t s = value[0];
        if (s & 0x10) LineErrors |= kErrBreak;
        if (s & 0x08) LineErrors |= kErrFrame;
        if (s & 0x04) LineErrors |= kErrParity;
        if (s & 0x02) LineErrors |= kErrOverrun;
      }
      break;
    case comport::kNotifyModemState:
      if (size >= 1) ModemState = value[0];
      break;
    case comport::kFlowControlSuspend: OutputSuspended = true; break;
    case comport::kFlowControlResume: OutputSuspended = false; break;
    case comport::kPurgeData:
      if (purgeAnswers) purgeAnswers->push_back(data.size());
      break;
    default: break;
  }
}

std::uint32_t Rfc2217Codec::TakeLineErrors() {
  const std::uint32_t errors = LineErrors;
  LineErrors = 0;
  return errors;
}

void Rfc2217Codec::EncodeData(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& out) const {
  const bool binary = BinaryOut();
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(bytes[i]);
    if (bytes[i] == kIac) out.push_back(kIac);
    if (bytes[i] == '\r' && !binary) out.push_back(0);
  }
}

void Rfc2217Codec::EncodeCommand(std::uint8_t code, const std::vector<std::uint8_t>& value,
                                 std::vector<std::uint8_t>& out) {
  out.insert(out.end(), {kIac, kSb, kComPort, code});
  for (const std::uint8_t b : value) {
    out.push_back(b);
    if (b == kIac) out.push_back(kIac);
  }
  out.insert(out.end(), {kIac, kSe});
}

std::vector<std::uint8_t> Rfc2217Codec::BaudRateValue(std::uint32_t rate) {
  return {static_cast<std::uint8_t>(rate >> 24), static_cast<std::uint8_t>(rate >> 16),
          static_cast<std::uint8_t>(rate >> 8), static_cast<std::uint8_t>(rate)};
}

}  // namespace serial
