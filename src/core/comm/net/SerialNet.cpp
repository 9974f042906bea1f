#include "comm/net/SerialNet.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "comm/net/SerialRfc2217.h"
#include "comm/net/SerialSocket.h"

namespace serial {

namespace {

constexpr const char* kRfc2217Scheme = "rfc2217://";
constexpr const char* kSocketScheme = "socket://";

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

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
  const std::size_t zone = host.find('%');
  for (std::size_t i = 0; i < host.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(host[i]);
    const bool ok = i < zone ? (std::isxdigit(c) || c == ':' || c == '.') : (i == zone || std::isalnum(c));
    if (!ok) return false;
  }
  return true;
}

bool ParsePort(const std::string& text, std::uint16_t& port) {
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

void ReleaseHold(const std::string& key) {
  if (key.empty()) return;
  std::lock_guard<std::mutex> lock(HoldsMutex());
  Holds().erase(key);
}

}  // namespace

// ---- Names ----------------------------------------------------------------------------------

bool IsNetworkDevice(const std::string& device) {
  return StartsWithNoCase(device, kRfc2217Scheme) || StartsWithNoCase(device, kSocketScheme);
}

bool ParseNetAddress(const std::string& device, NetAddress& address) {
  std::string rest;
  if (StartsWithNoCase(device, kRfc2217Scheme)) {
    address.kind = NetAddress::Kind::Rfc2217;
    rest = device.substr(std::strlen(kRfc2217Scheme));
  } else if (StartsWithNoCase(device, kSocketScheme)) {
    address.kind = NetAddress::Kind::Socket;
    rest = device.substr(std::strlen(kSocketScheme));
  } else {
    return false;
  }
  std::string host, port;
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return false;
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
    if (!IsIpv6Literal(host)) return false;
  } else {
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos) return false;
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (!IsHostName(host)) return false;
  }
  if (!ParsePort(port, address.port)) return false;
  address.host = host;
  return true;
}

std::string NetworkNote(const std::string& device) {
  NetAddress address;
  if (!ParseNetAddress(device, address) || address.kind != NetAddress::Kind::Socket) return {};
  return "Line settings and RTS have no effect over socket://: the device server's own settings "
         "and its automatic RS-485 direction apply.";
}

std::string NetworkChoiceNote() {
  return "A serial device server on the network can stand for a port too: rfc2217://HOST:PORT "
         "(RFC 2217) or socket://HOST:PORT (raw TCP). Line settings and RTS have no effect over "
         "socket://: the device server's own settings and its automatic RS-485 direction apply.";
}

std::string NoAnswerWithin(std::chrono::milliseconds timeout) {
  return "no answer within " + std::to_string((timeout.count() + 999) / 1000) + " s";
}

std::unique_ptr<Port> OpenNetworkPort(const std::string& device, std::string& reason) {
  NetAddress address;
  if (!ParseNetAddress(device, address)) {
    reason = device + ": not a valid address (rfc2217://HOST:PORT or socket://HOST:PORT)";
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
    ReleaseHold(hold);
    reason = device + ": " + why;
    return nullptr;
  }
  // From here on the port owns the hold and gives it back when it closes.
  std::unique_ptr<Port> port = address.kind == NetAddress::Kind::Rfc2217
                                   ? OpenRfc2217Port(std::move(link), device, hold, why)
                                   : OpenSocketPort(std::move(link), device, hold, why);
  if (!port) reason = device + ": " + why;
  return port;
}
// ---- NetPort --------------------------------------------------------------------------------

bool NetPort::TakeHold(const std::string& key) {
  std::lock_guard<std::mutex> lock(HoldsMutex());
  return Holds().insert(key).second;
}

NetPort::NetPort(std::unique_ptr<TcpLink> link, std::string device, std::string hold)
    : Link(std::move(link)), DeviceName(std::move(device)), Hold(std::move(hold)) {}

NetPort::~NetPort() { Close(); }

void NetPort::Close() {
  Link.reset();
  ReleaseHold(Hold);
  Hold.clear();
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

bool NetPort::Pull() {
  if (!NeedOpen()) return false;
  if (!Link->Flush()) return LinkFailed();
  std::vector<std::uint8_t> raw;
  const bool ok = Link->Receive(raw, kPullLimit);
  // What came before a drop still counts, though the port is lost.
  std::vector<std::uint8_t> data;
  Decode(raw.data(), raw.size(), data);
  const std::size_t room = kReceiveLimit - std::min(kReceiveLimit, Received.size());
  if (data.size() > room) Overflow = true;
  Received.insert(Received.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(room, data.size())));
  if (!ok) return LinkFailed();
  return SendAnswers();
}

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
  Overflow = false;
  waiting = static_cast<std::uint32_t>(Received.size());
  return true;
}

bool NetPort::Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  got = 0;
  if (!Pull()) return false;
  const std::size_t n = std::min<std::size_t>(count, Received.size());
  std::copy_n(Received.begin(), n, buffer);
  Received.erase(Received.begin(), Received.begin() + static_cast<std::ptrdiff_t>(n));
  got = static_cast<std::uint32_t>(n);
  return true;
}

bool NetPort::Drain() {
  if (!NeedOpen()) return false;
  return Link->Drain(kDrainTimeout) || LinkFailed();
}

}  // namespace serial