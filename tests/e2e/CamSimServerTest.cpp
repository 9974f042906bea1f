// The window on camsim's own RFC 2217 server on a paced line: what reaches the camera is what
// the pty gets, and the tool's RTS switches around each block request are seen on the
// server's side, in their place among the bytes.
#include <QApplication>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolOnCamSim.h"
#include "protocol/Blocks.h"
#include "ui/RadioGroup.h"

namespace {

using e2e::Bytes;
using e2e::Cat;
using e2e::Lines;

std::string Hex(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// The trace without the line's times and the answers' lines: packets, frames and RTS.
Lines Arrived(const CamSimProcess& cam) {
  Lines lines;
  for (std::string line : cam.TraceLines()) {
    if (line.rfind("reply ", 0) == 0) continue;
    if (const auto t = line.rfind(" t="); t != std::string::npos) line.resize(t);
    lines.push_back(line);
  }
  return lines;
}

class OnCamSimServer : public e2e::ToolOnCamSim {};

TEST_F(OnCamSimServer, WriteAndReadDataReachTheCameraWithRtsAroundEachRequest) {
  Cam = std::make_unique<CamSimProcess>(std::vector<std::string>{"--id", "0", "--rfc2217", "0", "--paced"});
  StartTool();
  ExpectPortOpen();
  ASSERT_FALSE(HasFatalFailure());
  TForm1* f = Form1();
  ASSERT_TRUE(Cam->WaitForTraceLines(1));

  // A title with the Telnet IAC in it, written and read back.
  Bytes title = DefaultTitleData().ToVector();
  title[0] = 0xFF;
  title[1] = 'N';
  title[2] = 0xFF;
  f->TitleData[0] = 0xFF;
  f->TitleData[1] = 'N';
  f->TitleData[2] = 0xFF;
  const Bytes std_ = f->StdData.ToVector();
  Tick(true, true);
  Click(f->BitBtn8);  // Write Data
  ASSERT_TRUE(Cam->WaitForBlocks(0, [&](const CamSimBlocks& b) { return b.Title == title; }));
  f->TitleData[0] = 0;
  Click(f->BitBtn9);  // Read Data
  EXPECT_EQ(f->TitleData.ToVector(), title);
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];

  const Lines arrived = Arrived(*Cam);
  // From the start-up packet on (the open's own switches come before it).
  auto from = std::find(arrived.begin(), arrived.end(), "id=0 packet A1 00 00 00 00 00 00 00 55");
  ASSERT_NE(from, arrived.end()) << ::testing::PrintToString(arrived);
  EXPECT_EQ(Lines(from, arrived.end()),
            (Lines{
                "id=0 packet A1 00 00 00 00 00 00 00 55",
                "id=0 frame " + Hex(Cat({{0xA1, 0x00, 0x00, 0xFF, 0x14, 0x11}, title})),
                "id=0 frame " + Hex(Cat({{0xA1, 0x00, 0x00, 0xFF, 0x1B, 0x10}, std_})),
                // RTS off to listen once each request is out, and on again after the answer.
                "id=0 packet A1 00 00 10 00 00 00 00 55",
                "rts off",
                "rts on",
                "id=0 packet A1 00 00 11 00 00 00 00 55",
                "rts off",
                "rts on",
            }));
}

}  // namespace
