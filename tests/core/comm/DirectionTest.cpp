// Who turns the line round: the driver's RS-485 mode (set at the open, put back at the
// close, a refusal said once), RTS active low (every switch inverted) and the delays around
// sending, against the recording fake; the real backend on a pseudo-terminal, which has no
// RS-485 mode; and RTS active low through a device server, as the server sees it.
#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <string>
#include <vector>

#include "FakeSerial.h"
#include "Pty.h"
#include "RecordingMessages.h"
#include "ScriptedPeer.h"
#include "base/LineSession.h"
#include "comm/Comm.h"
#include "comm/Direction.h"
#include "comm/SerialPort.h"
#include "protocol/Exchange.h"

namespace {

using Calls = std::vector<std::string>;
using serial::Direction;
using serial::DirectionBy;
using Clock = std::chrono::steady_clock;

constexpr const char* kRtsOn = "Escape 3";
constexpr const char* kRtsOff = "Escape 4";

// The escapes and RS-485 calls only: what the line does with the direction.
Calls DirectionCalls(const Calls& calls) {
  Calls out;
  for (const std::string& c : calls) {
    if (c == kRtsOn || c == kRtsOff || c.rfind("GetRs485", 0) == 0 || c.rfind("SetRs485", 0) == 0 || c == "Drain" ||
        c == "Close" || c.rfind("Write", 0) == 0)
      out.push_back(c);
  }
  return out;
}

class DirectionFake : public ::testing::Test {
protected:
  void SetUp() override {
    serial::SetServices(&fake);
    QObject::disconnect(&comm.PollTimer(), nullptr, nullptr, nullptr);
    // What the driver had before: off, with settings of its own that must come back.
    fake.Rs485.Enabled = false;
    fake.Rs485.RtsOnSend = false;
    fake.Rs485.RtsAfterSend = true;
    fake.Rs485.DelayBeforeMs = 7;
    fake.Rs485.DelayAfterMs = 9;
    fake.Rs485.RxDuringTx = true;
    before = fake.Rs485;
  }
  void TearDown() override { serial::SetServices(nullptr); }

  void OpenWith(const Direction& d, bool hold = true) {
    comm.Line().SetHoldBus(hold);
    EXPECT_TRUE(comm.Line().SetDirection(d));
    comm.SetRTSStatus(true);
    comm.SetPortOpen(true);
    ASSERT_TRUE(comm.PortOpen());
  }

  FakeSerial fake;
  RecordingMessages messages;
  TComm comm{nullptr};
  serial::Rs485Mode before;
};

// The driver's mode is read, set for the polarity and delays, and RTS left to it; at the close
// what the driver had is put back, every field of it.
TEST_F(DirectionFake, TheDriversModeIsSetAtTheOpenAndPutBackAtTheClose) {
  const struct {
    DirectionBy by;
    bool low;
    const char* set;
  } cases[] = {
      {DirectionBy::Driver, false, "SetRs485 on high/low 2/5"},
      {DirectionBy::Driver, true, "SetRs485 on low/high 2/5"},
      {DirectionBy::Auto, false, "SetRs485 on high/low 2/5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    fake.Calls.clear();
    OpenWith({c.by, c.low, 2, 5});
    EXPECT_EQ(comm.Line().Switching(), DirectionBy::Driver);
    EXPECT_TRUE(fake.Rs485.Enabled);
    EXPECT_FALSE(fake.Rs485.RxDuringTx);  // no echo of our own request
    // RTS is the driver's: neither the open nor a command switches it.
    comm.Line().SetHoldBus(false);
    EXPECT_TRUE(comm.OutputByte(ByteArray{0xA1, 0x55}));
    comm.SetRTSStatus(false);
    comm.SetRTSStatus(true);
    comm.SetPortOpen(false);
    EXPECT_EQ(DirectionCalls(fake.Calls), (Calls{"GetRs485", c.set, "Write 1 A1", "Write 1 55",
                                                 "SetRs485 off low/high 7/9", "Close"}));
    EXPECT_EQ(fake.Rs485, before);
    comm.Line().SetHoldBus(true);
  }
  EXPECT_TRUE(messages.Shown.empty());
}

// A driver without the mode (a pseudo-terminal's ENOTTY): asked for by name, the open says
// why as a refused setting does; with "auto" nothing is shown, the port's note says it, and
// the tool switches RTS as it always did.
TEST_F(DirectionFake, ARefusalIsAnErrorByNameAndANoteWithAuto) {
  fake.FailRs485 = true;
  const std::string why = "COM1: RS-485 mode refused by the driver: it has none (Inappropriate ioctl for device)";
  for (const DirectionBy by : {DirectionBy::Driver, DirectionBy::Auto}) {
    SCOPED_TRACE(serial::DirectionWord(by));
    messages.Shown.clear();
    fake.Calls.clear();
    OpenWith({by, false, 0, 0}, false);
    EXPECT_EQ(comm.Line().Switching(), DirectionBy::Tool);
    EXPECT_EQ(comm.Line().DirectionNote(), why + "; the tool switches RTS itself.");
    if (by == DirectionBy::Driver) {
      EXPECT_EQ(comm.Line().LastOpen().What, serial::Result::Kind::Refused);
      EXPECT_EQ(messages.Shown, (Calls{"Error setting serial port\n" + why}));
    } else {
      EXPECT_TRUE(comm.Line().LastOpen());
      EXPECT_TRUE(messages.Shown.empty());
    }
    EXPECT_TRUE(comm.OutputByte(ByteArray{0xA1, 0x55}));
    // Nothing was set, so nothing is put back.
    comm.SetPortOpen(false);
    EXPECT_EQ(DirectionCalls(fake.Calls), (Calls{"GetRs485", kRtsOff, kRtsOn, "Write 1 A1", "Write 1 55", "Drain",
                                                 kRtsOff, "Close"}));
  }
  // Said once: the note stays while the port is open; the commands say nothing more.
  EXPECT_TRUE(messages.Shown.empty());
}

// RTS active low: every switch the tool makes is the other way round on the wire, the idle
// state and the held bus included; a listener (RTS off) leaves it high.
TEST_F(DirectionFake, WithRtsActiveLowEverySwitchIsInverted) {
  const struct {
    bool hold;
    bool rts;
    Calls high;  // what active high does, as before
  } cases[] = {
      {true, true, {kRtsOn, "Write 1 A1", "Write 1 55"}},
      {false, true, {kRtsOff, kRtsOn, "Write 1 A1", "Write 1 55", "Drain", kRtsOff}},
      {false, false, {kRtsOff, "Write 1 A1", "Write 1 55"}},
  };
  const auto inverted = [](Calls calls) {
    for (std::string& c : calls) c = c == kRtsOn ? kRtsOff : c == kRtsOff ? kRtsOn : c;
    return calls;
  };
  for (const auto& c : cases) {
    for (const bool low : {false, true}) {
      SCOPED_TRACE(std::string(c.hold ? "held" : "released") + (c.rts ? ", talking" : ", listening") +
                   (low ? ", active low" : ", active high"));
      comm.SetPortOpen(false);
      comm.Line().SetHoldBus(c.hold);
      comm.Line().SetDirection({DirectionBy::Tool, low, 0, 0});
      comm.SetRTSStatus(c.rts);
      fake.Calls.clear();
      comm.SetPortOpen(true);
      ASSERT_TRUE(comm.OutputByte(ByteArray{0xA1, 0x55}));
      EXPECT_EQ(DirectionCalls(fake.Calls), low ? inverted(c.high) : c.high);
      EXPECT_EQ(comm.Line().RtsLevel(), c.rts && c.hold ? !low : low);
    }
  }
  // Changed while open, the idle state follows at once; the driver's mode is never asked.
  comm.SetPortOpen(false);
  comm.Line().SetHoldBus(true);
  comm.Line().SetDirection({});
  comm.SetRTSStatus(true);
  comm.SetPortOpen(true);
  fake.Calls.clear();
  comm.Line().SetDirection({DirectionBy::Tool, true, 0, 0});
  comm.Line().SetDirection({});
  EXPECT_EQ(DirectionCalls(fake.Calls), (Calls{kRtsOff, kRtsOn}));
  EXPECT_TRUE(messages.Shown.empty());
}

// The delays are the tool's where it switches: the first byte waits for RTS to have been
// active the delay before, RTS stays active the delay after the bytes have left the line.
TEST_F(DirectionFake, TheDelaysAroundSendingAreKeptAtLeast) {
  std::vector<Clock::time_point> at;
  fake.AfterCall = [&at](FakeSerial&) { at.push_back(Clock::now()); };
  OpenWith({DirectionBy::Tool, false, 30, 40}, false);
  fake.Calls.clear();
  at.clear();
  ASSERT_TRUE(comm.OutputByte(ByteArray{0xA1, 0x55}));
  ASSERT_EQ(fake.Calls, (Calls{kRtsOn, "Write 1 A1", "Write 1 55", "Drain", kRtsOff}));
  EXPECT_GE(at[1] - at[0], std::chrono::milliseconds(30));
  EXPECT_GE(at[4] - at[3], std::chrono::milliseconds(40));
  fake.AfterCall = nullptr;  // `at` goes before the port's close is recorded
}

// Changing who switches while open: the driver's mode goes on with what it had kept, and
// comes off again with that put back; the tool takes RTS back to its idle state.
TEST_F(DirectionFake, SwitchingBetweenTheToolAndTheDriverWhileOpen) {
  OpenWith({});
  fake.Calls.clear();
  EXPECT_TRUE(comm.Line().SetDirection({DirectionBy::Driver, false, 0, 0}));
  EXPECT_TRUE(comm.Line().SetDirection({DirectionBy::Driver, true, 0, 3}));  // polarity changed: set again
  EXPECT_TRUE(comm.Line().SetDirection({DirectionBy::Tool, false, 0, 0}));
  EXPECT_EQ(DirectionCalls(fake.Calls), (Calls{"GetRs485", "SetRs485 on high/low 0/0", "SetRs485 on low/high 0/3",
                                               "SetRs485 off low/high 7/9", kRtsOn}));
  EXPECT_EQ(fake.Rs485, before);
  // The adapter switches: RTS is left as it is.
  fake.Calls.clear();
  EXPECT_TRUE(comm.Line().SetDirection({DirectionBy::Adapter, false, 0, 0}));
  comm.Line().SetHoldBus(false);
  EXPECT_TRUE(comm.OutputByte(ByteArray{0xA1}));
  EXPECT_EQ(DirectionCalls(fake.Calls), (Calls{"Write 1 A1"}));
}

// The real backend: a pseudo-terminal has no RS-485 mode, and says so.
TEST(DirectionPty, APseudoTerminalHasNoRs485Mode) {
  Pty pty;
  std::string reason;
  std::unique_ptr<serial::Port> port = serial::LocalServices().Open(pty.SlavePath(), reason);
  ASSERT_NE(port, nullptr) << reason;
  serial::Rs485Mode mode;
  EXPECT_FALSE(port->GetRs485(mode));
  EXPECT_EQ(port->ErrorText(), "it has none (Inappropriate ioctl for device)");
  mode.Enabled = true;
  EXPECT_FALSE(port->SetRs485(mode));
  EXPECT_EQ(port->ErrorText(), "it has none (Inappropriate ioctl for device)");
  EXPECT_FALSE(port->Lost());
}

// Through a device server the tool's RTS goes as SET-CONTROL: with RTS active low the server
// sees RTS off while the request goes out and on while the answer is waited for.
TEST(DirectionRfc2217, ActiveLowIsSeenInvertedOnTheServersSide) {
  constexpr std::uint8_t IAC = 255, SB = 250, SE = 240;
  const PeerBytes request{0xA1, 0x05, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x55};
  for (const bool low : {false, true}) {
    SCOPED_TRACE(low ? "active low" : "active high");
    ScriptedPeer peer([&](PeerConnection& c) {
      c.Serve([&] { return c.ClientClosed; });
      c.ReadUntilClosed();
    });
    TComm comm(nullptr);
    const std::string saved = serial::Devices().DeviceFor("COM2");
    serial::Devices().Set(2, peer.Url("rfc2217"));
    comm.SetCommPort(TComPortNumber::pnCOM2);
    comm.Line().SetDirection({DirectionBy::Tool, low, 0, 0});
    comm.SetRTSStatus(true);
    comm.SetPortOpen(true);
    serial::Devices().Set(2, saved);
    RecordingMessages messages;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !comm.Line().Connecting(); }, 5000));
    ASSERT_TRUE(comm.PortOpen());
    {
      LineSession session;
      LineHooks hooks;
      Exchange exchange(comm, session, hooks);
      ExchangeTimes times;
      times.ReplyMs = 100;
      exchange.Ask(ByteArray(request), times);
    }
    comm.SetPortOpen(false);
    peer.Join();

    // The client's bytes in order: RTS as SET-CONTROL (5) 11 on, 12 off, and the data.
    Calls seen;
    const PeerBytes& wire = peer.Wires.at(0);
    std::size_t data = 0;
    for (std::size_t i = 0; i < wire.size(); ++i) {
      if (wire[i] != IAC) {
        ++data;
        continue;
      }
      if (data > 0) seen.push_back("data " + std::to_string(data));
      data = 0;
      if (i + 1 < wire.size() && wire[i + 1] == IAC) {
        data = 1;
        ++i;
      } else if (i + 1 < wire.size() && wire[i + 1] == SB) {
        std::size_t end = i + 2;
        while (end + 1 < wire.size() && !(wire[end] == IAC && wire[end + 1] == SE)) ++end;
        if (end - i == 5 && wire[i + 2] == 44 && wire[i + 3] == 5 && (wire[i + 4] == 11 || wire[i + 4] == 12)) {
          seen.push_back(wire[i + 4] == 11 ? "RTS on" : "RTS off");
        }
        i = end + 1;
      } else {
        i += 2;
      }
    }
    if (data > 0) seen.push_back("data " + std::to_string(data));
    const Calls high{"RTS on", "data 9", "RTS off", "RTS on"};
    const Calls inverted{"RTS off", "data 9", "RTS on", "RTS off"};
    EXPECT_EQ(seen, low ? inverted : high);
    EXPECT_EQ(peer.DataSeen.at(0), request);
  }
}

}  // namespace
