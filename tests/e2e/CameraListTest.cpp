// Tools > Camera List through the window against several simulated cameras on one line:
// scan, back up every camera found, apply a changed file to some, compare all and save the
// report; files byte for byte, only the chosen cameras changed, the tool's own blocks,
// controls and camera ID as they were; and while an action runs, no other command reaches
// the line.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CameraBlocks.h"
#include "ToolOnCamSim.h"
#include "shell/StatusBar.h"
#include "windows/CameraListDialog.h"
#include "windows/FindCamerasDialog.h"
#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"
#include "shell/StatusBar.h"
#include "ui/PageControl.h"
#include "base/Delay.h"
#include "ui/RadioGroup.h"

namespace {

using camblocks::DatOf;
using camblocks::ReadAll;
using camblocks::StdWith;
using camblocks::TitleOf;

using e2e::Bytes;
using e2e::Lines;
using e2e::PutIntoCamera;
using e2e::ToolOnCamSim;

// Whether camsim received a line starting so, from its `from`th trace line on.
bool Traced(const CamSimProcess& cam, const std::string& start, std::size_t from = 0) {
  const auto lines = cam.TraceLines();
  return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end(),
                     [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// Every value one the controls can show, so refreshing them would not hide a change.
const Bytes kStd0 = StdWith({{4, 2}, {10, 3}});
const Bytes kStd5 = StdWith({{1, 2}, {4, 9}, {7, 12}});
const Bytes kStd40 = StdWith({{2, 0x18}, {3, 1}, {13, 3}, {25, 0x11}});
const Bytes kTitle0 = TitleOf("GATE");
const Bytes kTitle5 = TitleOf("YARD EAST");
const Bytes kTitle40 = TitleOf("LOADING BAY 4");
// The tool's own blocks: none of the cameras'.
const Bytes kOwnStd = StdWith({{4, 4}, {8, 2}, {13, 2}});
const Bytes kOwnTitle = TitleOf("TOOL SIDE");

class CameraListApp : public ToolOnCamSim {
protected:
  // camsim with `args`; cameras 0 and 5 (and 40 if `with40`) get their blocks.
  void Start(const std::vector<std::string>& args, bool with40 = true) {
    Cam = std::make_unique<CamSimProcess>(args);
    PutIntoCamera(*Cam, 0, kStd0, kTitle0);
    PutIntoCamera(*Cam, 5, kStd5, kTitle5);
    if (with40) PutIntoCamera(*Cam, 40, kStd40, kTitle40);
    if (HasFatalFailure()) return;
    StartTool();
    ExpectPortOpen();
    if (HasFatalFailure()) return;
    TForm1* f = Form1();
    f->StdData = ByteArray(kOwnStd);
    f->TitleData = ByteArray(kOwnTitle);
    OwnPZone = DefaultPZoneData().ToVector();
    OwnPZone[2] = 9;
    f->PZoneData = ByteArray(OwnPZone);
    f->DataToControls();
    f->DataToGrid();
    f->CameraList1->trigger();
    D = f->CameraList;
    ASSERT_NE(D, nullptr);
    QApplication::setActiveWindow(D);
    D->ChooseFolder = [this] { return Dir.path().toStdString(); };
    D->ChooseSettingsFile = [this](const std::string&) { return File; };
    D->ChooseReportFile = [this](const std::string&) { return Dir.filePath("report.csv").toStdString(); };
    D->Confirm = [this](const std::string& q) {
      Questions.push_back(q);
      return true;
    };
  }

  Lines Column(int column) const {
    Lines out;
    for (int r = 0; r < D->Table->rowCount(); ++r) out.push_back(D->Table->item(r, column)->text().toStdString());
    return out;
  }

  // The tool's blocks, camera ID, speed, file name, controls and byte list as at the start.
  void ExpectToolAsItWas() {
    TForm1* f = Form1();
    EXPECT_EQ(f->StdData.ToVector(), kOwnStd);
    EXPECT_EQ(f->TitleData.ToVector(), kOwnTitle);
    EXPECT_EQ(f->PZoneData.ToVector(), OwnPZone);
    EXPECT_EQ(CameraId(f->CmdPacket), 0);
    EXPECT_EQ(f->ID_Num->text(), "000");
    EXPECT_EQ(f->Comm1->BaudRate(), 9600);
    EXPECT_EQ(f->B_R->ItemIndex(), 1);
    EXPECT_EQ(f->Filename->text(), "New.dat");
    EXPECT_EQ(f->SHUT->ItemIndex(), kOwnStd[4] - 1);
    EXPECT_EQ(f->BLC->ItemIndex(), kOwnStd[8] - 1);
    ExpectGridShows(kOwnStd, kOwnTitle);
  }

  CameraListDialog* D = nullptr;
  QTemporaryDir Dir;
  std::string File;
  Lines Questions;
  Bytes OwnPZone;
};

// Find Cameras, then every camera it found backed up into its own file; a second back up
// asks before it replaces them.
TEST_F(CameraListApp, ScanThenBackUpEveryCameraFound) {
  Start({"--id", "0", "--id", "2:silent", "--id", "3:noise=3", "--id", "5", "--seed", "5"}, false);
  ASSERT_FALSE(HasFatalFailure());
  Form1()->ExecDialog = [](QDialog& d) {
    auto& scan = dynamic_cast<FindCamerasDialog&>(d);
    scan.ToId->setValue(6);
    scan.WaitMs->setValue(400);  // ample for an answer on a busy machine; the scan goes on once it is in
    scan.Start->click();
    return static_cast<int>(QDialog::Rejected);
  };
  Form1()->FindCameras1->trigger();
  QApplication::setActiveWindow(D);

  D->FromLastScan->click();
  EXPECT_EQ(Column(0), (Lines{"0", "3", "5"}));  // 3 answers, though not understood; 2 is silent
  EXPECT_EQ(Column(1), (Lines{"9600 bps", "9600 bps", "9600 bps"}));
  D->BackUp->click();
  EXPECT_EQ(Questions, Lines{"Back up IDs 0, 3, 5 \u2014 3 cameras into " + Dir.path().toStdString() + "?"});
  EXPECT_EQ(Column(2), (Lines{"backed up", "failed: garbled answer for the standard block", "backed up"}));
  EXPECT_EQ(Column(3), (Lines{"cam-0.dat", "", "cam-5.dat"}));
  EXPECT_EQ(D->Status->text(), "Back Up of all 3 cameras: finished.");
  // The main window's last action says what was done, no longer what was running.
  EXPECT_EQ(Form1()->StatusBar1->Action->Text().toStdString(),
            "Camera list: backed up 2 of 3 cameras; 1 of 3 cameras failed: 3 garbled");
  EXPECT_EQ(ReadAll(Dir.filePath("cam-0.dat")), DatOf({kStd0, kTitle0, OwnPZone}));
  EXPECT_EQ(ReadAll(Dir.filePath("cam-5.dat")), DatOf({kStd5, kTitle5, OwnPZone}));
  EXPECT_FALSE(QFile::exists(Dir.filePath("cam-3.dat")));
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
  EXPECT_FALSE(ReceiveLog().empty());
  ExpectToolAsItWas();

  // Once more: the two files are there; answered Cancel, nothing is asked of any camera.
  Questions.clear();
  const std::size_t traced = Cam->TraceLines().size();
  D->BackUp->click();
  EXPECT_TRUE(Questions.empty());
  EXPECT_EQ(Boxes.AskedLines(), Lines{"Replace 2 existing files in " + Dir.path().toStdString() +
                                      "?\ncam-0.dat\ncam-5.dat\nBack Up of IDs 0, 3, 5 \u2014 3 cameras. [Replace|Cancel]"});
  EXPECT_EQ(Cam->TraceLines().size(), traced);
}

// A changed file applied to two of the cameras: only they change, each read back and
// verified; then all compared with the file, the report saved, and one of them used.
TEST_F(CameraListApp, ApplyToSomeThenCompareAllAndSaveTheReport) {
  Start({"--id", "0", "--id", "5", "--id", "40"});
  ASSERT_FALSE(HasFatalFailure());
  D->Ids->setText("0, 5, 12, 40");
  QTest::keyClick(D->Ids, Qt::Key_Return);
  ASSERT_EQ(Column(0), (Lines{"0", "5", "12", "40"}));

  Bytes changed = kStd5;
  changed[10] = 5;  // AGC 30 dB
  const Bytes title = TitleOf("SITE 12");
  File = Dir.filePath("site.dat").toStdString();
  {
    QFile f(QString::fromStdString(File));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(DatOf({changed, title, DefaultPZoneData().ToVector()}).c_str());
  }
  D->Table->selectRow(1);
  D->Table->selectionModel()->select(D->Table->model()->index(3, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  const std::size_t before = Cam->TraceLines().size();
  D->ApplyFile->click();
  EXPECT_EQ(Questions, Lines{"Apply Standard Data and Camera Title Data of " + File + " to IDs 5, 40 \u2014 2 cameras?"});
  EXPECT_EQ(Column(2), (Lines{"", "applied, verified", "", "applied, verified"}));
  EXPECT_EQ(Cam->Blocks(5)->Std, changed);
  EXPECT_EQ(Cam->Blocks(5)->Title, title);
  EXPECT_EQ(Cam->Blocks(40)->Std, changed);
  EXPECT_EQ(Cam->Blocks(40)->Title, title);
  EXPECT_EQ(Cam->Blocks(0)->Std, kStd0) << "a camera not chosen changed";
  EXPECT_EQ(Cam->Blocks(0)->Title, kTitle0);
  EXPECT_FALSE(Traced(*Cam, "id=0 frame", before));
  EXPECT_EQ(Form1()->StatusBar1->Action->Text().toStdString(), "Camera list: applied site.dat to 2 cameras");

  D->Table->clearSelection();
  D->CompareWithFile->click();
  EXPECT_EQ(Questions.back(), "Compare IDs 0, 5, 12, 40 \u2014 4 cameras with " + File + "?");
  const std::string zero =
      "differs: Sync: Line Lock in the file, INT on the camera; Shutter: AES in the file, 1/100 (1/120) on the "
      "camera; Bright Level - Day: 11 (file: 12) in the file, 7 (file: 8) on the camera; AGC: 30 dB in the file, 22 dB "
      "on the camera";
  EXPECT_EQ(Column(2).at(0).rfind(zero, 0), 0u) << Column(2).at(0);
  EXPECT_EQ(Column(2).at(1), "same as the file");
  EXPECT_EQ(Column(2).at(2), "no answer");
  EXPECT_EQ(Column(2).at(3), "same as the file");
  EXPECT_EQ(Form1()->StatusBar1->Action->Text().toStdString(),
            "Camera list: compared 3 of 4 cameras with site.dat, 1 differs; 1 of 4 cameras failed: 12 no answer");
  EXPECT_TRUE(D->SaveReport->isEnabled());
  D->SaveReport->click();
  const std::string report = ReadAll(Dir.filePath("report.csv"));
  // First the line that says where the results came from, then the table.
  const std::string heading = report.substr(0, report.find("\r\n") + 2);
  EXPECT_EQ(heading.rfind("# Orvane", 0), 0u) << heading;
  EXPECT_NE(heading.find(" \u00B7 COM1 \u00B7 "), std::string::npos) << heading;
  // Every row's result is the comparison's: the apply before it is not named.
  EXPECT_NE(heading.find("9600 bps \u00B7 Compare With File of all 4 cameras\r\n"), std::string::npos) << heading;
  const std::string csv = report.substr(heading.size());
  EXPECT_EQ(csv.rfind("ID,Speed,Result,File,Setting,In the file,On the camera\r\n"
                      "0,9600,differs," + File + ",Sync,Line Lock,INT\r\n"
                      "0,9600,differs," + File + ",Shutter,AES,1/100 (1/120)\r\n", 0),
            0u)
      << csv;
  EXPECT_NE(csv.find("\r\n5,9600,same as the file," + File + ",,,\r\n12,9600,no answer," + File +
                     ",,,\r\n40,9600,same as the file," + File + ",,,\r\n"),
            std::string::npos)
      << csv;
  // A bar as the window shows it, the file's number beside it.
  EXPECT_NE(csv.find("0,9600,differs," + File + ",Bright Level - Day,11 (file: 12),7 (file: 8)\r\n"), std::string::npos)
      << csv;
  // Every record of camera 0 is one of its differences in the title block or the standard.
  EXPECT_NE(csv.find("0,9600,differs," + File + ",Camera Title Data byte 0 (Text 1),83,71\r\n"), std::string::npos)
      << csv;
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
  ExpectToolAsItWas();

  // A double-click on camera 40's row: the tool talks to it from now on, and reads it when
  // the user says so.
  Boxes.Answers.push_back(true);
  const QRect cell = D->Table->visualItemRect(D->Table->item(3, 0));
  QTest::mouseClick(D->Table->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(D->Table->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(CameraId(Form1()->CmdPacket), 40);
  EXPECT_EQ(Form1()->ID_Num->text(), "40");
  EXPECT_EQ(Boxes.AskedLines(), Lines{"Read camera 40's settings now? [Read|Not now]"});
  EXPECT_EQ(Form1()->StdData.ToVector(), changed);
  EXPECT_EQ(Form1()->StatusBar1->Camera->Text().toStdString(), "camera 40 \u00B7 9600 bps");
}

// While a back up runs, a click on a setting, a command key and Read Data in the main window
// send nothing; Stop in the list ends the action there; afterwards the window works again.
TEST_F(CameraListApp, WhileAnActionRunsNoOtherCommandGoesOut) {
  Start({"--id", "0", "--id", "5", "--id", "40"});
  ASSERT_FALSE(HasFatalFailure());
  TForm1* f = Form1();
  ShowPage(2);  // "Shutter"
  D->Ids->setText("0, 5, 6, 7");
  QTest::keyClick(D->Ids, Qt::Key_Return);
  const int shutterBefore = f->SHUT->ItemIndex();
  QRadioButton* other = f->SHUT->Item(shutterBefore == 2 ? 3 : 2);
  bool tried = false;
  std::string said;
  bool pageEnabled = true, resetEnabled = true;
  Qt::CursorShape cursor = Qt::ArrowCursor;
  f->TransferWaitHook = [&](std::uint32_t ms, const std::function<bool()>& done) {
    if (!tried && D->Status->text().contains("(ID 5)")) {
      tried = true;
      // The main window shows that the line is busy, with what and where to stop it.
      said = f->StatusBar1->Action->Text().toStdString();
      pageEnabled = f->PageControl1->widget(2)->isEnabled();
      resetEnabled = f->Reset1->isEnabled();
      cursor = f->PageControl1->cursor().shape();
      QApplication::setActiveWindow(f);
      QTest::mouseClick(other, Qt::LeftButton);
      QTest::keyClick(f, Qt::Key_R, Qt::ControlModifier);  // Command > Reset
      QTest::mouseClick(f->BitBtn9, Qt::LeftButton);        // Read Data
      QApplication::setActiveWindow(D);
      QTest::mouseClick(D->Stop, Qt::LeftButton);
    }
    Delay(ms, done);
  };
  D->BackUp->click();
  f->TransferWaitHook = nullptr;
  EXPECT_TRUE(tried);
  EXPECT_EQ(said, "Camera list: backing up 2 of 4 \u2014 Stop is in the camera list");
  EXPECT_FALSE(pageEnabled);
  EXPECT_FALSE(resetEnabled);
  EXPECT_EQ(cursor, Qt::BusyCursor);
  // The action over, the window is itself again.
  EXPECT_TRUE(f->PageControl1->widget(2)->isEnabled());
  EXPECT_TRUE(f->Reset1->isEnabled());
  EXPECT_EQ(f->PageControl1->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(Column(2), (Lines{"backed up", "not done", "not done", "not done"}));
  EXPECT_EQ(D->Status->text(), "Back Up of all 4 cameras: stopped.");
  EXPECT_EQ(f->SHUT->ItemIndex(), shutterBefore);
  for (const char* start : {"id=0 packet A1 00 00 83", "id=0 packet A1 00 00 0D", "id=6 packet", "id=7 packet"})
    EXPECT_FALSE(Traced(*Cam, start)) << start;
  EXPECT_TRUE(f->Comm1->GetRTSStatus());
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];

  // The action over, the same click reaches the camera.
  QApplication::setActiveWindow(f);
  QTest::mouseClick(other, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Traced(*Cam, "id=0 packet A1 00 00 83"); }, 5000));
}

}  // namespace
