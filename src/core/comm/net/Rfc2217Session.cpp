#include "comm/net/Rfc2217Session.h"

#include <algorithm>
#include <utility>

#include "base/Durations.h"

namespace serial {

namespace {

using Micros = Rfc2217Session::Micros;

constexpr const char* kNotRfc2217 = "the server does not speak RFC 2217";

// A timeout as the messages say it: whole seconds, rounded up.
std::string Seconds(Micros timeout) {
  return SecondsText(std::chrono::duration_cast<std::chrono::milliseconds>(timeout));
}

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

bool Passed(Micros now, Micros deadline) { return now >= deadline; }

}  // namespace

bool Rfc2217Session::Fail(Step& step, std::string why) {
  step = Step::Failed;
  Why = std::move(why);
  return false;
}

std::vector<std::uint8_t> Rfc2217Session::TakeSend() {
  std::vector<std::uint8_t> answers = Codec.TakeAnswers();
  if (Out.empty()) return answers;
  std::vector<std::uint8_t> out;
  out.swap(Out);
  out.insert(out.end(), answers.begin(), answers.end());
  return out;
}

std::string Rfc2217Session::Broken() const {
  return Codec.Exhausted() ? "the server does not stop negotiating options" : "";
}

// ---- The open -------------------------------------------------------------------------------

void Rfc2217Session::Start(Micros now, Micros timeout) {
  const std::vector<std::uint8_t> opening = Codec.Start();
  Out.insert(Out.end(), opening.begin(), opening.end());
  OpenStep = Step::Pending;
  Opened = OpenPhase::Options;
  OpenTimeout = timeout;
  OpenDeadline = now + timeout;
}

void Rfc2217Session::AdvanceOpening(Micros now) {
  if (OpenStep != Step::Pending) return;
  if (Opened == OpenPhase::Options) {
    // Without the com port option there is no serial port here at all (a raw TCP server, or
    // something else listening).
    const bool answered = Codec.ComPortRefused() || !Codec.Negotiating();
    if (!answered && !Passed(now, OpenDeadline)) return;
    if (!Codec.ComPortAccepted()) {
      // Refused, or never answered: a server that said nothing at all, or did not get as far
      // as the com port option in its time, is not known not to speak it.
      if (answered) {
        Fail(OpenStep, kNotRfc2217);
      } else if (!HeardAny) {
        Fail(OpenStep, "no answer within " + Seconds(OpenTimeout));
      } else {
        Fail(OpenStep, "the server did not take up the com port option (RFC 2217) within " + Seconds(OpenTimeout));
      }
      return;
    }
    // A lax server may leave binary unanswered: it had its time; the question below gets its own.
    if (!answered) OpenDeadline = now + OpenTimeout;
    // One question only a working port answers: its speed. A server whose serial device cannot
    // be opened hangs up instead, saying why in plain text (as ser2net does).
    Codec.ForgetAnswers();
    Rfc2217Codec::EncodeCommand(comport::kSetLineStateMask, {0x1E}, Out);  // errors are notified only when asked for
    Rfc2217Codec::EncodeCommand(comport::kSetBaudRate, {0, 0, 0, 0}, Out);
    Opened = OpenPhase::Speed;
  }
  if (const auto rate = Codec.Answer(Setting::BaudRate)) {
    if (*rate > 0 && *rate <= 0x7FFFFFFF) Line.BaudRate = static_cast<std::int32_t>(*rate);
    OpenStep = Step::Done;
  } else if (Passed(now, OpenDeadline)) {
    Fail(OpenStep, Codec.AnsweredWithoutValue(Setting::BaudRate) ? "the server answered the speed question without a value"
                                                                : "no answer within " + Seconds(OpenTimeout));
  }
}

// ---- What the server sends, and time -------------------------------------------------------

void Rfc2217Session::Tick(Micros now) {
  std::vector<std::uint8_t> none;
  Feed(nullptr, 0, now, none);
}

void Rfc2217Session::Feed(const std::uint8_t* bytes, std::size_t count, Micros now,
                          std::vector<std::uint8_t>& data) {
  // A purge's time that ran out before these bytes were read: they are not stale.
  if (Awaited > 0 && Passed(now, PurgeDeadline)) {
    Awaited = 0;
    Answering = PurgeAnswers::NotGiven;
  }
  // One command of the server's at a time, each judged before the next: a decision cannot
  // depend on how the stream was cut into reads.
  if (count > 0) HeardAny = true;
  std::size_t at = 0;
  do {
    Decoded.clear();
    Marks.clear();
    if (count > 0) at += Codec.FeedOne(bytes + at, count - at, Decoded, &Marks);
    // The data between two purge answers is live or stale as a whole.
    std::size_t from = 0;
    for (std::size_t i = 0; i <= Marks.size(); ++i) {
      const std::size_t to = i < Marks.size() ? Marks[i] : Decoded.size();
      if (Live()) data.insert(data.end(), Decoded.begin() + static_cast<std::ptrdiff_t>(from),
                              Decoded.begin() + static_cast<std::ptrdiff_t>(to));
      from = to;
      if (i < Marks.size()) PurgeAnswered(now);
    }
    Advance(now);
  } while (at < count);
}

void Rfc2217Session::Advance(Micros now) {
  AdvanceOpening(now);
  AdvanceSettings(now);
  const bool suspended = Codec.Suspended();
  if (suspended && !WasSuspended) SuspendedAt = now;
  WasSuspended = suspended;
  Held = suspended && now - SuspendedAt < kSuspendLimit;
}

Micros Rfc2217Session::Deadline() const {
  Micros at = kNever;
  if (OpenStep == Step::Pending) at = std::min(at, OpenDeadline);
  if (SetStep == Step::Pending) at = std::min(at, SetAt == SetPhase::Speed ? SetDeadline : GraceEnd);
  if (Awaited > 0) at = std::min(at, PurgeDeadline);
  if (Held) at = std::min(at, SuspendedAt + kSuspendLimit);
  return at;
}

// ---- Purges ---------------------------------------------------------------------------------

void Rfc2217Session::Purge(std::uint32_t flags, Micros now) {
  const bool fromLine = (flags & kPurgeRxClear) != 0;
  const bool toLine = (flags & kPurgeTxClear) != 0;
  if (!fromLine && !toLine) return;
  if (fromLine && Answering != PurgeAnswers::NotGiven) {
    // The deadline runs from the oldest purge still awaited: purges sent more often than it
    // lasts must not keep moving it, or a server that never answers loses every reply.
    if (Awaited == 0) PurgeDeadline = now + kPurgeAnswerTimeout;
    ++Awaited;
    WrittenSincePurge = false;
  }
  const std::uint8_t which = fromLine && toLine ? comport::kPurgeBoth
                             : fromLine         ? comport::kPurgeFromLine
                                                : comport::kPurgeToLine;
  Rfc2217Codec::EncodeCommand(comport::kPurgeData, {which}, Out);
}

void Rfc2217Session::PurgeAnswered(Micros now) {
  // A server taken as one that does not answer is not waited for again, even if it does.
  if (Answering == PurgeAnswers::NotGiven) return;
  Answering = PurgeAnswers::Given;
  if (Awaited == 0) return;
  --Awaited;
  // An answer is progress: the next purge still awaited has its full time from here.
  if (Awaited > 0) PurgeDeadline = now + kPurgeAnswerTimeout;
}

// Whether serial data that arrives now is newer than every purge. A server known to answer
// purges says where that is. From one not (yet) known to, data that arrives after we wrote
// again is taken: stale bytes were sent before the purge reached the server, and the camera
// answers only what was written after it.
bool Rfc2217Session::Live() const {
  if (Awaited == 0) return true;
  return Answering != PurgeAnswers::Given && WrittenSincePurge;
}

// ---- Lines and data -------------------------------------------------------------------------

void Rfc2217Session::EscapeFunction(Escape function) {
  std::uint8_t value = 0;
  switch (function) {
    case Escape::SetRts: value = comport::kRtsOn; break;
    case Escape::ClearRts: value = comport::kRtsOff; break;
    case Escape::SetDtr: value = comport::kDtrOn; break;
    case Escape::ClearDtr: value = comport::kDtrOff; break;
  }
  Rfc2217Codec::EncodeCommand(comport::kSetControl, {value}, Out);
}

void Rfc2217Session::Write(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& wire) {
  if (count == 0) return;
  Codec.EncodeData(bytes, count, wire);
  WrittenSincePurge = true;
}

// ---- Line settings --------------------------------------------------------------------------

bool Rfc2217Session::SetLine(const LineState& state, Micros now, Micros timeout, std::string& why) {
  if (state.BaudRate <= 0) why = "unsupported speed " + std::to_string(state.BaudRate);
  else if (state.ByteSize < 5 || state.ByteSize > 8) why = "unsupported character size " + std::to_string(state.ByteSize);
  else if (state.Parity > 4) why = "unsupported parity " + std::to_string(state.Parity);
  else if (state.StopBits > 2) why = "unsupported stop bits " + std::to_string(state.StopBits);
  else why.clear();
  if (!why.empty()) return false;

  Wanted = state;
  WantedParity = static_cast<std::uint8_t>(state.Parity + 1);
  WantedStopSize = StopSizeOf(state.StopBits);
  WantedFlowOut = WantsHandshake(state) ? comport::kFlowHardware
                  : state.fOutX         ? comport::kFlowXonXoff
                                        : comport::kFlowNone;
  WantedFlowIn = state.fRtsControl == 2 ? comport::kInFlowHardware
                 : state.fInX           ? comport::kInFlowXonXoff
                                        : comport::kInFlowNone;
  // Inbound flow control is left alone until it is wanted: not every server knows it.
  SendsFlowIn = WantedFlowIn != comport::kInFlowNone || InboundFlowSet;

  Codec.ForgetAnswers();
  Rfc2217Codec::EncodeCommand(comport::kSetBaudRate, Rfc2217Codec::BaudRateValue(static_cast<std::uint32_t>(state.BaudRate)), Out);
  Rfc2217Codec::EncodeCommand(comport::kSetDataSize, {state.ByteSize}, Out);
  Rfc2217Codec::EncodeCommand(comport::kSetParity, {WantedParity}, Out);
  Rfc2217Codec::EncodeCommand(comport::kSetStopSize, {WantedStopSize}, Out);
  Rfc2217Codec::EncodeCommand(comport::kSetControl, {WantedFlowOut}, Out);
  if (SendsFlowIn) Rfc2217Codec::EncodeCommand(comport::kSetControl, {WantedFlowIn}, Out);
  SetStep = Step::Pending;
  SetAt = SetPhase::Speed;
  SetTimeout = timeout;
  SetDeadline = now + timeout;
  return true;
}

bool Rfc2217Session::Unconfirmed(Setting s) const {
  return std::find(NotConfirmed.begin(), NotConfirmed.end(), s) != NotConfirmed.end();
}

// Only the speed must be confirmed: servers differ in what else they answer. The others are
// given a moment once the speed is in; one a server leaves unanswered is not waited for again
// and is taken as set.
void Rfc2217Session::AdvanceSettings(Micros now) {
  if (SetStep != Step::Pending) return;
  if (SetAt == SetPhase::Speed) {
    if (!Codec.Answer(Setting::BaudRate)) {
      if (Passed(now, SetDeadline)) {
        Fail(SetStep, "the server did not confirm the line settings within " + Seconds(SetTimeout));
      }
      return;
    }
    Awaiting.clear();
    for (const Setting s : {Setting::DataSize, Setting::Parity, Setting::StopSize, Setting::FlowOut, Setting::FlowIn}) {
      if (s == Setting::FlowIn && !SendsFlowIn) continue;
      if (!Unconfirmed(s)) Awaiting.push_back(s);
    }
    GraceEnd = std::min(SetDeadline, now + kOtherAnswersGrace);
    SetAt = SetPhase::Others;
  }
  const bool allIn = std::all_of(Awaiting.begin(), Awaiting.end(), [this](Setting s) { return Codec.Answer(s).has_value(); });
  // A server that answers purges answers the one sent before these settings by now; the grace
  // gives one that answers late the time to show it does, before data is written again.
  const bool purgeOpen = Answering == PurgeAnswers::Unknown && Awaited > 0;
  if ((allIn && !purgeOpen) || Passed(now, GraceEnd)) FinishSettings();
}

void Rfc2217Session::FinishSettings() {
  for (const Setting s : Awaiting) {
    if (!Codec.Answer(s)) NotConfirmed.push_back(s);
  }
  InboundFlowSet = WantedFlowIn != comport::kInFlowNone;

  // The server says what its port runs at; that is what is read back from now on.
  const LineState& state = Wanted;
  const std::uint32_t rate = *Codec.Answer(Setting::BaudRate);
  const std::uint32_t size = Codec.Answer(Setting::DataSize).value_or(state.ByteSize);
  const std::uint32_t parityNow = Codec.Answer(Setting::Parity).value_or(WantedParity);
  std::uint8_t stopNow = state.StopBits;
  const bool stopKnown = StopBitsOf(Codec.Answer(Setting::StopSize).value_or(WantedStopSize), stopNow);
  LineState now = state;
  if (rate > 0 && rate <= 0x7FFFFFFF) now.BaudRate = static_cast<std::int32_t>(rate);
  if (size >= 5 && size <= 8) now.ByteSize = static_cast<std::uint8_t>(size);
  if (parityNow >= 1 && parityNow <= 5) now.Parity = static_cast<std::uint8_t>(parityNow - 1);
  now.StopBits = stopNow;
  Line = now;

  if (rate != static_cast<std::uint32_t>(state.BaudRate)) {
    Fail(SetStep, "the server refused speed " + std::to_string(state.BaudRate));
    return;
  }
  if (size != state.ByteSize || parityNow != WantedParity || !stopKnown || stopNow != state.StopBits) {
    Fail(SetStep, "the server refused the character format");
    return;
  }
  const std::uint32_t flowOutNow = Codec.Answer(Setting::FlowOut).value_or(WantedFlowOut);
  const bool flowOutTaken = flowOutNow == WantedFlowOut || (WantedFlowOut == comport::kFlowNone && flowOutNow == 0);
  if (!flowOutTaken || (SendsFlowIn && Codec.Answer(Setting::FlowIn).value_or(WantedFlowIn) != WantedFlowIn)) {
    Fail(SetStep, "the server refused the flow control");
    return;
  }
  SetStep = Step::Done;
}

std::string Rfc2217Session::Note() const {
  if (NotConfirmed.empty()) return {};
  std::string what;
  const auto add = [&what](const char* name) { what += std::string(what.empty() ? "" : ", ") + name; };
  if (Unconfirmed(Setting::DataSize)) add("data bits");
  if (Unconfirmed(Setting::Parity)) add("parity");
  if (Unconfirmed(Setting::StopSize)) add("stop bits");
  if (Unconfirmed(Setting::FlowOut) || Unconfirmed(Setting::FlowIn)) add("flow control");
  return "The device server does not confirm these settings, taken as set: " + what + ".";
}

}  // namespace serial
