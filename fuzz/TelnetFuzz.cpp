// Any bytes as a device server's side of an RFC 2217 session, fed to the client's codec whole,
// one byte at a time and in uneven pieces: how the stream was cut changes nothing (data,
// answers, modem lines, line errors, negotiation); no more data comes out than went in; the
// answers stay within their bound. And any data the client encodes comes back as it was.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Check.h"
#include "comm/net/Rfc2217Codec.h"

namespace {

using serial::Rfc2217Codec;
using Bytes = std::vector<std::uint8_t>;

struct Outcome {
  Bytes data;
  Bytes answers;
  std::uint8_t modem;
  std::uint32_t errors;
  bool negotiating, accepted, refused, binaryIn, binaryOut;
  bool operator==(const Outcome&) const = default;
};

Outcome Run(const std::uint8_t* in, std::size_t size, const std::vector<std::size_t>& pieces) {
  Rfc2217Codec c;
  c.Start();
  Outcome o{};
  std::size_t pos = 0;
  for (std::size_t k = 0; pos < size; ++k) {
    const std::size_t n = std::min(pieces[k % pieces.size()], size - pos);
    c.Feed(in + pos, n, o.data);
    pos += n;
    // Taking answers midway must not change what they are.
    const Bytes a = c.TakeAnswers();
    o.answers.insert(o.answers.end(), a.begin(), a.end());
  }
  o.modem = c.ModemLines();
  o.errors = c.TakeLineErrors();
  o.negotiating = c.Negotiating();
  o.accepted = c.ComPortAccepted();
  o.refused = c.ComPortRefused();
  o.binaryIn = c.BinaryIn();
  o.binaryOut = c.BinaryOut();
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Outcome whole = Run(data, size, {size == 0 ? 1 : size});
  FUZZ_CHECK(whole.data.size() <= size);
  // The longest answer is our signature: IAC SB 44 0, a short text, IAC SE.
  FUZZ_CHECK(whole.answers.size() <= static_cast<std::size_t>(Rfc2217Codec::kMaxAnswers) * 32);
  FUZZ_CHECK(Run(data, size, {1}) == whole);
  FUZZ_CHECK(Run(data, size, {3, 1, 7, 2}) == whole);

  // The input as serial data: encoded by a client, it decodes to itself, binary or not.
  for (const bool binary : {true, false}) {
    Rfc2217Codec sender, receiver;
    sender.Start();
    receiver.Start();
    const std::uint8_t b = binary ? 253 : 254;  // DO or DONT
    const std::uint8_t w = binary ? 251 : 252;  // WILL or WONT
    const Bytes answer{255, b, 0, 255, w, 0, 255, 253, 44};
    Bytes ignored;
    sender.Feed(answer.data(), answer.size(), ignored);
    receiver.Feed(answer.data(), answer.size(), ignored);
    Bytes wire, back;
    sender.EncodeData(data, size, wire);
    receiver.Feed(wire.data(), wire.size(), back);
    FUZZ_CHECK(back == Bytes(data, data + size));
  }
  return 0;
}
