// Any bytes as a client sends them to camsim's RFC 2217 server, fed whole, one byte at a time
// and in uneven pieces. How the stream was cut changes neither the serial data and the switches
// it says (data joined across pieces) nor the answers; no more data comes out than went in;
// every answer is a whole Telnet command or subnegotiation; and the answers stay in
// proportion to the input (a client cannot make the server talk without end).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Check.h"
#include "camsim/ComPortServer.h"

namespace {

using camsim::Bytes;
using camsim::PortEvent;

struct Said {
  std::vector<PortEvent> events;
  Bytes answers;
  bool operator==(const Said&) const = default;
};

constexpr std::uint8_t kIac = 255, kSb = 250, kSe = 240;

// Answers are IAC verb option, or IAC SB 44 code ... IAC SE with IAC doubled inside.
void CheckAnswers(const Bytes& a) {
  for (std::size_t i = 0; i < a.size();) {
    FUZZ_CHECK(a[i] == kIac && i + 2 < a.size());
    if (a[i + 1] != kSb) {
      FUZZ_CHECK(a[i + 1] >= 251 && a[i + 1] <= 254);
      i += 3;
      continue;
    }
    FUZZ_CHECK(a[i + 2] == 44);
    std::size_t j = i + 3;
    for (;;) {
      FUZZ_CHECK(j + 1 < a.size());
      if (a[j] == kIac && a[j + 1] == kIac) {
        j += 2;
      } else if (a[j] == kIac) {
        FUZZ_CHECK(a[j + 1] == kSe);
        break;
      } else {
        ++j;
      }
    }
    i = j + 2;
  }
}

Said Run(const std::uint8_t* data, std::size_t size, const std::vector<std::size_t>& pieces) {
  camsim::ComPortServer server;
  Said said;
  std::vector<PortEvent> events;
  std::size_t pos = 0;
  for (std::size_t k = 0; pos < size; ++k) {
    const std::size_t n = std::min(pieces[k % pieces.size()], size - pos);
    server.Feed(data + pos, n, events);
    const Bytes answers = server.TakeSend();
    said.answers.insert(said.answers.end(), answers.begin(), answers.end());
    pos += n;
  }
  std::size_t dataBytes = 0;
  for (PortEvent& e : events) {
    if (e.kind == PortEvent::Kind::Data) {
      FUZZ_CHECK(!e.data.empty());
      dataBytes += e.data.size();
      if (!said.events.empty() && said.events.back().kind == PortEvent::Kind::Data) {
        Bytes& into = said.events.back().data;
        into.insert(into.end(), e.data.begin(), e.data.end());
        continue;
      }
    }
    said.events.push_back(std::move(e));
  }
  FUZZ_CHECK(dataBytes <= size);
  CheckAnswers(said.answers);
  // The longest answer (a speed with every byte IAC) is 14 bytes, to a command of at least 6.
  FUZZ_CHECK(said.answers.size() <= 3 * size);
  return said;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Said whole = Run(data, size, {size == 0 ? 1 : size});
  FUZZ_CHECK(Run(data, size, {1}) == whole);
  std::vector<std::size_t> pieces;
  for (std::size_t i = 0; i < size && pieces.size() < 8; ++i) pieces.push_back(data[i] % 13 + 1);
  if (pieces.empty()) pieces.push_back(1);
  FUZZ_CHECK(Run(data, size, pieces) == whole);
  return 0;
}
