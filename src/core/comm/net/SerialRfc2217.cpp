#include "comm/net/SerialRfc2217.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace serial {

namespace {

using Micros = Rfc2217Session::Micros;
using Step = Rfc2217Session::Step;

Micros Now() {
  return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

std::unique_ptr<Port> OpenRfc2217Port(std::unique_ptr<TcpLink> link, const std::string& device,
                                      const std::string& hold, std::string& why) {
  auto port = std::make_unique<Rfc2217Port>(std::move(link), device, hold);
  if (!port->Negotiate(why)) return nullptr;
  return port;
}

bool Rfc2217Port::Negotiate(std::string& why) {
  Session.Start(Now(), NetAnswerTimeout());
  const bool settled = SendAnswers() && Settle([this] { return Session.Opening() == Step::Pending; });
  if (!settled || Lost()) {
    why = Parting();
    return false;
  }
  if (Session.Opening() != Step::Done) {
    why = Session.Failure();
    return false;
  }
  Remembered = Session.Running();
  return true;
}

void Rfc2217Port::Decode(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& data) {
  Session.Feed(bytes, count, Now(), data);
  Link->Hold(Session.OutputHeld());
  if (const std::string broken = Session.Broken(); !broken.empty()) Link->Abort(broken);
}

bool Rfc2217Port::SendAnswers() {
  const std::vector<std::uint8_t> bytes = Session.TakeSend();
  return bytes.empty() || Send(bytes);
}

bool Rfc2217Port::Settle(const std::function<bool()>& pending) {
  for (;;) {
    if (!Pull()) return false;
    if (!pending()) return true;
    // Until the session's next deadline, in whole milliseconds rounded up so that the next
    // look comes after it rather than just before; in short steps while our bytes are still
    // on their way (what the socket could not take yet goes out with the next look).
    auto left = std::chrono::ceil<std::chrono::milliseconds>(Session.Deadline() - Now());
    if (Link->Unsent() > 0) left = std::min(left, std::chrono::milliseconds(50));
    if (left.count() > 0) Link->WaitReadable(left);
  }
}

bool Rfc2217Port::Purge(std::uint32_t flags) {
  if (!NeedOpen()) return false;
  const bool fromLine = (flags & kPurgeRxClear) != 0;
  const bool toLine = (flags & kPurgeTxClear) != 0;
  if (!fromLine && !toLine) return true;
  // What has arrived so far is decoded first, so that the answers among it are not lost.
  if (!Pull()) return false;
  if (fromLine) DropReceived();
  Session.Purge(flags, Now());
  return SendAnswers();
}

bool Rfc2217Port::SetLineState(const LineState& state) {
  if (!NeedOpen()) return false;
  std::string why;
  if (!Session.SetLine(state, Now(), NetAnswerTimeout(), why)) return FailWith(why);
  if (!SendAnswers()) return false;
  if (!Settle([this] { return Session.Settings() == Step::Pending; })) return false;  // the server went away
  Remembered = Session.Running();
  if (Session.Settings() == Step::Failed) return FailWith(Session.Failure());
  return true;
}

bool Rfc2217Port::EscapeFunction(Escape function) {
  if (!NeedOpen()) return false;
  Session.EscapeFunction(function);
  return SendAnswers();
}

bool Rfc2217Port::ModemStatus(std::uint32_t& status) {
  status = 0;
  if (!Pull()) return false;
  status = Session.ModemLines();
  return true;
}

bool Rfc2217Port::Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) {
  written = 0;
  // A server that has hung up is noticed before anything is passed off as sent.
  if (!PullForWrite()) return false;
  if (count == 0) return true;
  std::vector<std::uint8_t> bytes;
  Session.Write(data, count, bytes);
  if (!SendData(bytes, count)) return false;
  written = count;
  return true;
}

}  // namespace serial
