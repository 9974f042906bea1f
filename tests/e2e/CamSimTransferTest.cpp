// The whole tool against the simulated camera on a pseudo-terminal, with the real serial
// layer and the real waits: Write Data and Read Data through the window, the setting
// controls, and how the tool takes a camera that is silent or answers badly.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolOnCamSim.h"
#include "capture/Pcapng.h"
#include "capture/Replay.h"
#include "protocol/BusDecoder.h"
#include "windows/LogFormat.h"
#include "windows/TrafficWindow.h"
#include "protocol/Blocks.h"
#include "shell/Startup.h"
#include "ui/Memo.h"
#include "ui/PageControl.h"
#include "ui/RadioGroup.h"
#include "ui/TrackBar.h"

namespace {

using e2e::Bytes;
using e2e::Cat;
using e2e::Lines;
using e2e::PutIntoCamera;
using e2e::ToolOnCamSim;

std::string Log(const Bytes& bytes) { return HexLogText(ByteArray(bytes)); }

// A reply as camsim sends it: A1, its status byte 00, the block.
Bytes Reply(const Bytes& block) { return Cat({{0xA1, 0x00}, block}); }

// Blocks a camera could hold, every value one the setting controls can show, so that
// refreshing the controls from them changes nothing.
Bytes SomeStd() {
  Bytes b = DefaultStdData().ToVector();
  const std::pair<std::size_t, std::uint8_t> changes[] = {
      {0, 0x07}, {1, 2},  {2, 0x18}, {3, 1},  {4, 9},  {5, 3},  {6, 12},   {7, 15},   {8, 4},    {9, 7},
      {10, 3},   {11, 2}, {12, 8},   {13, 2}, {14, 6}, {15, 3}, {19, 12},  {20, 4},   {25, 0x11}, {26, 0x22},
      {27, 0x33}};
  for (const auto& [i, v] : changes) b.at(i) = v;
  return b;
}
Bytes SomeTitle() {
  Bytes b = DefaultTitleData().ToVector();
  const std::string text = "ORVANE CAM 7";
  for (std::size_t i = 0; i < text.size(); ++i) b.at(i) = static_cast<std::uint8_t>(text[i]);
  b.at(16) = 40;
  b.at(18) = static_cast<std::uint8_t>(text.size());
  return b;
}

class CamSimApp : public ToolOnCamSim {
protected:
  // camsim with `args` (camera `id` on the bus unless args name one), `preset` blocks in it,
  // then the tool on its line with `id` entered.
  void Start(std::vector<std::string> args, int id, bool preset) {
    if (std::find(args.begin(), args.end(), "--id") == args.end()) {
      args.insert(args.end(), {"--id", std::to_string(id)});
    }
    Cam = std::make_unique<CamSimProcess>(args);
    if (preset) {
      PutIntoCamera(*Cam, id, SomeStd(), SomeTitle());
      if (HasFatalFailure()) return;
    }
    StartTool();
    ExpectPortOpen();
    if (HasFatalFailure()) return;
    // An echoing adapter echoes the start-up packet too; on a loaded machine that echo can
    // come only once the first command is under way. Nobody clicks that fast: wait for it.
    if (std::find(args.begin(), args.end(), "--echo") != args.end()) {
      ASSERT_TRUE(QTest::qWaitFor([this] { return Form1()->Comm1->ReadInDataCount() >= 9; }, 5000));
    }
    if (id != 0) EnterId(id);
  }

  void EnterId(int id) {
    ShowPage(0);
    Form1()->ID_Num->setFocus(Qt::MouseFocusReason);
    Form1()->ID_Num->setText(QString::number(id));
    Form1()->rdCOM->Item(0)->setFocus(Qt::TabFocusReason);
  }
};

TEST_F(CamSimApp, ReadDataBringsTheCamerasBlocksIntoControlsAndGrid) {
  Start({}, 300, true);
  ASSERT_FALSE(HasFatalFailure());
  Tick(true, true);
  Click(Form1()->BitBtn9);

  TForm1* f = Form1();
  EXPECT_EQ(f->StdData.ToVector(), SomeStd());
  EXPECT_EQ(f->TitleData.ToVector(), SomeTitle());
  EXPECT_EQ(f->PZoneData, DefaultPZoneData());
  EXPECT_EQ(f->SYNC->ItemIndex(), 1);
  EXPECT_EQ(f->TrackBar2->Position(), 280);
  EXPECT_EQ(f->Edit1->text(), "280");
  EXPECT_EQ(f->SHUT->ItemIndex(), 8);
  EXPECT_EQ(f->AES_M->ItemIndex(), 2);
  EXPECT_EQ(f->TrackBar4->Position(), 11);
  EXPECT_EQ(f->TrackBar1->Position(), 14);
  EXPECT_EQ(f->BLC->ItemIndex(), 3);
  EXPECT_EQ(f->TrackBar3->Position(), 6);
  EXPECT_EQ(f->GAMMA->ItemIndex(), 1);
  ExpectGridShows(SomeStd(), SomeTitle());
  EXPECT_EQ(ReceiveLog(), Log(Reply(SomeStd())) + Log(Reply(SomeTitle())));
  EXPECT_EQ(Cam->TraceLines().back(), "id=300 packet A1 2C 01 11 00 00 00 00 55");
  EXPECT_TRUE(f->Comm1->GetRTSStatus());
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
}

// Settings changed in the tool while it addresses another camera reach camera 300 only
// through Write Data; a later Read Data brings them back unchanged.
TEST_F(CamSimApp, WrittenSettingsAreInTheCameraAndReadBackUnchanged) {
  Start({"--id", "300"}, 0, false);
  ASSERT_FALSE(HasFatalFailure());
  TForm1* f = Form1();
  ShowPage(1);
  f->SYNC->Item(1)->click();
  ShowPage(2);
  f->SHUT->Item(8)->click();
  f->AES_M->Item(3)->click();
  ShowPage(3);
  f->TrackBar1->setFocus();
  QTest::keyClick(f->TrackBar1, Qt::Key_Left);
  const std::string title = "FRONT DOOR";
  for (std::size_t i = 0; i < title.size(); ++i) f->TitleData[i] = static_cast<std::uint8_t>(title[i]);
  const Bytes std_ = f->StdData.ToVector(), titleBlock = f->TitleData.ToVector();
  ASSERT_NE(std_, DefaultStdData().ToVector());
  ASSERT_EQ(Cam->Blocks(300)->Std, DefaultStdData().ToVector());

  EnterId(300);
  Tick(true, true);
  Click(f->BitBtn8);
  EXPECT_TRUE(Cam->WaitForBlocks(300, [&](const CamSimBlocks& b) { return b.Std == std_ && b.Title == titleBlock; }));
  EXPECT_EQ(SendLog(), Log(Cat({{0xA1, 0x2C, 0x01, 0xFF, 0x14, 0x11}, titleBlock})) +
                           Log(Cat({{0xA1, 0x2C, 0x01, 0xFF, 0x1B, 0x10}, std_})));

  f->New1->trigger();
  ASSERT_EQ(f->SHUT->ItemIndex(), 0);
  Click(f->BitBtn9);
  EXPECT_EQ(f->StdData.ToVector(), std_);
  EXPECT_EQ(f->TitleData.ToVector(), titleBlock);
  EXPECT_EQ(f->SYNC->ItemIndex(), 1);
  EXPECT_EQ(f->SHUT->ItemIndex(), 8);
  EXPECT_EQ(f->AES_M->ItemIndex(), 3);
  EXPECT_EQ(f->TrackBar1->Position(), 6);
  ExpectGridShows(std_, titleBlock);
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
}

// Each setting command lands in the camera's standard block; afterwards the camera and the
// tool hold the same block.
TEST_F(CamSimApp, SettingControlsReachTheCamera) {
  Start({}, 0, false);
  ASSERT_FALSE(HasFatalFailure());
  TForm1* f = Form1();
  ShowPage(1);
  f->SYNC->Item(1)->click();  // Line Lock: V-Phase usable
  f->Edit1->setFocus();
  QApplication::processEvents();
  f->Edit1->selectAll();
  QTest::keyClicks(f->Edit1, "270");
  QTest::mouseClick(f->BitBtn7, Qt::LeftButton);  // OK
  ShowPage(2);
  f->SHUT->Item(8)->click();
  f->AES_M->Item(4)->click();
  ShowPage(5);
  f->GAMMA->Item(2)->click();
  f->TrackBar5->setFocus();  // "H-APT"
  QTest::keyClick(f->TrackBar5, Qt::Key_Right);

  const Bytes expected = f->StdData.ToVector();
  EXPECT_EQ(expected[2], 0x0E);  // 270 = 0x10E
  EXPECT_EQ(expected[3], 1);
  EXPECT_EQ(expected[4], 9);
  EXPECT_EQ(expected[5], 5);
  EXPECT_EQ(expected[11], 6);
  EXPECT_EQ(expected[13], 3);
  EXPECT_TRUE(Cam->WaitForBlocks(0, [&](const CamSimBlocks& b) { return b.Std == expected; }))
      << "camera: " << Log(Cam->Blocks(0)->Std);
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
  EXPECT_TRUE(Boxes.Errors.empty()) << Boxes.Errors[0];
}

// ---- A camera that does not answer, or answers badly ------------------------------------

// Not a byte back for the first block: no camera there. The title block is not asked for,
// and one message says which camera, which line, and what was not read.
TEST_F(CamSimApp, SilentCameraGivesOneMessageAndLeavesTheBlocks) {
  Start({"--silent"}, 5, true);
  ASSERT_FALSE(HasFatalFailure());
  Tick(true, true);
  // The start-up packet goes out as the window opens; on a loaded machine the camera may note
  // it only after the count below. Nobody clicks that fast: wait for it.
  const std::string startup = "id=0 packet A1 00 00 00 00 00 00 00 55";
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const std::vector<std::string> lines = Cam->TraceLines();
    return std::find(lines.begin(), lines.end(), startup) != lines.end();
  }, 5000));
  const std::size_t traced = Cam->TraceLines().size();
  Click(Form1()->BitBtn9);
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
  EXPECT_EQ(Boxes.AskedWith("Check Bus..."), Lines{"Communication Error\n"
                               "No reply: not a byte came back.\n"
                               "Camera 5, standard block; COM1, " + Cam->DevicePath() + ", 9600 bps.\n"
                               "The standard and title blocks were not read.\n"
                               "Check the camera ID, the speed, the A/B wiring and the line termination. "
                               "Tools > Find Cameras shows which cameras answer."});
  ASSERT_TRUE(Cam->WaitForTraceLines(traced + 1));
  EXPECT_EQ(Cam->TraceLines().back(), "id=5 packet A1 05 00 10 00 00 00 00 55");
  QTest::qWait(50);  // a title request would be right behind it
  EXPECT_EQ(Cam->TraceLines().size(), traced + 1);
  EXPECT_EQ(Form1()->StdData, DefaultStdData());
  EXPECT_EQ(Form1()->TitleData, DefaultTitleData());
  EXPECT_EQ(ReceiveLog(), "");
  EXPECT_TRUE(Form1()->Comm1->GetRTSStatus());
}

struct FaultCase {
  const char* name;
  std::vector<std::string> args;
  bool taken;                  // the standard block is the camera's afterwards
  std::string detail;          // start of the message's second line; empty: no message
  std::size_t bytesLogged;     // in the Receive log
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Faults : public CamSimApp, public ::testing::WithParamInterface<FaultCase> {};

// The receive queue is emptied just before each request and the bytes are taken as they
// come until they form the whole answer or the wait runs out, so what the camera sends after
// the request is what is checked, and every answer not taken is said, with what came:
//  - noise in front of the reply: the first byte is not A1;
//  - a reply whose second half comes before the wait runs out: taken;
//  - one whose second half comes too late, or one byte short: cut short;
//  - a wrong first byte: garbled; a reply that comes only after the wait: late;
//  - an adapter that echoes: the echo dropped and the reply taken, as without it;
//  - two cameras on the address: their answers overlap.
TEST_P(Faults, StandardBlockOutcome) {
  const FaultCase& c = GetParam();
  Start(c.args, 0, true);
  ASSERT_FALSE(HasFatalFailure());
  Tick(true, false);
  Click(Form1()->BitBtn9);

  EXPECT_EQ(Form1()->StdData.ToVector(), c.taken ? SomeStd() : DefaultStdData().ToVector());
  if (c.detail.empty()) {
    EXPECT_TRUE(Boxes.Asked.empty()) << Boxes.Asked[0].Text;
  } else {
    const Lines said = Boxes.AskedWith("Check Bus...");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("Communication Error\n" + c.detail, 0), 0u) << said[0];
  }
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
  EXPECT_EQ(ReceiveLog().size(), c.bytesLogged * 4) << ReceiveLog();
  EXPECT_EQ(Form1()->SHUT->ItemIndex(), c.taken ? 8 : 0);
  EXPECT_EQ(GridValue(5), c.taken ? "09 h" : "01 h");
  EXPECT_TRUE(Form1()->Comm1->GetRTSStatus());
}

INSTANTIATE_TEST_SUITE_P(
    CamSim, Faults,
    ::testing::Values(FaultCase{"Noise", {"--noise", "4", "--seed", "1"}, false, "Garbled: the answer started with ", 4 + 31},
                      FaultCase{"SplitInTime", {"--split", "300"}, true, "", 31},
                      FaultCase{"SplitTooLate", {"--split", "1500"}, false, "Cut short: the answer stopped after 15 of 31 bytes.\n", 15},
                      FaultCase{"Short", {"--short"}, false, "Cut short: the answer stopped after 30 of 31 bytes.\n", 30},
                      FaultCase{"Garbage", {"--garbage"}, false, "Garbled: the answer started with 5A, not with A1 (hex).\n", 31},
                      FaultCase{"Late", {"--late", "1050"}, false, "Late: the whole answer came only after the wait for it had ended.\n", 31},
                      FaultCase{"Echo", {"--echo"}, true, "", 9 + 31},
                      FaultCase{"TwoOnOneId", {"--duplicate", "0"}, false, "Two answers overlapping: 34 bytes came back", 34}),
    [](const ::testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.name); });

}  // namespace

namespace e2e {
namespace {

// A file name the test chooses, as a user would in the Save Log dialog.
struct ChosenFile final : FileDialog {
  explicit ChosenFile(std::string path) { Path = std::move(path); }
  bool Execute() override {
    FileName = Path;
    return true;
  }
  std::string Path;
};

std::string FileText(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

// Read Data through an echoing line, in the traffic window's decoded view: the request, the
// echo and the answer, one line each; Save Log writes those lines, as text or as CSV.
TEST_F(CamSimApp, TheDecodedViewShowsTheEchoAndTheAnswer) {
  Start({"--echo"}, 5, true);
  ASSERT_FALSE(HasFatalFailure());
  Tick(true, false);
  Click(Form1()->BitBtn9);
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_EQ(Form1()->StdData.ToVector(), SomeStd());  // as without the echo
  TForm2* traffic = W.Form2.get();
  traffic->FlushDecoded();
  std::vector<std::string> meanings;
  for (const traffic::Line& l : traffic->DecodedLines()) meanings.push_back((l.Sent ? "> " : "< ") + l.Meaning);
  ASSERT_GE(meanings.size(), 3u);
  // The last three: what Read Data did (the camera ID's own packets may come before).
  EXPECT_EQ(Lines(meanings.end() - 3, meanings.end()),
            (Lines{"> camera 5: read the standard block", "< the echo of the request",
                   "< standard block, 31 bytes, complete"}));
  const traffic::Line& answer = traffic->DecodedLines().back();
  EXPECT_GE(answer.GapMs, 0);
  EXPECT_GE(answer.AtMs, traffic->DecodedLines()[traffic->DecodedLines().size() - 3].AtMs);
  EXPECT_EQ(traffic->mDecoded->toPlainText().toStdString().substr(
                traffic->mDecoded->toPlainText().toStdString().rfind('\n') + 1),
            traffic::TextLine(answer));

  QTemporaryDir dir;
  for (const char* name : {"log.txt", "log.csv"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.filePath(name).toStdString();
    traffic->SaveLogDialog = std::make_unique<ChosenFile>(path);
    traffic->SaveLog->click();
    const bool csv = std::string(name).ends_with(".csv");
    std::string expected = csv ? traffic::CsvHeader() + "\n" : "";
    for (const traffic::Line& l : traffic->DecodedLines()) expected += (csv ? traffic::CsvLine(l) : traffic::TextLine(l)) + "\n";
    EXPECT_EQ(FileText(path), expected);
  }
  EXPECT_TRUE(Boxes.Shown.empty());
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Save Capture: everything on the line since the window was made, as a pcapng file that reads
// back to the decoded view's own lines (the times aside: the window's clock and the capture's
// start are a moment apart).
TEST_F(CamSimApp, SaveCaptureWritesTheSessionTheDecodedViewShows) {
  Start({"--echo"}, 5, true);
  ASSERT_FALSE(HasFatalFailure());
  TForm2* traffic = W.Form2.get();
  ASSERT_TRUE(traffic->SaveCapture->isEnabled());
  Tick(true, true);
  Click(Form1()->BitBtn9);
  EXPECT_TRUE(Boxes.Shown.empty());
  traffic->FlushDecoded();

  QTemporaryDir dir;
  const std::string path = dir.filePath("session.pcapng").toStdString();
  traffic->SaveCaptureDialog = std::make_unique<ChosenFile>(path);
  traffic->SaveCapture->click();
  EXPECT_TRUE(Boxes.Shown.empty());
  capture::Capture read;
  std::string reason;
  ASSERT_TRUE(capture::ReadCaptureFile(path, read, reason)) << reason;
  EXPECT_FALSE(read.CutOff);
  EXPECT_TRUE(read.Ended);
  EXPECT_EQ(read.Interface.rfind("COM1 (", 0), 0u) << read.Interface;
  const auto meanings = [](const std::vector<traffic::Line>& lines) {
    std::vector<std::string> out;
    for (const traffic::Line& l : lines) out.push_back((l.Sent ? "> " : "< ") + l.Meaning + " " + bus::HexText(l.Bytes));
    return out;
  };
  const std::vector<std::string> shown = meanings(traffic->DecodedLines());
  EXPECT_EQ(meanings(capture::Decoded(read.Records)), shown);
  ASSERT_GE(shown.size(), 5u);
  EXPECT_EQ(shown.back().substr(0, 37), "< title block, 24 bytes, complete A1 ");

  // A file that cannot be written is said, as for the log.
  traffic->SaveCaptureDialog = std::make_unique<ChosenFile>(dir.filePath("none/x.pcapng").toStdString());
  traffic->SaveCapture->click();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].rfind("Save File Error\n", 0), 0u) << Boxes.Shown[0];

  // Opened again, the capture is what the decoded view shows, in place of the session's lines
  // (a Read Data first, so that they differ).
  Click(Form1()->BitBtn9);
  traffic->FlushDecoded();
  ASSERT_GT(traffic->DecodedLines().size(), shown.size());
  traffic->OpenCaptureDialog = std::make_unique<ChosenFile>(path);
  traffic->OpenCapture->click();
  EXPECT_EQ(meanings(traffic->DecodedLines()), shown);
  EXPECT_EQ(traffic->mDecoded->toPlainText().count('\n') + 1, static_cast<int>(shown.size()));
  // A file that is no capture is refused and the view stays.
  traffic->OpenCaptureDialog = std::make_unique<ChosenFile>(std::string(__FILE__));
  traffic->OpenCapture->click();
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[1].rfind("Read File Error\n", 0), 0u) << Boxes.Shown[1];
  EXPECT_EQ(meanings(traffic->DecodedLines()), shown);
}

}  // namespace
}  // namespace e2e
