// Captures of the line: the pcapng blocks byte for byte, the tap on a line, a capture read
// back whole and cut off at every byte, and a capture replayed as the decoded view shows it.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FakeSerial.h"
#include "WireBytes.h"
#include "capture/LineCapture.h"
#include "capture/Pcapng.h"
#include "capture/Replay.h"
#include "comm/Line.h"
#include "comm/SerialPort.h"
#include "protocol/Blocks.h"

namespace {

using capture::Kind;
using capture::Record;
using wire::Bytes;

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    int c = 0;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
  }
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::size_t count) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, count, f), count);
  std::fclose(f);
}

TEST(Pcapng, HeaderBlocksByteForByte) {
  EXPECT_EQ(capture::SectionHeader("ab"),
            (Bytes{0x0A, 0x0D, 0x0D, 0x0A, 0x28, 0, 0, 0, 0x4D, 0x3C, 0x2B, 0x1A, 1, 0, 0, 0,
                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 2, 0, 'a', 'b', 0, 0,
                   0, 0, 0, 0, 0x28, 0, 0, 0}));
  // Link type 162, snap length 65536, if_name, if_tsresol 6 (microseconds).
  EXPECT_EQ(capture::InterfaceDescription("COM1"),
            (Bytes{1, 0, 0, 0, 0x28, 0, 0, 0, 0xA2, 0, 0, 0, 0, 0, 1, 0, 2, 0, 4, 0, 'C', 'O', 'M', '1',
                   9, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0x28, 0, 0, 0}));
}

TEST(Pcapng, EveryKindOfRecordByteForByte) {
  const struct {
    const char* name;
    Record record;
    Bytes block;
  } cases[] = {
      {"three bytes written, RTS on: padded to four",
       {0x100000002LL, Kind::Written, true, 0, {0xA1, 0x05, 0x00}},
       {6, 0, 0, 0, 0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0,
        1, 0, 1, 0, 0xA1, 0x05, 0x00, 0, 0x28, 0, 0, 0}},
      {"four bytes read, RTS off: no padding",
       {1000, Kind::Read, false, 0, {0xA1, 0x00, 0x13, 0x55}},
       {6, 0, 0, 0, 0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE8, 3, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0,
        1, 1, 0, 0, 0xA1, 0x00, 0x13, 0x55, 0x28, 0, 0, 0}},
      {"RTS off",
       {1, Kind::Rts, false, 0, {}},
       {6, 0, 0, 0, 0x24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0,
        1, 2, 0, 0, 0x24, 0, 0, 0}},
      {"parity and frame errors",
       {2, Kind::Errors, true, serial::kErrParity | serial::kErrFrame, {}},
       {6, 0, 0, 0, 0x24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0,
        1, 3, 1, 0x0C, 0x24, 0, 0, 0}},
      {"the end",
       {3, Kind::End, false, 0, {}},
       {6, 0, 0, 0, 0x24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0,
        1, 4, 0, 0, 0x24, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(capture::PacketBlock(c.record), c.block) << c.name;
    // And back.
    Bytes file = capture::SectionHeader("t");
    const Bytes idb = capture::InterfaceDescription("COM1");
    file.insert(file.end(), idb.begin(), idb.end());
    file.insert(file.end(), c.block.begin(), c.block.end());
    capture::Capture read;
    std::string reason;
    ASSERT_TRUE(capture::Parse(file, read, reason)) << c.name << ": " << reason;
    EXPECT_EQ(read.Interface, "COM1");
    EXPECT_EQ(read.Records, std::vector<Record>{c.record}) << c.name;
    EXPECT_FALSE(read.CutOff);
  }
}

TEST(Pcapng, RefusesWhatIsNoCaptureOfTheLine) {
  const Bytes shb = capture::SectionHeader("t");
  Bytes otherLink = shb;
  Bytes idb = capture::InterfaceDescription("eth0");
  idb[8] = 1;  // Ethernet
  otherLink.insert(otherLink.end(), idb.begin(), idb.end());
  Bytes broken = shb;
  broken[4] = 0x27;  // a length that is no multiple of four
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {{"empty", {}}, {"text", Bytes(40, 'x')}, {"another link type", otherLink}, {"a broken length", broken}};
  for (const auto& c : cases) {
    capture::Capture read;
    std::string reason;
    EXPECT_FALSE(capture::Parse(c.file, read, reason)) << c.name;
    EXPECT_FALSE(reason.empty()) << c.name;
  }
}

// A capture written record by record reads back whole; cut at any byte (a kill while writing,
// a full disk), it reads up to its last whole record.
TEST(CaptureFile, WrittenAsItGoesAndReadUpToTheLastWholeRecordWhereverCut) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("line.pcapng").toStdString();
  const std::vector<Record> records{
      {1'700'000'000'000'000LL, Kind::Rts, true, 0, {}},
      {1'700'000'000'001'000LL, Kind::Written, true, 0, wire::Packet(5, 0x10)},
      {1'700'000'000'150'000LL, Kind::Read, true, 0, {0xA1, 0x00, 0x01}},
      {1'700'000'000'150'500LL, Kind::Errors, true, serial::kErrOverrun, {}},
  };
  std::vector<std::size_t> ends;  // the file's length after each record
  {
    capture::CaptureFile file(path, "/dev/ttyUSB0");
    ASSERT_FALSE(file.Failed()) << file.Failure();
    ends.push_back(ReadBytes(path).size());
    for (const Record& r : records) {
      file.Add(r);
      // Flushed at once: the record is in the file while the writer is still open.
      ends.push_back(ReadBytes(path).size());
    }
  }
  const std::vector<std::uint8_t> whole = ReadBytes(path);
  capture::Capture read;
  std::string reason;
  ASSERT_TRUE(capture::Parse(whole, read, reason)) << reason;
  ASSERT_EQ(read.Records.size(), records.size() + 1);
  EXPECT_EQ(std::vector<Record>(read.Records.begin(), read.Records.end() - 1), records);
  EXPECT_EQ(read.Records.back().What, Kind::End);
  EXPECT_TRUE(read.Ended);
  EXPECT_EQ(read.Interface, "/dev/ttyUSB0");

  for (std::size_t cut = ends[0]; cut < whole.size(); ++cut) {
    WriteBytes(path, whole, cut);
    capture::Capture part;
    ASSERT_TRUE(capture::ReadCaptureFile(path, part, reason)) << cut << ": " << reason;
    std::size_t kept = 0;
    while (kept < records.size() && ends[kept + 1] <= cut) ++kept;
    EXPECT_EQ(part.Records, std::vector<Record>(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(kept)))
        << "cut at " << cut;
    EXPECT_EQ(part.CutOff, cut != ends[kept]) << "cut at " << cut;
    EXPECT_FALSE(part.Ended);
  }
}

TEST(CaptureFile, AFileThatCannotBeMadeSaysWhy) {
  capture::CaptureFile file("/nonexistent-folder/line.pcapng", "COM1");
  EXPECT_TRUE(file.Failed());
  EXPECT_NE(file.Failure().find("/nonexistent-folder/line.pcapng: "), std::string::npos);
  file.Add({});  // nothing happens
}

TEST(CaptureFile, AFullDiskEndsTheFileAtItsLastWholeRecord) {
  capture::CaptureFile file("/dev/full", "COM1");
  EXPECT_TRUE(file.Failed());
  EXPECT_NE(file.Failure().find("No space left"), std::string::npos) << file.Failure();
}

// What the tap on a line makes of a command's traffic: one record per Send (not per byte),
// per read, per RTS change (repeats are not changes) and per error report.
TEST(LineCapture, OneRecordPerPieceAsTheLineSawIt) {
  FakeSerial fake;
  serial::Line line(&fake);
  std::vector<Record> got;
  std::int64_t now = 0;
  capture::LineCapture tap([&got](const Record& r) { got.push_back(r); }, [&now] { return now += 10; });
  line.SetTap(&tap);
  (void)line.SetRts(true);  // kept for the open, which drives it
  ASSERT_TRUE(line.Open("COM1", {}));
  const Bytes request = wire::Packet(5, 0x10);
  ASSERT_TRUE(line.Send(request.data(), request.size()));
  ASSERT_TRUE(line.SetRts(false));
  ASSERT_TRUE(line.SetRts(false));
  fake.Received = {0xA1, 0x00, 0x01};
  fake.PendingErrors = serial::kErrFrame | serial::kErrRxOverflow;
  std::vector<std::uint8_t> into;
  ASSERT_TRUE(line.Take(into));
  const std::uint8_t more[] = {0x55, 0x13};
  ASSERT_TRUE(line.Write(more, 2));
  line.SetTap(nullptr);
  ASSERT_TRUE(line.Send(request.data(), request.size()));  // no longer seen

  const std::vector<Record> expected{
      {10, Kind::Rts, true, 0, {}},
      {20, Kind::Written, true, 0, request},
      {30, Kind::Rts, false, 0, {}},
      {40, Kind::Errors, false, serial::kErrFrame | serial::kErrRxOverflow, {}},
      {50, Kind::Read, false, 0, {0xA1, 0x00, 0x01}},
      {60, Kind::Written, false, 0, {0x55, 0x13}},
  };
  EXPECT_EQ(got, expected);
}

TEST(LineCapture, AFailedSendRecordsOnlyTheBytesThatWent) {
  FakeSerial fake;
  serial::Line line(&fake);
  std::vector<Record> got;
  capture::LineCapture tap([&got](const Record& r) { got.push_back(r); }, [] { return 0; });
  ASSERT_TRUE(line.Open("COM1", {}));
  line.SetTap(&tap);
  fake.FailWriteFrom = fake.Writes + 4;
  const Bytes request = wire::Packet(5, 0x10);
  EXPECT_FALSE(line.Send(request.data(), request.size()));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Bytes, Bytes(request.begin(), request.begin() + 3));
}

// A capture replayed gives the lines the window's decoded view gives for the same traffic:
// pieces of an answer joined, an echo on its own line, an answer cut short decided after the
// window's quiet time, RTS and error records leaving the lines alone.
TEST(Replay, TheDecodedViewsLines) {
  const Bytes request = wire::Packet(5, 0x10);
  const Bytes reply = wire::Reply(DefaultStdData().ToVector());
  const Bytes first(reply.begin(), reply.begin() + 10);
  const Bytes rest(reply.begin() + 10, reply.end());
  const Bytes cut(reply.begin(), reply.begin() + 12);
  const std::int64_t t0 = 1'700'000'000'000'000LL;
  const auto at = [t0](std::int64_t ms) { return t0 + ms * 1000 + 123; };
  const std::vector<Record> records{
      {t0, Kind::Rts, true, 0, {}},
      {at(1000), Kind::Written, true, 0, wire::Packet(5, 0x83, 9)},
      {at(1200), Kind::Written, true, 0, request},
      {at(1201), Kind::Read, true, 0, request},
      {at(1230), Kind::Read, true, 0, first},
      {at(1240), Kind::Errors, true, serial::kErrParity, {}},
      {at(1245), Kind::Read, true, 0, rest},
      {at(2000), Kind::Written, true, 0, request},
      {at(2040), Kind::Read, true, 0, cut},
      // Quiet for the window's wait: the cut answer is decided before the RTS record.
      {at(2340), Kind::Rts, false, 0, {}},
      {at(2400), Kind::Read, false, 0, {0x13, 0x37}},
  };
  traffic::Decoder window;
  std::vector<std::string> expected;
  const auto show = [&expected](const std::vector<traffic::Line>& lines) {
    for (const traffic::Line& l : lines) expected.push_back(traffic::TextLine(l));
  };
  show(window.Sent(wire::Packet(5, 0x83, 9), 1000));
  show(window.Sent(request, 1200));
  show(window.Received(request, 1201));
  show(window.Received(first, 1230));
  show(window.Received(rest, 1245));
  show(window.Sent(request, 2000));
  show(window.Received(cut, 2040));
  show(window.Flush());  // the quiet timer
  show(window.Received({0x13, 0x37}, 2400));
  show(window.Flush());

  std::vector<std::string> replayed;
  for (const traffic::Line& l : capture::Decoded(records)) replayed.push_back(traffic::TextLine(l));
  EXPECT_EQ(replayed, expected);
  ASSERT_EQ(replayed.size(), 7u);
  EXPECT_EQ(replayed[0], "    1.000  \u2192  camera 5: Shutter = AES");
  EXPECT_EQ(replayed[5], "    2.040  \u2190  standard block, 12 bytes, incomplete (40 ms after the request)");
}

}  // namespace
