/*
 * Opens and runs the framing-independent part of a network serial port. Opening parses the device
 * name, takes a process-wide hold on the address, connects, and hands link and hold to a backend's
 * finishing function. Afterwards reads, status queries and drains go through Pull, which moves
 * bytes from the connection through the backend's Decode into one bounded receive queue. Writes
 * are counted in characters, so a drain can also wait out their time on the serial line. Closing
 * drops the link first and the hold second, and may run twice without harm.
 */
#include "comm/net/SerialNet.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "base/Durations.h"

namespace serial {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsHostName(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
  });
}

bool IsIpv6Literal(const std::string& host) {
  if (host.empty() || host.size() > 64 || host.find(':') == std::string::npos) return false;
  // Without a '%' zone is npos, larger than any index, so the whole text must be hex digits,
  // colons or dots. In "fe80::1%eth0" the part after the '%' may be any letters or digits.
  const std::size_t zone = host.find('%');
  for (std::size_t i = 0; i < host.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(host[i]);
    const bool ok = i < zone ? (std::isxdigit(c) || c == ':' || c == '.') : (i == zone || std::isalnum(c));
    if (!ok) return false;
  }
  return true;
}

bool ParsePort(const std::string& text, std::uint16_t& port) {
  // Five digits at most keep value at or below 99999, so the sum below cannot overflow before the
  // range check.
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

// ---- The exclusive hold -------------------------------------------------------------------

std::mutex& HoldsMutex() {
  static std::mutex m;
  return m;
}
std::set<std::string>& Holds() {
  static std::set<std::string> holds;
  return holds;
}

// An empty key means the hold was already given back; a second release must not erase one that
// another port has taken since.
void ReleaseHold(const std::string& key) {
  if (key.empty()) return;
  std::lock_guard<std::mutex> lock(HoldsMutex());
  Holds().erase(key);
}

}  // namespace

// ---- Names ----------------------------------------------------------------------------------

bool ParseNetAddress(const std::string& device, NetAddress& address) {
  const std::size_t scheme = device.find("://");
  if (scheme == std::string::npos) return false;
  const std::string rest = device.substr(scheme + 3);
  std::string host, port;
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return false;
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
    if (!IsIpv6Literal(host)) return false;
  } else {
    // An IPv6 address without brackets fails either way: "::1:23" leaves an empty host, and
    // "fe80::1:23" leaves ":1:23" as the port.
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos) return false;
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (!IsHostName(host)) return false;
  }
  // The port is written only once it is valid and the host after it, so a refused name leaves
  // address untouched.
  if (!ParsePort(port, address.port)) return false;
  address.host = host;
  return true;
}

std::unique_ptr<Port> OpenNetworkPort(const std::string& device, NetOpener finish, std::string& reason) {
  NetAddress address;
  if (!ParseNetAddress(device, address)) {
    reason = device + ": not a valid address (" + AddressForms() + ")";
    return nullptr;
  }
  const std::string hold = Lower(address.host) + ":" + std::to_string(address.port);
  if (!NetPort::TakeHold(hold)) {
    reason = device + ": busy \u2014 already open in this program";
    return nullptr;
  }
  std::string why;
  std::unique_ptr<TcpLink> link = TcpLink::Connect(address.host, address.port, NetAnswerTimeout(), why);
  if (!link) {
    // No port exists yet to give the hold back, so it is done here; otherwise the address would
    // stay busy until the program ends.
    ReleaseHold(hold);
    reason = device + ": " + why;
    return nullptr;
  }
  // From here on the port owns the hold and gives it back when it closes.
  std::unique_ptr<Port> port = finish(std::move(link), device, hold, why);
  if (!port) reason = device + ": " + why;
  return port;
}
// ---- NetPort --------------------------------------------------------------------------------

bool NetPort::TakeHold(const std::string& key) {
  std::lock_guard<std::mutex> lock(HoldsMutex());
  // insert reports whether the key was new, so testing and taking are one step under the lock.
  return Holds().insert(key).second;
}

NetPort::NetPort(std::unique_ptr<TcpLink> link, std::string device, std::string hold)
    : Link(std::move(link)), DeviceName(std::move(device)), Hold(std::move(hold)) {}

// The backend part of the object is gone by now and Decode can no longer be called, so this only
// releases and does not drain.
NetPort::~NetPort() { Release(); }

void NetPort::Close() { CloseInOrder(); }

void NetPort::CloseInOrder() {
  if (Link && !Link->Lost()) {
    if (Undrained > 0) DrainWithin(kCloseDrainTimeout);
    // The drain may itself have found the connection lost, hence the second look.
    if (Link && !Link->Lost()) Link->Close(kCloseLinger);
  }
  Release();
}

void NetPort::Release() {
  Link.reset();
  ReleaseHold(Hold);
  Hold.clear();
}

std::chrono::microseconds NetPort::LineTime(const LineState& line, std::uint64_t bytes) {
  const std::int64_t speed = line.BaudRate > 0 ? line.BaudRate : 9600;
  // In half bits, for one and a half stop bits.
  const std::int64_t stopHalves = line.StopBits == 1 ? 3 : line.StopBits == 2 ? 4 : 2;
  const std::int64_t halves = 2 * (1 + line.ByteSize + (line.Parity != 0 ? 1 : 0)) + stopHalves;
  // Rounded up to a whole microsecond. Ten characters at 9600 baud with 8 data bits, no parity and
  // StopBits 0 have 20 half bits each: 200,000,000 / 19,200 gives 10,417.
  const std::int64_t micros = (halves * static_cast<std::int64_t>(bytes) * 1000000 + 2 * speed - 1) / (2 * speed);
  return std::chrono::microseconds(micros);
}

// Runs of white space become one space and leading ones vanish, so "\r\nPort busy\r\n" is quoted
// as "Port busy". One byte outside printable ASCII drops the quotation altogether.
std::string NetPort::Parting() const {
  std::string text;
  for (const std::uint8_t b : Received) {
    if (b == '\r' || b == '\n' || b == '\t' || b == ' ') {
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else if (b > 0x20 && b < 0x7F) {
      text += static_cast<char>(b);
    } else {
      return ErrorText();  // serial data, not words
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) return ErrorText();
  if (text.size() > 120) text = text.substr(0, 117) + "...";
  return ErrorText() + ", saying \"" + text + "\"";
}

bool NetPort::FailWith(std::string reason) {
  LastError = std::move(reason);
  return false;
}

bool NetPort::LinkFailed() { return FailWith(Link ? Link->Error() : "the port is closed"); }

bool NetPort::NeedOpen() {
  if (!Link) return FailWith("the port is closed");
  if (Link->Lost()) return LinkFailed();
  return true;
}

bool NetPort::Send(const std::vector<std::uint8_t>& bytes) {
  if (!NeedOpen()) return false;
  return Link->Send(bytes) || LinkFailed();
}

bool NetPort::SendData(const std::vector<std::uint8_t>& bytes, std::size_t characters) {
  if (!NeedOpen()) return false;
  if (!Link->SendMore(bytes)) return LinkFailed();
  Undrained += characters;
  return true;
}

// The steps depend on their order: pending output goes first, then input is taken and decoded, and
// answers are sent last because decoding produces them.
bool NetPort::Pull(bool push) {
  if (!NeedOpen()) return false;
  if (push) Link->Push();
  if (!Link->Flush()) return LinkFailed();
  std::vector<std::uint8_t> raw;
  const bool ok = Link->Receive(raw, kPullLimit);
  // What came before a drop still counts, though the port is lost.
  std::vector<std::uint8_t> data;
  Decode(raw.data(), raw.size(), data);
  // The min keeps the unsigned subtraction from wrapping. With 65,000 bytes queued and 1,000
  // arriving, room is 536: the first 536 are kept, the newest 464 dropped and Overflow set.
  const std::size_t room = kReceiveLimit - std::min(kReceiveLimit, Received.size());
  if (data.size() > room) Overflow = true;
  Received.insert(Received.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(room, data.size())));
  // Lost is asked as well because Decode can abort the link itself, as the RFC 2217 backend does
  // on a broken session.
  if (!ok || Link->Lost()) return LinkFailed();
  // The bytes may have ended a hold on our output.
  if (!Link->Flush()) return LinkFailed();
  return SendAnswers();
}

// The requested sizes are ignored; the receive queue is bounded by kReceiveLimit instead.
bool NetPort::SetupQueues(std::uint32_t, std::uint32_t) { return NeedOpen(); }

bool NetPort::GetLineState(LineState& state) {
  if (!NeedOpen()) return false;
  state = Remembered;
  return true;
}

bool NetPort::ClearError(std::uint32_t& errors, std::uint32_t& waiting) {
  errors = 0;
  waiting = 0;
  if (!Pull()) return false;
  errors = TakeLineErrors() | (Overflow ? kErrRxOverflow : 0);
  // Cleared only once reported, so an overflow survives a failed Pull and is told once.
  Overflow = false;
  waiting = static_cast<std::uint32_t>(Received.size());
  return true;
}

bool NetPort::Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  got = 0;
  // What was counted as waiting is there already: taking more first would only overflow the
  // queue under a reader that keeps up with a flood, and lose bytes it would have counted.
  if (Received.size() < count && !Pull()) return false;
  // Does not wait for count bytes: a short read, even of none, is a success.
  const std::size_t n = std::min<std::size_t>(count, Received.size());
  std::copy_n(Received.begin(), n, buffer);
  Received.erase(Received.begin(), Received.begin() + static_cast<std::ptrdiff_t>(n));
  got = static_cast<std::uint32_t>(n);
  return true;
}

bool NetPort::Drain() { return DrainWithin(kDrainTimeout); }

bool NetPort::GetRs485(Rs485Mode&) {
  return NeedOpen() && FailWith("a device server's port turns round by the server's own settings");
}

bool NetPort::SetRs485(const Rs485Mode&) {
  return NeedOpen() && FailWith("a device server's port turns round by the server's own settings");
}

// The timeout bounds only the wait for the server to take the bytes; the line time comes on top.
// For 960 characters at 9600 baud and ten bits each, that is another second plus kLineMargin.
// After a stall Undrained keeps its count, so a later drain still waits for those characters.
bool NetPort::DrainWithin(std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  if (!NeedOpen()) return false;
  const auto deadline = Clock::now() + timeout;
  // The server's answers are taken meanwhile: one of them may be the end of a hold.
  while (Pull()) {
    if (Link->Unsent() == 0) {
      const auto wait = LineTime(Remembered, Undrained);
      Undrained = 0;
      if (wait.count() > 0) std::this_thread::sleep_for(wait + kLineMargin);
      return true;
    }
    if (Clock::now() >= deadline) {
      return FailWith("output stalled for " + SecondsText(timeout) + ": the server takes no data");
    }
    // A short wait, so that the loop soon pulls again and sees an answer that lifts a hold.
    Link->WaitSent(std::chrono::milliseconds(2));
  }
  // Pull has already set the failure text.
  return false;
}

}  // namespace serial
