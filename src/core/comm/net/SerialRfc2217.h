#pragma once
// rfc2217://HOST:PORT: a serial device server spoken to in Telnet with the com port option
// (RFC 2217). Line settings, DTR, RTS and purges go to the server's port as commands;
// modem lines and line errors come from its notifications.
//
// Settings wait for the server's answers (it says what it runs at, which may differ from
// what was asked); DTR, RTS and purges do not wait, so a transfer's timing is its own.
//
// The session's rules (what to wait for, how long, which data is stale) are Rfc2217Session's;
// this port only reads the clock and the connection and hands both to it.

#include <functional>
#include <memory>
#include <string>

#include "comm/net/Rfc2217Session.h"
#include "comm/net/SerialNet.h"

namespace serial {

class Rfc2217Port final : public NetPort {
public:
  using NetPort::NetPort;
  ~Rfc2217Port() override { CloseInOrder(); }

  // The opening negotiation and a first question to the server's port; false with the reason
  // when the server refuses the com port option, does not take it up or answer within
  // kNetAnswerTimeout, or hangs up.
  bool Negotiate(std::string& why);

  bool Purge(std::uint32_t flags) override;
  bool SetLineState(const LineState& state) override;
  bool EscapeFunction(Escape function) override;
  bool ModemStatus(std::uint32_t& status) override;
  bool Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override;
  std::string Note() const override { return Session.Note(); }

protected:
  void Decode(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& data) override;
  bool SendAnswers() override;
  std::uint32_t TakeLineErrors() override { return Session.TakeLineErrors(); }

private:
  // Takes what arrives until `pending` no longer holds (the session decides by its deadlines);
  // false on a drop.
  bool Settle(const std::function<bool()>& pending);
  Rfc2217Session Session;
};

// Takes over a connected link and negotiates; `hold` as NetPort's.
std::unique_ptr<Port> OpenRfc2217Port(std::unique_ptr<TcpLink> link, const std::string& device,
                                      const std::string& hold, std::string& why);

}  // namespace serial
