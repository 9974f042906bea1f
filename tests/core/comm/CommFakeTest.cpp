// TComm against the recording fake: what it asks of the serial services, in which order,
// and what the user sees.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "FakeSerial.h"
#include "RecordingMessages.h"
#include "comm/Comm.h"

namespace serial {
// Readable failures for line states.
void PrintTo(const LineState& s, std::ostream* os) {
  *os << "{Baud " << s.BaudRate << " Bin " << s.fBinary << " fParity " << s.fParity
      << " CtsFlow " << s.fOutxCtsFlow << " DsrFlow " << s.fOutxDsrFlow << " Dtr "
      << int(s.fDtrControl) << " DsrSens " << s.fDsrSensitivity << " TXCont "
      << s.fTXContinueOnXoff << " OutX " << s.fOutX << " InX " << s.fInX << " ErrCh "
      << s.fErrorChar << " Null " << s.fNull << " Rts " << int(s.fRtsControl) << " Abort "
      << s.fAbortOnError << " XonLim " << s.XonLim << " XoffLim " << s.XoffLim << " Size "
      << int(s.ByteSize) << " Parity " << int(s.Parity) << " Stop " << int(s.StopBits)
      << " Xon " << int(s.XonChar) << " Xoff " << int(s.XoffChar) << " Err "
      << int(s.ErrorChar) << " Eof " << int(s.EofChar) << " Evt " << int(s.EvtChar) << "}";
}
}  // namespace serial

namespace {

using Calls = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// What a driver might report: every field the component does not own set to something
// other than its default, so a field it wrongly touches shows.
serial::LineState DriverDefaults() {
  serial::LineState s;
  s.BaudRate = 19200;
  s.fBinary = false;
  s.fParity = true;
  s.fOutxCtsFlow = false;
  s.fOutxDsrFlow = true;
  s.fDtrControl = 1;
  s.fDsrSensitivity = true;
  s.fTXContinueOnXoff = true;
  s.fOutX = false;
  s.fInX = false;
  s.fErrorChar = true;
  s.fNull = true;
  s.fRtsControl = 1;
  s.fAbortOnError = true;
  s.XonLim = 100;
  s.XoffLim = 200;
  s.ByteSize = 7;
  s.Parity = 2;
  s.StopBits = 2;
  s.XonChar = 0x21;
  s.XoffChar = 0x23;
  s.ErrorChar = '?';
  s.EofChar = 0x1A;
  s.EvtChar = '\n';
  return s;
}

class CommFakeTest : public ::testing::Test {
protected:
  void SetUp() override {
    serial::SetServices(&fake);
    // The tests drive the tick by hand. The event processing inside a tick must not run
    // the component's own timer and add ticks of its own.
    QObject::disconnect(&comm.PollTimer(), nullptr, nullptr, nullptr);
  }
  void TearDown() override { serial::SetServices(nullptr); }

  // Opens and forgets the calls made so far.
  void Open() {
    comm.SetPortOpen(true);
    ASSERT_TRUE(comm.PortOpen());
    fake.Calls.clear();
  }
  void Queue(const Bytes& bytes) { fake.Received.insert(fake.Received.end(), bytes.begin(), bytes.end()); }

  FakeSerial fake;  // outlives the component, whose port records into it
  RecordingMessages messages;
  TComm comm{nullptr};
};

TEST_F(CommFakeTest, NewComponentDefaults) {
  EXPECT_FALSE(comm.PortOpen());
  EXPECT_EQ(comm.CommPort(), TComPortNumber::pnCOM1);
  EXPECT_EQ(comm.BaudRate(), 9600);
  EXPECT_EQ(comm.GetHwHandShaking(), THwHandShaking::hhNone);
  EXPECT_EQ(comm.GetSwHandShaking(), TSwHandShaking::shNone);
  EXPECT_EQ(comm.DataBits(), TDataBits::DB8);
  EXPECT_EQ(comm.Parity(), TParity::None);
  EXPECT_EQ(comm.StopBits(), TStopBits::SB1);
  EXPECT_EQ(comm.InputLen(), 0);
  EXPECT_EQ(comm.RThreshold(), 0);
  EXPECT_FALSE(comm.GetDTRStatus());
  EXPECT_FALSE(comm.GetRTSStatus());
  EXPECT_FALSE(comm.Polling());
  EXPECT_FALSE(comm.PollTimer().isActive());
  EXPECT_EQ(comm.PollTimer().interval(), 10);
  EXPECT_EQ(comm.ReadCommEvent(), 0u);
  EXPECT_EQ(comm.ReadCommError(), 0u);
  EXPECT_TRUE(fake.Calls.empty());
  EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(CommFakeTest, OpenSetsUpThePortInOrder) {
  comm.SetPortOpen(true);
  EXPECT_EQ(fake.Calls, (Calls{"Open COM1", "SetupQueues 4096 4096", "Purge 0x0F", "GetLineState",
                               "SetLineState", "Escape 5", "Escape 4"}));
  EXPECT_TRUE(comm.PortOpen());
  EXPECT_TRUE(fake.PortIsOpen());
  EXPECT_TRUE(comm.Polling());
  EXPECT_TRUE(comm.GetDTRStatus());
  EXPECT_TRUE(messages.Shown.empty());

  // RTS follows what was remembered while closed.
  comm.SetPortOpen(false);
  EXPECT_FALSE(comm.Polling());
  EXPECT_FALSE(fake.PortIsOpen());
  comm.SetRTSStatus(true);
  fake.Calls.clear();
  comm.SetPortOpen(true);
  ASSERT_FALSE(fake.Calls.empty());
  EXPECT_EQ(fake.Calls.back(), "Escape 3");
}

TEST_F(CommFakeTest, OpenWritesBackWhatThePortReportedExceptItsOwnFields) {
  fake.Line = DriverDefaults();
  fake.Line.fOutxCtsFlow = true;  // flags the component leaves as it finds them
  fake.Line.fOutX = true;
  fake.Line.fInX = true;
  comm.SetPortOpen(true);
  ASSERT_EQ(fake.Written.size(), 1u);

  serial::LineState expected = DriverDefaults();
  expected.fOutxCtsFlow = true;
  expected.fOutX = true;
  expected.fInX = true;
  expected.BaudRate = 9600;
  expected.fBinary = true;
  expected.ByteSize = 8;
  expected.Parity = 0;
  expected.StopBits = 0;
  expected.fRtsControl = 0;  // fParity stays: no parity chosen
  EXPECT_EQ(fake.LastWritten(), expected);
}

TEST_F(CommFakeTest, FailedOpenReportsTheReasonAndStopsThere) {
  fake.FailOpen = true;
  fake.OpenFailReason = "/dev/ttyS0: no such device";
  comm.SetPortOpen(true);
  EXPECT_EQ(messages.Shown, (Calls{"Error opening serial port\n/dev/ttyS0: no such device"}));
  EXPECT_FALSE(comm.PortOpen());
  EXPECT_FALSE(comm.Polling());
  EXPECT_EQ(fake.Calls, (Calls{"Open COM1"}));

  fake.Calls.clear();
  comm.ProcTimer(nullptr);
  EXPECT_TRUE(fake.Calls.empty());
}

TEST_F(CommFakeTest, FailedQueueSetupClosesThePort) {
  fake.DevicePath = "/dev/ttyUSB0";
  fake.FailSetupQueues = true;
  fake.SetupQueuesFailReason = "out of memory";
  comm.SetPortOpen(true);
  EXPECT_EQ(messages.Shown, (Calls{"Cannot setup comm buffer\n/dev/ttyUSB0: out of memory"}));
  EXPECT_EQ(fake.Calls, (Calls{"Open COM1", "SetupQueues 4096 4096", "Close"}));
  EXPECT_FALSE(fake.PortIsOpen());
  EXPECT_FALSE(comm.PortOpen());
  EXPECT_FALSE(comm.Polling());
}

TEST_F(CommFakeTest, OpeningTwiceWarnsAndStopsPollingClosingTwiceIsSilent) {
  Open();
  comm.SetPortOpen(true);
  EXPECT_EQ(messages.Shown, (Calls{"COM Port has been opened!"}));
  EXPECT_FALSE(comm.Polling());
  EXPECT_TRUE(comm.PortOpen());
  EXPECT_TRUE(fake.Calls.empty());

  messages.Clear();
  comm.SetPortOpen(false);
  EXPECT_EQ(fake.Calls, (Calls{"Close"}));
  EXPECT_FALSE(comm.PortOpen());
  fake.Calls.clear();
  comm.SetPortOpen(false);
  EXPECT_TRUE(fake.Calls.empty());
  EXPECT_TRUE(messages.Shown.empty());
}

// Each setter: the same value does nothing, a new one is stored and, while open, applied
// by reading the port's state and writing it back changed.
struct SetterCase {
  const char* name;
  std::function<void(TComm&)> setSame;
  std::function<void(TComm&)> setNew;
  std::function<bool(const TComm&)> stored;
  std::function<bool(const serial::LineState&)> applied;
};

void PrintTo(const SetterCase& c, std::ostream* os) { *os << c.name; }

class CommSetterTest : public CommFakeTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(CommSetterTest, EqualValueDoesNothingNewValueIsAppliedWhileOpen) {
  const SetterCase& c = GetParam();
  // Closed: stored only.
  c.setNew(comm);
  EXPECT_TRUE(c.stored(comm));
  EXPECT_TRUE(fake.Calls.empty());
  // Opening applies it.
  comm.SetPortOpen(true);
  ASSERT_EQ(fake.Written.size(), 1u);
  EXPECT_TRUE(c.applied(fake.LastWritten()));

  // Open, from the defaults again.
  TComm fresh(nullptr);
  fresh.SetPortOpen(true);
  ASSERT_TRUE(fresh.PortOpen());
  fake.Calls.clear();
  c.setSame(fresh);
  EXPECT_TRUE(fake.Calls.empty());
  c.setNew(fresh);
  EXPECT_EQ(fake.Calls, (Calls{"GetLineState", "SetLineState"}));
  EXPECT_TRUE(c.applied(fake.LastWritten()));
  fake.Calls.clear();
  c.setNew(fresh);  // now equal
  EXPECT_TRUE(fake.Calls.empty());
  EXPECT_TRUE(messages.Shown.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Setters, CommSetterTest,
    ::testing::Values(
        SetterCase{"BaudRate", [](TComm& c) { c.SetBaudRate(9600); }, [](TComm& c) { c.SetBaudRate(4800); },
                   [](const TComm& c) { return c.BaudRate() == 4800; },
                   [](const serial::LineState& s) { return s.BaudRate == 4800; }},
        SetterCase{"HwHandShaking", [](TComm& c) { c.SetHwHandShaking(THwHandShaking::hhNone); },
                   [](TComm& c) { c.SetHwHandShaking(THwHandShaking::hhRTSCTS); },
                   [](const TComm& c) { return c.GetHwHandShaking() == THwHandShaking::hhRTSCTS; },
                   [](const serial::LineState& s) { return s.fRtsControl == 2; }},
        SetterCase{"SwHandShaking", [](TComm& c) { c.SetSwHandShaking(TSwHandShaking::shNone); },
                   [](TComm& c) { c.SetSwHandShaking(TSwHandShaking::shXonXoff); },
                   [](const TComm& c) { return c.GetSwHandShaking() == TSwHandShaking::shXonXoff; },
                   [](const serial::LineState& s) { return s.fOutX && s.fInX; }},
        SetterCase{"DataBits", [](TComm& c) { c.SetDataBits(TDataBits::DB8); },
                   [](TComm& c) { c.SetDataBits(TDataBits::DB6); },
                   [](const TComm& c) { return c.DataBits() == TDataBits::DB6; },
                   [](const serial::LineState& s) { return s.ByteSize == 6; }},
        SetterCase{"Parity", [](TComm& c) { c.SetParity(TParity::None); },
                   [](TComm& c) { c.SetParity(TParity::Even); },
                   [](const TComm& c) { return c.Parity() == TParity::Even; },
                   [](const serial::LineState& s) { return s.Parity == 2; }},
        SetterCase{"StopBits", [](TComm& c) { c.SetStopBits(TStopBits::SB1); },
                   [](TComm& c) { c.SetStopBits(TStopBits::SB2); },
                   [](const TComm& c) { return c.StopBits() == TStopBits::SB2; },
                   [](const serial::LineState& s) { return s.StopBits == 2; }}),
    [](const ::testing::TestParamInfo<SetterCase>& param) { return std::string(param.param.name); });

TEST_F(CommFakeTest, CommPortTakesEffectAtTheNextOpen) {
  Open();
  comm.SetCommPort(TComPortNumber::pnCOM2);
  EXPECT_EQ(comm.CommPort(), TComPortNumber::pnCOM2);
  EXPECT_TRUE(fake.Calls.empty());
  comm.SetPortOpen(false);
  comm.SetPortOpen(true);
  ASSERT_GE(fake.Calls.size(), 2u);
  EXPECT_EQ(fake.Calls[0], "Close");
  EXPECT_EQ(fake.Calls[1], "Open COM2");

  comm.SetPortOpen(false);
  comm.SetCommPort(TComPortNumber::pnCOM16);
  fake.Calls.clear();
  comm.SetPortOpen(true);
  EXPECT_EQ(fake.Calls.front(), "Open COM16");
}

// The line-state fields the component owns. Each case changes settings on an open port;
// the last state written must be what the port reported just before, with only the
// listed fields changed.
struct FieldCase {
  const char* name;
  std::function<void(TComm&, FakeSerial&)> act;
  std::function<void(serial::LineState&)> change;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class CommLineStateTest : public CommFakeTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(CommLineStateTest, OnlyTheOwnedFieldsChange) {
  const FieldCase& c = GetParam();
  fake.Line = DriverDefaults();
  Open();
  c.act(comm, fake);
  ASSERT_GE(fake.Written.size(), 2u);
  serial::LineState expected = fake.Written[fake.Written.size() - 2];
  c.change(expected);
  EXPECT_EQ(fake.LastWritten(), expected);
  EXPECT_TRUE(fake.LastWritten().fBinary);
}

using TC = TComm;
using LS = serial::LineState;

INSTANTIATE_TEST_SUITE_P(
    Fields, CommLineStateTest,
    ::testing::Values(
        FieldCase{"DB7", [](TC& c, FakeSerial&) { c.SetDataBits(TDataBits::DB7); }, [](LS& s) { s.ByteSize = 7; }},
        FieldCase{"DB5", [](TC& c, FakeSerial&) { c.SetDataBits(TDataBits::DB5); }, [](LS& s) { s.ByteSize = 5; }},
        FieldCase{"SB1_5", [](TC& c, FakeSerial&) { c.SetStopBits(TStopBits::SB1_5); }, [](LS& s) { s.StopBits = 1; }},
        FieldCase{"SB2", [](TC& c, FakeSerial&) { c.SetStopBits(TStopBits::SB2); }, [](LS& s) { s.StopBits = 2; }},
        // A chosen parity turns the driver's parity checking off.
        FieldCase{"Odd", [](TC& c, FakeSerial&) { c.SetParity(TParity::Odd); },
                  [](LS& s) { s.Parity = 1; s.fParity = false; }},
        FieldCase{"Even", [](TC& c, FakeSerial&) { c.SetParity(TParity::Even); },
                  [](LS& s) { s.Parity = 2; s.fParity = false; }},
        FieldCase{"Mark", [](TC& c, FakeSerial&) { c.SetParity(TParity::Mark); },
                  [](LS& s) { s.Parity = 3; s.fParity = false; }},
        FieldCase{"Space", [](TC& c, FakeSerial&) { c.SetParity(TParity::Space); },
                  [](LS& s) { s.Parity = 4; s.fParity = false; }},
        // Back to none: the checking stays as the port reports it (here switched on again
        // after the component turned it off).
        FieldCase{"NoneAfterMark",
                  [](TC& c, FakeSerial& f) {
                    c.SetParity(TParity::Mark);
                    f.Line.fParity = true;
                    c.SetParity(TParity::None);
                  },
                  [](LS& s) { s.Parity = 0; s.fParity = true; }},
        FieldCase{"RTSCTS", [](TC& c, FakeSerial&) { c.SetHwHandShaking(THwHandShaking::hhRTSCTS); },
                  [](LS& s) { s.fRtsControl = 2; s.fOutxCtsFlow = true; }},
        FieldCase{"NoneAfterRTSCTS",
                  [](TC& c, FakeSerial&) {
                    c.SetHwHandShaking(THwHandShaking::hhRTSCTS);
                    c.SetHwHandShaking(THwHandShaking::hhNone);
                  },
                  [](LS& s) { s.fRtsControl = 0; }},  // CTS flow stays as reported (on)
        FieldCase{"NoneRTSON", [](TC& c, FakeSerial&) { c.SetHwHandShaking(THwHandShaking::hhNoneRTSON); },
                  [](LS& s) { s.fRtsControl = 1; }},
        FieldCase{"XonXoff", [](TC& c, FakeSerial&) { c.SetSwHandShaking(TSwHandShaking::shXonXoff); },
                  [](LS& s) { s.fOutX = true; s.fInX = true; }},
        FieldCase{"NoneAfterXonXoff",
                  [](TC& c, FakeSerial&) {
                    c.SetSwHandShaking(TSwHandShaking::shXonXoff);
                    c.SetSwHandShaking(TSwHandShaking::shNone);
                  },
                  [](LS&) {}},  // XON/XOFF stay on as reported
        FieldCase{"Baud115200", [](TC& c, FakeSerial&) { c.SetBaudRate(115200); },
                  [](LS& s) { s.BaudRate = 115200; }}),
    [](const ::testing::TestParamInfo<FieldCase>& param) { return std::string(param.param.name); });

// Settings the driver refuses (a speed it cannot run at) are reported, and the component
// tells the settings the line kept, never the ones it asked for.
TEST_F(CommFakeTest, RefusedSettingsAreReportedAndTheLineKeepsItsOwn) {
  fake.DevicePath = "/dev/ttyUSB0";
  Open();
  fake.FailSetLineState = true;
  fake.SetLineStateFailReason = "the driver refused speed 56000";
  comm.SetBaudRate(56000);
  EXPECT_EQ(messages.Shown, (Calls{"Error setting serial port\n/dev/ttyUSB0: the driver refused speed 56000"}));
  EXPECT_EQ(comm.BaudRate(), 9600);
  EXPECT_EQ(fake.Line.BaudRate, 9600);
  EXPECT_EQ(fake.Calls, (Calls{"GetLineState", "SetLineState", "GetLineState"}));

  // At open the line runs as the port had it, the stored format included.
  comm.SetPortOpen(false);
  comm.SetBaudRate(14400);
  comm.SetDataBits(TDataBits::DB7);
  comm.SetParity(TParity::Odd);
  fake.Line.BaudRate = 38400;
  messages.Clear();
  comm.SetPortOpen(true);
  EXPECT_TRUE(comm.PortOpen());
  EXPECT_EQ(messages.FirstLines(), (Calls{"Error setting serial port"}));
  EXPECT_EQ(comm.BaudRate(), 38400);
  EXPECT_EQ(comm.DataBits(), TDataBits::DB8);
  EXPECT_EQ(comm.Parity(), TParity::None);

  // Once the driver takes it, the speed asked for is applied as usual.
  fake.FailSetLineState = false;
  messages.Clear();
  comm.SetBaudRate(56000);
  EXPECT_EQ(comm.BaudRate(), 56000);
  EXPECT_EQ(fake.Line.BaudRate, 56000);
  EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(CommFakeTest, ModemLinesAreRememberedWhileClosedAndDrivenWhileOpen) {
  comm.SetDTRStatus(true);
  comm.SetRTSStatus(true);
  comm.SetDTRStatus(false);
  EXPECT_TRUE(fake.Calls.empty());
  EXPECT_FALSE(comm.GetDTRStatus());
  EXPECT_TRUE(comm.GetRTSStatus());

  Open();
  EXPECT_TRUE(comm.GetDTRStatus());  // opening raises DTR

  const struct {
    bool dtr;  // else RTS
    bool on;
    const char* call;
  } steps[] = {{true, false, "Escape 6"}, {true, true, "Escape 5"},
               {false, false, "Escape 4"}, {false, true, "Escape 3"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.call);
    fake.Calls.clear();
    if (step.dtr) {
      comm.SetDTRStatus(step.on);
      EXPECT_EQ(comm.GetDTRStatus(), step.on);
    } else {
      comm.SetRTSStatus(step.on);
      EXPECT_EQ(comm.GetRTSStatus(), step.on);
    }
    EXPECT_EQ(fake.Calls, (Calls{step.call}));
  }
}

TEST_F(CommFakeTest, OutputByteWritesOneByteAtATime) {
  Open();
  const Bytes bytes{0xA1, 0x00, 0x02, 0x7F, 0x80, 0xFF, 0x0D, 0x0A, 0x11};
  EXPECT_TRUE(comm.OutputByte(ByteArray(bytes)));
  EXPECT_EQ(fake.Calls, (Calls{"Write 1 A1", "Write 1 00", "Write 1 02", "Write 1 7F", "Write 1 80",
                               "Write 1 FF", "Write 1 0D", "Write 1 0A", "Write 1 11"}));
  EXPECT_EQ(fake.BytesWritten, bytes);

  fake.Calls.clear();
  EXPECT_TRUE(comm.OutputByte(ByteArray()));
  EXPECT_TRUE(fake.Calls.empty());
  EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(CommFakeTest, OutputOnAClosedPortIsRefused) {
  EXPECT_FALSE(comm.OutputByte(ByteArray{1, 2}));
  EXPECT_FALSE(comm.OutputString("AB"));
  EXPECT_EQ(messages.Shown, (Calls{"COM Port is not opened yet!", "COM Port is not opened yet!"}));
  EXPECT_TRUE(fake.Calls.empty());
}

TEST_F(CommFakeTest, FailedWriteEndsTheOutputWithOneMessage) {
  fake.DevicePath = "/dev/ttyUSB0";
  fake.FailWriteFrom = 3;
  fake.WriteFailReason = "Input/output error";
  Open();
  EXPECT_FALSE(comm.OutputByte(ByteArray{1, 2, 3, 4, 5}));
  EXPECT_EQ(fake.Calls, (Calls{"Write 1 01", "Write 1 02", "Write 1 03"}));
  EXPECT_EQ(fake.BytesWritten, (Bytes{1, 2}));
  EXPECT_EQ(messages.Shown, (Calls{"Error writing to serial port\n/dev/ttyUSB0: Input/output error"}));

  messages.Clear();
  EXPECT_FALSE(comm.OutputString("xyz"));
  EXPECT_EQ(messages.Shown, (Calls{"Error writing to serial port\n/dev/ttyUSB0: Input/output error"}));
}

// ---- A line that goes away ------------------------------------------------------------------

constexpr const char* kBack = "It is opened again as soon as the device is back.";

// Whichever call finds the line gone, the loss is said once: by that call where it reports
// failures, else by the caller that gives up (a transfer, with the line's result) or the poll.
TEST_F(CommFakeTest, ALostLineIsSaidOnceWhicheverCallFindsIt) {
  const std::string detail = "/dev/ttyUSB0: Input/output error";
  const struct {
    const char* call;
    std::function<void(TComm&, FakeSerial&)> fail;
    Calls said;
  } cases[] = {
      {"a write",
       [](TComm& c, FakeSerial& f) {
         f.FailWriteFrom = f.Writes + 1;
         c.OutputByte(ByteArray{1, 2});
       },
       {"Error writing to serial port\n" + detail + "\n" + kBack}},
      {"a transfer's look at the queue",
       [](TComm& c, FakeSerial& f) {
         f.FailClearError = true;
         std::uint32_t errors = 0;
         std::uint32_t waiting = 0;
         const serial::Result looked = c.Line().Status(errors, waiting);
         EXPECT_FALSE(looked);
         c.ShowFailure(TComm::Doing::Reading, looked);
       },
       {"Error reading from serial port\n" + detail + "\n" + kBack}},
      {"the poll",
       [](TComm& c, FakeSerial& f) {
         f.FailClearError = true;
         c.ProcTimer(nullptr);
       },
       {"Error reading from serial port\n" + detail + "\n" + kBack}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    FakeSerial line;
    line.DevicePath = "/dev/ttyUSB0";
    serial::SetServices(&line);
    RecordingMessages said;
    {
      TComm port(nullptr);
      port.SetPortOpen(true);
      ASSERT_TRUE(port.PortOpen());
      line.LineGone = true;
      c.fail(port, line);
      EXPECT_EQ(said.Shown, c.said);
      EXPECT_TRUE(port.Line().Lost());
      EXPECT_FALSE(port.PortOpen());
      EXPECT_FALSE(line.PortIsOpen());
      // Afterwards each command says that the port is not open, and why.
      said.Clear();
      EXPECT_FALSE(port.OutputByte(ByteArray{3}));
      EXPECT_EQ(said.Shown, Calls{"COM Port is not opened yet!\n" + detail + "\n" + kBack});
    }
    serial::SetServices(&fake);
  }
}

// A failure of a device that is still there (a refused setting, a busy line) is no loss.
TEST_F(CommFakeTest, AFailureOfADeviceStillThereStartsNoReconnecting) {
  fake.FailWriteFrom = 1;
  Open();
  EXPECT_FALSE(comm.OutputByte(ByteArray{1}));
  EXPECT_TRUE(comm.PortOpen());
  EXPECT_FALSE(comm.Line().Lost());
  EXPECT_FALSE(comm.Line().ReconnectTimer().isActive());
}

// Reopening runs only while the port is lost: once a second, quietly, by the port's name,
// and the port comes back as an open sets it up, at the speed it had.
TEST_F(CommFakeTest, ALostPortIsReopenedByNameOnceASecondUntilItIsBack) {
  Open();
  EXPECT_FALSE(comm.Line().ReconnectTimer().isActive());
  comm.SetRTSStatus(true);
  comm.SetBaudRate(4800);
  QSignalSpy changes(&comm, &TComm::StateChanged);
  fake.LineGone = true;
  fake.FailWriteFrom = fake.Writes + 1;
  comm.OutputByte(ByteArray{1});
  ASSERT_TRUE(comm.Line().Lost());
  EXPECT_GE(changes.count(), 1);
  EXPECT_TRUE(comm.Line().ReconnectTimer().isActive());
  EXPECT_EQ(comm.Line().ReconnectTimer().interval(), 1000);

  messages.Clear();
  fake.Calls.clear();
  fake.FailOpen = true;
  EXPECT_FALSE(comm.Line().TryReconnect());
  EXPECT_EQ(fake.Calls, Calls{"Open COM1"});
  EXPECT_TRUE(messages.Shown.empty());
  EXPECT_TRUE(comm.Line().Lost());

  fake.FailOpen = false;
  fake.LineGone = false;
  fake.FailWriteFrom = 0;
  fake.Calls.clear();
  changes.clear();
  // The component's own timer brings it back.
  ASSERT_TRUE(QTest::qWaitFor([this] { return comm.PortOpen(); }, 3000));
  EXPECT_EQ(fake.Calls, (Calls{"Open COM1", "SetupQueues 4096 4096", "Purge 0x0F", "GetLineState", "SetLineState",
                               "Escape 5", "Escape 3"}));
  EXPECT_EQ(fake.LastWritten().BaudRate, 4800);
  EXPECT_TRUE(comm.Line().Reconnected());
  EXPECT_FALSE(comm.Line().Lost());
  EXPECT_FALSE(comm.Line().ReconnectTimer().isActive());
  EXPECT_GE(changes.count(), 1);
  EXPECT_TRUE(messages.Shown.empty());

  // The owner closing or opening the port ends the waiting as well.
  fake.LineGone = true;
  fake.FailWriteFrom = fake.Writes + 1;
  comm.OutputByte(ByteArray{1});
  ASSERT_TRUE(comm.Line().ReconnectTimer().isActive());
  comm.SetPortOpen(false);
  EXPECT_FALSE(comm.Line().Lost());
  EXPECT_FALSE(comm.Line().ReconnectTimer().isActive());
}

TEST_F(CommFakeTest, OutputStringIsOneWrite) {
  Open();
  EXPECT_TRUE(comm.OutputString(std::string("AB\0C", 4)));
  EXPECT_TRUE(comm.OutputString(""));
  EXPECT_EQ(fake.Calls, (Calls{"Write 4 41 42 00 43", "Write 0"}));
  EXPECT_TRUE(messages.Shown.empty());
}

// "Hold the bus while idle" off: RTS is on only while the bytes go out, and is dropped once
// they have left the line; a listener (RTS off) never takes the bus. On, nothing changes.
TEST_F(CommFakeTest, AReleasedBusIsTakenOnlyWhileSending) {
  const struct {
    bool hold;
    bool rts;
    Calls calls;
  } cases[] = {
      {true, true, {"Escape 3", "Write 1 A1", "Write 1 55"}},
      {false, true, {"Escape 4", "Escape 3", "Write 1 A1", "Write 1 55", "Drain", "Escape 4"}},
      {false, false, {"Escape 4", "Write 1 A1", "Write 1 55"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hold ? "held" : "released") + (c.rts ? ", talking" : ", listening"));
    comm.SetPortOpen(false);
    comm.Line().SetHoldBus(c.hold);
    Open();
    comm.SetRTSStatus(c.rts);
    EXPECT_TRUE(comm.OutputByte(ByteArray{0xA1, 0x55}));
    EXPECT_EQ(fake.Calls, c.calls);
    EXPECT_EQ(comm.GetRTSStatus(), c.rts);  // what the callers asked for, whatever reaches the line
  }
  // Released while open: RTS goes off at once; held again: back on.
  comm.Line().SetHoldBus(true);
  fake.Calls.clear();
  comm.SetRTSStatus(true);
  comm.Line().SetHoldBus(false);
  comm.Line().SetHoldBus(true);
  EXPECT_EQ(fake.Calls, (Calls{"Escape 3", "Escape 4", "Escape 3"}));
  EXPECT_TRUE(messages.Shown.empty());
}

// The poll tick, driven by hand.
class CommTickTest : public CommFakeTest {
protected:
  void SetUp() override {
    CommFakeTest::SetUp();
    comm.SetOnModemStateChange([this](TComm* sender, std::uint32_t mask) {
      EXPECT_EQ(sender, &comm);
      modemEvents.push_back(mask);
    });
    comm.SetOnReceiveError([this](TComm*, std::uint32_t mask) { errorEvents.push_back(mask); });
    comm.SetOnReceiveData([this](TComm*) { ++dataEvents; });
  }
  void Tick() { comm.ProcTimer(nullptr); }

  std::vector<std::uint32_t> modemEvents;
  std::vector<std::uint32_t> errorEvents;
  int dataEvents = 0;
};

TEST_F(CommTickTest, ModemLinesBecomeCommEvent) {
  Open();
  Tick();
  EXPECT_EQ(fake.Calls, (Calls{"ClearError", "ModemStatus"}));

  using namespace serial;
  const struct {
    std::uint32_t lines;
    std::uint32_t event;
    bool cts, dsr, ring, cd;
  } steps[] = {
      {kModemCts | kModemDsr, 24, true, true, false, false},
      {kModemCts | kModemDsr, 24, true, true, false, false},  // reported again, every tick
      {kModemDsr, 16, false, true, false, false},
      {kModemCts | kModemDsr | kModemRing | kModemCd, 312, true, true, true, true},
      {kModemCd, 32, false, false, false, true},
      {0, 0, false, false, false, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.event);
    fake.ModemBits = step.lines;
    modemEvents.clear();
    Tick();
    EXPECT_EQ(comm.ReadCommEvent(), step.event);
    EXPECT_EQ(comm.ReadCTSHolding(), step.cts);
    EXPECT_EQ(comm.ReadDSRHolding(), step.dsr);
    EXPECT_EQ(comm.ReadRIHolding(), step.ring);
    EXPECT_EQ(comm.ReadCDHolding(), step.cd);
    EXPECT_EQ(modemEvents, step.event ? std::vector<std::uint32_t>{step.event} : std::vector<std::uint32_t>{});
  }
  Tick();
  EXPECT_TRUE(modemEvents.empty());
}

TEST_F(CommTickTest, LineErrorsBecomeCommError) {
  Open();
  fake.PendingErrors = serial::kErrFrame | serial::kErrOverrun;
  Tick();
  EXPECT_EQ(comm.ReadCommError(), serial::kErrFrame | serial::kErrOverrun);
  EXPECT_EQ(errorEvents, (std::vector<std::uint32_t>{serial::kErrFrame | serial::kErrOverrun}));

  Tick();  // the driver has nothing new
  EXPECT_EQ(comm.ReadCommError(), 0u);
  EXPECT_EQ(errorEvents.size(), 1u);
  EXPECT_TRUE(modemEvents.empty());
}

TEST_F(CommTickTest, ReceiveDataFiresWhileTheThresholdIsReached) {
  Open();
  Queue({1, 2, 3, 4, 5, 6, 7, 8, 9});
  Tick();
  EXPECT_EQ(dataEvents, 0);  // threshold 0: never

  fake.Received.clear();
  comm.SetRThreshold(5);
  Queue({1, 2, 3, 4});
  Tick();
  EXPECT_EQ(dataEvents, 0);
  Queue({5});
  Tick();
  Tick();
  EXPECT_EQ(dataEvents, 2);  // on every tick until they are read
  comm.ReadInputByte();
  Tick();
  EXPECT_EQ(dataEvents, 2);
}

TEST_F(CommTickTest, ClosedPortTickDoesNothingAndClosingKeepsTheState) {
  Open();
  fake.ModemBits = serial::kModemCts | serial::kModemRing;
  fake.PendingErrors = serial::kErrParity;
  Tick();
  comm.SetPortOpen(false);
  EXPECT_EQ(comm.ReadCommEvent(), 8u + 256u);
  EXPECT_EQ(comm.ReadCommError(), serial::kErrParity);
  EXPECT_TRUE(comm.ReadCTSHolding());
  EXPECT_TRUE(comm.ReadRIHolding());

  fake.Calls.clear();
  modemEvents.clear();
  errorEvents.clear();
  Tick();
  EXPECT_TRUE(fake.Calls.empty());
  EXPECT_TRUE(modemEvents.empty());
  EXPECT_TRUE(errorEvents.empty());

  comm.GetModemState();
  EXPECT_EQ(messages.Shown, (Calls{"COM Port is not opened yet!"}));
  EXPECT_TRUE(fake.Calls.empty());
}

TEST_F(CommTickTest, HandlerMayCloseThePort) {
  Open();
  comm.SetRThreshold(1);
  Queue({1});
  fake.ModemBits = serial::kModemCts;
  comm.SetOnReceiveData([](TComm* sender) { sender->SetPortOpen(false); });
  Tick();
  EXPECT_FALSE(comm.PortOpen());
  EXPECT_EQ(fake.Calls, (Calls{"ClearError", "Close"}));
}

// A handler may destroy the component, or have it destroyed by an event the tick lets
// through; the tick must then stop where it is. The component lives in storage of the
// test's own, so a tick that went on would find the destroyed component's fields as they
// were, its handlers included, and call them: the recorded events show it, where freed
// heap memory would only be read by chance.
enum class DestroyedBy { DataHandler, PostedEvent, ModemHandler };

struct DestroyCase {
  const char* name;
  DestroyedBy by;
  std::vector<std::string> events;
  Calls calls;
};

void PrintTo(const DestroyCase& c, std::ostream* os) { *os << c.name; }

// Handlers capture only a pointer to this, so each std::function keeps its target inside
// itself and a call through a destroyed one still reaches the recorder.
struct Doomed {
  explicit Doomed(DestroyedBy how) : by(how) { comm = new (storage) TComm(nullptr); }
  ~Doomed() {
    if (alive) comm->~TComm();
  }
  Doomed(const Doomed&) = delete;
  Doomed& operator=(const Doomed&) = delete;

  void Destroy() {
    comm->~TComm();
    alive = false;
    events.push_back("destroyed");
  }

  alignas(TComm) unsigned char storage[sizeof(TComm)];
  TComm* comm = nullptr;
  DestroyedBy by;
  bool alive = true;
  std::vector<std::string> events;
};

class CommDestroyTest : public CommFakeTest, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(CommDestroyTest, NothingRunsOnceTheComponentIsGone) {
  const DestroyCase& c = GetParam();
  Doomed d(c.by);
  d.comm->SetPortOpen(true);
  ASSERT_TRUE(d.comm->PortOpen());
  // A first tick leaves CommEvent non-zero; with an error waiting, every later step of the
  // next tick has an event to fire.
  d.comm->SetRThreshold(1);
  Queue({1});
  fake.ModemBits = serial::kModemCts;
  d.comm->ProcTimer(nullptr);
  QObject::disconnect(&d.comm->PollTimer(), nullptr, nullptr, nullptr);
  Doomed* r = &d;
  d.comm->SetOnReceiveData([r](TComm*) {
    r->events.push_back("data");
    if (r->by == DestroyedBy::DataHandler) r->Destroy();
    if (r->by == DestroyedBy::PostedEvent)
      QMetaObject::invokeMethod(QCoreApplication::instance(), [r] { r->Destroy(); }, Qt::QueuedConnection);
  });
  d.comm->SetOnModemStateChange([r](TComm*, std::uint32_t) {
    r->events.push_back("modem");
    if (r->by == DestroyedBy::ModemHandler) r->Destroy();
  });
  d.comm->SetOnReceiveError([r](TComm*, std::uint32_t) { r->events.push_back("error"); });
  fake.PendingErrors = serial::kErrFrame;
  fake.Calls.clear();

  d.comm->ProcTimer(nullptr);
  EXPECT_FALSE(d.alive);
  EXPECT_EQ(d.events, c.events);
  EXPECT_EQ(fake.Calls, c.calls);  // nothing asked of the port after "Close"
}

INSTANTIATE_TEST_SUITE_P(
    Destroy, CommDestroyTest,
    ::testing::Values(DestroyCase{"InTheReceiveHandler", DestroyedBy::DataHandler, {"data", "destroyed"},
                                  {"ClearError", "Close"}},
                      DestroyCase{"ByAnEventTheTickLetsThrough", DestroyedBy::PostedEvent,
                                  {"data", "destroyed"}, {"ClearError", "ModemStatus", "Close"}},
                      DestroyCase{"InTheModemHandler", DestroyedBy::ModemHandler,
                                  {"data", "modem", "destroyed"}, {"ClearError", "ModemStatus", "Close"}}),
    [](const ::testing::TestParamInfo<DestroyCase>& param) { return std::string(param.param.name); });

// The real timer drives the tick, and a tick reports in this order: bytes waiting, the
// modem lines, the line errors. A tick lets events through, so another may run inside it;
// the order is therefore read from where each event shows first, and every tick has all
// three to report (the receive handler keeps an error waiting for the next status query).
TEST_F(CommFakeTest, TheTimerTicksAndEachTickReportsInOrder) {
  TComm polled(nullptr);
  QEventLoop loop;
  std::vector<std::string> events;
  polled.SetOnReceiveData([&](TComm*) {
    events.push_back("data");
    fake.PendingErrors = serial::kErrFrame;
  });
  polled.SetOnModemStateChange([&](TComm*, std::uint32_t) { events.push_back("modem"); });
  polled.SetOnReceiveError([&](TComm*, std::uint32_t) {
    events.push_back("error");
    loop.quit();
  });
  polled.SetRThreshold(1);
  polled.SetPortOpen(true);
  ASSERT_TRUE(polled.PollTimer().isActive());
  Queue({1});
  fake.ModemBits = serial::kModemCts;
  fake.PendingErrors = serial::kErrFrame;
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a way out if no tick ever comes
  loop.exec();
  polled.SetPortOpen(false);

  auto first = [&](const char* event) { return std::find(events.begin(), events.end(), event) - events.begin(); };
  ASSERT_LT(first("error"), static_cast<std::ptrdiff_t>(events.size())) << "no tick reported an error";
  EXPECT_LT(first("data"), first("modem"));
  EXPECT_LT(first("modem"), first("error"));
}

TEST_F(CommFakeTest, TheTimerRunsOnlyWhileAHandlerListens) {
  comm.SetOnModemStateChange([](TComm*, std::uint32_t) {});
  EXPECT_FALSE(comm.PollTimer().isActive());  // closed
  comm.SetOnModemStateChange(nullptr);

  Open();
  EXPECT_TRUE(comm.Polling());
  EXPECT_FALSE(comm.PollTimer().isActive());
  comm.SetOnReceiveError([](TComm*, std::uint32_t) {});
  EXPECT_TRUE(comm.PollTimer().isActive());
  comm.SetOnReceiveData([](TComm*) {});
  comm.SetOnReceiveError(nullptr);
  EXPECT_TRUE(comm.PollTimer().isActive());
  comm.SetOnReceiveData(nullptr);
  EXPECT_FALSE(comm.PollTimer().isActive());

  comm.SetOnModemStateChange([](TComm*, std::uint32_t) {});
  EXPECT_TRUE(comm.PollTimer().isActive());
  comm.SetPortOpen(true);  // opened twice: polling stops, handler or not
  EXPECT_FALSE(comm.Polling());
  EXPECT_FALSE(comm.PollTimer().isActive());
  comm.SetPortOpen(false);
  comm.SetPortOpen(true);
  EXPECT_TRUE(comm.PollTimer().isActive());
  comm.SetPortOpen(false);
  EXPECT_FALSE(comm.PollTimer().isActive());
}

// With no handler nobody ticks; the status properties then ask the port, and answer what
// a tick would have found.
TEST_F(CommFakeTest, WithNobodyPollingTheStatusIsAskedOfThePort) {
  Open();
  fake.ModemBits = serial::kModemCts | serial::kModemDsr;
  EXPECT_TRUE(comm.ReadCTSHolding());
  EXPECT_EQ(fake.Calls, (Calls{"ModemStatus"}));
  EXPECT_TRUE(comm.ReadDSRHolding());
  EXPECT_FALSE(comm.ReadRIHolding());
  EXPECT_FALSE(comm.ReadCDHolding());
  EXPECT_EQ(comm.ReadCommEvent(), 24u);
  fake.ModemBits = serial::kModemRing | serial::kModemCd;
  EXPECT_EQ(comm.ReadCommEvent(), 288u);
  EXPECT_FALSE(comm.ReadCTSHolding());
  fake.PendingErrors = serial::kErrParity;
  EXPECT_EQ(comm.ReadCommError(), serial::kErrParity);
  EXPECT_EQ(comm.ReadCommError(), 0u);  // the query cleared it, as a tick's does
  EXPECT_TRUE(messages.Shown.empty());

  // A handler assigned: the timer polls, and the properties give what the last tick found.
  comm.SetOnModemStateChange([](TComm*, std::uint32_t) {});
  fake.ModemBits = 0;
  fake.PendingErrors = serial::kErrFrame;
  fake.Calls.clear();
  EXPECT_EQ(comm.ReadCommEvent(), 288u);
  EXPECT_TRUE(comm.ReadRIHolding());
  EXPECT_EQ(comm.ReadCommError(), 0u);
  EXPECT_TRUE(fake.Calls.empty());

  // Closed, or open but not polling: the last values, nothing asked.
  comm.SetOnModemStateChange(nullptr);
  comm.SetPortOpen(true);
  EXPECT_EQ(comm.ReadCommEvent(), 288u);
  comm.SetPortOpen(false);
  EXPECT_TRUE(comm.ReadCDHolding());
  EXPECT_EQ(comm.ReadCommError(), 0u);
  EXPECT_EQ(fake.Calls, (Calls{"Close"}));
}

// The read step.
TEST_F(CommFakeTest, ReadTakesAllThatWaitsInOrder) {
  Open();
  const Bytes bytes{0x41, 0x00, 0x42, 0xFF, 0x00, 0x0D, 0x0A, 0x7E, 0x01};
  Queue(bytes);
  const ByteArray got = comm.ReadInputByte();
  EXPECT_EQ(fake.Calls, (Calls{"ClearError", "Read 9"}));
  EXPECT_EQ(got.ToVector(), bytes);
  // Nothing new: the text of the same bytes, zeros kept.
  EXPECT_EQ(comm.ReadInputData(), std::string(bytes.begin(), bytes.end()));
  EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(CommFakeTest, NothingWaitingKeepsTheLastBytesButRenewsCommError) {
  // Polled (a handler listens), so CommError reads what the read step stored rather than
  // asking the port again.
  comm.SetOnReceiveError([](TComm*, std::uint32_t) {});
  Open();
  Queue({1, 2, 3});
  const ByteArray first = comm.ReadInputByte();
  fake.Calls.clear();
  fake.PendingErrors = serial::kErrBreak;
  const ByteArray again = comm.ReadInputByte();
  EXPECT_TRUE(again.SharesStorageWith(first));
  EXPECT_EQ(comm.ReadCommError(), serial::kErrBreak);
  EXPECT_EQ(fake.Calls, (Calls{"ClearError"}));
}

// How much one read takes, for the bytes waiting and InputLen.
struct ReadCase {
  const char* name;
  std::int32_t inputLen;
  std::size_t waiting;
  std::size_t taken;
  const char* readCall;  // null: not checked
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class CommReadAmountTest : public CommFakeTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(CommReadAmountTest, TakesTheRightAmount) {
  const ReadCase& c = GetParam();
  Open();
  Bytes waiting(c.waiting);
  for (std::size_t i = 0; i < waiting.size(); ++i) waiting[i] = static_cast<std::uint8_t>(i * 7 + 1);
  Queue(waiting);
  comm.SetInputLen(c.inputLen);
  const ByteArray got = comm.ReadInputByte();
  EXPECT_EQ(got.ToVector(), Bytes(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(c.taken)));
  EXPECT_EQ(fake.Received.size(), c.waiting - c.taken);
  ASSERT_EQ(fake.Calls.size(), 2u);
  EXPECT_EQ(fake.Calls[0], "ClearError");
  if (c.readCall) {
    EXPECT_EQ(fake.Calls[1], c.readCall);
  }
  for (const std::string& call : fake.Calls) {
    if (call.rfind("Read ", 0) == 0) {
      EXPECT_LE(std::stoul(call.substr(5)), 4096u) << call;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, CommReadAmountTest,
    ::testing::Values(ReadCase{"AllWaiting", 0, 9, 9, "Read 9"},
                      ReadCase{"FullBuffer", 0, 4096, 4096, "Read 4096"},
                      ReadCase{"InputLenBelowWaiting", 5, 9, 5, "Read 5"},
                      ReadCase{"InputLenAboveWaiting", 12, 9, 9, nullptr},
                      ReadCase{"InputLenBeyondBuffer", 5000, 4096, 4096, "Read 4096"},
                      ReadCase{"InputLenBeyondBufferFewWaiting", 100000, 9, 9, nullptr},
                      ReadCase{"NegativeInputLenMeansAll", -3, 9, 9, "Read 9"}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

TEST_F(CommFakeTest, MoreThanTheBufferIsPurgedAndTheLastBytesStay) {
  Open();
  Queue({7, 8});
  const ByteArray before = comm.ReadInputByte();
  fake.Calls.clear();
  Queue(Bytes(4097, 0x55));
  const ByteArray after = comm.ReadInputByte();
  EXPECT_EQ(fake.Calls, (Calls{"ClearError", "Purge 0x08"}));
  EXPECT_TRUE(fake.Received.empty());
  EXPECT_TRUE(after.SharesStorageWith(before));
  EXPECT_EQ(after.ToVector(), (Bytes{7, 8}));
}

TEST_F(CommFakeTest, ShortReadKeepsOnlyTheBytesDelivered) {
  Open();
  Queue(Bytes(9, 0xAA));
  ASSERT_EQ(comm.ReadInputByte().Length(), 9u);
  Queue({1, 2, 3, 4, 5, 6, 7, 8, 9});
  fake.ReadLimit = 3;
  EXPECT_EQ(comm.ReadInputByte().ToVector(), (Bytes{1, 2, 3}));
  EXPECT_EQ(comm.ReadInputData(), std::string("\x04\x05\x06", 3));
  EXPECT_EQ(fake.Received.size(), 3u);
}

TEST_F(CommFakeTest, HeldBytesAreSharedUntilTheNextRead) {
  Open();
  Queue({1, 2, 3});
  ByteArray first = comm.ReadInputByte();
  Queue({4, 5, 6});
  ByteArray second = comm.ReadInputByte();
  EXPECT_EQ(first.ToVector(), (Bytes{1, 2, 3}));
  EXPECT_EQ(second.ToVector(), (Bytes{4, 5, 6}));

  // Nothing new to read: the component hands out the very bytes it handed out before.
  second[0] = 0x99;
  EXPECT_EQ(comm.ReadInputByte().ToVector(), (Bytes{0x99, 5, 6}));
  first[0] = 0x77;
  EXPECT_EQ(comm.ReadInputByte().ToVector(), (Bytes{0x99, 5, 6}));
}

TEST_F(CommFakeTest, InDataCount) {
  EXPECT_EQ(comm.ReadInDataCount(), 0u);
  comm.SetInDataCount(0);
  EXPECT_TRUE(fake.Calls.empty());
  EXPECT_TRUE(messages.Shown.empty());

  Open();
  Queue({1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(comm.ReadInDataCount(), 7u);
  EXPECT_EQ(fake.Calls, (Calls{"ClearError"}));

  fake.Calls.clear();
  comm.SetInDataCount(7);
  EXPECT_TRUE(fake.Calls.empty());
  comm.SetInDataCount(0);
  EXPECT_EQ(fake.Calls, (Calls{"Purge 0x08"}));
  EXPECT_TRUE(fake.Received.empty());
  EXPECT_EQ(comm.ReadInDataCount(), 0u);
}

TEST_F(CommFakeTest, ReadingAClosedPortGivesTheLastBytes) {
  Open();
  Queue({1, 2, 3});
  const ByteArray last = comm.ReadInputByte();
  comm.SetPortOpen(false);
  fake.Calls.clear();

  comm.ReadProcess();  // the read step on its own refuses too
  const ByteArray got = comm.ReadInputByte();
  EXPECT_TRUE(got.SharesStorageWith(last));
  EXPECT_EQ(comm.ReadInputData(), std::string("\x01\x02\x03", 3));
  EXPECT_EQ(messages.Shown, (Calls{"COM Port is not opened yet!", "COM Port is not opened yet!",
                                   "COM Port is not opened yet!"}));
  EXPECT_TRUE(fake.Calls.empty());
}

}  // namespace
