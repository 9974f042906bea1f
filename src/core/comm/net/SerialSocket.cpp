#include "comm/net/SerialSocket.h"

namespace serial {

std::unique_ptr<Port> OpenSocketPort(std::unique_ptr<TcpLink> link, const std::string& device,
                                     const std::string& hold, std::string& why) {
  auto port = std::make_unique<SocketPort>(std::move(link), device, hold);
  if (!port->StaysConnected(why)) return nullptr;
  return port;
}

bool SocketPort::StaysConnected(std::string& why) {
  const auto deadline = std::chrono::steady_clock::now() + kHangUpWatch;
  for (;;) {
    if (!Pull()) {
      why = Parting();
      return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    Link->WaitReadable(left);
  }
}

bool SocketPort::Purge(std::uint32_t flags) {
  if (!NeedOpen()) return false;
  // Only what has reached us can be thrown away; the server's buffers are out of reach.
  if ((flags & kPurgeRxClear) == 0) return true;
  DropReceived();
  Link->Push();
  return Link->Discard(kPullLimit) || LinkFailed();
}

bool SocketPort::SetLineState(const LineState& state) {
  if (!NeedOpen()) return false;
  Remembered = state;
  return true;
}

bool SocketPort::EscapeFunction(Escape) { return NeedOpen(); }

bool SocketPort::ModemStatus(std::uint32_t& status) {
  status = 0;
  if (!NeedOpen()) return false;
  return FailWith("no modem lines over socket://");
}

bool SocketPort::Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) {
  written = 0;
  // A server that has hung up is noticed before anything is passed off as sent.
  if (!PullForWrite()) return false;
  if (count == 0) return true;
  if (!SendData(std::vector<std::uint8_t>(data, data + count), count)) return false;
  written = count;
  return true;
}

}  // namespace serial
