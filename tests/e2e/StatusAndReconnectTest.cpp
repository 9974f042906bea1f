// The tool on the simulated camera: what the status bar says after each action, and a device
// that goes away and comes back while the tool runs on.
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ToolOnCamSim.h"
#include "files/DatFile.h"
#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"
#include "shell/StatusBar.h"
#include "ui/FileDialogs.h"
#include "ui/RadioGroup.h"

namespace {

using e2e::Lines;

class OneFile final : public FileDialog {
public:
  explicit OneFile(std::string path) : Path(std::move(path)) {}
  bool Execute() override {
    FileName = Path;
    return true;
  }

private:
  std::string Path;
};

class OnCamSim : public e2e::ToolOnCamSim {
protected:
  std::string State() { return Form1()->StatusBar1->PortState->Text().toStdString(); }
  std::string Action() { return Form1()->StatusBar1->Action->Text().toStdString(); }

  // The camera's ID typed into its box and applied with Enter.
  void UseCamera(int id) {
    TForm1* f = Form1();
    ShowPage(0);
    f->ID_Num->setFocus(Qt::MouseFocusReason);
    f->ID_Num->selectAll();
    QTest::keyClicks(f->ID_Num, QString::number(id));
    QTest::keyClick(f->ID_Num, Qt::Key_Return);
    ASSERT_EQ(CameraId(f->CmdPacket), id);
  }

  QTemporaryDir Dir;
};

}  // namespace

TEST_F(OnCamSim, TheStatusBarSaysWhatTheLastActionDidToWhichCamera) {
  ASSERT_TRUE(Dir.isValid());
  Cam = std::make_unique<CamSimProcess>(std::vector<std::string>{"--id", "5"});
  StartTool();
  ExpectPortOpen();
  UseCamera(5);
  TForm1* f = Form1();
  EXPECT_EQ(f->windowTitle().toStdString(), "Orvane \u2014 camera 5");
  EXPECT_EQ(f->StatusBar1->Port->Text().toStdString(), "COM1 \u00B7 " + Cam->DevicePath() + " \u00B7 9600 8N1");
  EXPECT_EQ(State(), "open");

  const std::string file = Dir.filePath("cam1.dat").toStdString();
  std::ofstream(file, std::ios::binary) << DatText(DefaultStdData(), DefaultTitleData(), DefaultPZoneData());
  f->OpenDialog1 = std::make_unique<OneFile>(file);

  const struct {
    const char* action;
    bool standard, title;
    QPushButton* button;  // null: File > Open
    const char* said;
  } steps[] = {
      {"Read Data", true, true, f->BitBtn9, "Read standard and title data from camera 5"},
      {"Write Data", true, false, f->BitBtn8,
       "Wrote standard data to camera 5 \u2014 cameras do not confirm writes; Read Data shows what it holds"},
      {"Read Data, nothing ticked", false, false, f->BitBtn9, "Nothing to read: tick Standard Data or Camera Title Data"},
      {"File > Open", false, false, nullptr, "Loaded cam1.dat \u2014 Write Data sends it to camera 5"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.action);
    Tick(s.standard, s.title);
    if (s.button != nullptr) {
      Click(s.button);
    } else {
      f->Open1->trigger();
    }
    EXPECT_EQ(Action(), s.said);
    EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
  }
}

// The camera's line goes away while the tool sits idle (the simulator stopped, as an adapter
// pulled out) and comes back on the same path (started again). The tool notices at once,
// with no timer running while the line was healthy, and shows that it reconnects; a command
// meanwhile says why it is not sent; the line is reopened by itself, and the next setting
// reaches the camera without a restart of the tool.
TEST_F(OnCamSim, ADeviceThatGoesAwayComesBackByItself) {
  ASSERT_TRUE(Dir.isValid());
  const std::string link = Dir.filePath("cam").toStdString();
  Cam = std::make_unique<CamSimProcess>(std::vector<std::string>{"--id", "5"}, link);
  StartTool();
  ExpectPortOpen();
  UseCamera(5);
  TForm1* f = Form1();
  EXPECT_FALSE(f->Comm1->Line().ReconnectTimer().isActive());
  EXPECT_FALSE(f->Comm1->PollTimer().isActive());
  ASSERT_EQ(Cam->Stop(), 0);

  EXPECT_TRUE(QTest::qWaitFor([&] { return State() == "lost \u2014 reconnecting"; }, 1000)) << State();
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
  EXPECT_TRUE(f->Comm1->Line().ReconnectTimer().isActive());
  ShowPage(2);
  f->SHUT->Item(8)->click();
  EXPECT_EQ(Boxes.Shown, Lines{"COM Port is not opened yet!\n" + link +
                               ": Input/output error\nIt is opened again as soon as the device is back."});
  EXPECT_EQ(Action(), "Shutter = AES not sent to camera 5: the port went away");
  // A command meanwhile says the port is not open, and why.
  Boxes.Clear();
  f->Quit1->trigger();
  EXPECT_EQ(Boxes.Shown, Lines{"COM Port is not opened yet!\n" + link +
                               ": Input/output error\nIt is opened again as soon as the device is back."});
  // Attempts while the device is away say nothing.
  Boxes.Clear();
  QTest::qWait(1300);
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
  EXPECT_EQ(State(), "lost \u2014 reconnecting");

  CamSimProcess back({"--id", "5"}, link);
  ASSERT_TRUE(QTest::qWaitFor([f] { return f->Comm1->PortOpen(); }, 5000));
  EXPECT_EQ(State(), "reconnected");
  EXPECT_FALSE(f->Comm1->Line().ReconnectTimer().isActive());
  EXPECT_TRUE(f->Comm1->GetDTRStatus());
  EXPECT_TRUE(f->Comm1->GetRTSStatus());
  f->SHUT->Item(2)->click();
  EXPECT_TRUE(back.WaitForBlocks(5, [](const CamSimBlocks& b) { return b.Std[4] == 3; }));
  EXPECT_EQ(Action(), "Sent Shutter = 1/250 to camera 5");
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
}

namespace {

// The window starts before its camera's line is there: it says so once, keeps trying, and
// opens the line once the camera is there, without being told.
TEST(NotThereAtStart, TheWindowOpensTheLineOnceItIsThere) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("cam").toStdString();
  const std::string saved = serial::Devices().DeviceFor("COM1");
  serial::Devices().Set(1, path);
  RecordingMessages boxes;
  Windows w = CreateWindows();
  TForm1* f = w.Form1.get();
  EXPECT_FALSE(f->Comm1->PortOpen());
  ASSERT_EQ(boxes.FirstLines(), std::vector<std::string>{"Error opening serial port"});
  EXPECT_EQ(f->StatusBar1->PortState->Text().toStdString().rfind("not open \u2014 retrying: ", 0), 0u)
      << f->StatusBar1->PortState->Text().toStdString();
  {
    CamSimProcess cam({"--id", "0"}, path);
    EXPECT_TRUE(QTest::qWaitFor([f] { return f->Comm1->PortOpen(); }, 10000));
    EXPECT_EQ(f->StatusBar1->PortState->Text(), "open");
    EXPECT_EQ(boxes.Shown.size(), 1u) << "the retries are quiet";
    f->show();
    f->SHUT->Item(8)->click();
    EXPECT_TRUE(cam.WaitForBlocks(0, [](const CamSimBlocks& b) { return b.Std[4] == 9; }));
    w = Windows();
  }
  serial::Devices().Set(1, saved);
}

}  // namespace
