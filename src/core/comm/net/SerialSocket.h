#pragma once
// socket://HOST:PORT: a serial device server that passes the bytes as they are. The server
// keeps its own line settings and drives the RS-485 direction itself, so line settings and
// RTS have no effect here; they are remembered and read back, and the port has no modem lines.

#include <chrono>
#include <memory>
#include <string>

#include "comm/net/SerialNet.h"

namespace serial {

class SocketPort final : public NetPort {
public:
  using NetPort::NetPort;
  ~SocketPort() override { CloseInOrder(); }

  // A server that cannot open its own serial port takes the connection and hangs up at
  // once (ser2net does, saying why): how long the open looks for that.
  static constexpr std::chrono::milliseconds kHangUpWatch{150};
  // False with the reason when the server hangs up within kHangUpWatch.
  bool StaysConnected(std::string& why);

  bool Purge(std::uint32_t flags) override;
  bool SetLineState(const LineState& state) override;
  bool EscapeFunction(Escape function) override;
  bool ModemStatus(std::uint32_t& status) override;
  bool Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override;

protected:
  void Decode(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& data) override {
    data.insert(data.end(), bytes, bytes + count);
  }
};

// Takes over a connected link; `hold` as NetPort's.
std::unique_ptr<Port> OpenSocketPort(std::unique_ptr<TcpLink> link, const std::string& device,
                                     const std::string& hold, std::string& why);

}  // namespace serial
