#pragma once
// rfc2217://HOST:PORT: a serial device server spoken to in Telnet with the com port option
// (RFC 2217). Line settings, DTR, RTS and purges go to the server's port as commands;
// modem lines and line errors come from its notifications.
//
// Settings wait for the server's answers (it says what it runs at, which may differ from
// what was asked); DTR, RTS and purges do not wait, so a transfer's timing is its own.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "comm/net/Rfc2217Codec.h"
#include "comm/net/SerialNet.h"

namespace serial {

class Rfc2217Port final : public NetPort {
public:
  using NetPort::NetPort;
  ~Rfc2217Port() override { CloseInOrder(); }

  // After a purge, how long data still on its way is dropped if the server does not answer
  // the purge; after one purge goes unanswered that long, answers are not waited for again.
  static constexpr std::chrono::milliseconds kPurgeAnswerTimeout{1000};
  // Once the speed is confirmed, how long the other settings' answers may take; a setting a
  // server leaves unconfirmed is not waited for again (and the port's note says so).
  static constexpr std::chrono::milliseconds kOtherAnswersGrace{300};
  // The longest the server may hold our output (FLOWCONTROL-SUSPEND without a RESUME).
  static constexpr std::chrono::milliseconds kSuspendLimit{1000};

  // The opening negotiation and a first question to the server's port; false with the reason
  // when the server refuses the com port option, does not take it up or answer within
  // kNetAnswerTimeout, or hangs up.
  bool Negotiate(std::string& why);

  bool Purge(std::uint32_t flags) override;
  bool SetLineState(const LineState& state) override;
  bool EscapeFunction(Escape function) override;
  bool ModemStatus(std::uint32_t& status) override;
  bool Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override;
  std::string Note() const override;

protected:
  void Decode(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& data) override;
  bool SendAnswers() override;
  std::uint32_t TakeLineErrors() override { return Codec.TakeLineErrors(); }

private:
  bool Command(std::uint8_t code, std::vector<std::uint8_t> value);
  // Takes what arrives until `done` holds; false on a drop or when the deadline passes first.
  bool WaitFor(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);
  Rfc2217Codec Codec;
  std::chrono::steady_clock::time_point PurgeDeadline{};
  bool PurgesUnanswered = false;
  std::chrono::steady_clock::time_point SuspendedAt{};
  bool WasSuspended = false;
  std::vector<Rfc2217Codec::Setting> Unconfirmed;  // settings this server does not answer
  bool InboundFlowSet = false;  // inbound flow control was asked for once: keep saying it
};

// Takes over a connected link and negotiates; `hold` as NetPort's.
std::unique_ptr<Port> OpenRfc2217Port(std::unique_ptr<TcpLink> link, const std::string& device,
                                      const std::string& hold, std::string& why);

}  // namespace serial
