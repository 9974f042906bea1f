// The line's states and the results of its calls, on the recording fake: one table of
// (how the line stands, what happens) -> (how it stands after, what the call came to).
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FakeSerial.h"
#include "comm/Line.h"

namespace {

using serial::Line;
using Kind = serial::Result::Kind;
using State = Line::State;

// Turns a state into text so that a mismatch prints as a word. The switch has no default, so a
// compiler that warns about unhandled enumerators can point at a newly added state; "?" is left
// for a value outside the enumeration.
const char* Name(State s) {
  switch (s) {
    case State::Closed: return "Closed";
    case State::Opening: return "Opening";
    case State::Open: return "Open";
    case State::Lent: return "Lent";
    case State::Lost: return "Lost";
  }
  return "?";
}

// The line lost under its open port: a write finds the device gone.
void LoseIt(Line& line, FakeSerial& fake) {
  // Both flags are needed: a failing write alone leaves the line Open, as the row "a write
  // refused, the line still there" shows. LineGone stays set on return, so a caller that wants the
  // device back clears it itself.
  fake.LineGone = true;
  // Makes the very next write fail, however many went before: after 0 writes this is 1, after 3 it
  // is 4.
  fake.FailWriteFrom = fake.Writes + 1;
  const std::uint8_t b = 0xA1;
  ASSERT_TRUE(line.Send(&b, 1).Gone);
  // Lets writes work again, so that a line reopened later is not failed by this leftover.
  fake.FailWriteFrom = 0;
}

// One row of the table. `result` and `gone` are checked separately because the kind alone does not
// tell the outcome: WriteFailed with gone false leaves the line Open, with gone true it is Lost.
// Likewise Closed comes with gone false on a closed line and with gone true on a lost one.
struct Case {
  const char* name;
  std::function<void(Line&, FakeSerial&)> before;  // brings the line to the state the row starts in
  State from;
  std::function<serial::Result(Line&, FakeSerial&)> event;
  State to;
  Kind result;
  bool gone;
};

const std::uint8_t kByte[] = {0x55};

// ASSERT_TRUE leaves only this function, so a row's setup would carry on after a failed open; the
// test's check of the starting state then stops the row.
void Opened(Line& line, FakeSerial&) { ASSERT_TRUE(line.Open("COM1", {})); }

// Each row gets its own fake and line, so the order of rows does not matter. A failed open or
// queue setup ends Closed, while refused settings leave the port Open and are only reported.
const Case kCases[] = {
    {"open", [](Line&, FakeSerial&) {}, State::Closed,
     [](Line& l, FakeSerial&) { return l.Open("COM1", {}); }, State::Open, Kind::Ok, false},
    {"open, the device missing", [](Line&, FakeSerial& f) { f.FailOpen = true; }, State::Closed,
     [](Line& l, FakeSerial&) { return l.Open("COM1", {}); }, State::Closed, Kind::OpenFailed, false},
    {"open, no queues", [](Line&, FakeSerial& f) { f.FailSetupQueues = true; }, State::Closed,
     [](Line& l, FakeSerial&) { return l.Open("COM1", {}); }, State::Closed, Kind::SetupFailed, false},
    {"open, the speed refused", [](Line&, FakeSerial& f) { f.FailSetLineState = true; }, State::Closed,
     [](Line& l, FakeSerial&) { return l.Open("COM1", {}); }, State::Open, Kind::Refused, false},
    {"send while closed", [](Line&, FakeSerial&) {}, State::Closed,
     [](Line& l, FakeSerial&) { return l.Send(kByte, 1); }, State::Closed, Kind::Closed, false},
    {"send", Opened, State::Open, [](Line& l, FakeSerial&) { return l.Send(kByte, 1); }, State::Open, Kind::Ok, false},
    {"a write refused, the line still there",
     [](Line& l, FakeSerial& f) {
       Opened(l, f);
       f.FailWriteFrom = 1;
     },
     State::Open, [](Line& l, FakeSerial&) { return l.Send(kByte, 1); }, State::Open, Kind::WriteFailed, false},
    {"a write finds the line gone",
     [](Line& l, FakeSerial& f) {
       Opened(l, f);
       f.LineGone = true;
       f.FailWriteFrom = 1;
     },
     State::Open, [](Line& l, FakeSerial&) { return l.Send(kByte, 1); }, State::Lost, Kind::WriteFailed, true},
    {"a status query finds the line gone",
     [](Line& l, FakeSerial& f) {
       Opened(l, f);
       f.LineGone = true;
       f.FailClearError = true;
     },
     State::Open,
     [](Line& l, FakeSerial&) {
       std::uint32_t e = 0, w = 0;
       return l.Status(e, w);
     },
     State::Lost, Kind::Failed, true},
    {"settings refused on the open line",
     [](Line& l, FakeSerial& f) {
       Opened(l, f);
       // Set after the open: set before it, the open itself comes to Refused, as in the row "open,
       // the speed refused".
       f.FailSetLineState = true;
     },
     State::Open,
     [](Line& l, FakeSerial&) {
       serial::LineSettings s;
       s.BaudRate = 56000;
       return l.Configure(s);
     },
     State::Open, Kind::Refused, false},
    {"drain", Opened, State::Open, [](Line& l, FakeSerial&) { return l.Drain(); }, State::Open, Kind::Ok, false},
    {"close", Opened, State::Open,
     [](Line& l, FakeSerial&) {
       // The row supplies Ok itself, so what it really tests is the state after the close.
       l.Close();
       return serial::Result::Ok();
     },
     State::Closed, Kind::Ok, false},
    {"send on a lost line says why",
     [](Line& l, FakeSerial& f) {
       Opened(l, f);
       LoseIt(l, f);
     },
     State::Lost, [](Line& l, FakeSerial&) { return l.Send(kByte, 1); }, State::Lost, Kind::Closed, true},
    {"reopen while the device is away",
     [](Line& l, FakeSerial& f) {
       Opened(l, f);
       LoseIt(l, f);
       f.FailOpen = true;
     },
     State::Lost,
     [](Line& l, FakeSerial&) {
       // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
       // returns a value.
       EXPECT_FALSE(l.TryReconnect());
       return serial::Result::Ok();
     },
     State::Lost, Kind::Ok, false},
    {"reopen once the device is back",
     [](Line& l, FakeSerial& f) {
       Opened(l, f);
       LoseIt(l, f);
       f.LineGone = false;
     },
     State::Lost,
     [](Line& l, FakeSerial&) {
       EXPECT_TRUE(l.TryReconnect());
       return serial::Result::Ok();
     },
     State::Open, Kind::Ok, false},
    {"close a lost line",
     [](Line& l, FakeSerial& f) {
       Opened(l, f);
       LoseIt(l, f);
     },
     State::Lost,
     [](Line& l, FakeSerial&) {
       l.Close();
       return serial::Result::Ok();
     },
     State::Closed, Kind::Ok, false},
};

class LineStates : public ::testing::TestWithParam<Case> {};

// Runs one row: bring the line to its starting state, check that, apply the event, then compare
// state, kind and gone flag.
TEST_P(LineStates, EachEventLeadsWhereTheTableSays) {
  const Case& c = GetParam();
  FakeSerial fake;
  // The port is opened as "COM1", but failure details are to begin with this path; the prefix
  // check below relies on it.
  fake.DevicePath = "/dev/ttyUSB0";
  Line line(&fake);
  c.before(line, fake);
  // Fatal, since an event applied from the wrong state would prove nothing. The std::string on one
  // side makes this a comparison of text, not of pointers.
  ASSERT_EQ(Name(line.Now()), std::string(Name(c.from)));
  const serial::Result result = c.event(line, fake);
  EXPECT_EQ(Name(line.Now()), std::string(Name(c.to)));
  EXPECT_EQ(static_cast<int>(result.What), static_cast<int>(c.result));
  EXPECT_EQ(result.Gone, c.gone);
  // A failure names the device and the system's reason, for the message's second line.
  if (result.What != Kind::Ok && result.What != Kind::Closed) {
    EXPECT_EQ(result.Detail.rfind("/dev/", 0), 0u) << result.Detail;
  }
  // The reopen runs only while the line is lost.
  EXPECT_EQ(line.ReconnectTimer().isActive(), line.Now() == State::Lost);
}

// Test names may hold only letters, digits and underscores, so "open, no queues" becomes
// "open__no_queues". Names must stay unique after this replacement. The cast keeps std::isalnum
// defined for negative char values.
INSTANTIATE_TEST_SUITE_P(Table, LineStates, ::testing::ValuesIn(kCases), [](const auto& row) {
  std::string name;
  for (const char ch : std::string(row.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

// News that comes by itself goes out as signals: the loss once, the way back once, and the
// line's errors and echo start afresh with the reopened line.
TEST(LineNews, ALossAndTheWayBackAreToldOnceEach) {
  FakeSerial fake;
  Line line(&fake);
  QSignalSpy away(&line, &Line::WentAway);
  QSignalSpy back(&line, &Line::Back);
  ASSERT_TRUE(line.Open("COM1", {}));
  // Sets the echo mark and, below, one frame error, so that the checks after the reopen have
  // something to see cleared.
  line.NoteEcho();
  fake.PendingErrors = serial::kErrFrame;
  std::uint32_t errors = 0, waiting = 0;
  ASSERT_TRUE(line.Status(errors, waiting));
  EXPECT_EQ(line.ErrorCounts().Frame, 1u);

  LoseIt(line, fake);
  std::uint32_t status = 0;
  EXPECT_TRUE(line.Modem(status).Gone);  // no second loss for a call on the lost line
  EXPECT_EQ(away.count(), 1);
  // No DevicePath is set in this test, so the detail begins with the port's name.
  EXPECT_EQ(line.LostDetail(), "COM1: Input/output error");

  // The device must be back before the reopen is tried. TryReconnect is called directly, so the
  // test does not wait for the timer.
  fake.LineGone = false;
  ASSERT_TRUE(line.TryReconnect());
  EXPECT_EQ(back.count(), 1);
  EXPECT_TRUE(line.Reconnected());
  EXPECT_FALSE(line.Echoes());
  EXPECT_EQ(line.ErrorCounts().Frame, 0u);
}

}  // namespace
