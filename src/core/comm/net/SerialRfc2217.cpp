#include "comm/net/SerialRfc2217.h"

#include <algorithm>
#include <utility>

namespace serial {

namespace {

using Clock = std::chrono::steady_clock;
using Setting = Rfc2217Codec::Setting;

constexpr const char* kNotRfc2217 = "the server does not speak RFC 2217";

// Our stop bits (0 one, 1 one and a half, 2 two) as the protocol numbers them, and back.
std::uint8_t StopSizeOf(std::uint8_t stopBits) {
  constexpr std::uint8_t sizes[] = {1, 3, 2};
  return sizes[stopBits];
}
bool StopBitsOf(std::uint32_t size, std::uint8_t& stopBits) {
  switch (size) {
    case 1: stopBits = 0; return true;
    case 3: stopBits = 1; return true;
    case 2: stopBits = 2; return true;
    default: return false;
  }
}

bool WantsHandshake(const LineState& s) { return s.fRtsControl == 2 || s.fOutxCtsFlow; }

}  // namespace

std::unique_ptr<Port> OpenRfc2217Port(std::unique_ptr<TcpLink> link, const std::string& device,
                                      const std::string& hold, std::string& why) {
  auto port = std::make_unique<Rfc2217Port>(std::move(link), device, hold);
  if (!port->Negotiate(why)) return nullptr;
  return port;
}

bool Rfc2217Port::Negotiate(std::string& why) {
  const auto fail = [&why](std::string reason) {
    why = std::move(reason);
    return false;
  };
  const auto timeout = NetAnswerTimeout();
  auto deadline = Clock::now() + timeout;
  if (!Send(Codec.Start())) return fail(Parting());

  // The options. Without the com port option there is no serial port here at all (a raw TCP
  // server, or something else listening).
  const bool answered = WaitFor([this] { return Codec.ComPortRefused() || !Codec.Negotiating(); }, deadline);
  if (Lost()) return fail(Parting());
  if (!Codec.ComPortAccepted()) return fail(kNotRfc2217);
  // A lax server may leave binary unanswered: it had its time; the question below gets its own.
  if (!answered) deadline = Clock::now() + timeout;

  // One question only a working port answers: its speed. A server whose serial device cannot
  // be opened hangs up instead, saying why in plain text (as ser2net does).
  Codec.ForgetAnswers();
  std::vector<std::uint8_t> bytes;
  Rfc2217Codec::EncodeCommand(comport::kSetLineStateMask, {0x1E}, bytes);  // errors are notified only when asked for
  Rfc2217Codec::EncodeCommand(comport::kSetBaudRate, {0, 0, 0, 0}, bytes);
  if (!Send(bytes)) return fail(Parting());
  if (!WaitFor([this] { return Codec.Answer(Setting::BaudRate).has_value(); }, deadline)) {
    return fail(Lost() ? Parting() : NoAnswerWithin(timeout));
  }
  const std::uint32_t rate = *Codec.Answer(Setting::BaudRate);
  if (rate > 0 && rate <= 0x7FFFFFFF) Remembered.BaudRate = static_cast<std::int32_t>(rate);
  return true;
}

void Rfc2217Port::Decode(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& data) {
  const auto now = Clock::now();
  if (Codec.Purging() && now >= PurgeDeadline) {
    Codec.ForgetPurges();
    PurgesUnanswered = true;
  }
  const int awaited = Codec.PurgesAwaited();
  Codec.Feed(bytes, count, data);
  // An answer is progress: the next purge still awaited has its full time from here.
  if (Codec.Purging() && Codec.PurgesAwaited() < awaited) PurgeDeadline = now + kPurgeAnswerTimeout;

  const bool suspended = Codec.Suspended();
  if (suspended && !WasSuspended) SuspendedAt = now;
  WasSuspended = suspended;
  Link->Hold(suspended && now - SuspendedAt < kSuspendLimit);

  if (Codec.Exhausted()) Link->Abort("the server does not stop negotiating options");
}

bool Rfc2217Port::SendAnswers() {
  const std::vector<std::uint8_t> answers = Codec.TakeAnswers();
  return answers.empty() || Send(answers);
}

bool Rfc2217Port::Command(std::uint8_t code, std::vector<std::uint8_t> value) {
  std::vector<std::uint8_t> bytes;
  Rfc2217Codec::EncodeCommand(code, value, bytes);
  return Send(bytes);
}

bool Rfc2217Port::WaitFor(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (!Pull()) return false;
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    // In slices, so that a hold on our output that runs out is noticed.
    Link->WaitReadable(std::min(left, std::chrono::milliseconds(50)));
  }
}

bool Rfc2217Port::Purge(std::uint32_t flags) {
  if (!NeedOpen()) return false;
  const bool fromLine = (flags & kPurgeRxClear) != 0;
  const bool toLine = (flags & kPurgeTxClear) != 0;
  if (!fromLine && !toLine) return true;
  // What has arrived so far is decoded first, so that the answers among it are not lost.
  if (!Pull()) return false;
  if (fromLine) {
    DropReceived();
    if (!PurgesUnanswered) {
      // The deadline runs from the oldest purge still awaited: purges sent more often than
      // it lasts must not keep moving it, or a server that never answers loses every reply.
      if (!Codec.Purging()) PurgeDeadline = Clock::now() + kPurgeAnswerTimeout;
      Codec.PurgeSent();
    }
  }
  const std::uint8_t which = fromLine && toLine ? comport::kPurgeBoth
                             : fromLine         ? comport::kPurgeFromLine
                                                : comport::kPurgeToLine;
  return Command(comport::kPurgeData, {which});
}

bool Rfc2217Port::SetLineState(const LineState& state) {
  if (!NeedOpen()) return false;
  if (state.BaudRate <= 0) return FailWith("unsupported speed " + std::to_string(state.BaudRate));
  if (state.ByteSize < 5 || state.ByteSize > 8) {
    return FailWith("unsupported character size " + std::to_string(state.ByteSize));
  }
  if (state.Parity > 4) return FailWith("unsupported parity " + std::to_string(state.Parity));
  if (state.StopBits > 2) return FailWith("unsupported stop bits " + std::to_string(state.StopBits));

  const std::uint8_t parity = static_cast<std::uint8_t>(state.Parity + 1);
  const std::uint8_t stopSize = StopSizeOf(state.StopBits);
  const std::uint8_t flowOut = WantsHandshake(state) ? comport::kFlowHardware
                               : state.fOutX         ? comport::kFlowXonXoff
                                                     : comport::kFlowNone;
  const std::uint8_t flowIn = state.fRtsControl == 2 ? comport::kInFlowHardware
                              : state.fInX           ? comport::kInFlowXonXoff
                                                     : comport::kInFlowNone;
  // Inbound flow control is left alone until it is wanted: not every server knows it.
  const bool sendIn = flowIn != comport::kInFlowNone || InboundFlowSet;

  Codec.ForgetAnswers();
  std::vector<std::uint8_t> bytes;
  Rfc2217Codec::EncodeCommand(comport::kSetBaudRate, Rfc2217Codec::BaudRateValue(static_cast<std::uint32_t>(state.BaudRate)), bytes);
  Rfc2217Codec::EncodeCommand(comport::kSetDataSize, {state.ByteSize}, bytes);
  Rfc2217Codec::EncodeCommand(comport::kSetParity, {parity}, bytes);
  Rfc2217Codec::EncodeCommand(comport::kSetStopSize, {stopSize}, bytes);
  Rfc2217Codec::EncodeCommand(comport::kSetControl, {flowOut}, bytes);
  if (sendIn) Rfc2217Codec::EncodeCommand(comport::kSetControl, {flowIn}, bytes);
  if (!Send(bytes)) return false;

  // Only the speed must be confirmed: servers differ in what else they answer. The others
  // are given a moment once the speed is in; one a server leaves unanswered is not waited
  // for again and is taken as set.
  const auto deadline = Clock::now() + NetAnswerTimeout();
  if (!WaitFor([this] { return Codec.Answer(Setting::BaudRate).has_value(); }, deadline)) {
    if (Lost()) return false;
    return FailWith("the server did not confirm the line settings within " +
                    std::to_string((NetAnswerTimeout().count() + 999) / 1000) + " s");
  }
  std::vector<Setting> awaited;
  for (const Setting s : {Setting::DataSize, Setting::Parity, Setting::StopSize, Setting::FlowOut, Setting::FlowIn}) {
    if (s == Setting::FlowIn && !sendIn) continue;
    if (std::find(Unconfirmed.begin(), Unconfirmed.end(), s) == Unconfirmed.end()) awaited.push_back(s);
  }
  const auto allIn = [this, &awaited] {
    return std::all_of(awaited.begin(), awaited.end(), [this](Setting s) { return Codec.Answer(s).has_value(); });
  };
  if (!WaitFor(allIn, std::min(deadline, Clock::now() + kOtherAnswersGrace)) && Lost()) return false;
  for (const Setting s : awaited) {
    if (!Codec.Answer(s)) Unconfirmed.push_back(s);
  }
  InboundFlowSet = flowIn != comport::kInFlowNone;

  // The server says what its port runs at; that is what is read back from now on.
  const std::uint32_t rate = *Codec.Answer(Setting::BaudRate);
  const std::uint32_t size = Codec.Answer(Setting::DataSize).value_or(state.ByteSize);
  const std::uint32_t parityNow = Codec.Answer(Setting::Parity).value_or(parity);
  std::uint8_t stopNow = state.StopBits;
  const bool stopKnown = StopBitsOf(Codec.Answer(Setting::StopSize).value_or(stopSize), stopNow);
  LineState now = state;
  if (rate > 0 && rate <= 0x7FFFFFFF) now.BaudRate = static_cast<std::int32_t>(rate);
  if (size >= 5 && size <= 8) now.ByteSize = static_cast<std::uint8_t>(size);
  if (parityNow >= 1 && parityNow <= 5) now.Parity = static_cast<std::uint8_t>(parityNow - 1);
  now.StopBits = stopNow;
  Remembered = now;

  if (rate != static_cast<std::uint32_t>(state.BaudRate)) {
    return FailWith("the server refused speed " + std::to_string(state.BaudRate));
  }
  if (size != state.ByteSize || parityNow != parity || !stopKnown || stopNow != state.StopBits) {
    return FailWith("the server refused the character format");
  }
  const std::uint32_t flowOutNow = Codec.Answer(Setting::FlowOut).value_or(flowOut);
  const bool flowOutTaken = flowOutNow == flowOut || (flowOut == comport::kFlowNone && flowOutNow == 0);
  if (!flowOutTaken || (sendIn && Codec.Answer(Setting::FlowIn).value_or(flowIn) != flowIn)) {
    return FailWith("the server refused the flow control");
  }
  return true;
}

std::string Rfc2217Port::Note() const {
  if (Unconfirmed.empty()) return {};
  std::string what;
  const auto add = [&what](const char* name) { what += std::string(what.empty() ? "" : ", ") + name; };
  const auto has = [this](Setting s) { return std::find(Unconfirmed.begin(), Unconfirmed.end(), s) != Unconfirmed.end(); };
  if (has(Setting::DataSize)) add("data bits");
  if (has(Setting::Parity)) add("parity");
  if (has(Setting::StopSize)) add("stop bits");
  if (has(Setting::FlowOut) || has(Setting::FlowIn)) add("flow control");
  return "The device server does not confirm these settings, taken as set: " + what + ".";
}

bool Rfc2217Port::EscapeFunction(Escape function) {
  if (!NeedOpen()) return false;
  std::uint8_t value = 0;
  switch (function) {
    case Escape::SetRts: value = comport::kRtsOn; break;
    case Escape::ClearRts: value = comport::kRtsOff; break;
    case Escape::SetDtr: value = comport::kDtrOn; break;
    case Escape::ClearDtr: value = comport::kDtrOff; break;
  }
  return Command(comport::kSetControl, {value});
}

bool Rfc2217Port::ModemStatus(std::uint32_t& status) {
  status = 0;
  if (!Pull()) return false;
  status = Codec.ModemLines();
  return true;
}

bool Rfc2217Port::Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) {
  written = 0;
  // A server that has hung up is noticed before anything is passed off as sent.
  if (!PullForWrite()) return false;
  if (count == 0) return true;
  std::vector<std::uint8_t> bytes;
  Codec.EncodeData(data, count, bytes);
  if (!SendData(bytes, count)) return false;
  written = count;
  return true;
}

}  // namespace serial
