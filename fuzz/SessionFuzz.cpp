// Any script of events as an RFC 2217 session lives it: the server's bytes, time passing, the
// caller's purges, writes and changes of the settings. Whatever the server sends and however
// the time goes: no more data comes out than the server sent; after each call the session
// wants to be called again only later than now (every deadline that passed was acted on, so
// a port that waits for it cannot spin); how the server's bytes were cut changes nothing; and
// once the server falls silent, a few calls at the deadlines it names end every wait.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Check.h"
#include "comm/net/Rfc2217Session.h"

namespace {

using serial::Rfc2217Session;
using Bytes = std::vector<std::uint8_t>;
using Micros = Rfc2217Session::Micros;
using Step = Rfc2217Session::Step;

struct Outcome {
  Bytes data;
  Bytes sent;
  Bytes wire;
  std::vector<Step> steps;
  std::string failure, note;
  bool operator==(const Outcome&) const = default;
};

void After(const Rfc2217Session& s, Micros now) {
  FUZZ_CHECK(s.Deadline() > now);
}

Outcome Run(const std::uint8_t* in, std::size_t size, bool byteByByte) {
  Rfc2217Session s;
  Outcome o;
  Micros now{0};
  std::size_t fromServer = 0;
  s.Start(now, Micros(3'000'000));
  std::size_t i = 0;
  const auto next = [&]() -> std::uint8_t { return i < size ? in[i++] : 0; };
  while (i < size) {
    const std::uint8_t op = next();
    switch (op % 7) {
      case 0: now += Micros(next() * 997); s.Tick(now); After(s, now); break;
      case 1: now += Micros(next() * 50'000); s.Tick(now); After(s, now); break;
      case 2: {
        const std::size_t n = std::min<std::size_t>(next() % 48, size - i);
        fromServer += n;
        if (byteByByte && n > 0) {
          for (std::size_t k = 0; k < n; ++k) s.Feed(in + i + k, 1, now, o.data);
        } else {
          s.Feed(in + i, n, now, o.data);
        }
        i += n;
        After(s, now);
        break;
      }
      case 3: {
        const std::uint8_t f = next();
        s.Purge(((f & 1) ? serial::kPurgeRxClear : 0u) | ((f & 2) ? serial::kPurgeTxClear : 0u), now);
        break;
      }
      case 4: {
        const std::size_t n = std::min<std::size_t>(next() % 16, size - i);
        s.Write(in + i, n, o.wire);
        i += n;
        break;
      }
      case 5: {
        serial::LineState line;
        line.BaudRate = static_cast<std::int32_t>(next() * 256 + next()) - 256;
        line.ByteSize = static_cast<std::uint8_t>(4 + next() % 6);
        line.Parity = static_cast<std::uint8_t>(next() % 6);
        line.StopBits = static_cast<std::uint8_t>(next() % 4);
        const std::uint8_t flow = next();
        line.fOutX = (flow & 1) != 0;
        line.fInX = (flow & 2) != 0;
        line.fRtsControl = static_cast<std::uint8_t>((flow >> 2) % 3);
        std::string why;
        s.SetLine(line, now, Micros(3'000'000), why);
        break;
      }
      default: {
        const Bytes b = s.TakeSend();
        o.sent.insert(o.sent.end(), b.begin(), b.end());
        break;
      }
    }
    o.steps.push_back(s.Opening());
    o.steps.push_back(s.Settings());
  }
  FUZZ_CHECK(o.data.size() <= fromServer);

  // The server says nothing more: called at the times it names, the session ends its waits.
  for (int k = 0; k < 8 && s.Deadline() != Rfc2217Session::kNever; ++k) {
    now = s.Deadline();
    s.Tick(now);
    After(s, now);
  }
  FUZZ_CHECK(s.Deadline() == Rfc2217Session::kNever);
  FUZZ_CHECK(s.Opening() != Step::Pending && s.Settings() != Step::Pending);
  FUZZ_CHECK(!s.OutputHeld());
  const Bytes b = s.TakeSend();
  o.sent.insert(o.sent.end(), b.begin(), b.end());
  o.failure = s.Failure();
  o.note = s.Note();
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FUZZ_CHECK(Run(data, size, false) == Run(data, size, true));
  return 0;
}
