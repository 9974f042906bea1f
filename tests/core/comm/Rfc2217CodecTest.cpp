// The client's Telnet with the com port option, apart from any socket: what the server's
// bytes come to however they are cut, what the client answers and how little, and what the
// client's bytes become on the wire.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "comm/net/Rfc2217Codec.h"
#include "comm/SerialPort.h"

namespace {

using serial::Rfc2217Codec;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;

// A client that has asked for binary and the com port option, and the server agreed.
Rfc2217Codec Agreed() {
  Rfc2217Codec c;
  c.Start();
  Bytes ignored;
  const Bytes yes{IAC, DO, 0, IAC, WILL, 0, IAC, DO, 44};
  c.Feed(yes.data(), yes.size(), ignored);
  return c;
}

struct Decoded {
  Bytes data;
  Bytes answers;
  std::uint8_t modem;
  std::uint32_t errors;
  bool operator==(const Decoded&) const = default;
};

// Feeds `stream` cut into pieces of `piece` bytes (0: whole).
Decoded FeedInPieces(Rfc2217Codec c, const Bytes& stream, std::size_t piece) {
  Decoded d;
  const std::size_t step = piece == 0 ? stream.size() : piece;
  for (std::size_t at = 0; at < stream.size(); at += step) {
    c.Feed(stream.data() + at, std::min(step, stream.size() - at), d.data);
  }
  d.answers = c.TakeAnswers();
  d.modem = c.ModemLines();
  d.errors = c.TakeLineErrors();
  return d;
}

TEST(Rfc2217Codec, ServerBytesMeanTheSameHoweverTheyAreCut) {
  const Bytes longSub = [] {
    Bytes b{IAC, SB, 44, 100};
    b.insert(b.end(), Rfc2217Codec::kMaxSubnegotiation + 10, 'x');
    b.insert(b.end(), {IAC, SE, 0x31});
    return b;
  }();
  // Lines CTS and DSR on, then a modem state far too long to be one (all lines on, if it
  // were taken).
  const Bytes overlongModem = [] {
    Bytes b{IAC, SB, 44, 107, 0x30, IAC, SE, IAC, SB, 44, 107};
    b.insert(b.end(), 70, 0xF0);
    b.insert(b.end(), {IAC, SE, 0x32});
    return b;
  }();
  const struct {
    const char* what;
    Bytes stream;
    Bytes data;
    std::uint8_t modem;
    std::uint32_t errors;
  } cases[] = {
      {"plain data", {0xA1, 0x00, 0x55}, {0xA1, 0x00, 0x55}, 0, 0},
      {"IAC IAC is one 0xFF", {0x01, IAC, IAC, IAC, IAC, 0x02}, {0x01, 0xFF, 0xFF, 0x02}, 0, 0},
      {"CR NUL stays in binary", {0x0D, 0x00, 0x0D}, {0x0D, 0x00, 0x0D}, 0, 0},
      {"modem state, 0xFF escaped inside", {0x01, IAC, SB, 44, 107, IAC, IAC, IAC, SE, 0x02}, {0x01, 0x02}, 0xF0, 0},
      {"line errors", {IAC, SB, 44, 106, 0x1E, IAC, SE}, {}, 0, serial::kErrBreak | serial::kErrFrame | serial::kErrParity | serial::kErrOverrun},
      {"other commands skipped", {0x01, IAC, 241, IAC, 249, IAC, 246, 0x02}, {0x01, 0x02}, 0, 0},
      {"a subnegotiation of another option", {IAC, SB, 24, 1, IAC, SE, 0x03}, {0x03}, 0, 0},
      {"an overlong subnegotiation is dropped whole", longSub, {0x31}, 0, 0},
      {"an overlong modem state leaves the lines as they were", overlongModem, {0x32}, 0x30, 0},
      {"an unclosed subnegotiation ends at the next command",
       {IAC, SB, 44, 107, 0x80, 0x00, IAC, WILL, 3, 0x41}, {0x41}, 0, 0},
  };
  for (const auto& c : cases) {
    const Decoded whole = FeedInPieces(Agreed(), c.stream, 0);
    EXPECT_EQ(whole.data, c.data) << c.what;
    EXPECT_EQ(whole.modem, c.modem) << c.what;
    EXPECT_EQ(whole.errors, c.errors) << c.what;
    for (std::size_t piece = 1; piece < c.stream.size(); ++piece) {
      EXPECT_EQ(FeedInPieces(Agreed(), c.stream, piece), whole) << c.what << ", pieces of " << piece;
    }
  }
}

// ser2net's own greeting, crossing the client's requests: agreed where it asks for what the
// client asked, refused once for the rest, and nothing said twice.
TEST(Rfc2217Codec, NegotiationAgreesToBinaryAndTheComPortAndRefusesTheRestOnce) {
  Rfc2217Codec c;
  EXPECT_EQ(c.Start(), (Bytes{IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 44}));
  EXPECT_TRUE(c.Negotiating());
  const Bytes greeting{IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 1, IAC, DONT, 1, IAC, DO, 0, IAC, WILL, 0, IAC, DO, 44};
  Bytes data;
  c.Feed(greeting.data(), greeting.size(), data);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(c.TakeAnswers(), (Bytes{IAC, DONT, 3, IAC, WONT, 3, IAC, DONT, 1}));
  EXPECT_FALSE(c.Negotiating());
  EXPECT_TRUE(c.ComPortAccepted());
  EXPECT_TRUE(c.BinaryIn());
  EXPECT_TRUE(c.BinaryOut());

  // Asked again for what is on: no answer. Told to stop binary: agreed, once.
  const Bytes again{IAC, DO, 44, IAC, WILL, 0, IAC, DONT, 0, IAC, DONT, 0};
  c.Feed(again.data(), again.size(), data);
  EXPECT_EQ(c.TakeAnswers(), (Bytes{IAC, WONT, 0}));
  EXPECT_FALSE(c.BinaryOut());

  Rfc2217Codec refused;
  refused.Start();
  const Bytes no{IAC, DONT, 44};
  refused.Feed(no.data(), no.size(), data);
  EXPECT_TRUE(refused.ComPortRefused());
  EXPECT_TRUE(refused.TakeAnswers().empty());
}

TEST(Rfc2217Codec, AnswersToAServerThatNeverStopsAskingAreBounded) {
  Rfc2217Codec c = Agreed();
  Bytes flood;
  for (int i = 0; i < 10000; ++i) flood.insert(flood.end(), {IAC, DO, 5, IAC, SB, 44, 100, IAC, SE});
  Bytes data;
  c.Feed(flood.data(), flood.size(), data);
  EXPECT_TRUE(data.empty());
  // Each answer is a WONT (3 bytes) or our signature (a short subnegotiation).
  EXPECT_LE(c.TakeAnswers().size(), static_cast<std::size_t>(Rfc2217Codec::kMaxAnswers) * 20);
  c.Feed(flood.data(), flood.size(), data);
  EXPECT_TRUE(c.TakeAnswers().empty());
  EXPECT_TRUE(c.Exhausted());

  // Past the budget the option state no longer moves: binary stays on both ways, unannounced
  // changes would corrupt the data.
  const Bytes off{IAC, DONT, 0, IAC, WONT, 0, IAC, DONT, 44};
  c.Feed(off.data(), off.size(), data);
  EXPECT_TRUE(c.TakeAnswers().empty());
  EXPECT_TRUE(c.BinaryOut());
  EXPECT_TRUE(c.BinaryIn());
  EXPECT_TRUE(c.ComPortAccepted());

  // A sane server's few requests stay well inside the budget.
  Rfc2217Codec sane = Agreed();
  const Bytes few{IAC, DO, 5, IAC, WILL, 3, IAC, SB, 44, 100, IAC, SE};
  sane.Feed(few.data(), few.size(), data);
  EXPECT_FALSE(sane.Exhausted());
}

// Servers differ: these are all taken as the answers they mean.
TEST(Rfc2217Codec, LenientAboutHowServersAnswer) {
  using Setting = Rfc2217Codec::Setting;
  // SET-CONTROL answers by the family of the setting they confirm.
  const struct {
    std::uint8_t value;
    std::optional<Setting> setting;
  } controls[] = {
      {0, Setting::FlowOut},  {1, Setting::FlowOut},  {2, Setting::FlowOut},  {3, Setting::FlowOut},
      {17, Setting::FlowOut}, {18, Setting::FlowOut}, {19, Setting::FlowOut}, {14, Setting::FlowIn},
      {15, Setting::FlowIn},  {16, Setting::FlowIn},  {11, std::nullopt},     {12, std::nullopt},
      {8, std::nullopt},
  };
  for (const auto& c : controls) {
    Rfc2217Codec codec = Agreed();
    const Bytes answer{IAC, SB, 44, 105, c.value, IAC, SE};
    Bytes data;
    codec.Feed(answer.data(), answer.size(), data);
    for (const Setting s : {Setting::FlowOut, Setting::FlowIn}) {
      EXPECT_EQ(codec.Answer(s).has_value(), c.setting == s) << "SET-CONTROL answer " << int(c.value);
    }
    if (c.setting) {
      EXPECT_EQ(codec.Answer(*c.setting), c.value);
    }
  }

  // A speed answer with four zero bytes appended: the speed is the first four.
  Rfc2217Codec speed = Agreed();
  const Bytes eight{IAC, SB, 44, 101, 0x00, 0x00, 0x25, 0x80, 0, 0, 0, 0, IAC, SE};
  Bytes data;
  speed.Feed(eight.data(), eight.size(), data);
  EXPECT_EQ(speed.Answer(Setting::BaudRate), 9600u);

  // WILL COM-PORT where DO was due: agreement all the same.
  Rfc2217Codec will;
  will.Start();
  const Bytes yes{IAC, DO, 0, IAC, WILL, 0, IAC, WILL, 44};
  will.Feed(yes.data(), yes.size(), data);
  EXPECT_TRUE(will.ComPortAccepted());
  EXPECT_FALSE(will.Negotiating());

  // Output held from FLOWCONTROL-SUSPEND to FLOWCONTROL-RESUME.
  Rfc2217Codec flow = Agreed();
  const Bytes suspend{IAC, SB, 44, 108, IAC, SE}, resume{IAC, SB, 44, 109, IAC, SE};
  flow.Feed(suspend.data(), suspend.size(), data);
  EXPECT_TRUE(flow.Suspended());
  flow.Feed(resume.data(), resume.size(), data);
  EXPECT_FALSE(flow.Suspended());
  EXPECT_TRUE(data.empty());
}

TEST(Rfc2217Codec, WhatTheClientSendsOnTheWire) {
  const Bytes data{0xA1, 0xFF, 0x0D, 0x0A, 0x0D, 0xFF, 0xFF};
  Bytes out;
  Agreed().EncodeData(data.data(), data.size(), out);
  EXPECT_EQ(out, (Bytes{0xA1, 0xFF, 0xFF, 0x0D, 0x0A, 0x0D, 0xFF, 0xFF, 0xFF, 0xFF}));

  // Without binary from the server, CR is followed by NUL so that a Telnet server keeps the
  // byte after it; and the server's CR NUL comes back as CR.
  Rfc2217Codec plain;
  plain.Start();
  Bytes none;
  const Bytes refuse{IAC, DONT, 0, IAC, WONT, 0, IAC, DO, 44};
  plain.Feed(refuse.data(), refuse.size(), none);
  out.clear();
  plain.EncodeData(data.data(), data.size(), out);
  EXPECT_EQ(out, (Bytes{0xA1, 0xFF, 0xFF, 0x0D, 0x00, 0x0A, 0x0D, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
  const Bytes in{0x0D, 0x00, 0x41, 0x0D, 0x0A, 0x00};
  plain.Feed(in.data(), in.size(), none);
  EXPECT_EQ(none, (Bytes{0x0D, 0x41, 0x0D, 0x0A, 0x00}));

  out.clear();
  Rfc2217Codec::EncodeCommand(1, Rfc2217Codec::BaudRateValue(0x00FFFF00), out);
  EXPECT_EQ(out, (Bytes{IAC, SB, 44, 1, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, IAC, SE}));
}

// Where the server answered a purge among its data: the session tells stale data from new by it.
TEST(Rfc2217Codec, PurgeAnswersAreMarkedWhereTheyFallInTheData) {
  Rfc2217Codec c = Agreed();
  const Bytes stream{0x11, 0x12, IAC, SB, 44, 112, 1, IAC, SE, 0x21, IAC, SB, 44, 112, 3, IAC, SE, 0x22};
  Bytes data;
  std::vector<std::size_t> marks;
  c.Feed(stream.data(), stream.size(), data, &marks);
  EXPECT_EQ(data, (Bytes{0x11, 0x12, 0x21, 0x22}));
  EXPECT_EQ(marks, (std::vector<std::size_t>{2, 3}));

  // One command at a time: the data before the first answer, and the answer.
  Rfc2217Codec one = Agreed();
  data.clear();
  marks.clear();
  EXPECT_EQ(one.FeedOne(stream.data(), stream.size(), data, &marks), 9u);
  EXPECT_EQ(data, (Bytes{0x11, 0x12}));
  EXPECT_EQ(marks, (std::vector<std::size_t>{2}));
  EXPECT_EQ(one.FeedOne(stream.data() + 9, 1, data, &marks), 1u);  // data only: all of it
  data.clear();

  // Settings answers are taken as the server's values.
  const Bytes answers{IAC, SB, 44, 101, 0x00, 0x00, 0x12, 0xC0, IAC, SE, IAC, SB, 44, 105, 3, IAC, SE, IAC, SB, 44, 105, 11, IAC, SE};
  c.Feed(answers.data(), answers.size(), data);
  EXPECT_EQ(c.Answer(Rfc2217Codec::Setting::BaudRate), 4800u);
  EXPECT_EQ(c.Answer(Rfc2217Codec::Setting::FlowOut), 3u);  // the RTS answer (11) is no flow answer
  EXPECT_FALSE(c.Answer(Rfc2217Codec::Setting::DataSize).has_value());
}

}  // namespace
