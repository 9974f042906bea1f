#pragma once
// The client's rules for a session with an RFC 2217 server, apart from any socket and any
// clock: what to ask at the open and how long to wait for it, which answers a change of the
// line settings waits for, when data from the server is stale after a purge, when the server
// holds our output. It is told what the server sent, what the caller wants done and the time
// as a value; it says what to send, what the serial data is, what was confirmed, refused or
// given up on, and when it wants to be called again (Deadline) if nothing arrives before.
// The port around it reads the clock and the socket; the byte codec works under it.
//
//   session.Start(now, timeout);          send session.TakeSend()
//   while (session.Opening() == Step::Pending) {
//     wait for bytes, at most until session.Deadline();
//     session.Feed(bytes, n, now, data);  send session.TakeSend()
//   }

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/SerialPort.h"
#include "comm/net/Rfc2217Codec.h"

namespace serial {

class Rfc2217Session {
public:
  // Time on one steady clock, from an epoch of the caller's choosing.
  using Micros = std::chrono::microseconds;
  static constexpr Micros kNever = Micros::max();

  // After a purge, how long data still on its way is dropped if the server does not answer
  // the purge; after one purge goes unanswered that long, answers are not waited for again.
  static constexpr Micros kPurgeAnswerTimeout{1'000'000};
  // Once the speed is confirmed, how long the other settings' answers (and the answer to a
  // purge sent before them, while it is not known whether this server answers purges) may
  // take; a setting a server leaves unconfirmed is not waited for again (the note says so).
  static constexpr Micros kOtherAnswersGrace{300'000};
  // The longest the server may hold our output (FLOWCONTROL-SUSPEND without a RESUME).
  static constexpr Micros kSuspendLimit{1'000'000};

  // What came of the open or of a change of the line settings.
  enum class Step : std::uint8_t { Idle, Pending, Done, Failed };

  // Whether this server answers purges, as far as it has shown.
  enum class PurgeAnswers : std::uint8_t { Unknown, Given, NotGiven };

  // The open: binary both ways and the com port option, then a question only a working port
  // answers (its speed). Each step has `timeout`; a step left unanswered fails the open.
  void Start(Micros now, Micros timeout);
  Step Opening() const { return OpenStep; }

  // What the server sent, read at `now`; its serial data is appended to `data`. With no
  // bytes it is a call at `now` only (a deadline may have passed).
  void Feed(const std::uint8_t* bytes, std::size_t count, Micros now, std::vector<std::uint8_t>& data);
  void Tick(Micros now);
  // When the session wants to be called again though nothing arrives; kNever when not.
  Micros Deadline() const;

  // Commands and answers to send, in order, since the last call.
  std::vector<std::uint8_t> TakeSend();

  // Asks for the line settings; false (nothing asked) with the reason when the port cannot
  // have them. The server's answers are awaited: Settings() is Pending until they are in, or
  // `timeout` has passed without the speed's.
  bool SetLine(const LineState& wanted, Micros now, Micros timeout, std::string& why);
  Step Settings() const { return SetStep; }
  // The line as the server runs it: its speed from the open on, and after a change of the
  // settings what it answered (a refusal included).
  const LineState& Running() const { return Line; }
  // Settings the server has left unconfirmed, taken as set; empty when there are none.
  std::string Note() const;

  // kPurgeRxClear and kPurgeTxClear as PURGE-DATA. Data the server sent before a purge of its
  // buffer from the line is stale; where its answer to the purge falls in the stream says
  // which data that is. Without one, data is stale until we write again: the camera answers
  // only what it was sent after the purge.
  void Purge(std::uint32_t flags, Micros now);
  PurgeAnswers PurgesAnswered() const { return Answering; }
  int PurgesAwaited() const { return Awaited; }

  void EscapeFunction(Escape function);
  // Serial data as it goes on the wire, appended to `wire`.
  void Write(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& wire);

  // Whether our output is to be held (the server asked us to wait, within kSuspendLimit).
  bool OutputHeld() const { return Held; }
  // Why the open or the last change of settings failed.
  const std::string& Failure() const { return Why; }
  // Why the connection is best dropped (the server does not stop negotiating); empty if not.
  std::string Broken() const;

  std::uint8_t ModemLines() const { return Codec.ModemLines(); }
  std::uint32_t TakeLineErrors() { return Codec.TakeLineErrors(); }

private:
  using Setting = Rfc2217Codec::Setting;
  enum class OpenPhase : std::uint8_t { Options, Speed };
  enum class SetPhase : std::uint8_t { Speed, Others };

  void Advance(Micros now);
  void AdvanceOpening(Micros now);
  void AdvanceSettings(Micros now);
  void FinishSettings();
  void PurgeAnswered(Micros now);
  bool Live() const;
  bool Fail(Step& step, std::string why);
  bool Unconfirmed(Setting s) const;

  Rfc2217Codec Codec;
  std::vector<std::uint8_t> Decoded;  // one command's worth of the server's data, reused
  std::vector<std::size_t> Marks;
  std::vector<std::uint8_t> Out;
  std::string Why;
  LineState Line;

  Step OpenStep = Step::Idle;
  bool HeardAny = false;  // the server has sent something since the connection was made
  OpenPhase Opened = OpenPhase::Options;
  Micros OpenDeadline{};
  Micros OpenTimeout{};

  Step SetStep = Step::Idle;
  SetPhase SetAt = SetPhase::Speed;
  Micros SetDeadline{};
  Micros SetTimeout{};
  Micros GraceEnd{};
  LineState Wanted;
  std::uint8_t WantedParity = 0, WantedStopSize = 0, WantedFlowOut = 0, WantedFlowIn = 0;
  bool SendsFlowIn = false;
  std::vector<Setting> Awaiting;      // the settings the grace waits for
  std::vector<Setting> NotConfirmed;  // settings this server does not answer
  bool InboundFlowSet = false;        // inbound flow control was asked for once: keep saying it

  PurgeAnswers Answering = PurgeAnswers::Unknown;
  int Awaited = 0;               // purges of the buffer from the line not answered yet
  Micros PurgeDeadline{};
  bool WrittenSincePurge = false;

  bool WasSuspended = false;
  Micros SuspendedAt{};
  bool Held = false;
};

}  // namespace serial
