// How replies are shaped by the fault modes, the trace lines, and the command line.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Bytes.h"
#include "camsim/LineFaults.h"
#include "camsim/Options.h"
#include "camsim/Reply.h"
#include "camsim/State.h"
#include "camsim/Trace.h"

namespace camsim {
namespace {

using namespace camsim::test;

const Bytes kReply = ReplyWith(DefaultBlock(BlockType::Standard));  // 31 bytes

// Copies the half-open range from `from` up to but not including `to`, so Slice(kReply, 0, 15) and
// Slice(kReply, 15, 31) are 15 and 16 bytes that join without loss or overlap. Nothing checks the
// bounds: the caller must keep from <= to <= b.size().
Bytes Slice(const Bytes& b, std::size_t from, std::size_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(to));
}

// One row of the table below: the chunks PlanReply must return for kReply under these faults. Each
// chunk is a wait in ms and the bytes sent after it; no chunks at all means the camera does not
// answer.
struct PlanCase {
  const char* name;
  Faults faults;
  std::vector<Chunk> expected;
};

TEST(CamSimReplyPlan, FaultsWithoutNoise) {
  // A default Faults has every fault off, so each of these turns on just the one it is named for,
  // and a failing row points at a single fault.
  Faults split;
  split.SplitMs = 300;
  Faults late;
  late.LateMs = 500;
  Faults shortReply;
  shortReply.Short = true;
  Faults garbage;
  garbage.Garbage = true;
  Faults silent;
  silent.Silent = true;
  // Copied from split, so the 300 ms pause is already in it. Silent stays off, as it would leave
  // no reply in which to see the others.
  Faults all = split;
  all.LateMs = 50;
  all.Short = true;
  all.Garbage = true;

  // The first byte replaced and the last left off: 1 + 29 = 30 bytes. Its halves are 15 and 15
  // where the whole reply gives 15 and 16, which shows that the split point comes from the
  // shortened length.
  const Bytes spoilt = Cat({{kGarbageStart}, Slice(kReply, 1, 30)});  // 30 bytes
  // The wait of the first chunk is the reply delay of 20, or the late time in its place: 500, not
  // 520. The wait of a second chunk is the pause alone, so with a late time of 50 it is still 300
  // and not 350.
  const PlanCase cases[] = {
      {"none", {}, {{20, kReply}}},
      {"silent", silent, {}},
      {"short", shortReply, {{20, Slice(kReply, 0, 30)}}},
      {"garbage", garbage, {{20, Cat({{kGarbageStart}, Slice(kReply, 1, 31)})}}},
      {"late", late, {{500, kReply}}},
      {"split", split, {{20, Slice(kReply, 0, 15)}, {300, Slice(kReply, 15, 31)}}},
      {"all at once", all, {{50, Slice(spoilt, 0, 15)}, {300, Slice(spoilt, 15, 30)}}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so no row depends on what an earlier one drew and rows can be added
    // or moved freely.
    std::mt19937 random(1);
    EXPECT_EQ(PlanReply(kReply, c.faults, 20, random), c.expected);
  }
}

TEST(CamSimReplyPlan, NoiseComesFirstAndNeverLooksLikeAStart) {
  Faults noisy;
  // With all 256 values allowed, 4096 draws would miss A1 with a chance of (255/256)^4096, about
  // one in ten million. The option parser accepts no more noise than this either: 4097 is refused
  // below.
  noisy.Noise = 4096;  // with any byte allowed, an A1 would be all but certain
  std::mt19937 random(7);
  const auto plan = PlanReply(kReply, noisy, 20, random);
  // Noise and reply share one chunk, so there is no pause between them. This must be an ASSERT,
  // since plan[0] is read next.
  ASSERT_EQ(plan.size(), 1u);
  const Bytes& out = plan[0].Data;
  ASSERT_EQ(out.size(), 4096u + kReply.size());
  EXPECT_EQ(Slice(out, 4096, out.size()), kReply);
  const Bytes noise = Slice(out, 0, 4096);
  EXPECT_EQ(std::count(noise.begin(), noise.end(), kStartMark), 0);
  // With 255 values left, each is expected about 16 times in 4096 draws, so nearly all of them
  // turn up. 200 leaves a wide margin and still catches constant or narrow noise.
  EXPECT_GT(std::set<std::uint8_t>(noise.begin(), noise.end()).size(), 200u) << "not random";

  // The same seed gives the same noise, so a failing run can be repeated.
  Faults few;
  few.Noise = 8;
  // Two generators rather than one used twice: a single one would have moved on after the first
  // call and could give the second other noise.
  std::mt19937 a(42), b(42);
  EXPECT_EQ(PlanReply(kReply, few, 20, a), PlanReply(kReply, few, 20, b));
}

// The ID is printed in decimal from bytes 1 and 2, low byte first: E7 03 is 3 * 256 + 231 = 999,
// and BC 02 is 700. Skipped bytes belong to no camera, so their line has no ID. The process tests
// compare the same text, so a change of format has to be made there too.
TEST(CamSimTrace, LineFormat) {
  const std::pair<Item, std::string> cases[] = {
      {{Item::Kind::Packet, Packet(5, 0x83, 9)}, "id=5 packet A1 05 00 83 09 00 00 00 55"},
      {{Item::Kind::Packet, Packet(999, 0x10)}, "id=999 packet A1 E7 03 10 00 00 00 00 55"},
      {{Item::Kind::Frame, Frame(700, BlockType::Privacy, DefaultBlock(BlockType::Privacy), 0x18)},
       "id=700 frame A1 BC 02 FF 18 12 00 00 00 00 00 00 00 00 00 00 00 00 01 01 01 01 00 55"},
      {{Item::Kind::Skipped, {0x3F, 0x00, 0xAB}}, "skip 3F 00 AB"},
  };
  for (const auto& [item, line] : cases) EXPECT_EQ(TraceLine(item), line);
}

TEST(CamSimState, OneLinePerCameraAndBlock) {
  Bus bus({5, 700});
  // Register 83 is byte 4 of the standard block, so the fifth value of camera 700's std line goes
  // from 01 to 09. Every other line must still show the defaults, camera 5's std line above all,
  // as the two cameras must not share a block.
  bus.Apply({Item::Kind::Packet, Packet(700, 0x83, 9)});
  EXPECT_EQ(StateText(bus),
            "id=5 std 00 01 00 00 01 05 13 08 01 05 07 05 05 01 05 05 03 01 01 09 09 00 02 01 02 00 00 00 55\n"
            "id=5 title 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 20 00 00 01 00 55\n"
            "id=5 pzone 00 00 00 00 00 00 00 00 00 00 00 00 01 01 01 01 00 55\n"
            "id=700 std 00 01 00 00 09 05 13 08 01 05 07 05 05 01 05 05 03 01 01 09 09 00 02 01 02 00 00 00 55\n"
            "id=700 title 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 20 00 00 01 00 55\n"
            "id=700 pzone 00 00 00 00 00 00 00 00 00 00 00 00 01 01 01 01 00 55\n");
}

// The line's faults on a reply: what a receiver gets of it.
TEST(CamSimLineFaults, WhatTheToolReceives) {
  Bytes reply{kStartMark, 0x00};
  const Bytes& block = DefaultBlock(BlockType::Standard);
  reply.insert(reply.end(), block.begin(), block.end());

  EXPECT_EQ(Resample(reply, 9600, 9600), reply);
  // Sent at half the speed it is heard at: about two bytes for each, none of them the
  // reply's start and the end mark nowhere where it belongs.
  const Bytes fast = Resample(reply, 4800, 9600);
  EXPECT_GT(fast.size(), reply.size());
  // The reply starts with A1, which at half speed is heard as 06 first; the check by hand further
  // down traces the bits.
  EXPECT_NE(fast.front(), kStartMark);
  // Sent at twice the speed: fewer bytes than were sent.
  const Bytes slow = Resample(reply, 9600, 4800);
  EXPECT_LT(slow.size(), reply.size());
  // Compared with as much of the reply as was received, so that a Resample which merely cut the
  // reply short would fail.
  EXPECT_NE(slow, Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(slow.size())));
  // One byte by hand: 0xA1 at 4800 heard at 9600 is two bytes, each bit twice.
  EXPECT_EQ(Resample({0xA1}, 4800, 9600), (Bytes{0x06, 0xE6}));

  // The second reply starts 3 bytes after the first, so the first 3 bytes and the last 3 come from
  // one sender alone. Where both send, a 0 bit wins over a 1, hence the AND: at index 3, 01 & A1 =
  // 01.
  const Bytes both = Overlap(reply, reply, 3);
  ASSERT_EQ(both.size(), reply.size() + 3);
  EXPECT_EQ(Bytes(both.begin(), both.begin() + 3), Bytes(reply.begin(), reply.begin() + 3));
  EXPECT_EQ(both[3], reply[3] & reply[0]);
  EXPECT_EQ(Bytes(both.end() - 3, both.end()), Bytes(reply.end() - 3, reply.end()));

  // Held 40 ms after a request answered after 20: 20 ms of the answer, 20 bytes at 9600, lost.
  EXPECT_EQ(AfterLateTurnaround(reply, 20, 40, 9600), Bytes(reply.begin() + 20, reply.end()));
  // The hold ends 10 ms before the answer starts, so nothing is lost.
  EXPECT_EQ(AfterLateTurnaround(reply, 20, 10, 9600), reply);
  // The loss is rounded up to whole bytes, the 19.2 of the 20 ms case counting as 20, and it stops
  // at the reply's length: 480 ms would be some 460 bytes, while the answer has only 31.
  EXPECT_EQ(AfterLateTurnaround(reply, 20, 500, 9600), Bytes{});
}

TEST(CamSimOptions, ValidCommandLines) {
  const ParsedArgs none = ParseArgs({});
  ASSERT_EQ(none.outcome, ParsedArgs::Outcome::Run);
  // Camera 0 is there only while no --id is given; the IDs in the next command line replace it and
  // do not add to it.
  EXPECT_EQ(none.options.Ids, std::vector<int>{0});
  EXPECT_EQ(none.options.ReplyDelayMs, 20);
  EXPECT_EQ(none.options.Faults, Faults{});
  EXPECT_TRUE(none.options.Link.empty());
  EXPECT_TRUE(none.options.TracePath.empty());
  EXPECT_TRUE(none.options.StatePath.empty());

  // Mixes "--name value" with "--name=value", and takes values at their limits: ID 999, zero
  // delays, and the largest 32-bit seed.
  const ParsedArgs full = ParseArgs({"--link", "./cam", "--id", "5", "--id=999", "--id", "0",
                                     "--reply-delay", "0", "--trace=t.txt", "--silent",
                                     "--noise", "3", "--short", "--split", "40", "--late=900",
                                     "--garbage", "--idle-flush", "0", "--seed", "4294967295",
                                     "--state", "s.txt"});
  ASSERT_EQ(full.outcome, ParsedArgs::Outcome::Run) << full.error;
  const Options& o = full.options;
  EXPECT_EQ(o.Link, "./cam");
  EXPECT_EQ(o.Ids, (std::vector<int>{5, 999, 0}));
  EXPECT_EQ(o.ReplyDelayMs, 0);
  EXPECT_EQ(o.TracePath, "t.txt");
  EXPECT_EQ(o.StatePath, "s.txt");
  Faults f;
  f.Silent = f.Short = f.Garbage = true;
  f.Noise = 3;
  f.SplitMs = 40;
  f.LateMs = 900;
  EXPECT_EQ(o.Faults, f);
  EXPECT_EQ(o.IdleFlushMs, 0);
  EXPECT_EQ(o.Seed, 4294967295u);

  // Faults of one camera: its own, combined with those for every camera.
  const ParsedArgs own = ParseArgs({"--id", "7:silent", "--id=9:noise=4,late=300", "--id", "5", "--short"});
  ASSERT_EQ(own.outcome, ParsedArgs::Outcome::Run) << own.error;
  EXPECT_EQ(own.options.Ids, (std::vector<int>{7, 9, 5}));
  Faults seven, nine, five;
  seven.Silent = seven.Short = nine.Short = five.Short = true;
  nine.Noise = 4;
  nine.LateMs = 300;
  EXPECT_EQ(FaultsFor(own.options, 7), seven);
  EXPECT_EQ(FaultsFor(own.options, 9), nine);
  EXPECT_EQ(FaultsFor(own.options, 5), five);

  // A register ignored by every camera, or by one.
  const ParsedArgs ignore = ParseArgs({"--id", "5:ignore=83", "--id", "6", "--ignore=97"});
  ASSERT_EQ(ignore.outcome, ParsedArgs::Outcome::Run) << ignore.error;
  EXPECT_EQ(FaultsFor(ignore.options, 5).IgnoredRegister, 0x83);
  EXPECT_EQ(FaultsFor(ignore.options, 6).IgnoredRegister, 0x97);

  // Help wins even after other valid arguments.
  for (const char* help : {"--help", "-h"})
    EXPECT_EQ(ParseArgs({"--id", "5", help}).outcome, ParsedArgs::Outcome::Help);

  const ParsedArgs line = ParseArgs({"--id", "5", "--echo", "--camera-speed", "4800", "--duplicate=5",
                                     "--auto-direction", "40"});
  ASSERT_EQ(line.outcome, ParsedArgs::Outcome::Run) << line.error;
  EXPECT_EQ(line.options.Line, (LineFaults{true, 4800, {5}, 40}));
  EXPECT_EQ(none.options.Line, LineFaults{});

  const ParsedArgs net = ParseArgs({"--rfc2217", "0", "--paced", "--adapter", "rts-low,turnaround=15"});
  ASSERT_EQ(net.outcome, ParsedArgs::Outcome::Run) << net.error;
  EXPECT_EQ(net.options.Rfc2217Port, 0);
  EXPECT_TRUE(net.options.Paced);
  EXPECT_EQ(net.options.Adapter, (AdapterModel{true, true, 15}));
  // Any --adapter value sets the first field, which says that an adapter is played at all. A
  // turnaround alone leaves the driver on with RTS high, the same as rts-high.
  EXPECT_EQ(ParseArgs({"--rfc2217=2217", "--adapter=turnaround=5"}).options.Adapter, (AdapterModel{true, false, 5}));
  EXPECT_EQ(ParseArgs({"--rfc2217", "65535", "--adapter", "rts-high"}).options.Adapter, (AdapterModel{true, false, 0}));
  EXPECT_FALSE(none.options.Paced);
  EXPECT_FALSE(none.options.Rfc2217Port);
  EXPECT_EQ(none.options.Adapter, AdapterModel{});
}

TEST(CamSimOptions, BadCommandLinesNameTheProblem) {
  // Each command line is paired with text its error must contain, a fragment only, so messages can
  // be reworded as long as they still name the option or value at fault. Several rows sit one past
  // a limit: ID 1000, noise 4097, seed 4294967296, port 65536.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--id", "1000"}, "--id"},
      {{"--id", "-1"}, "--id"},
      {{"--id", "5x"}, "--id"},
      {{"--id", ""}, "--id"},
      {{"--id"}, "--id"},
      {{"--id", "5", "--id", "5"}, "5"},
      {{"--id", "5:loud"}, "loud"},
      {{"--id", "5:noise"}, "noise"},
      {{"--id", "5:silent=1"}, "silent"},
      {{"--id", "5:"}, "--id 5"},
      {{"--id", "x:silent"}, "--id"},
      {{"--reply-delay", "600001"}, "--reply-delay"},
      {{"--noise", "4097"}, "--noise"},
      {{"--split", "soon"}, "--split"},
      {{"--late"}, "--late"},
      {{"--seed", "4294967296"}, "--seed"},
      {{"--link"}, "--link"},
      {{"--trace="}, "--trace"},
      {{"--state"}, "--state"},
      {{"--silent=yes"}, "--silent"},
      {{"--ignore", "7F"}, "--ignore"},
      {{"--ignore", "98"}, "--ignore"},
      {{"--ignore", "083"}, "--ignore"},
      {{"--ignore"}, "--ignore"},
      {{"--id", "5:ignore=shutter"}, "ignore"},
      {{"--id", "5:ignore"}, "ignore"},
      {{"--bogus"}, "--bogus"},
      {{"--echo=1"}, "--echo"},
      {{"--camera-speed", "2400"}, "--camera-speed"},
      {{"--duplicate", "1000"}, "--duplicate"},
      {{"--auto-direction"}, "--auto-direction"},
      {{"cam"}, "cam"},
      {{"--paced=1"}, "--paced"},
      {{"--rfc2217"}, "--rfc2217"},
      {{"--rfc2217", "65536"}, "--rfc2217"},
      {{"--rfc2217", "0", "--adapter", "rts-sideways"}, "rts-sideways"},
      {{"--rfc2217", "0", "--adapter", "turnaround=x"}, "turnaround"},
      {{"--rfc2217", "0", "--adapter", "turnaround=10001"}, "turnaround"},
      {{"--rfc2217", "0", "--adapter", "rts-low,"}, "adapter"},
      {{"--adapter", "rts-low"}, "--rfc2217"},  // a pty shows no RTS
      {{"--rfc2217", "0", "--link", "/tmp/cam"}, "--link"},
  };
  for (const auto& [args, mentioned] : cases) {
    const ParsedArgs r = ParseArgs(args);
    EXPECT_EQ(r.outcome, ParsedArgs::Outcome::Error) << testing::PrintToString(args);
    EXPECT_NE(r.error.find(mentioned), std::string::npos) << r.error;
  }
}

}  // namespace
}  // namespace camsim
