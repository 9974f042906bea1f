// The RFC 2217 session's rules as tables of (time, event) and what the session says after
// each: the serial data it gives out, when it wants to be called again, how the open or a
// change of the settings stands. Time is a value here; nothing waits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LineStates.h"
#include "comm/SerialPort.h"
#include "comm/net/Rfc2217Session.h"

namespace {

using namespace std::chrono_literals;
using serial::Rfc2217Session;
using Bytes = std::vector<std::uint8_t>;
using Micros = Rfc2217Session::Micros;
using State = Rfc2217Session::Step;
using Answers = Rfc2217Session::PurgeAnswers;

constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr Micros kNever = Rfc2217Session::kNever;
constexpr Micros kTimeout = 3s;

// The server's answer to com port command `code`.
Bytes Answer(std::uint8_t code, const Bytes& value) {
  Bytes b{IAC, SB, 44, static_cast<std::uint8_t>(code + 100)};
  b.insert(b.end(), value.begin(), value.end());
  b.insert(b.end(), {IAC, SE});
  return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const Bytes kAgreed{IAC, DO, 0, IAC, WILL, 0, IAC, DO, 44};
const Bytes kPurged = Answer(12, {3});
const Bytes kSuspend{IAC, SB, 44, 108, IAC, SE};
const Bytes kResume{IAC, SB, 44, 109, IAC, SE};
const Bytes kStale{0x31, 0x32};                  // the end of an earlier answer, still on its way
const Bytes kRequest{0xA1, 0x07, 0x00, 0x10, 0x55};
const Bytes kReply{0xA1, 0x00, 0x01, 0x55};
Bytes Speed(std::uint32_t rate) {
  return Answer(1, {static_cast<std::uint8_t>(rate >> 24), static_cast<std::uint8_t>(rate >> 16),
                    static_cast<std::uint8_t>(rate >> 8), static_cast<std::uint8_t>(rate)});
}
// Every answer to a change to 8N1 without flow control, at `rate`.
Bytes AllSettings(std::uint32_t rate) {
  return Cat({Speed(rate), Answer(2, {8}), Answer(3, {1}), Answer(4, {1}), Answer(5, {1})});
}

enum class Do { Start, Serve, Tick, Purge, Write, SetLine };

// One event and what the session says after it. Empty optionals are not checked.
struct Event {
  Micros at;
  Do what;
  Bytes bytes = {};             // Serve: the server's; Write: ours
  std::int32_t rate = 9600;     // SetLine: the speed asked for (8N1)
  Bytes data = {};              // the serial data given out
  Micros deadline = kNever;     // when the session wants to be called again
  std::optional<State> opening = {};
  std::optional<State> settings = {};
  std::optional<bool> held = {};
  std::optional<Answers> answers = {};
  std::optional<Bytes> sends = {};
};

std::string Text(Micros t) { return t == kNever ? "never" : std::to_string(t.count()) + " us"; }

void Play(Rfc2217Session& s, const std::vector<Event>& events) {
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    SCOPED_TRACE("event " + std::to_string(i + 1) + " at " + Text(e.at));
    Bytes data, wire;
    std::string why;
    switch (e.what) {
      case Do::Start: s.Start(e.at, kTimeout); break;
      case Do::Serve: s.Feed(e.bytes.data(), e.bytes.size(), e.at, data); break;
      case Do::Tick: s.Tick(e.at); break;
      case Do::Purge: s.Purge(serial::kPurgeRxClear | serial::kPurgeTxClear, e.at); break;
      case Do::Write: s.Write(e.bytes.data(), e.bytes.size(), wire); break;
      case Do::SetLine: {
        serial::LineState line;
        line.BaudRate = e.rate;
        ASSERT_TRUE(s.SetLine(line, e.at, kTimeout, why)) << why;
        break;
      }
    }
    const Bytes sent = s.TakeSend();
    EXPECT_EQ(data, e.data);
    EXPECT_EQ(Text(s.Deadline()), Text(e.deadline));
    if (e.opening) {
      EXPECT_EQ(s.Opening(), *e.opening);
    }
    if (e.settings) {
      EXPECT_EQ(s.Settings(), *e.settings);
    }
    if (e.held) {
      EXPECT_EQ(s.OutputHeld(), *e.held);
    }
    if (e.answers) {
      EXPECT_EQ(s.PurgesAnswered(), *e.answers);
    }
    if (e.sends) {
      EXPECT_EQ(sent, *e.sends);
    }
  }
}

// A session past its open (at 2 ms), on a server that has not shown whether it answers purges.
Rfc2217Session Opened() {
  Rfc2217Session s;
  Play(s, {{.at = 0us, .what = Do::Start, .deadline = kTimeout},
           {.at = 1ms, .what = Do::Serve, .bytes = kAgreed, .deadline = kTimeout},
           {.at = 2ms, .what = Do::Serve, .bytes = Speed(9600), .opening = State::Done}});
  return s;
}

// ---- The open -------------------------------------------------------------------------------

TEST(Rfc2217Session, TheOpenAsksTheOptionsThenTheSpeedEachWithinItsTime) {
  std::vector<std::uint8_t> question;
  serial::Rfc2217Codec::EncodeCommand(10, {0x1E}, question);
  serial::Rfc2217Codec::EncodeCommand(1, {0, 0, 0, 0}, question);
  const Bytes opening{IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 44};
  const Event start{.at = 0us, .what = Do::Start, .deadline = 3s, .opening = State::Pending, .sends = opening};
  const struct {
    const char* what;
    std::vector<Event> events;
    std::string failure;
    std::int32_t speed;
  } rows[] = {
      {"agrees, then says its speed",
       {start,
        {.at = 10ms, .what = Do::Serve, .bytes = kAgreed, .deadline = 3s, .opening = State::Pending, .sends = question},
        {.at = 20ms, .what = Do::Serve, .bytes = Speed(4800), .opening = State::Done}},
       "",
       4800},
      {"says nothing",
       {start,
        {.at = 3s - 1us, .what = Do::Tick, .deadline = 3s, .opening = State::Pending},
        {.at = 3s, .what = Do::Tick, .opening = State::Failed}},
       "no answer within 3 s",
       9600},
      // Still negotiating when its time is up: not known not to speak it.
      {"agrees to binary, never gets to the com port option",
       {start,
        {.at = 10ms, .what = Do::Serve, .bytes = {IAC, DO, 0, IAC, WILL, 0}, .deadline = 3s, .opening = State::Pending},
        {.at = 3s, .what = Do::Tick, .opening = State::Failed}},
       "the server did not take up the com port option (RFC 2217) within 3 s",
       9600},
      {"refuses the com port option",
       {start, {.at = 10ms, .what = Do::Serve, .bytes = {IAC, WONT, 0, IAC, DONT, 0, IAC, DONT, 44}, .opening = State::Failed}},
       "the server does not speak RFC 2217",
       9600},
      // It had its time for binary; the speed question gets time of its own.
      {"takes up the com port option, leaves binary unanswered, never says its speed",
       {start,
        {.at = 10ms, .what = Do::Serve, .bytes = {IAC, DO, 44}, .deadline = 3s, .opening = State::Pending},
        {.at = 3s, .what = Do::Tick, .deadline = 6s, .opening = State::Pending, .sends = question},
        {.at = 6s, .what = Do::Tick, .opening = State::Failed}},
       "no answer within 3 s",
       9600},
      {"answers the speed question without a value",
       {start,
        {.at = 10ms, .what = Do::Serve, .bytes = kAgreed, .deadline = 3s, .sends = question},
        {.at = 20ms, .what = Do::Serve, .bytes = Answer(1, {}), .deadline = 3s, .opening = State::Pending},
        {.at = 3s, .what = Do::Tick, .opening = State::Failed}},
       "the server answered the speed question without a value",
       9600},
      // A speed of 0 or past the protocol's range is no speed: the one in use stays.
      {"answers the speed with 0",
       {start,
        {.at = 10ms, .what = Do::Serve, .bytes = kAgreed, .deadline = 3s},
        {.at = 20ms, .what = Do::Serve, .bytes = Speed(0), .opening = State::Done}},
       "",
       9600},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Rfc2217Session s;
    Play(s, row.events);
    EXPECT_EQ(s.Failure(), row.failure);
    EXPECT_EQ(s.Running().BaudRate, row.speed);
  }
}

// ---- Purges ---------------------------------------------------------------------------------

// The data that comes after a purge: stale until the server's answer when it answers purges;
// from one that does not (or has not shown that it does), stale until we write again, since
// the camera answers only what it was sent after the purge.
TEST(Rfc2217Session, DataAfterAPurgeIsStaleUntilItsAnswerOrOurNextWrite) {
  // The first purge of the connection, answered: the server answers purges.
  const std::vector<Event> answersPurges{
      {.at = 3ms, .what = Do::Purge, .deadline = 1003ms, .answers = Answers::Unknown},
      {.at = 4ms, .what = Do::Serve, .bytes = Cat({kStale, kPurged}), .answers = Answers::Given},
  };
  const struct {
    const char* what;
    std::vector<Event> before;
    std::vector<Event> events;
  } rows[] = {
      {"answered at once, stale bytes in front of the answer in the same read",
       answersPurges,
       {{.at = 10ms, .what = Do::Purge, .deadline = 1010ms},
        {.at = 11ms, .what = Do::Write, .bytes = kRequest, .deadline = 1010ms},
        {.at = 12ms, .what = Do::Serve, .bytes = Cat({kStale, kPurged, kReply}), .data = kReply}}},
      {"answered late, stale bytes between the request and the answer",
       answersPurges,
       {{.at = 10ms, .what = Do::Purge, .deadline = 1010ms},
        {.at = 11ms, .what = Do::Write, .bytes = kRequest, .deadline = 1010ms},
        {.at = 50ms, .what = Do::Serve, .bytes = kStale, .deadline = 1010ms},
        {.at = 400ms, .what = Do::Serve, .bytes = kStale, .deadline = 1010ms},
        {.at = 800ms, .what = Do::Serve, .bytes = kPurged, .answers = Answers::Given},
        {.at = 801ms, .what = Do::Serve, .bytes = kReply, .data = kReply}}},
      // Bytes read at the deadline or after are no longer taken for stale; a late answer does
      // not make the server one that is waited for again.
      {"answered after its second",
       answersPurges,
       {{.at = 10ms, .what = Do::Purge, .deadline = 1010ms},
        {.at = 11ms, .what = Do::Write, .bytes = kRequest, .deadline = 1010ms},
        {.at = 500ms, .what = Do::Serve, .bytes = kStale, .deadline = 1010ms},
        {.at = 1010ms, .what = Do::Serve, .bytes = kReply, .data = kReply, .answers = Answers::NotGiven},
        {.at = 1100ms, .what = Do::Serve, .bytes = kPurged, .answers = Answers::NotGiven},
        {.at = 1200ms, .what = Do::Purge},
        {.at = 1201ms, .what = Do::Serve, .bytes = kStale, .data = kStale}}},
      // The command-line tool's first request: the answer comes 0.1 s after the purge, long
      // before the server is taken as one that does not answer.
      {"never answered",
       {},
       {{.at = 10ms, .what = Do::Purge, .deadline = 1010ms},
        {.at = 20ms, .what = Do::Serve, .bytes = kStale, .deadline = 1010ms},
        {.at = 21ms, .what = Do::Write, .bytes = kRequest, .deadline = 1010ms},
        {.at = 121ms, .what = Do::Serve, .bytes = kReply, .data = kReply, .deadline = 1010ms},
        {.at = 600ms, .what = Do::Purge, .deadline = 1010ms},  // from the oldest purge still awaited
        {.at = 600ms, .what = Do::Serve, .bytes = kStale, .deadline = 1010ms},  // stale again until we write
        {.at = 601ms, .what = Do::Write, .bytes = kRequest, .deadline = 1010ms},
        {.at = 700ms, .what = Do::Serve, .bytes = kReply, .data = kReply, .deadline = 1010ms},
        {.at = 1010ms, .what = Do::Tick, .answers = Answers::NotGiven},
        {.at = 1100ms, .what = Do::Purge},
        {.at = 1101ms, .what = Do::Serve, .bytes = kStale, .data = kStale}}},
      {"not known yet: taken after the write, then waited for once it answers",
       {},
       {{.at = 10ms, .what = Do::Purge, .deadline = 1010ms},
        {.at = 11ms, .what = Do::Write, .bytes = kRequest, .deadline = 1010ms},
        {.at = 20ms, .what = Do::Serve, .bytes = kReply, .data = kReply, .deadline = 1010ms},
        {.at = 30ms, .what = Do::Serve, .bytes = kPurged, .answers = Answers::Given},
        {.at = 100ms, .what = Do::Purge, .deadline = 1100ms},
        {.at = 101ms, .what = Do::Write, .bytes = kRequest, .deadline = 1100ms},
        {.at = 110ms, .what = Do::Serve, .bytes = kStale, .deadline = 1100ms},
        {.at = 120ms, .what = Do::Serve, .bytes = Cat({kPurged, kReply}), .data = kReply}}},
      // Two purges outstanding: the deadline runs from the first; an answer gives the second
      // its full time from there, and what comes before the second answer is still stale.
      {"two purges, one answer each",
       answersPurges,
       {{.at = 10ms, .what = Do::Purge, .deadline = 1010ms},
        {.at = 600ms, .what = Do::Purge, .deadline = 1010ms},
        {.at = 601ms, .what = Do::Write, .bytes = kRequest, .deadline = 1010ms},
        {.at = 800ms, .what = Do::Serve, .bytes = Cat({kPurged, kStale}), .deadline = 1800ms},
        {.at = 1500ms, .what = Do::Serve, .bytes = Cat({kStale, kPurged, kReply}), .data = kReply}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Rfc2217Session s = Opened();
    Play(s, row.before);
    Play(s, row.events);
  }
}

// Only a purge of the server's buffer from the line makes data stale.
TEST(Rfc2217Session, APurgeOfTheBufferTowardsTheLineAwaitsNothing) {
  Rfc2217Session s = Opened();
  s.Purge(serial::kPurgeTxClear, 3ms);
  EXPECT_EQ(s.TakeSend(), (Bytes{IAC, SB, 44, 12, 2, IAC, SE}));
  EXPECT_EQ(s.PurgesAwaited(), 0);
  EXPECT_EQ(Text(s.Deadline()), "never");
  Bytes data;
  s.Feed(kReply.data(), kReply.size(), 4ms, data);
  EXPECT_EQ(data, kReply);
  s.Purge(0, 5ms);  // neither buffer: nothing to say
  EXPECT_EQ(s.TakeSend(), Bytes{});
}

// ---- Output suspend -------------------------------------------------------------------------

TEST(Rfc2217Session, TheServerHoldsOurOutputUntilItResumesOrForASecondAtMost) {
  const struct {
    const char* what;
    std::vector<Event> events;
  } rows[] = {
      {"suspended, then resumed",
       {{.at = 10ms, .what = Do::Serve, .bytes = kSuspend, .deadline = 1010ms, .held = true},
        {.at = 500ms, .what = Do::Tick, .deadline = 1010ms, .held = true},
        {.at = 600ms, .what = Do::Serve, .bytes = kResume, .held = false}}},
      {"suspended without end",
       {{.at = 10ms, .what = Do::Serve, .bytes = Cat({kSuspend, kReply}), .data = kReply, .deadline = 1010ms, .held = true},
        {.at = 1010ms - 1us, .what = Do::Tick, .deadline = 1010ms, .held = true},
        {.at = 1010ms, .what = Do::Tick, .held = false},
        // A second suspend while the first still stands changes nothing; one after a resume
        // has its own second.
        {.at = 1100ms, .what = Do::Serve, .bytes = kSuspend, .held = false},
        {.at = 1200ms, .what = Do::Serve, .bytes = Cat({kResume, kSuspend}), .deadline = 2200ms, .held = true}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Rfc2217Session s = Opened();
    Play(s, row.events);
  }
}

// ---- Line settings --------------------------------------------------------------------------

// Only the speed must be confirmed; the others are given a moment once it is in, and one a
// server never confirms is named in the note and not waited for again.
TEST(Rfc2217Session, TheSpeedMustBeConfirmedTheOtherSettingsAreGivenAMoment) {
  const std::string allNamed =
      "The device server does not confirm these settings, taken as set: data bits, parity, stop bits, flow control.";
  const struct {
    const char* what;
    std::vector<Event> events;
    std::string failure;
    std::int32_t running;
    std::string note;
  } rows[] = {
      {"answers everything",
       {{.at = 10ms, .what = Do::SetLine, .deadline = 3010ms, .settings = State::Pending},
        {.at = 30ms, .what = Do::Serve, .bytes = AllSettings(9600), .settings = State::Done}},
       "",
       9600,
       ""},
      {"answers only the speed, twice",
       {{.at = 10ms, .what = Do::SetLine, .deadline = 3010ms, .settings = State::Pending},
        {.at = 30ms, .what = Do::Serve, .bytes = Speed(9600), .deadline = 330ms, .settings = State::Pending},
        {.at = 330ms - 1us, .what = Do::Tick, .deadline = 330ms, .settings = State::Pending},
        {.at = 330ms, .what = Do::Tick, .settings = State::Done},
        {.at = 400ms, .what = Do::SetLine, .rate = 4800, .deadline = 3400ms, .settings = State::Pending},
        {.at = 420ms, .what = Do::Serve, .bytes = Speed(4800), .settings = State::Done}},
       "",
       4800,
       allNamed},
      {"answers all but the flow control",
       {{.at = 10ms, .what = Do::SetLine, .deadline = 3010ms},
        {.at = 30ms, .what = Do::Serve, .bytes = Cat({Speed(9600), Answer(2, {8}), Answer(3, {1}), Answer(4, {1})}),
         .deadline = 330ms, .settings = State::Pending},
        {.at = 330ms, .what = Do::Tick, .settings = State::Done}},
       "",
       9600,
       "The device server does not confirm these settings, taken as set: flow control."},
      {"never confirms the speed",
       {{.at = 10ms, .what = Do::SetLine, .deadline = 3010ms},
        {.at = 30ms, .what = Do::Serve, .bytes = Cat({Answer(2, {8}), Answer(3, {1})}), .deadline = 3010ms,
         .settings = State::Pending},
        {.at = 3010ms - 1us, .what = Do::Tick, .deadline = 3010ms, .settings = State::Pending},
        {.at = 3010ms, .what = Do::Tick, .settings = State::Failed}},
       "the server did not confirm the line settings within 3 s",
       9600,
       ""},
      // The speed comes at the last moment: the others have what is left of its time.
      {"confirms the speed just before its time is up",
       {{.at = 10ms, .what = Do::SetLine, .deadline = 3010ms},
        {.at = 2900ms, .what = Do::Serve, .bytes = Speed(9600), .deadline = 3010ms, .settings = State::Pending},
        {.at = 3010ms, .what = Do::Tick, .settings = State::Done}},
       "",
       9600,
       allNamed},
      {"runs at another speed than asked",
       {{.at = 10ms, .what = Do::SetLine, .rate = 19200, .deadline = 3010ms},
        {.at = 30ms, .what = Do::Serve, .bytes = AllSettings(9600), .settings = State::Failed}},
       "the server refused speed 19200",
       9600,
       ""},
      {"answers another character size",
       {{.at = 10ms, .what = Do::SetLine, .deadline = 3010ms},
        {.at = 30ms, .what = Do::Serve, .bytes = Cat({Speed(9600), Answer(2, {7}), Answer(3, {1}), Answer(4, {1}), Answer(5, {1})}),
         .settings = State::Failed}},
       "the server refused the character format",
       9600,
       ""},
      {"answers hardware flow control",
       {{.at = 10ms, .what = Do::SetLine, .deadline = 3010ms},
        {.at = 30ms, .what = Do::Serve, .bytes = Cat({Speed(9600), Answer(2, {8}), Answer(3, {1}), Answer(4, {1}), Answer(5, {3})}),
         .settings = State::Failed}},
       "the server refused the flow control",
       9600,
       ""},
      // A purge went out just before, and this server has not shown yet whether it answers
      // purges: its answer is given the same moment, so that the first request's data is
      // judged by it.
      {"a purge before them, answered within the moment",
       {{.at = 5ms, .what = Do::Purge, .deadline = 1005ms},
        {.at = 10ms, .what = Do::SetLine, .deadline = 1005ms},
        {.at = 30ms, .what = Do::Serve, .bytes = AllSettings(9600), .deadline = 330ms, .settings = State::Pending},
        {.at = 100ms, .what = Do::Serve, .bytes = kPurged, .settings = State::Done, .answers = Answers::Given}},
       "",
       9600,
       ""},
      {"a purge before them, never answered",
       {{.at = 5ms, .what = Do::Purge, .deadline = 1005ms},
        {.at = 10ms, .what = Do::SetLine, .deadline = 1005ms},
        {.at = 30ms, .what = Do::Serve, .bytes = AllSettings(9600), .deadline = 330ms, .settings = State::Pending},
        {.at = 330ms, .what = Do::Tick, .deadline = 1005ms, .settings = State::Done, .answers = Answers::Unknown}},
       "",
       9600,
       ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Rfc2217Session s = Opened();
    Play(s, row.events);
    EXPECT_EQ(s.Settings() == State::Failed ? s.Failure() : "", row.failure);
    EXPECT_EQ(s.Running().BaudRate, row.running);
    EXPECT_EQ(s.Note(), row.note);
  }
}

TEST(Rfc2217Session, SettingsAPortCannotHaveAreRefusedBeforeAnythingIsSent) {
  const auto line = LineOf;
  const struct {
    serial::LineState line;
    std::string why;
  } rows[] = {
      {line(0, 8, 0, 0), "unsupported speed 0"},
      {line(-9600, 8, 0, 0), "unsupported speed -9600"},
      {line(9600, 4, 0, 0), "unsupported character size 4"},
      {line(9600, 9, 0, 0), "unsupported character size 9"},
      {line(9600, 8, 5, 0), "unsupported parity 5"},
      {line(9600, 8, 0, 3), "unsupported stop bits 3"},
  };
  for (const auto& row : rows) {
    Rfc2217Session s = Opened();
    std::string why;
    EXPECT_FALSE(s.SetLine(row.line, 10ms, kTimeout, why));
    EXPECT_EQ(why, row.why);
    EXPECT_EQ(s.TakeSend(), Bytes{});
    EXPECT_EQ(s.Settings(), State::Idle);
  }
}

// The server's negotiation without end: the session says the connection is best dropped.
TEST(Rfc2217Session, AServerThatNeverStopsNegotiatingBreaksTheSession) {
  Rfc2217Session s = Opened();
  Bytes flood;
  for (int i = 0; i < 100; ++i) flood.insert(flood.end(), {IAC, WILL, 1, IAC, WONT, 1});
  EXPECT_EQ(s.Broken(), "");
  Bytes data;
  s.Feed(flood.data(), flood.size(), 10ms, data);
  EXPECT_EQ(s.Broken(), "the server does not stop negotiating options");
}

}  // namespace
