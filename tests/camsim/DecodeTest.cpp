// The camera's side of the line without a pty: framing the byte stream, and what the
// cameras on the bus do with each packet and frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Bytes.h"
#include "camsim/Camera.h"
#include "camsim/Framer.h"

namespace camsim {
namespace {

using namespace camsim::test;

const Bytes& Std() { return DefaultBlock(BlockType::Standard); }
const Bytes& Title() { return DefaultBlock(BlockType::Title); }
const Bytes& Privacy() { return DefaultBlock(BlockType::Privacy); }

// Shorthands for the items a case expects. Only the kind and the raw bytes are given, which is
// also all that Describe prints and so all that gets compared.
Item P(Bytes b) { return {Item::Kind::Packet, std::move(b)}; }
Item F(Bytes b) { return {Item::Kind::Frame, std::move(b)}; }
Item S(Bytes b) { return {Item::Kind::Skipped, std::move(b)}; }

// Items are compared as text, so a failed check prints both lists readably, one item per line with
// its bytes in decimal. P(Packet(5, 0x83, 9)) becomes "packet 161 5 0 131 9 0 0 0 85".
std::string Describe(const std::vector<Item>& items) {
  std::string s;
  for (const Item& i : items) {
    s += i.kind == Item::Kind::Packet ? "packet" : i.kind == Item::Kind::Frame ? "frame" : "skip";
    for (std::uint8_t b : i.bytes) s += ' ' + std::to_string(b);
    s += '\n';
  }
  return s;
}

// Feeds the pieces one by one, then flushes, collecting every item.
std::vector<Item> FrameAll(Framer& framer, const std::vector<Bytes>& pieces) {
  std::vector<Item> all;
  for (const Bytes& p : pieces) {
    auto items = framer.Feed(p);
    all.insert(all.end(), items.begin(), items.end());
  }
  // The flush stands for the line going quiet. It comes once, after the last piece, so a case
  // cannot express a pause between two pieces.
  auto rest = framer.Flush();
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

// The hardest way to cut a stream: the framer must hold its state across every possible boundary.
// The result has to match that of a single read.
std::vector<Bytes> OneBytePieces(const Bytes& b) {
  std::vector<Bytes> pieces;
  for (std::uint8_t x : b) pieces.push_back({x});
  return pieces;
}

// Each entry of `pieces` is one Feed call, and `expected` also includes what the final flush
// releases.
struct FramingCase {
  const char* name;
  std::vector<Bytes> pieces;  // separate reads
  std::vector<Item> expected;
};

const Bytes kReg = Packet(5, 0x83, 9);
const Bytes kRead = Packet(5, 0x10);
// A frame is 6 header bytes plus its block: 6 + 29 = 35 bytes for standard, 6 + 22 = 28 for title
// and 6 + 18 = 24 for privacy.
const Bytes kStdFrame = Frame(5, BlockType::Standard, Std(), 0x1B);
const Bytes kTitleFrame = Frame(5, BlockType::Title, Title(), 0x14);
const Bytes kPrivacyFrame = Frame(5, BlockType::Privacy, Privacy(), 0x18);

// Spoils the last byte but keeps the length, so the framer sees a complete candidate that fails
// only on its end mark. The new value is not 0xA1 either, so it cannot pass for the start of
// another packet.
Bytes WithoutEndMark(Bytes b) {
  b.back() = 0x54;
  return b;
}

std::vector<FramingCase> FramingCases() {
  // Byte 5 of a frame is its type, and the type decides the length. With 0x13 there is no length
  // to wait for, and as the default block holds no 0xA1, all 35 bytes are expected back as one
  // skipped run.
  const Bytes unknownType = [] {
    Bytes f = kStdFrame;
    f[5] = 0x13;
    return f;
  }();
  // The 6 header bytes and the first 4 of the block. With the 9-byte request behind it that makes
  // 19 bytes, short of 35, so nothing can be decided before the flush.
  const Bytes cutFrame(kStdFrame.begin(), kStdFrame.begin() + 10);
  // In each row the expected items, joined, give back the input byte for byte. For a stray A1
  // before kRead, nine bytes counted from the stray one end in 00, not 55, so only that byte is
  // skipped and the search goes on at the next, where the real packet starts.
  return {
      {"packet", {kReg}, {P(kReg)}},
      {"packet a byte at a time", OneBytePieces(kReg), {P(kReg)}},
      {"packet split 4 + 5", {Bytes(kReg.begin(), kReg.begin() + 4), Bytes(kReg.begin() + 4, kReg.end())},
       {P(kReg)}},
      {"two packets in one read", {Cat({kReg, kRead})}, {P(kReg), P(kRead)}},
      {"garbage before and between", {Cat({{0x3F, 0x00}, kReg, {0x12}, kRead})},
       {S({0x3F, 0x00}), P(kReg), S({0x12}), P(kRead)}},
      {"stray A1 before a packet", {Cat({{0xA1}, kRead})}, {S({0xA1}), P(kRead)}},
      {"stray A1 and ID bytes before a packet", {Cat({{0xA1, 0x05, 0x00}, kRead})},
       {S({0xA1, 0x05, 0x00}), P(kRead)}},
      {"stray A1 a byte at a time", OneBytePieces(Cat({{0xA1}, kRead})), {S({0xA1}), P(kRead)}},
      {"garbage a byte at a time is one run", OneBytePieces(Cat({{0x3F, 0x00}, kReg})),
       {S({0x3F, 0x00}), P(kReg)}},
      {"wrong end mark", {Cat({WithoutEndMark(kReg), kRead})}, {S(WithoutEndMark(kReg)), P(kRead)}},
      {"packet for another ID is still a packet", {Packet(6, 0x10)}, {P(Packet(6, 0x10))}},
      {"standard frame", {kStdFrame}, {F(kStdFrame)}},
      {"title frame", {kTitleFrame}, {F(kTitleFrame)}},
      {"privacy frame", {kPrivacyFrame}, {F(kPrivacyFrame)}},
      {"frame a byte at a time then a packet", OneBytePieces(Cat({kStdFrame, kRead})),
       {F(kStdFrame), P(kRead)}},
      {"count byte is not checked", {Frame(5, BlockType::Title, Title(), 0x00)},
       {F(Frame(5, BlockType::Title, Title(), 0x00))}},
      {"frame with wrong end mark", {Cat({WithoutEndMark(kStdFrame), kRead})},
       {S(WithoutEndMark(kStdFrame)), P(kRead)}},
      {"unknown frame type", {Cat({unknownType, kRead})}, {S(unknownType), P(kRead)}},
      // Waits for the frame's 35 bytes until the line goes quiet; then the packet is found.
      {"cut-off frame before a packet", {cutFrame, kRead}, {S(cutFrame), P(kRead)}},
      {"unfinished packet at the end", {Bytes(kReg.begin(), kReg.begin() + 5)},
       {S(Bytes(kReg.begin(), kReg.begin() + 5))}},
  };
}

TEST(CamSimFraming, TableOfStreams) {
  for (const FramingCase& c : FramingCases()) {
    SCOPED_TRACE(c.name);
    // A fresh framer for each case, so held bytes cannot leak from one row into the next.
    Framer framer;
    const std::vector<Item> items = FrameAll(framer, c.pieces);
    EXPECT_EQ(Describe(items), Describe(c.expected));
    EXPECT_EQ(framer.Pending(), 0u);
  }
}

TEST(CamSimFraming, WaitsForTheRestOfAPacketAndGivesUpOnlyOnFlush) {
  Framer framer;
  // Eight of nine bytes: the end mark is still to come, so the bytes can be neither accepted nor
  // skipped, and all eight stay pending.
  EXPECT_TRUE(framer.Feed(Bytes(kReg.begin(), kReg.begin() + 8)).empty());
  EXPECT_EQ(framer.Pending(), 8u);
  EXPECT_EQ(Describe(framer.Feed(Bytes{kReg.back()})), Describe({P(kReg)}));

  // A started frame holds back a request that follows it until the flush.
  EXPECT_TRUE(framer.Feed(Cat({Bytes(kStdFrame.begin(), kStdFrame.begin() + 6), kRead})).empty());
  // The 6 header bytes announce a 35-byte frame, and the request brings the total to only 15. The
  // flush gives the frame up and searches its bytes again, which brings out the request. Only the
  // last item is checked here; how the header is reported is left to the table.
  const auto flushed = framer.Flush();
  ASSERT_FALSE(flushed.empty());
  EXPECT_EQ(Describe({flushed.back()}), Describe({P(kRead)}));
}

// Skipped bytes are held until what follows them is decided, so the trace shows one run
// however the reads cut it; only a flood is handed back in pieces of the limit.
TEST(CamSimFraming, SkippedRunIsHeldUntilDecidedAndCutOnlyAtTheLimit) {
  Framer framer;
  EXPECT_TRUE(framer.Feed(Bytes{0x3F}).empty());
  EXPECT_TRUE(framer.Feed(Bytes{0x00}).empty());
  EXPECT_EQ(framer.Pending(), 2u);
  // Two separate reads come back as one run, not as two.
  EXPECT_EQ(Describe(framer.Flush()), Describe({S({0x3F, 0x00})}));
  EXPECT_EQ(framer.Pending(), 0u);

  // Two full runs and a remainder of 88, which must stay below the limit for the expected list to
  // hold. The remainder is not cut by the limit but released when the packet behind it is
  // recognised.
  const Bytes noise(2 * Framer::kMaxSkipRun + 88, 0x3F);
  const Bytes cut(noise.begin(), noise.begin() + Framer::kMaxSkipRun);
  const std::vector<Item> expected{S(cut), S(cut), S(Bytes(88, 0x3F)), P(kRead)};
  const Bytes stream = Cat({noise, kRead});
  EXPECT_EQ(Describe(FrameAll(framer, {stream})), Describe(expected));
  // The same framer serves again, which works because FrameAll ends with a flush. The cuts must
  // fall at the same places when the bytes come singly.
  EXPECT_EQ(Describe(FrameAll(framer, OneBytePieces(stream))), Describe(expected));
}

// Random garbage in random pieces: nothing is lost or invented, the framer ends empty and
// a request sent after the garbage is found.
TEST(CamSimFraming, GarbageNeverWedgesIt) {
  // Fixed seeds make a failure repeatable; the trace names the seed to rerun.
  for (unsigned seed = 1; seed <= 50; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> pieceSize(1, 40);
    // A1, FF and 55 are what the framer keys on; make them frequent.
    const std::uint8_t keys[] = {0xA1, 0xFF, 0x55, 0x10};

    Bytes input;
    for (int i = 0; i < 2000; ++i) {
      const int b = byte(random);
      // A quarter of the draws, those below 64, become one of the four keys: 5 gives keys[5 % 4],
      // which is 0xFF. Draws from 64 up are used as they are.
      input.push_back(b < 64 ? keys[b % 4] : static_cast<std::uint8_t>(b));
    }
    input.insert(input.end(), kRead.begin(), kRead.end());

    std::vector<Bytes> pieces;
    for (std::size_t at = 0; at < input.size();) {
      // At least 1 byte, so the loop ends, and no more than is left. The explicit type is needed
      // because pieceSize yields int and the remainder is a size_t.
      const std::size_t n = std::min<std::size_t>(pieceSize(random), input.size() - at);
      pieces.emplace_back(input.begin() + at, input.begin() + at + n);
      at += n;
    }

    Framer framer;
    const auto items = FrameAll(framer, pieces);
    // Joining the items of every kind, skipped ones included, must rebuild the input exactly; a
    // lost, repeated or reordered byte shows up here.
    Bytes joined;
    for (const Item& i : items) joined.insert(joined.end(), i.bytes.begin(), i.bytes.end());
    EXPECT_EQ(joined, input);
    EXPECT_EQ(framer.Pending(), 0u);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(Describe({items.back()}), Describe({P(kRead)}));
  }
}

// What the cameras end up holding and sending for a stream of input.
struct Edit {
  int id;
  BlockType type;
  // Counts from the start of the block, not of the reply, which has two bytes in front: index 4 is
  // byte 6 of the reply.
  std::size_t index;
  std::uint8_t value;
};

struct BusCase {
  const char* name;
  std::vector<int> ids;
  Bytes stream;
  // In the order sent, from all cameras together. A reply carries no ID, so the order and the
  // contents are what tell two cameras apart.
  std::vector<Bytes> replies;
  std::vector<Edit> edits;  // every other byte of every camera keeps its default
};

std::vector<BusCase> BusCases() {
  // These variants change single bytes and keep the length and the end mark, so they still make
  // valid frames.
  const Bytes title2 = With(With(Title(), 0, 'C'), 1, 'A');
  const Bytes privacy2 = With(Privacy(), 12, 0);
  // Registers 0x80 to 0x97 reach indexes 1 to 24, so 0 and 27 can be changed only by a whole
  // frame. That shows the block is replaced and not passed through the registers.
  const Bytes standard2 = With(With(Std(), 0, 7), 27, 0x40);
  // A register's index is its code minus 0x7F: 0x83 lands at 4, 0x97 at 24. Codes 0x7F and 0x98
  // sit just outside that range and must change nothing. ID 261 is 0x0105 and shares its low byte
  // with camera 5, so a camera that compared only the low byte would fail the other-ID case.
  return {
      {"register write", {5}, Packet(5, 0x83, 9), {}, {{5, BlockType::Standard, 4, 9}}},
      {"first register", {5}, Packet(5, 0x80, 0xEE), {}, {{5, BlockType::Standard, 1, 0xEE}}},
      {"last register", {5}, Packet(5, 0x97, 3), {}, {{5, BlockType::Standard, 24, 3}}},
      {"vertical phase takes the extension too", {5}, Packet(5, 0x81, 0x2C, 1), {},
       {{5, BlockType::Standard, 2, 0x2C}, {5, BlockType::Standard, 3, 1}}},
      {"other registers ignore the extension", {5}, Packet(5, 0x82, 4, 1), {},
       {{5, BlockType::Standard, 3, 4}}},
      {"read standard", {5}, Packet(5, 0x10), {ReplyWith(Std())}, {}},
      {"read title", {5}, Packet(5, 0x11), {ReplyWith(Title())}, {}},
      {"read privacy zone", {5}, Packet(5, 0x12), {ReplyWith(Privacy())}, {}},
      {"write then read", {5}, Cat({Packet(5, 0x83, 9), Packet(5, 0x10)}),
       {ReplyWith(With(Std(), 4, 9))}, {{5, BlockType::Standard, 4, 9}}},
      {"title frame replaces the block", {5},
       Cat({Frame(5, BlockType::Title, title2, 0x14), Packet(5, 0x11)}), {ReplyWith(title2)},
       {{5, BlockType::Title, 0, 'C'}, {5, BlockType::Title, 1, 'A'}}},
      {"privacy frame replaces the block", {5},
       Cat({Frame(5, BlockType::Privacy, privacy2, 0x18), Packet(5, 0x12)}),
       {ReplyWith(privacy2)}, {{5, BlockType::Privacy, 12, 0}}},
      {"standard frame replaces the block", {5},
       Cat({Frame(5, BlockType::Standard, standard2, 0x1B), Packet(5, 0x10)}),
       {ReplyWith(standard2)}, {{5, BlockType::Standard, 0, 7}, {5, BlockType::Standard, 27, 0x40}}},
      {"reset restores all three blocks", {5},
       Cat({Packet(5, 0x83, 9), Frame(5, BlockType::Title, title2, 0x14),
            Frame(5, BlockType::Privacy, privacy2, 0x18), Packet(5, 0x0D), Packet(5, 0x11)}),
       {ReplyWith(Title())}, {}},
      {"keys change nothing and get no reply", {5},
       Cat({Packet(5, 0x00, 1), Packet(5, 0x05, 1), Packet(5, 0x06, 1), Packet(5, 0x07, 1),
            Packet(5, 0x08, 1), Packet(5, 0x09, 1), Packet(5, 0x0A, 1), Packet(5, 0x0B, 1),
            Packet(5, 0x0C, 1), Packet(5, 0x0E, 1), Packet(5, 0x0F, 1), Packet(5, 0x7F, 1),
            Packet(5, 0x98, 1)}),
       {}, {}},
      {"other ID: no reply, no change", {5},
       Cat({Packet(6, 0x83, 9), Packet(6, 0x10), Frame(6, BlockType::Title, title2, 0x14),
            Packet(261, 0x83, 9)}),
       {}, {}},
      {"two cameras keep their own state", {5, 700},
       Cat({Packet(700, 0x83, 9), Packet(5, 0x10), Packet(700, 0x10)}),
       {ReplyWith(Std()), ReplyWith(With(Std(), 4, 9))}, {{700, BlockType::Standard, 4, 9}}},
      {"garbage around a request", {5}, Cat({{0x3F, 0xA1, 0xA1}, Packet(5, 0x12), {0x55}}),
       {ReplyWith(Privacy())}, {}},
  };
}

TEST(CamSimBus, TableOfStreams) {
  for (const BusCase& c : BusCases()) {
    SCOPED_TRACE(c.name);
    Framer framer;
    Bus bus(c.ids);
    std::vector<Bytes> replies;
    for (const Item& item : FrameAll(framer, OneBytePieces(c.stream)))
      if (auto r = bus.Apply(item)) replies.push_back(*r);
    EXPECT_EQ(replies, c.replies);

    // Every block of every camera is compared in full, not just the edited ones. A write that
    // reached the wrong camera, block or byte fails even when no reply shows it.
    for (int id : c.ids) {
      const Camera* cam = bus.Find(id);
      ASSERT_NE(cam, nullptr);
      for (BlockType t : {BlockType::Standard, BlockType::Title, BlockType::Privacy}) {
        // Starts from the defaults and applies only the edits for this camera and block, so a case
        // without edits demands that nothing changed.
        Bytes expected = DefaultBlock(t);
        for (const Edit& e : c.edits)
          if (e.id == id && e.type == t) expected.at(e.index) = e.value;
        EXPECT_EQ(cam->Block(t), expected) << "camera " << id << " block "
                                           << static_cast<int>(t);
      }
    }
  }
}

// A camera that ignores one register: neither its packet nor a standard frame changes that
// byte; the other registers and the frame's other bytes take as usual.
TEST(CamSimBus, AnIgnoredRegisterKeepsItsByte) {
  // Index 4 belongs to register 0x83, the ignored one, and index 7 to 0x86. The frame has 13 at
  // index 7 where the packet writes 12, so the second reply proves that the frame was taken.
  const Bytes frame = With(With(Std(), 4, 9), 7, 13);
  const Bytes stream = Cat({Packet(5, 0x83, 9), Packet(5, 0x86, 12), Packet(5, 0x10), Frame(5, BlockType::Standard, frame, 0x1B),
                            Packet(5, 0x10)});
  Framer framer;
  Bus bus({5});
  // Must come before the stream is applied, since the first packet already writes this register.
  bus.Find(5)->IgnoreRegister(0x83);
  std::vector<Bytes> replies;
  for (const Item& item : FrameAll(framer, OneBytePieces(stream)))
    if (auto r = bus.Apply(item)) replies.push_back(*r);
  // First reply: the 9 for index 4 is dropped and index 7 holds 12. Second: index 7 follows the
  // frame to 13, while index 4 still has its default.
  EXPECT_EQ(replies, (std::vector<Bytes>{ReplyWith(With(Std(), 7, 12)), ReplyWith(With(frame, 4, Std()[4]))}));
}

// The power-up contents written out, so a slip in the defaults shows up here.
TEST(CamSimBus, FreshCameraRepliesWithTheDefaults) {
  // Literal bytes on purpose: the other expectations are built from DefaultBlock and would shift
  // along with a wrong default. Each reply is the start mark, a zero status byte, then the block
  // with its end mark.
  const std::pair<std::uint8_t, Bytes> cases[] = {
      {0x10, {0xA1, 0x00, 0, 1, 0, 0, 1, 5, 19, 8, 1, 5, 7, 5, 5, 1, 5,
              5, 3, 1, 1, 9, 9, 0, 2, 1, 2, 0, 0, 0, 0x55}},
      {0x11, {0xA1, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 1, 0, 0x55}},
      {0x12, {0xA1, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0x55}},
  };
  for (const auto& [request, reply] : cases) {
    // A new bus for each request, so each block is read from a camera that has handled nothing
    // before.
    Bus bus({999});
    // Apply returns an optional, and an empty one compares unequal to the bytes, so a missing
    // reply fails here too.
    EXPECT_EQ(bus.Apply(P(Packet(999, request))), reply) << "request " << int(request);
  }
}

}  // namespace
}  // namespace camsim
