// Write Data and Read Data against the recording serial fake, on a fake clock: what goes on
// the line in which order (frames, requests, purges, RTS), what is logged, what replaces a
// block, and what the user is told.
#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CamSim.h"
#include "FakeSerial.h"
#include "RecordingMessages.h"
#include "comm/Comm.h"
#include "protocol/BlockTransfer.h"
#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"
#include "base/Delay.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

constexpr const char* kRtsOff = "Escape 4";
constexpr const char* kRtsOn = "Escape 3";
constexpr const char* kPurgeRx = "Purge 0x08";

std::string Hex(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (std::uint8_t b : bytes) {
    if (!s.empty()) s += ' ';
    s += digits[b >> 4];
    s += digits[b & 0x0F];
  }
  return s;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A reply as the camera sends it: A1, a status byte, the block.
Bytes Reply(const ByteArray& block) { return Cat({{0xA1, 0x00}, block.ToVector()}); }

ByteArray WithByte(ByteArray block, std::size_t i, std::uint8_t v) {
  ByteArray copy(block.ToVector());
  copy[i] = v;
  return copy;
}

// The wait hook on a fake clock. A wait of the reply time with a condition is the wait for a
// reply: it takes the next scripted answer, whose pieces land in the fake's receive queue at their times
// (milliseconds into that wait), and asks the condition every millisecond. Pieces due after
// the wait ends land at the next wait. Every wait is noted in the fake's call record.
class FakeClock {
public:
  struct Piece {
    std::uint32_t at;
    Bytes bytes;
  };

  explicit FakeClock(FakeSerial& fake) : Fake(fake) {}

  // What the camera sends in answer to the next request; no pieces: silence.
  void Answer(std::vector<Piece> pieces) { Answers.push_back(std::move(pieces)); }

  void operator()(std::uint32_t ms, const std::function<bool()>& done) {
    if (During) During();
    const std::uint32_t end = Now + ms;
    if (!done) {
      Deliver(end);
      Now = end;
      Fake.Calls.push_back("Wait " + std::to_string(ms));
      return;
    }
    // The listening on after a wait without a whole answer takes no answer of its own.
    if (ms == BlockTransfer::kReplyTimeoutMs && !Answers.empty()) {
      for (Piece& p : Answers.front()) Due.push_back({Now + p.at, std::move(p.bytes)});
      Answers.pop_front();
    }
    const std::uint32_t start = Now;
    for (; Now <= end; ++Now) {
      Deliver(Now);
      if (done()) {
        Fake.Calls.push_back("Wait " + std::to_string(ms) + ": done at " + std::to_string(Now - start));
        return;
      }
    }
    Now = end;
    Fake.Calls.push_back("Wait " + std::to_string(ms) + ": timed out");
  }

  std::uint32_t Now = 0;
  std::function<void()> During;  // runs at the start of every wait

private:
  void Deliver(std::uint32_t until) {
    while (!Due.empty() && Due.front().at <= until) {
      Fake.Received.insert(Fake.Received.end(), Due.front().bytes.begin(), Due.front().bytes.end());
      Due.pop_front();
    }
  }

  FakeSerial& Fake;
  std::deque<std::vector<Piece>> Answers;
  std::deque<Piece> Due;
};

class BlockTransferTest : public ::testing::Test {
protected:
  void SetUp() override {
    serial::SetServices(&fake);
    // The tick would poll the fake by itself in between; the transfers do not need it.
    QObject::disconnect(&comm.PollTimer(), nullptr, nullptr, nullptr);
    comm.SetRTSStatus(true);
    comm.SetPortOpen(true);
    ASSERT_TRUE(comm.PortOpen());
    fake.Calls.clear();

    CmdPacket = NewCmdPacket();
    SetCameraId(CmdPacket, 5);
    InitData(StdData, TitleData, PZoneData);
    RxFrame.SetLength(kRxFrameLength);
  }
  void TearDown() override { serial::SetServices(nullptr); }

  TransferHooks Hooks() {
    TransferHooks h;
    h.ClearSendLog = [this] { fake.Calls.push_back("ClearSend"); };
    h.ClearReceiveLog = [this] { fake.Calls.push_back("ClearReceive"); };
    h.LogRequest = [this](const ByteArray& b) { fake.Calls.push_back("LogCommand " + Hex(b.ToVector())); };
    h.LogFrame = [this](const ByteArray& b) { fake.Calls.push_back("LogFrame " + Hex(b.ToVector())); };
    h.LogReceived = [this](const ByteArray& b) {
      fake.Calls.push_back("LogReceived " + Hex(b.ToVector()));
      ++receivedLogs;
    };
    h.Progress = [this](const TransferProgress& p) { progress.push_back(ProgressText(p)); };
    h.Wait = [this](std::uint32_t ms, const std::function<bool()>& done) { clock(ms, done); };
    return h;
  }

  // The record without the status queries of the wait, with the one-byte writes of one
  // packet or frame joined: "Write A1 05 00 ...".
  Lines Timeline() const {
    Lines out;
    bool inWrite = false;
    for (const std::string& c : fake.Calls) {
      if (c == "ClearError") continue;
      if (c.rfind("Write 1 ", 0) == 0) {
        if (inWrite)
          out.back() += c.substr(7);
        else
          out.push_back("Write " + c.substr(8));
        inWrite = true;
        continue;
      }
      inWrite = false;
      out.push_back(c);
    }
    return out;
  }

  // Escape calls only: the RTS (and DTR) switching.
  Lines Escapes() const {
    Lines out;
    for (const std::string& c : fake.Calls)
      if (c.rfind("Escape", 0) == 0) out.push_back(c);
    return out;
  }

  FakeSerial fake;
  RecordingMessages messages;
  TComm comm{nullptr};
  FakeClock clock{fake};
  ByteArray CmdPacket, TxFrame, RxData, RxFrame, StdData, TitleData, PZoneData;
  BlockTransfer transfer{comm, {CmdPacket, TxFrame, RxData, RxFrame, StdData, TitleData, PZoneData},
                         Hooks()};
  Lines progress;
  int receivedLogs = 0;
};

const BlockSelection kAll{true, true, true};
const BlockSelection kStdOnly{true, false, false};
const BlockSelection kStdAndTitle{true, true, false};

// ---- Frames and requests --------------------------------------------------------------

TEST_F(BlockTransferTest, WriteDataSendsPrivacyTitleStandardFramesWithPauses) {
  for (int id : {5, 300}) {
    SCOPED_TRACE("camera ID " + std::to_string(id));
    fake.Calls.clear();
    SetCameraId(CmdPacket, id);
    const std::string address = id == 5 ? "A1 05 00" : "A1 2C 01";
    const std::string pzone = address + " FF 18 12 " + Hex(DefaultPZoneData().ToVector());
    const std::string title = address + " FF 14 11 " + Hex(DefaultTitleData().ToVector());
    const std::string standard = address + " FF 1B 10 " + Hex(DefaultStdData().ToVector());

    const TransferResult r = transfer.WriteData(kAll);

    EXPECT_EQ(r.Outcome, TransferOutcome::Done);
    EXPECT_EQ(r.Blocks, (std::vector<BlockResult>{{Block::PrivacyZone, BlockStatus::Written},
                                                  {Block::Title, BlockStatus::Written},
                                                  {Block::Standard, BlockStatus::Written}}));
    EXPECT_EQ(Timeline(), (Lines{"ClearSend",
                                 "Write " + pzone, "LogFrame " + pzone, "Wait 500",
                                 "Write " + title, "LogFrame " + title, "Wait 500",
                                 "Write " + standard, "LogFrame " + standard}));
    EXPECT_EQ(Hex(TxFrame.ToVector()), standard);
  }
  EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(BlockTransferTest, FramesCarryTheBlocksAsTheyAreNow) {
  StdData[4] = 9;
  TitleData[0] = 'O';
  transfer.WriteData(kStdAndTitle);
  EXPECT_EQ(Timeline(),
            (Lines{"ClearSend",
                   "Write A1 05 00 FF 14 11 " + Hex(TitleData.ToVector()),
                   "LogFrame A1 05 00 FF 14 11 " + Hex(TitleData.ToVector()), "Wait 500",
                   "Write A1 05 00 FF 1B 10 " + Hex(StdData.ToVector()),
                   "LogFrame A1 05 00 FF 1B 10 " + Hex(StdData.ToVector())}));
  EXPECT_EQ(fake.BytesWritten.size(), 28u + 35u);
}

// One read step in full: the order of purge, request, RTS, wait, read, log and pause.
TEST_F(BlockTransferTest, ReadStepSequence) {
  SetCommand(CmdPacket, 0x81, 0x18, 1);  // a setting sent before: bytes 4 to 6 must not stay
  clock.Answer({{40, Reply(DefaultStdData())}});
  const TransferResult r = transfer.ReadData(kStdOnly);

  const std::string reply = Hex(Reply(DefaultStdData()));
  EXPECT_EQ(Timeline(), (Lines{"ClearReceive", kPurgeRx,
                               "Write A1 05 00 10 00 00 00 00 55",
                               "LogCommand A1 05 00 10 00 00 00 00 55",
                               "Wait 100", kRtsOff, "Read 31", "LogReceived " + reply,
                               "Wait 800: done at 40", kRtsOn, "Wait 200"}));
  EXPECT_EQ(r.Blocks, (std::vector<BlockResult>{{Block::Standard, BlockStatus::Taken}}));
  EXPECT_TRUE(messages.Shown.empty());
  EXPECT_EQ(progress, (Lines{"Reading Standard Data (1 of 1): sending the request",
                             "Reading Standard Data (1 of 1): waiting for the answer",
                             "Reading Standard Data (1 of 1): pausing"}));
}

// Who turns the line round decides what Read Data does with RTS: the tool switches it off for
// the answer and on again (inverted when RTS is active low); the driver's RS-485 mode and an
// adapter that switches by itself are left alone, and the step is otherwise the same.
TEST_F(BlockTransferTest, ReadDataSwitchesRtsOnlyWhenTheToolTurnsTheLine) {
  const struct {
    serial::Direction direction;
    Lines escapes;
  } cases[] = {
      {{}, {kRtsOff, kRtsOn}},
      {{serial::DirectionBy::Tool, true, 0, 0}, {kRtsOn, kRtsOff}},
      {{serial::DirectionBy::Driver, false, 0, 0}, {}},
      {{serial::DirectionBy::Driver, true, 0, 0}, {}},
      {{serial::DirectionBy::Auto, false, 0, 0}, {}},
      {{serial::DirectionBy::Adapter, false, 0, 0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(serial::DirectionWord(c.direction.By)) + (c.direction.RtsActiveLow ? ", active low" : ""));
    ASSERT_TRUE(comm.Line().SetDirection(c.direction));
    fake.Calls.clear();
    clock.Answer({{40, Reply(DefaultStdData())}});
    const TransferResult r = transfer.ReadData(kStdOnly);
    EXPECT_EQ(r.Blocks, (std::vector<BlockResult>{{Block::Standard, BlockStatus::Taken}}));
    EXPECT_EQ(Escapes(), c.escapes);
    Lines steps;
    for (const std::string& line : Timeline()) {
      if (line.rfind("Escape", 0) != 0) steps.push_back(line);
    }
    const std::string reply = Hex(Reply(DefaultStdData()));
    EXPECT_EQ(steps, (Lines{"ClearReceive", kPurgeRx, "Write A1 05 00 10 00 00 00 00 55",
                            "LogCommand A1 05 00 10 00 00 00 00 55", "Wait 100", "Read 31", "LogReceived " + reply,
                            "Wait 800: done at 40", "Wait 200"}));
  }
  EXPECT_TRUE(messages.Shown.empty());
}

// A hold after sending counts from the request having left the line; Read Data's fixed wait
// stays the least.
TEST_F(BlockTransferTest, AHoldAfterSendingComesAfterTheDrainAndKeepsTheFixedWait) {
  for (const std::uint32_t after : {5u, 300u}) {
    SCOPED_TRACE(after);
    ASSERT_TRUE(comm.Line().SetDirection({serial::DirectionBy::Tool, false, 0, after}));
    fake.Calls.clear();
    clock.Answer({{40, Reply(DefaultStdData())}});
    transfer.ReadData(kStdOnly);
    const Lines t = Timeline();
    const auto drain = std::find(t.begin(), t.end(), "Drain");
    ASSERT_NE(drain, t.end());
    EXPECT_EQ(*(drain + 1), "Wait " + std::to_string(std::max(after, 100u)));
    EXPECT_EQ(*(drain + 2), kRtsOff);
  }
}

TEST_F(BlockTransferTest, ReadDataAsksForEachBlockInTurnAndTakesTheReplies) {
  SetCameraId(CmdPacket, 300);
  const ByteArray std2 = WithByte(DefaultStdData(), 4, 9);
  const ByteArray title2 = WithByte(DefaultTitleData(), 0, 'O');
  const ByteArray pzone2 = WithByte(DefaultPZoneData(), 0, 7);
  clock.Answer({{30, Reply(std2)}});
  clock.Answer({{25, Reply(title2)}});
  clock.Answer({{20, Reply(pzone2)}});

  const TransferResult r = transfer.ReadData(kAll);

  EXPECT_EQ(r.Outcome, TransferOutcome::Done);
  EXPECT_EQ(r.Blocks, (std::vector<BlockResult>{{Block::Standard, BlockStatus::Taken},
                                                {Block::Title, BlockStatus::Taken},
                                                {Block::PrivacyZone, BlockStatus::Taken}}));
  EXPECT_EQ(StdData, std2);
  EXPECT_EQ(TitleData, title2);
  EXPECT_EQ(PZoneData, pzone2);

  Lines requests, waits;
  for (const std::string& line : Timeline()) {
    if (line.rfind("Write", 0) == 0) requests.push_back(line);
    if (line.rfind("Wait", 0) == 0 || line == kPurgeRx || line == kRtsOff || line == kRtsOn)
      waits.push_back(line);
  }
  EXPECT_EQ(requests, (Lines{"Write A1 2C 01 10 00 00 00 00 55", "Write A1 2C 01 11 00 00 00 00 55",
                             "Write A1 2C 01 12 00 00 00 00 55"}));
  // No pause after the privacy zone.
  EXPECT_EQ(waits, (Lines{kPurgeRx, "Wait 100", kRtsOff, "Wait 800: done at 30", kRtsOn, "Wait 200",
                          kPurgeRx, "Wait 100", kRtsOff, "Wait 800: done at 25", kRtsOn, "Wait 200",
                          kPurgeRx, "Wait 100", kRtsOff, "Wait 800: done at 20", kRtsOn}));
  // The last reply's first byte is cleared; RxFrame keeps the copy.
  Bytes cleared = Reply(pzone2);
  cleared[0] = 0x00;
  EXPECT_EQ(RxData.ToVector(), cleared);
  EXPECT_EQ(RxFrame[0], 0xA1);
  EXPECT_EQ(RxFrame[19], 0x55);
}

TEST_F(BlockTransferTest, NoBoxTickedSendsNothing) {
  EXPECT_EQ(transfer.WriteData({}).Blocks.size(), 0u);
  EXPECT_EQ(transfer.ReadData({}).Blocks.size(), 0u);
  EXPECT_EQ(Timeline(), (Lines{"ClearSend", "ClearReceive"}));
  EXPECT_TRUE(messages.Shown.empty());
}

// ---- Reply checks ---------------------------------------------------------------------

struct ReplyCase {
  const char* name;
  Block which;
  std::vector<FakeClock::Piece> pieces;  // what arrives, at ms into the wait; none: silence
  BlockStatus status;
  bool taken;              // the block holds the reply's bytes 2 to E afterwards
  std::string waitEnd;     // how the wait for the answer ended
  std::string detail;      // the message's second line; empty: no message
  std::size_t echoed = 0;  // bytes of echoes the pieces begin with (the request, 9)
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyChecks : public BlockTransferTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyChecks, DecideWhetherTheBlockIsTaken) {
  const ReplyCase& c = GetParam();
  // An earlier reply left end marks all over RxFrame; none of them may count for this one.
  for (std::size_t i = 0; i < kRxFrameLength; ++i) RxFrame[i] = 0x55;
  ByteArray& block = c.which == Block::Standard ? StdData : TitleData;
  const Bytes before = block.ToVector();
  Bytes sent, answer;  // everything, and what came within the wait less an echo
  for (const FakeClock::Piece& p : c.pieces) {
    sent.insert(sent.end(), p.bytes.begin(), p.bytes.end());
    if (p.at <= BlockTransfer::kReplyTimeoutMs) answer.insert(answer.end(), p.bytes.begin(), p.bytes.end());
  }
  answer.erase(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(c.echoed));
  if (!c.pieces.empty()) clock.Answer(c.pieces);
  Bytes logged;
  TransferHooks h = Hooks();
  h.LogReceived = [&](const ByteArray& b) {
    const Bytes part = b.ToVector();
    logged.insert(logged.end(), part.begin(), part.end());
  };
  BlockTransfer reading{comm, {CmdPacket, TxFrame, RxData, RxFrame, StdData, TitleData, PZoneData}, h};

  const TransferResult r = reading.ReadData({c.which == Block::Standard, c.which == Block::Title, false});

  ASSERT_EQ(r.Blocks.size(), 1u);
  EXPECT_EQ(r.Blocks[0].Status, c.status);
  const Lines t = Timeline();
  EXPECT_NE(std::find(t.begin(), t.end(), "Wait 800: " + c.waitEnd), t.end());
  if (c.detail.empty()) {
    EXPECT_TRUE(messages.Shown.empty());
  } else {
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].rfind("Communication Error\n" + c.detail + "\n", 0), 0u) << messages.Shown[0];
  }
  const std::size_t end = LayoutOf(c.which).EndIndex;
  if (c.taken)
    EXPECT_EQ(block.ToVector(), Bytes(answer.begin() + 2, answer.begin() + static_cast<std::ptrdiff_t>(end) + 1));
  else
    EXPECT_EQ(block.ToVector(), before);
  // Everything that came is logged, once, even past what is looked at.
  EXPECT_EQ(logged, sent);
  // A reply starting with A1 is copied into RxFrame, at most its first 33 bytes.
  ASSERT_EQ(RxFrame.Length(), kRxFrameLength);
  if (!answer.empty() && answer[0] == 0xA1) {
    const auto n = static_cast<std::ptrdiff_t>(std::min(answer.size(), kRxFrameLength));
    const Bytes frame = RxFrame.ToVector();
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + n), Bytes(answer.begin(), answer.begin() + n));
  }
  EXPECT_EQ(Escapes(), (Lines{kRtsOff, kRtsOn}));
}

const ByteArray kNewStd = WithByte(WithByte(DefaultStdData(), 4, 9), 0, 0x33);
const ByteArray kNewTitle = WithByte(DefaultTitleData(), 3, 'Z');

Bytes Resized(Bytes b, std::size_t n, std::uint8_t fill = 0x42) {
  b.resize(n, fill);
  return b;
}
Bytes WithAt(Bytes b, std::size_t i, std::uint8_t v) {
  b.at(i) = v;
  return b;
}
Bytes Part(const Bytes& b, std::size_t from, std::size_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}
std::vector<FakeClock::Piece> At10(const Bytes& b) { return {{10, b}}; }
const Bytes kStdRequest{0xA1, 0x05, 0x00, 0x10, 0, 0, 0, 0, 0x55};

// Noise, then a reply whose block holds 55 where the end mark would sit if the noise were
// part of it: two bytes of noise move the block's byte 26 to index 30.
const Bytes kNoisyStd = Cat({{0x13, 0x37}, Reply(WithByte(kNewStd, 26, 0x55))});

INSTANTIATE_TEST_SUITE_P(
    BlockTransfer, ReplyChecks,
    ::testing::Values(
        ReplyCase{"Whole31", Block::Standard, At10(Reply(kNewStd)), BlockStatus::Taken, true, "done at 10", ""},
        ReplyCase{"WholeTitle24", Block::Title, At10(Reply(kNewTitle)), BlockStatus::Taken, true, "done at 10", ""},
        // The last byte comes long after the rest: still the whole answer, taken.
        ReplyCase{"LastByteLate", Block::Standard,
                  {{10, Part(Reply(kNewStd), 0, 30)}, {700, Part(Reply(kNewStd), 30, 31)}},
                  BlockStatus::Taken, true, "done at 700", ""},
        // Noise in front: more than E + 1 bytes early on, even 55 at E, yet no answer; the
        // line stays the camera's for the whole wait, and its late tail is logged too.
        ReplyCase{"NoiseThenLateTail", Block::Standard,
                  {{10, Part(kNoisyStd, 0, 32)}, {600, Part(kNoisyStd, 32, 33)}},
                  BlockStatus::CommunicationError, false, "timed out",
                  "Garbled: the answer started with 13, not with A1 (hex)."},
        ReplyCase{"Short20", Block::Standard, At10(Resized(Reply(kNewStd), 20)), BlockStatus::Incomplete, false,
                  "timed out", "Cut short: the answer stopped after 20 of 31 bytes."},
        ReplyCase{"TitleOneShort", Block::Title, At10(Resized(Reply(kNewTitle), 23)), BlockStatus::Incomplete,
                  false, "timed out", "Cut short: the answer stopped after 23 of 24 bytes."},
        ReplyCase{"NoEndMark", Block::Standard, At10(WithAt(Reply(kNewStd), 30, 0x54)), BlockStatus::Incomplete,
                  false, "timed out", "Garbled: byte 31 is 54, not the end mark 55 (hex)."},
        ReplyCase{"ForeignFirstByte", Block::Standard, At10(WithAt(Reply(kNewStd), 0, 0x5A)),
                  BlockStatus::CommunicationError, false, "timed out", "Garbled: the answer started with 5A, not with A1 (hex)."},
        ReplyCase{"Long40CutTo33", Block::Standard, At10(Resized(Reply(kNewStd), 40)), BlockStatus::Taken, true,
                  "done at 10", ""},
        ReplyCase{"Long40NoEndMark", Block::Standard, At10(WithAt(Resized(Reply(kNewStd), 40), 30, 0x00)),
                  BlockStatus::Incomplete, false, "timed out",
                  "Two answers overlapping: 40 bytes came back, more than one 31-byte answer, and byte 31 is 00, "
                  "not the end mark 55 (hex)."},
        ReplyCase{"Nothing", Block::Standard, {}, BlockStatus::CommunicationError, false, "timed out",
                  "No reply: not a byte came back."},
        // An adapter that echoes: the request comes back at once, the answer after it in
        // pieces; the request is dropped and the answer taken.
        ReplyCase{"EchoThenReply", Block::Standard,
                  {{0, kStdRequest}, {15, Part(Reply(kNewStd), 0, 12)}, {30, Part(Reply(kNewStd), 12, 31)}},
                  BlockStatus::Taken, true, "done at 30", "", 9},
        // The echo of the packet sent before (the start-up packet) comes only after the queue
        // was emptied for this request: dropped with the request's own echo.
        ReplyCase{"LateEarlierEchoThenEchoThenReply", Block::Standard,
                  {{0, Bytes{0xA1, 0, 0, 0, 0, 0, 0, 0, 0x55}}, {5, kStdRequest}, {15, Reply(kNewStd)}},
                  BlockStatus::Taken, true, "done at 15", "", 18},
        ReplyCase{"EchoOnly", Block::Standard, At10(kStdRequest), BlockStatus::CommunicationError, false, "timed out",
                  "Only the request came back: the adapter echoes what it sends and no camera answered.", 9},
        ReplyCase{"EchoThenCutShort", Block::Standard, {{0, kStdRequest}, {20, Part(Reply(kNewStd), 0, 25)}},
                  BlockStatus::Incomplete, false, "timed out", "Cut short: the answer stopped after 25 of 31 bytes.",
                  9},
        // The whole answer, but only once the wait is over: not taken, and said to be late.
        ReplyCase{"Late", Block::Standard, {{950, Reply(kNewStd)}}, BlockStatus::CommunicationError, false,
                  "timed out", "Late: the whole answer came only after the wait for it had ended."},
        ReplyCase{"LateTail", Block::Standard, {{10, Part(Reply(kNewStd), 0, 20)}, {1000, Part(Reply(kNewStd), 20, 31)}},
                  BlockStatus::Incomplete, false, "timed out",
                  "Late: the whole answer came only after the wait for it had ended."}),
    [](const ::testing::TestParamInfo<ReplyCase>& p) { return std::string(p.param.name); });

// ---- Missing replies, stale bytes -----------------------------------------------------

// After a good reply for the standard block the camera says nothing to the title request.
// The standard reply must be neither taken nor logged again for the title block.
TEST_F(BlockTransferTest, SilenceAfterAGoodReplyIsACommunicationError) {
  // The standard reply has 0x55 at index 23, so it would even pass as a title reply.
  const ByteArray std2 = WithByte(DefaultStdData(), 21, 0x55);
  const Bytes reply = Reply(std2);
  ASSERT_EQ(reply[23], 0x55);

  struct Variant {
    const char* name;
    std::function<void()> setup;
  };
  const std::vector<Variant> variants{
      {"nothing waiting", [] {}},
      // Bytes are reported waiting but the read brings none: the component's last bytes
      // (the standard reply) come back and must be recognised as old.
      {"read brings nothing", [this] {
         clock.During = [this] {
           if (CmdPacket[3] == 0x11) {  // the title request is out
             fake.Received.assign(5, 0x00);
             fake.ReadLimit = 0;
           }
         };
       }},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    InitData(StdData, TitleData, PZoneData);
    messages.Clear();
    receivedLogs = 0;
    fake.ReadLimit = -1;
    clock.During = nullptr;
    clock.Now = 0;
    v.setup();
    clock.Answer({{10, reply}});
    clock.Answer({});

    const TransferResult r = transfer.ReadData(kStdAndTitle);

    EXPECT_EQ(r.Blocks, (std::vector<BlockResult>{{Block::Standard, BlockStatus::Taken},
                                                  {Block::Title, BlockStatus::CommunicationError}}));
    EXPECT_EQ(StdData, std2);
    EXPECT_EQ(TitleData, DefaultTitleData());
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].rfind("Communication Error\nNo reply: not a byte came back.\nCamera 5, title block;", 0), 0u)
        << messages.Shown[0];
    EXPECT_EQ(receivedLogs, 1);
  }
}

// Not a byte for the first block: no camera there, so no other block is asked for and one
// message names them all. Anything at all for the first block (here a foreign answer) and the
// next block is asked as usual.
TEST_F(BlockTransferTest, NoAnswerToTheFirstBlockAsksForNoOther) {
  const TransferResult r = transfer.ReadData(kAll);
  EXPECT_EQ(r.Outcome, TransferOutcome::Done);
  EXPECT_EQ(r.Blocks, (std::vector<BlockResult>{{Block::Standard, BlockStatus::CommunicationError},
                                                {Block::Title, BlockStatus::NotAsked},
                                                {Block::PrivacyZone, BlockStatus::NotAsked}}));
  EXPECT_EQ(messages.Shown, Lines{"Communication Error\n"
                                  "No reply: not a byte came back.\n"
                                  "Camera 5, standard block; COM1, /dev/ttyS0, 9600 bps.\n"
                                  "The standard, title and privacy zone blocks were not read.\n"
                                  "Check the camera ID, the speed, the A/B wiring and the line termination. "
                                  "Tools > Find Cameras shows which cameras answer."});
  const auto requests = [this] {
    Lines out;
    for (const std::string& line : Timeline())
      if (line.rfind("Write", 0) == 0) out.push_back(line);
    return out;
  };
  EXPECT_EQ(requests(), Lines{"Write A1 05 00 10 00 00 00 00 55"});
  EXPECT_EQ(Escapes(), (Lines{kRtsOff, kRtsOn}));
  EXPECT_EQ(StdData, DefaultStdData());

  messages.Clear();
  fake.Calls.clear();
  clock.Answer({{10, {0x5A}}});
  const TransferResult second = transfer.ReadData(kStdAndTitle);
  EXPECT_EQ(second.Blocks, (std::vector<BlockResult>{{Block::Standard, BlockStatus::CommunicationError},
                                                     {Block::Title, BlockStatus::CommunicationError}}));
  EXPECT_EQ(requests(), (Lines{"Write A1 05 00 10 00 00 00 00 55", "Write A1 05 00 11 00 00 00 00 55"}));
  EXPECT_EQ(messages.FirstLines(), (Lines{"Communication Error", "Communication Error"}));
}

// Bytes waiting before the request (a late answer to something earlier) are thrown away,
// not read in front of the reply.
TEST_F(BlockTransferTest, BytesWaitingBeforeTheRequestAreDropped) {
  fake.Received.assign({0xA1, 0x00, 0x01, 0x02});
  clock.Answer({{15, Reply(WithByte(DefaultStdData(), 4, 9))}});
  const TransferResult r = transfer.ReadData(kStdOnly);
  EXPECT_EQ(r.Blocks, (std::vector<BlockResult>{{Block::Standard, BlockStatus::Taken}}));
  EXPECT_EQ(StdData[4], 9);
  const Lines t = Timeline();
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t[1], kPurgeRx);
  EXPECT_EQ(t[2].rfind("Write A1 05 00 10", 0), 0u);
}

// The tail of a late reply lands after the read; it must not front the next block's reply.
TEST_F(BlockTransferTest, ALateTailIsDroppedBeforeTheNextRequest) {
  const Bytes stdReply = Reply(DefaultStdData());
  clock.Answer({{10, Bytes(stdReply.begin(), stdReply.begin() + 20)},
                {900, Bytes(stdReply.begin() + 20, stdReply.end())}});
  clock.Answer({{10, Reply(kNewTitle)}});
  const TransferResult r = transfer.ReadData(kStdAndTitle);
  EXPECT_EQ(r.Blocks, (std::vector<BlockResult>{{Block::Standard, BlockStatus::Incomplete},
                                                {Block::Title, BlockStatus::Taken}}));
  EXPECT_EQ(TitleData, kNewTitle);
}

// ---- The wait for the reply ---------------------------------------------------------

TEST_F(BlockTransferTest, WaitEndsOnceTheWholeReplyIsThere) {
  const Bytes reply = Reply(kNewStd);
  // Two pieces: the first alone is not enough.
  clock.Answer({{50, Bytes(reply.begin(), reply.begin() + 20)},
                {120, Bytes(reply.begin() + 20, reply.end())}});
  transfer.ReadData(kStdOnly);
  const Lines t = Timeline();
  EXPECT_NE(std::find(t.begin(), t.end(), "Wait 800: done at 120"), t.end());
  EXPECT_EQ(clock.Now, 100u + 120u + 200u);
  EXPECT_EQ(StdData, kNewStd);
  EXPECT_EQ(receivedLogs, 2);
}

// ... and listens on a little longer, with RTS still off, for a late rest of it.
TEST_F(BlockTransferTest, AShortReplyLeavesTheLineToTheCameraForTheFullWait) {
  const Bytes reply = Resized(Reply(DefaultStdData()), 20);
  clock.Answer({{50, reply}});
  transfer.ReadData(kStdOnly);
  EXPECT_EQ(Timeline(), (Lines{"ClearReceive", kPurgeRx, "Write A1 05 00 10 00 00 00 00 55",
                               "LogCommand A1 05 00 10 00 00 00 00 55", "Wait 100", kRtsOff,
                               "Read 20", "LogReceived " + Hex(reply), "Wait 800: timed out",
                               "Wait 300: timed out", kRtsOn, "Wait 200"}));
}

// The box is shown with the line handed back (RTS on), not while the camera may talk.
TEST_F(BlockTransferTest, CommunicationErrorIsShownWithRtsOn) {
  struct NotingMessages final : MessageService {
    explicit NotingMessages(FakeSerial& f) : Fake(f) {}
    void ShowMessage(const std::string& text) override { Fake.Calls.push_back("Message " + text); }
    void ShowError(const std::string& text) override { Fake.Calls.push_back("Error " + text); }
    FakeSerial& Fake;
  } noting(fake);
  SetMessageService(&noting);
  clock.Answer({{10, WithAt(Reply(kNewStd), 0, 0x5A)}});
  transfer.ReadData(kStdOnly);
  SetMessageService(&messages);

  const Lines t = Timeline();
  ASSERT_GE(t.size(), 4u);
  EXPECT_EQ(t.end()[-3], kRtsOn);
  EXPECT_EQ(t.end()[-2].rfind("Message Communication Error\n", 0), 0u) << t.end()[-2];
  EXPECT_EQ(t.end()[-1], "Wait 200");
}

// ---- Failures -----------------------------------------------------------------------

TEST_F(BlockTransferTest, WriteFailingMidTransferEndsIt) {
  // The privacy-zone frame is writes 1 to 24; the title frame's seventh byte fails.
  fake.FailWriteFrom = 31;
  const TransferResult r = transfer.WriteData(kAll);

  EXPECT_EQ(r.Outcome, TransferOutcome::WriteFailed);
  EXPECT_EQ(r.Blocks, (std::vector<BlockResult>{{Block::PrivacyZone, BlockStatus::Written}}));
  EXPECT_EQ(fake.Writes, 31);
  EXPECT_EQ(messages.FirstLines(), Lines{"Error writing to serial port"});
  Lines logged;
  for (const std::string& c : fake.Calls)
    if (c.rfind("LogFrame", 0) == 0) logged.push_back(c);
  EXPECT_EQ(logged, Lines{"LogFrame A1 05 00 FF 18 12 " + Hex(DefaultPZoneData().ToVector())});
  EXPECT_EQ(Timeline().back(), "Write A1 05 00 FF 14 11 00");
}

TEST_F(BlockTransferTest, RequestFailingMidReadEndsItWithRtsOn) {
  fake.FailWriteFrom = 10;  // the title request's first byte
  clock.Answer({{10, Reply(kNewStd)}});
  const TransferResult r = transfer.ReadData(kAll);

  EXPECT_EQ(r.Outcome, TransferOutcome::WriteFailed);
  EXPECT_EQ(r.Blocks, (std::vector<BlockResult>{{Block::Standard, BlockStatus::Taken}}));
  EXPECT_EQ(StdData, kNewStd);
  EXPECT_EQ(messages.FirstLines(), Lines{"Error writing to serial port"});
  EXPECT_EQ(fake.Writes, 10);
  const Lines t = Timeline();
  EXPECT_EQ(std::count_if(t.begin(), t.end(), [](const std::string& s) { return s.rfind("LogCommand", 0) == 0; }), 1);
  EXPECT_EQ(t.back(), "Write A1");
  EXPECT_EQ(Escapes(), (Lines{kRtsOff, kRtsOn}));
  EXPECT_TRUE(comm.GetRTSStatus());
  EXPECT_EQ(RxData[0], 0x00);  // still cleared at the end
}

// The adapter goes away while the tool waits for the standard block's answer: said once as
// what it is (not as a silent camera), the title is not asked for, blocks stay, RTS is on.
TEST_F(BlockTransferTest, PortGoingAwayDuringTheWaitEndsTheReadWithOneMessage) {
  int waits = 0;
  clock.During = [&] {
    if (++waits == 2) fake.FailClearError = true;  // wait 1 is the turn-around
  };
  clock.Answer({{10, Reply(kNewStd)}});
  const TransferResult r = transfer.ReadData(kAll);

  EXPECT_EQ(r.Outcome, TransferOutcome::ReadFailed);
  EXPECT_TRUE(r.Blocks.empty());
  EXPECT_EQ(messages.Shown, Lines{"Error reading from serial port\nCOM1: Input/output error"});
  EXPECT_EQ(StdData, DefaultStdData());
  const Lines t = Timeline();
  EXPECT_EQ(std::count_if(t.begin(), t.end(), [](const std::string& s) { return s.rfind("LogCommand", 0) == 0; }), 1);
  EXPECT_EQ(std::count_if(t.begin(), t.end(), [](const std::string& s) { return s.rfind("Read", 0) == 0; }), 0);
  EXPECT_EQ(Escapes(), (Lines{kRtsOff, kRtsOn}));
  EXPECT_TRUE(comm.GetRTSStatus());
}

// The line goes away in the pause after the standard block (the watch notices it, no call
// of the transfer's): the title's request finds it gone. That was lost while reading, and is
// said so, with the device and the reason, not as a port never opened.
TEST_F(BlockTransferTest, ALineLostBetweenTheBlocksIsSaidAsAFailedRead) {
  int waits = 0;
  clock.During = [&] {
    if (++waits != 3) return;  // the turn-around, the answer, then the pause
    fake.LineGone = true;
    fake.FailClearError = true;
    std::uint32_t errors = 0, waiting = 0;
    (void)comm.Line().Status(errors, waiting);  // as the watch finds it
  };
  clock.Answer({{10, Reply(kNewStd)}});
  const TransferResult r = transfer.ReadData(kAll);

  EXPECT_EQ(r.Outcome, TransferOutcome::ReadFailed);
  EXPECT_EQ(r.Blocks, (std::vector<BlockResult>{{Block::Standard, BlockStatus::Taken}}));
  EXPECT_EQ(messages.Shown, Lines{"Error reading from serial port\nCOM1: Input/output error\n"
                                  "It is opened again as soon as the device is back."});
}

TEST_F(BlockTransferTest, ClosedPortGivesOneMessageAndStops) {
  comm.SetPortOpen(false);
  fake.Calls.clear();

  const TransferResult w = transfer.WriteData(kAll);
  EXPECT_EQ(w.Outcome, TransferOutcome::PortClosed);
  EXPECT_EQ(messages.Shown, Lines{"COM Port is not opened yet!"});
  // The frame is logged as it always was; nothing after it is tried.
  EXPECT_EQ(Timeline(), (Lines{"ClearSend", "LogFrame A1 05 00 FF 18 12 " + Hex(DefaultPZoneData().ToVector())}));

  messages.Clear();
  fake.Calls.clear();
  const TransferResult r = transfer.ReadData(kAll);
  EXPECT_EQ(r.Outcome, TransferOutcome::PortClosed);
  EXPECT_EQ(messages.Shown, Lines{"COM Port is not opened yet!"});
  EXPECT_EQ(Timeline(), (Lines{"ClearReceive", "LogCommand A1 05 00 10 00 00 00 00 55"}));
  EXPECT_EQ(StdData, DefaultStdData());
}

// A hook that throws (a range error in a buffer, say) still leaves RTS on and the runner free.
TEST_F(BlockTransferTest, RtsComesBackOnWhenAStepThrows) {
  TransferHooks h = Hooks();
  h.LogReceived = [](const ByteArray&) { throw std::out_of_range("log"); };
  BlockTransfer throwing{comm, {CmdPacket, TxFrame, RxData, RxFrame, StdData, TitleData, PZoneData}, h};
  clock.Answer({{10, Reply(DefaultStdData())}});
  EXPECT_THROW(throwing.ReadData(kStdOnly), std::out_of_range);
  EXPECT_EQ(Escapes(), (Lines{kRtsOff, kRtsOn}));
  EXPECT_FALSE(throwing.Busy());
}

TEST_F(BlockTransferTest, NoTransferStartsWhileOneRuns) {
  std::vector<TransferResult> nested;
  clock.During = [&] {
    if (nested.empty()) {
      nested.push_back(transfer.WriteData(kAll));
      nested.push_back(transfer.ReadData(kAll));
    }
  };
  clock.Answer({{10, Reply(DefaultStdData())}});
  const TransferResult r = transfer.ReadData(kStdOnly);
  EXPECT_EQ(r.Outcome, TransferOutcome::Done);
  ASSERT_EQ(nested.size(), 2u);
  EXPECT_EQ(nested[0].Outcome, TransferOutcome::Busy);
  EXPECT_EQ(nested[1].Outcome, TransferOutcome::Busy);
  const Lines t = Timeline();
  EXPECT_EQ(std::count(t.begin(), t.end(), "ClearSend"), 0);
  EXPECT_EQ(std::count(t.begin(), t.end(), "ClearReceive"), 1);
  EXPECT_EQ(std::count_if(t.begin(), t.end(), [](const std::string& s) { return s.rfind("Write", 0) == 0; }), 1);
  EXPECT_FALSE(transfer.Busy());
}

// ---- With the simulated camera -------------------------------------------------------

// The whole road on the platform's serial services, the real wait and camsim on a pty:
// what Write Data sends is what the camera then holds, and Read Data brings it back.
TEST(BlockTransferCamSim, WrittenBlocksAreReadBack) {
  CamSimProcess cam({"--id", "300"});
  serial::SetServices(nullptr);
  const std::string saved = serial::Devices().DeviceFor("COM1");
  serial::Devices().Set(1, cam.DevicePath());
  RecordingMessages messages;
  TComm comm{nullptr};
  comm.SetRTSStatus(true);
  comm.SetPortOpen(true);
  serial::Devices().Set(1, saved);
  ASSERT_TRUE(comm.PortOpen()) << (messages.Shown.empty() ? "" : messages.Shown.back());

  ByteArray CmdPacket = NewCmdPacket(), TxFrame, RxData, RxFrame, StdData, TitleData, PZoneData;
  SetCameraId(CmdPacket, 300);
  InitData(StdData, TitleData, PZoneData);
  RxFrame.SetLength(kRxFrameLength);
  StdData[4] = 9;
  TitleData[0] = 'O';
  TitleData[1] = 'K';
  const ByteArray sentStd(StdData.ToVector()), sentTitle(TitleData.ToVector());

  std::vector<bool> replyWaits;  // whether each wait for a reply ended with a whole reply
  TransferHooks hooks;
  hooks.Wait = [&](std::uint32_t ms, const std::function<bool()>& done) {
    const bool ended = Delay(ms, done);
    if (done) replyWaits.push_back(ended);
  };
  BlockTransfer transfer{comm, {CmdPacket, TxFrame, RxData, RxFrame, StdData, TitleData, PZoneData}, hooks};

  EXPECT_EQ(transfer.WriteData(kStdAndTitle).Outcome, TransferOutcome::Done);
  EXPECT_TRUE(cam.WaitForBlocks(300, [&](const CamSimBlocks& b) {
    return b.Std == sentStd.ToVector() && b.Title == sentTitle.ToVector();
  }));

  InitData(StdData, TitleData, PZoneData);
  const TransferResult r = transfer.ReadData(kStdAndTitle);
  EXPECT_EQ(r.Blocks, (std::vector<BlockResult>{{Block::Standard, BlockStatus::Taken},
                                                {Block::Title, BlockStatus::Taken}}));
  EXPECT_EQ(StdData, sentStd);
  EXPECT_EQ(TitleData, sentTitle);
  EXPECT_EQ(replyWaits, (std::vector<bool>{true, true}));
  EXPECT_TRUE(comm.GetRTSStatus());
  EXPECT_TRUE(messages.Shown.empty());
  comm.SetPortOpen(false);
}

// ---- The real wait ------------------------------------------------------------------

TEST(Delay, WaitsAtLeastTheTimeWhileEventsAreHandled) {
  bool handled = false;
  QTimer::singleShot(0, [&] { handled = true; });
  const auto start = std::chrono::steady_clock::now();
  Delay(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_TRUE(handled);
}

TEST(Delay, EndsOnceTheConditionHolds) {
  int asked = 0;
  // Far longer than the test takes unless the condition ends it.
  const bool ended = Delay(600000, [&] { return ++asked == 3; });
  EXPECT_TRUE(ended);
  EXPECT_EQ(asked, 3);

  asked = 0;
  EXPECT_FALSE(Delay(10, [&] { ++asked; return false; }));
  EXPECT_GE(asked, 2);  // at the start and at the end at least
}

TEST(Delay, CarriesAnExceptionOutOfTheEventLoop) {
  int asked = 0;
  EXPECT_THROW(Delay(600000, [&]() -> bool {
                 if (++asked == 2) throw std::runtime_error("gone");
                 return false;
               }),
               std::runtime_error);
}

}  // namespace

namespace {

// Framing errors while the answer comes in: whatever its bytes, it is garbled (a camera at
// another speed), and the message counts the errors.
TEST_F(BlockTransferTest, LineErrorsMakeAnAnswerGarbledAndAreCounted) {
  bool once = true;
  clock.During = [&] {
    if (once) fake.PendingErrors = serial::kErrFrame;
    once = false;
  };
  clock.Answer({{10, Resized(Reply(DefaultStdData()), 25)}});
  const TransferResult r = transfer.ReadData(kStdOnly);
  ASSERT_EQ(r.Replies.size(), 1u);
  EXPECT_EQ(r.Replies[0].Class, ReplyClass::Garbled);
  EXPECT_EQ(r.Replies[0].Errors, (LineErrorCounts{1, 0, 0, 0}));
  ASSERT_EQ(messages.Shown.size(), 1u);
  EXPECT_EQ(messages.Shown[0],
            "Communication Error\n"
            "Garbled: 25 bytes came back with line errors (frame 1, parity 0, overrun 0, break 0).\n"
            "Camera 5, standard block; COM1, /dev/ttyS0, 9600 bps.\n"
            "Likely causes: the camera runs at another speed, the A/B wires are swapped, or noise on the line "
            "(check the termination).\n"
            "Line errors reported: frame 1, parity 0, overrun 0, break 0.");
}

// The echo is noted for the rest of the session, and only an echo is.
TEST_F(BlockTransferTest, AnEchoIsRememberedForTheLine) {
  clock.Answer({{10, Reply(DefaultStdData())}});
  transfer.ReadData(kStdOnly);
  EXPECT_FALSE(comm.Line().Echoes());
  clock.Answer({{0, kStdRequest}, {10, Reply(DefaultStdData())}});
  const TransferResult r = transfer.ReadData(kStdOnly);
  EXPECT_EQ(r.Replies.at(0).Class, ReplyClass::EchoThenReply);
  EXPECT_TRUE(comm.Line().Echoes());
  comm.SetPortOpen(false);
  comm.SetPortOpen(true);
  EXPECT_FALSE(comm.Line().Echoes());
}

}  // namespace
