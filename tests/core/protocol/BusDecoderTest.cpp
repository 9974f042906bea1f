// The bus decoder: what a listener makes of the line's bytes, however they are cut into reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "WireBytes.h"
#include "protocol/BusDecoder.h"
#include "protocol/CmdPacket.h"
#include "protocol/SettingCommand.h"
#include "protocol/Settings.h"

namespace {

using namespace wire;

// The block is 29 bytes long; a reply puts two bytes in front of it, hence the 31 in the expected
// lines.
const Bytes kStd{0, 1, 0, 0, 1, 5, 19, 8, 1, 5, 7, 5, 5, 1, 5, 5, 3, 1, 1, 9, 9, 0, 2, 1, 2, 0, 0, 0, 0x55};
// A title whose text holds the start mark and the end mark: a reply must not be cut there.
// A standard block whose reply begins with nine bytes shaped like a register write packet
// (A1 00 00 80 01 00 02 00 55), but with a reserved byte that no controller sets.
const Bytes kStdLikePacket{0x00, 0x80, 0x01, 0x00, 0x02, 0x00, 0x55, 8, 1, 5, 7, 5, 5, 1, 5,
                           5, 3, 1, 1, 9, 9, 0, 2, 1, 2, 0, 0, 0, 0x55};
// From index 3 the text reads A1 05 00 07, the head of camera 5's menu key packet. Only the
// expected length keeps the reply together: 22 bytes of block and two in front make 24.
const Bytes kTitle{'A', 0xA1, 0x55, 0xA1, 0x05, 0x00, 0x07, 0, 0, 0, 0x55, 0, 0, 0, 0, 0, 32, 0, 11, 1, 0, 0x55};

// line is the raw input; lines holds the expected descriptions in the order the items come out,
// and what names the case in a failure.
struct Case {
  const char* what;
  Bytes line;
  std::vector<std::string> lines;
};

std::vector<std::string> Describe(const std::vector<bus::Item>& items) {
  std::vector<std::string> out;
  for (const bus::Item& i : items) out.push_back(bus::Describe(i));
  return out;
}

class Decoding : public ::testing::TestWithParam<Case> {};

// Every case fed whole, byte by byte and in pieces of 7: the reads' cuts never show.
TEST_P(Decoding, GivesTheLinesWhateverTheReads) {
  const Case& c = GetParam();
  // A nine-byte packet fed in sevens is split 7 and 2, so later packets start at shifting places
  // within a read.
  for (const std::size_t piece : {c.line.size(), std::size_t{1}, std::size_t{7}}) {
    // Each way of cutting needs its own decoder, or bytes held from the last round would leak into
    // this one.
    bus::Decoder d;
    std::vector<bus::Item> items;
    for (std::size_t at = 0; at < c.line.size(); at += piece) {
      const std::size_t n = std::min(piece, c.line.size() - at);
      // The byte offset serves as the clock, so time never runs backwards; the descriptions
      // compared below carry no times.
      const std::vector<bus::Item> got = d.Feed(c.line.data() + at, n, static_cast<std::int64_t>(at));
      items.insert(items.end(), got.begin(), got.end());
    }
    // Feed may hold back bytes it cannot settle yet. Flush gives them out, so the joined list
    // accounts for the whole line and nothing may stay pending.
    const std::vector<bus::Item> rest = d.Flush();
    items.insert(items.end(), rest.begin(), rest.end());
    EXPECT_EQ(Describe(items), c.lines) << c.what << ", pieces of " << piece;
    EXPECT_EQ(d.Pending(), 0u);
  }
}

// Some values are stored one higher than shown: Bright Level 13 reads as 12. The phase adds its
// high part, 0x18 + 256 = 280. In the short reply, the A1 of the next request must not be
// swallowed as byte 31. E8 03 is 1000, one above the highest ID, so those nine bytes are noise. A
// frame has six bytes before its block, so the unknown title frame counts 6 + 22 = 28.
// Descriptions of noise print at most 16 bytes and then dots, while the count in front stays
// exact.
INSTANTIATE_TEST_SUITE_P(
    Bus, Decoding,
    ::testing::Values(
        Case{"settings and keys", Cat({Packet(5, 0x83, 9), Packet(5, 0x89, 5), Packet(300, 0x86, 13),
                                       Packet(5, 0x07), Packet(5, 0x0F), Packet(0, 0x00)}),
             {"ID 5 set Shutter = AES", "ID 5 set AGC = 30 dB", "ID 300 set Bright Level - Day = 12", "ID 5 key menu",
              "ID 5 key exit-save", "ID 0 start-up"}},
        Case{"the phase over two bytes, a shared register, an action, unknown codes",
             Cat({Packet(2, 0x81, 0x18, 1), Packet(5, 0x95, 1), Packet(5, 0x94), Packet(5, 0x82, 7),
                  Packet(5, 0x42, 1)}),
             {"ID 2 set V - Phase = 280", "ID 5 set Color Killer = OFF / Burst = ON", "ID 5 set WB-Push",
              "ID 5 set register 0x82 = 7", "ID 5 command 0x42 value 1"}},
        Case{"a read of both blocks with whole replies", Cat({Packet(5, 0x10), Reply(kStd), Packet(5, 0x11), Reply(kTitle)}),
             {"ID 5 read standard block", "reply 31 bytes, complete", "ID 5 read title block",
              "reply 24 bytes, complete"}},
        Case{"a short reply ends where the next request begins",
             Cat({Packet(5, 0x10), Reply(kStd, 30), Packet(5, 0x11), Reply(kTitle)}),
             {"ID 5 read standard block", "reply 30 bytes, incomplete", "ID 5 read title block",
              "reply 24 bytes, complete"}},
        Case{"a reply that starts like a packet is one reply", Cat({Packet(5, 0x10), Reply(kStdLikePacket)}),
             {"ID 5 read standard block", "reply 31 bytes, complete"}},
        Case{"after a frame, a packet of an unknown code is that packet",
             Cat({Packet(5, 0x10), Frame(5, 0x1B, 0x10, kStd), Bytes{0xA1, 0x05, 0x00, 0x2A, 0, 0, 0, 0, 0x55}}),
             {"ID 5 read standard block", "ID 5 write standard block", "ID 5 command 0x2A value 0"}},
        Case{"no reply: the next request", Cat({Packet(5, 0x10), Packet(5, 0x10), Reply(kStd)}),
             {"ID 5 read standard block", "ID 5 read standard block", "reply 31 bytes, complete"}},
        Case{"noise before a reply", Cat({Packet(5, 0x10), {0x13, 0x7E, 0x00}, Reply(kStd)}),
             {"ID 5 read standard block", "3 bytes not understood: 13 7E 00", "reply 31 bytes, complete"}},
        Case{"a foreign first byte makes the reply noise", Cat({Packet(5, 0x10), Bytes{0x5A, 0x00}, kStd}),
             {"ID 5 read standard block",
              "31 bytes not understood: 5A 00 00 01 00 00 01 05 13 08 01 05 07 05 05 01 ..."}},
        Case{"resynchronised after a stray start mark", Cat({{0xA1, 0x13, 0x00, 0x7E}, Packet(5, 0x09)}),
             {"4 bytes not understood: A1 13 00 7E", "ID 5 key up"}},
        Case{"an ID above 999 is no packet", Cat({{0xA1, 0xE8, 0x03, 0x07, 0, 0, 0, 0, 0x55}, Packet(999, 0x0A)}),
             {"9 bytes not understood: A1 E8 03 07 00 00 00 00 55", "ID 999 key down"}},
        Case{"block frames", Cat({Frame(7, 0x14, 0x11, kTitle), Frame(7, 0x1B, 0x10, kStd)}),
             {"ID 7 write title block", "ID 7 write standard block"}},
        Case{"a frame of an unknown type", Cat({Frame(7, 0x14, 0x13, kTitle)}),
             {"28 bytes not understood: A1 07 00 FF 14 13 41 A1 55 A1 05 00 07 00 00 00 ..."}},
        Case{"one byte", {0x00}, {"1 byte not understood: 00"}}));

// Bytes that stop arriving: nothing is said while the line may still go on, then what there is.
TEST(BusDecoder, WhatIsHeldBackIsSaidOnceTheLineIsQuiet) {
  bus::Decoder d;
  const Bytes request = Packet(5, 0x10);
  const Bytes reply = Reply(kStd, 20);
  // A complete request is given out at once, without waiting for quiet.
  EXPECT_EQ(Describe(d.Feed(request.data(), request.size(), 1000)), std::vector<std::string>{"ID 5 read standard block"});
  EXPECT_TRUE(d.Feed(reply.data(), 12, 1030).empty());
  // 12 + 8 bytes make 20 of the 31 expected, so the decoder must go on waiting.
  EXPECT_TRUE(d.Feed(reply.data() + 12, 8, 1040).empty());
  // The quiet time runs from the last bytes at 1040, not from the first at 1030. One millisecond
  // short of it, the reply is still held.
  EXPECT_TRUE(d.Idle(1040 + bus::Decoder::kQuietMs - 1).empty());
  // Reaching kQuietMs exactly is enough to end the wait.
  const std::vector<bus::Item> late = d.Idle(1040 + bus::Decoder::kQuietMs);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(bus::Describe(late[0]), "reply 20 bytes, incomplete");
  EXPECT_EQ(late[0].AtMs, 1030);  // when its first byte came
  EXPECT_EQ(late[0].Bytes, reply);
}

TEST(BusDecoder, AFloodOfNoiseComesOutInPieces) {
  bus::Decoder d;
  const Bytes noise(600, 0x3C);
  // No byte here is a start mark, so nothing in the data itself tells the decoder where to cut.
  std::vector<bus::Item> items = d.Feed(noise.data(), noise.size(), 0);
  const std::vector<bus::Item> rest = d.Flush();
  items.insert(items.end(), rest.begin(), rest.end());
  // The 600 bytes come out as 256, 256 and 88. The count is taken over Feed and Flush together, so
  // the test does not depend on which of them gives out the last piece.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Bytes.size(), 256u);
  EXPECT_EQ(items[2].Bytes.size(), 600u - 512u);
}

TEST(BusDecoder, SetPacketsGiveTheirSettingForMachines) {
  bus::Decoder d;
  const Bytes line = Cat({Packet(5, 0x95, 2), Packet(5, 0x8A, 9), Packet(5, 0x07)});
  const std::vector<bus::Item> items = d.Feed(line.data(), line.size(), 0);
  ASSERT_EQ(items.size(), 3u);
  // Two settings share register 0x95, so one packet sets both. Their names and their values are
  // joined by a slash in the same order, which lets a reader pair them up.
  EXPECT_EQ(bus::MeaningOf(items[0]).Name, "color_killer/burst");
  EXPECT_EQ(bus::MeaningOf(items[0]).Value, "Auto/OFF");
  EXPECT_EQ(bus::MeaningOf(items[1]).Name, "aperture_h");
  // The packet carries 9, and the meaning gives the number a user sees, one lower.
  EXPECT_EQ(bus::MeaningOf(items[1]).Value, "8");
  // A key press sets nothing; the empty name is how a caller tells it from a setting.
  EXPECT_EQ(bus::MeaningOf(items[2]).Name, "");
}

// Every setting of the table, the last register included, at its lowest and its highest value,
// as the tool sends it: a listener names the setting and the value the user would see, on a
// quiet line and where an answer to a block request was due but none came.
TEST(BusDecoder, EverySettingOfTheTableIsNamedWithItsValue) {
  for (const settings::Setting& s : settings::All()) {
    for (const int value : {settings::MinValue(s), settings::MaxValue(s)}) {
      ByteArray packet = NewCmdPacket();
      SetCameraId(packet, 700);
      settings::PutCommand(packet, s, value);
      for (const bool afterRequest : {false, true}) {
        SCOPED_TRACE(std::string(s.Name) + " = " + std::to_string(value) + (afterRequest ? ", after a request" : ""));
        const Bytes line = afterRequest ? Cat({Packet(700, 0x10), packet.ToVector()}) : packet.ToVector();
        bus::Decoder d;
        std::vector<bus::Item> items = d.Feed(line.data(), line.size(), 0);
        const std::vector<bus::Item> rest = d.Flush();
        items.insert(items.end(), rest.begin(), rest.end());
        ASSERT_EQ(items.size(), afterRequest ? 2u : 1u);
        const bus::Item& item = items.back();
        EXPECT_EQ(item.What, bus::Kind::Packet);
        EXPECT_EQ(item.Id, 700);
        // A register two controls share is named for both, each with what the byte means to it.
        std::string name, text;
        for (const settings::Setting& other : settings::All()) {
          if (other.Code != s.Code) continue;
          const char* const between = name.empty() ? "" : "/";
          name += between + std::string(other.Name);
          text += between + (other.Type == settings::Kind::Action ? std::string() : settings::ValueText(other, value));
        }
        const bus::SetMeaning meaning = bus::MeaningOf(item);
        EXPECT_EQ(meaning.Name, name);
        EXPECT_EQ(meaning.Value, text);
        EXPECT_EQ(bus::Describe(item).rfind("ID 700 set ", 0), 0u) << bus::Describe(item);
        if (s.Type != settings::Kind::Action) {
          EXPECT_NE(bus::Describe(item).find(" = " + settings::ValueText(s, value)), std::string::npos)
              << bus::Describe(item);
        }
      }
    }
  }
}

}  // namespace
