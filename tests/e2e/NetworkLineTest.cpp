// The whole tool on the simulated camera behind Debian's ser2net, a serial device server on
// this machine's loopback interface: COM1 is rfc2217://127.0.0.1:PORT or socket://127.0.0.1:PORT
// and every road to the camera (start-up packet, a setting, Read Data, Write Data, the bus
// scan) must arrive byte for byte as it does on the pseudo-terminal itself.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingMessages.h"
#include "ScriptedPeer.h"
#include "Ser2Net.h"
#include "ToolOnCamSim.h"
#include "discovery/BusScan.h"
#include "windows/LogFormat.h"
#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"
#include "shell/StatusBar.h"
#include "ui/Memo.h"
#include "ui/RadioGroup.h"

namespace {

using e2e::Bytes;
using e2e::Cat;
using e2e::Lines;
using Mode = Ser2NetProcess::Mode;

std::string Hex(const Bytes& bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) {
    static const char digits[] = "0123456789ABCDEF";
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// Blocks whose values the controls can all show; the title carries 0xFF, the Telnet IAC.
Bytes CameraStd() {
  Bytes b = DefaultStdData().ToVector();
  b.at(1) = 2;
  b.at(4) = 9;
  b.at(5) = 3;
  b.at(11) = 2;
  return b;
}
Bytes CameraTitle() {
  Bytes b = DefaultTitleData().ToVector();
  const Bytes text{'N', 'O', 'R', 'T', 'H', 0xFF, 0xFF, 'G', 'A', 'T', 'E', 0x0D, 0x00, 0xFF};
  std::copy(text.begin(), text.end(), b.begin());
  b.at(18) = static_cast<std::uint8_t>(text.size());
  return b;
}

class OverSer2Net : public e2e::ToolOnCamSim, public ::testing::WithParamInterface<Mode> {
protected:
  void TearDown() override {
    ToolOnCamSim::TearDown();  // the tool's port closes before the server goes
    Server.reset();
  }

  // camsim with `args`, ser2net in front of it, and the tool with COM1 on the server.
  void Start(const std::vector<std::string>& args) {
    Cam = std::make_unique<CamSimProcess>(args);
    Server = std::make_unique<Ser2NetProcess>(Cam->DevicePath(), GetParam());
    serial::Devices().Set(1, Server->Url());
    W = CreateWindows();
    Form1()->show();
    QApplication::setActiveWindow(Form1());
  }

  void EnterId(int id) {
    ShowPage(0);
    Form1()->ID_Num->setFocus(Qt::MouseFocusReason);
    Form1()->ID_Num->setText(QString::number(id));
    Form1()->rdCOM->Item(0)->setFocus(Qt::TabFocusReason);
  }

  // The trace from line `from` on, once it has `count` lines there.
  Lines TraceFrom(std::size_t from, std::size_t count) {
    EXPECT_TRUE(Cam->WaitForTraceLines(from + count)) << "trace: " << ::testing::PrintToString(Cam->TraceLines());
    const Lines all = Cam->TraceLines();
    return Lines(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
  }

  std::unique_ptr<Ser2NetProcess> Server;
};

TEST_P(OverSer2Net, StartupSettingReadAndWriteReachTheCameraByteForByte) {
  Cam = std::make_unique<CamSimProcess>(std::vector<std::string>{"--id", "7"});
  e2e::PutIntoCamera(*Cam, 7, CameraStd(), CameraTitle());
  ASSERT_FALSE(HasFatalFailure());
  const std::size_t preset = Cam->TraceLines().size();
  Server = std::make_unique<Ser2NetProcess>(Cam->DevicePath(), GetParam());
  serial::Devices().Set(1, Server->Url());
  W = CreateWindows();
  Form1()->show();
  QApplication::setActiveWindow(Form1());
  ExpectPortOpen();
  ASSERT_FALSE(HasFatalFailure());
  TForm1* f = Form1();
  EXPECT_EQ(TraceFrom(preset, 1), (Lines{"id=0 packet A1 00 00 00 00 00 00 00 55"}));

  EnterId(7);
  ShowPage(2);
  f->SHUT->Item(8)->click();  // "AES": code 83, value 9
  EXPECT_EQ(TraceFrom(preset + 1, 1), (Lines{"id=7 packet A1 07 00 83 09 00 00 00 55"}));

  Tick(true, true);
  Click(f->BitBtn9);  // Read Data: the title's 0xFF bytes come back single
  EXPECT_EQ(f->StdData.ToVector(), CameraStd());
  EXPECT_EQ(f->TitleData.ToVector(), CameraTitle());
  EXPECT_EQ(ReceiveLog(), HexLogText(ByteArray(Cat({{0xA1, 0x00}, CameraStd()}))) +
                              HexLogText(ByteArray(Cat({{0xA1, 0x00}, CameraTitle()}))));

  // Write Data with more 0xFF in the title than it came with.
  f->TitleData[7] = 0xFF;
  f->TitleData[8] = 0xFF;
  f->TitleData[9] = 0xFF;
  const Bytes title = f->TitleData.ToVector();
  const Bytes std_ = f->StdData.ToVector();
  Click(f->BitBtn8);
  EXPECT_TRUE(Cam->WaitForBlocks(7, [&](const CamSimBlocks& b) { return b.Std == std_ && b.Title == title; }))
      << "camera title: " << Hex(Cam->Blocks(7)->Title);

  EXPECT_EQ(TraceFrom(preset, 6), (Lines{
                                      "id=0 packet A1 00 00 00 00 00 00 00 55",
                                      "id=7 packet A1 07 00 83 09 00 00 00 55",
                                      "id=7 packet A1 07 00 10 00 00 00 00 55",
                                      "id=7 packet A1 07 00 11 00 00 00 00 55",
                                      "id=7 frame " + Hex(Cat({{0xA1, 0x07, 0x00, 0xFF, 0x14, 0x11}, title})),
                                      "id=7 frame " + Hex(Cat({{0xA1, 0x07, 0x00, 0xFF, 0x1B, 0x10}, std_})),
                                  }));
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
  EXPECT_TRUE(Boxes.Errors.empty()) << Boxes.Errors[0];
}

TEST_P(OverSer2Net, BusScanFindsTheCamerasAndConfirmsEachOnce) {
  Start({"--id", "2", "--id", "5"});
  ExpectPortOpen();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(Cam->WaitForTraceLines(1));  // the start-up packet

  scan::BusScan scanner(*Form1()->Comm1, {});
  scan::Options options;
  options.FromId = 0;
  options.ToId = 6;
  options.Speeds = {9600};
  const scan::Result result = scanner.Run(options);

  EXPECT_EQ(result.End, scan::Outcome::Finished);
  ASSERT_EQ(result.Hits.size(), 2u);
  EXPECT_EQ(result.Hits[0].Id, 2);
  EXPECT_EQ(result.Hits[0].Reply, scan::Answer::Complete);
  EXPECT_EQ(result.Hits[1].Id, 5);
  EXPECT_EQ(result.Hits[1].Reply, scan::Answer::Complete);
  // Each ID once; the two that answer once more, to confirm the answer was theirs.
  Lines expected;
  for (int id : {0, 1, 2, 2, 3, 4, 5, 5, 6}) {
    expected.push_back("id=" + std::to_string(id) + " packet " + Hex(scan::Request(id).ToVector()));
  }
  EXPECT_EQ(TraceFrom(1, 9), expected);
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
}

// The server drops the connection while the camera's answer comes in: one message, the one a
// pulled adapter gives, naming the server as it was typed; the rest of the transfer is dropped.
TEST(NetworkLineDrop, ADropInTheMiddleOfReadDataIsReportedOnce) {
  RecordingMessages boxes;
  ScriptedPeer peer([](PeerConnection& c) {
    // The start-up packet, then the standard block's request; then part of an answer.
    if (!c.Serve([&] { return c.Data.size() >= 18; })) return;
    c.Send({0xA1, 0x00, 0x00, 0x01, 0x00});
    c.Close();
  });
  const std::string saved = serial::Devices().DeviceFor("COM1");
  serial::Devices().Set(1, peer.Url("rfc2217"));
  {
    Windows w = CreateWindows();
    w.Form1->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Form1->Comm1->Line().Connecting(); }, 10000));
    ASSERT_TRUE(w.Form1->Comm1->PortOpen()) << (boxes.Shown.empty() ? "" : boxes.Shown[0]);
    w.Form1->CheckBox1->setChecked(true);
    w.Form1->CheckBox2->setChecked(true);
    w.Form1->BitBtn9->click();
    EXPECT_EQ(boxes.Shown, (Lines{"Error reading from serial port\n" + peer.Url("rfc2217") +
                                  ": the server closed the connection\n"
                                  "It is opened again as soon as the device is back."}));
    EXPECT_EQ(w.Form1->StdData, DefaultStdData());
  }
  serial::Devices().Set(1, saved);
  peer.Join();
  ASSERT_EQ(peer.DataSeen.size(), 1u);
  EXPECT_EQ(peer.DataSeen[0], (Bytes{0xA1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x55,
                                     0xA1, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x55}));
}

INSTANTIATE_TEST_SUITE_P(Modes, OverSer2Net, ::testing::Values(Mode::Rfc2217, Mode::Raw),
                         [](const ::testing::TestParamInfo<Mode>& p) {
                           return std::string(p.param == Mode::Rfc2217 ? "Rfc2217" : "Raw");
                         });

// A device server that takes the connection and never answers: the window is there and takes
// keys while the open runs, the status bar says what it waits for, a command meanwhile is not
// sent and says why; then the open fails with one message.
TEST(NetworkLineOpen, ASilentServerLeavesTheWindowFreeWhileItIsOpened) {
  RecordingMessages boxes;
  ScriptedPeer silent([](PeerConnection& c) { c.ReadUntilClosed(); });
  const std::string url = silent.Url("rfc2217");
  const std::string saved = serial::Devices().DeviceFor("COM1");
  serial::Devices().Set(1, url);
  {
    Windows w = CreateWindows();
    TForm1* f = w.Form1.get();
    f->show();
    ASSERT_TRUE(f->Comm1->Line().Connecting());
    const std::string connecting = "connecting to " + url + " (3 s at most)";
    EXPECT_EQ(f->StatusBar1->PortState->Text().toStdString(), connecting);

    // Typed into the window once it is the active one, as a user's keys are.
    QApplication::setActiveWindow(f);
    f->ID_Num->setFocus(Qt::MouseFocusReason);
    f->ID_Num->selectAll();
    QTest::keyClicks(f->ID_Num, "7");
    QTest::keyClick(f->ID_Num, Qt::Key_Return);
    EXPECT_EQ(CameraId(f->CmdPacket), 7);
    f->Quit1->trigger();  // Command > Cancel
    EXPECT_TRUE(f->Comm1->Line().Connecting());
    EXPECT_EQ(boxes.Shown, (Lines{"COM Port is not opened yet!\n" + connecting}));
    EXPECT_EQ(w.Form2->mSend->toPlainText().toStdString(), "");
    EXPECT_EQ(f->StatusBar1->Action->Text().toStdString(), "Cancel not sent to camera 7: the port is not open yet");

    boxes.Clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->Comm1->Line().Connecting(); }, 10000));
    EXPECT_FALSE(f->Comm1->PortOpen());
    EXPECT_EQ(boxes.Shown, (Lines{"Error opening serial port\n" + url + ": no answer within 3 s"}));
    EXPECT_EQ(f->StatusBar1->PortState->Text().toStdString(), "not open \u2014 retrying: no answer within 3 s");
  }
  serial::Devices().Set(1, saved);
}

}  // namespace
