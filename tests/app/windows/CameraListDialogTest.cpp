// Tools > Camera List on the recording fake: the menu item, the table filled from the IDs box
// and from the last scan, bad input refused with a message and nothing sent, which rows an
// action takes, and a row made the tool's camera. Replies never come here (the fake line is
// quiet), so the actions run with waits that end at once; what the cameras answer is the
// end-to-end tests' part.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

#include "AppFixture.h"
#include "ModalDriver.h"
#include "windows/CameraListDialog.h"
#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"
#include "ui/MessageBoxService.h"

namespace {

using Texts = std::vector<std::string>;

class CameraList : public AppFixture {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The fake line never answers: each camera is "no answer" after one request, at once.
    Form1()->TransferWaitHook = [](std::uint32_t, const std::function<bool()>&) {};
    Form1()->show();
    Form1()->CameraList1->trigger();
    D = Form1()->CameraList;
    ASSERT_NE(D, nullptr);
    QApplication::setActiveWindow(D);
    D->ChooseFolder = [this] { return Folder; };
    D->ChooseSettingsFile = [this] { return File; };
    D->ChooseReportFile = [] { return std::string(); };
    D->Confirm = [this](const std::string& q) {
      Questions.push_back(q);
      return Answer;
    };
  }

  void TypeIds(const QString& text) {
    D->Ids->setText(text);
    QTest::keyClick(D->Ids, Qt::Key_Return);
  }

  Texts Column(int column) const {
    Texts out;
    for (int r = 0; r < D->Table->rowCount(); ++r) out.push_back(D->Table->item(r, column)->text().toStdString());
    return out;
  }

  std::string WriteFile(const char* name, const std::string& text) {
    QFile f(Dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
    return f.fileName().toStdString();
  }

  CameraListDialog* D = nullptr;
  QTemporaryDir Dir;
  std::string Folder;
  std::string File;
  bool Answer = true;
  Texts Questions;
};

std::string DefaultDat() {
  std::string text;
  for (const ByteArray& b : {DefaultStdData(), DefaultTitleData(), DefaultPZoneData()})
    for (std::size_t i = 0; i < b.Length(); ++i) text += std::to_string(b[i]) + "\r\n";
  return text;
}

TEST_F(CameraList, MenuItemAndWindow) {
  QStringList tools;
  for (QAction* a : Form1()->menuBar()->findChild<QMenu*>("Tools1")->actions()) tools << a->text();
  EXPECT_EQ(tools, (QStringList{"Serial &Ports...", "&Find Cameras...", "Camera &List..."}));
  EXPECT_EQ(Form1()->CameraList1->shortcut(), QKeySequence("Ctrl+L"));
  EXPECT_FALSE(D->isModal());
  EXPECT_TRUE(D->isVisible());
  QStringList headers;
  // Bus and Label show only with a site file open.
  for (int c = 0; c < D->Table->columnCount(); ++c) {
    if (!D->Table->isColumnHidden(c)) headers << D->Table->horizontalHeaderItem(c)->text();
  }
  EXPECT_EQ(headers, (QStringList{"ID", "Speed", "Result", "File"}));
  for (QPushButton* b : {D->FromLastScan, D->OpenSite, D->BackUp, D->ApplyFile, D->CompareWithFile, D->SaveReport, D->Stop})
    EXPECT_EQ(b->accessibleName().isEmpty() ? b->text() : b->accessibleName(), b->text());
  EXPECT_EQ(D->BackUp->text(), "Back Up...");
  EXPECT_EQ(D->ApplyFile->text(), "Apply File...");
  EXPECT_EQ(D->CompareWithFile->text(), "Compare With File...");
  EXPECT_EQ(D->SaveReport->text(), "Save Report...");
  EXPECT_EQ(D->FromLastScan->text(), "From Last Scan");
  EXPECT_EQ(D->OpenSite->text(), "Open Site...");
  EXPECT_EQ(D->Ids->accessibleName(), "IDs");
  EXPECT_EQ(D->StandardData->text(), "Standard Data");
  EXPECT_EQ(D->CameraTitleData->text(), "Camera Title Data");
  EXPECT_FALSE(D->Stop->isEnabled());
  EXPECT_FALSE(D->SaveReport->isEnabled());

  // Ctrl+L again brings the same window back, rows and all.
  TypeIds("3");
  D->close();
  Form1()->CameraList1->trigger();
  EXPECT_EQ(Form1()->CameraList, D);
  EXPECT_TRUE(D->isVisible());
  EXPECT_EQ(Column(0), Texts{"3"});
}

TEST_F(CameraList, IdsBoxFillsTheTableAndRefusesWhatIsNoList) {
  Form1()->B_R->SetItemIndex(0);  // typed IDs are asked at the port's speed
  TypeIds("1-3, 40, 2");
  EXPECT_EQ(Column(0), (Texts{"1", "2", "3", "40"}));
  EXPECT_EQ(Column(1), (Texts{"4800 bps", "4800 bps", "4800 bps", "4800 bps"}));
  EXPECT_TRUE(Boxes.Shown.empty());

  TypeIds("1-3, x7");
  ASSERT_EQ(Boxes.FirstLines(), Texts{"\"x7\" is not a camera ID or range"});
  EXPECT_EQ(Column(0), (Texts{"1", "2", "3", "40"}));

  // An action with that text still in the box says so again and asks for nothing.
  Boxes.Clear();
  const std::size_t sent = Fake.BytesWritten.size();
  bool asked = false;
  D->ChooseFolder = [&asked] {
    asked = true;
    return std::string();
  };
  D->BackUp->click();
  EXPECT_EQ(Boxes.FirstLines(), Texts{"\"x7\" is not a camera ID or range"});
  EXPECT_FALSE(asked);
  EXPECT_EQ(Fake.BytesWritten.size(), sent);
}

namespace {
class CameraListOverSocket : public CameraList {
protected:
  void BeforeStart() override { Fake.DevicePath = "socket://cam-gate.example:4001"; }
};
}  // namespace

// Over raw TCP the device server's own speed applies, whatever a camera was found at.
TEST_F(CameraListOverSocket, SpeedsSayTheServersOwnApplies) {
  TypeIds("3, 5");
  EXPECT_EQ(Column(1), (Texts{"the server's own", "the server's own"}));
  EXPECT_EQ(D->Table->item(0, 1)->toolTip().toStdString(), "Over socket:// the device server's own speed applies.");
}

TEST_F(CameraList, FromLastScanTakesEachCameraOnceWithItsSpeed) {
  D->FromLastScan->click();
  EXPECT_EQ(Boxes.FirstLines(), Texts{"No cameras from a scan."});
  EXPECT_EQ(D->Table->rowCount(), 0);

  Boxes.Clear();
  TypeIds("8");
  Form1()->LastScan = {{5, 4800}, {9, 9600}, {5, 9600}};
  D->FromLastScan->click();
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_EQ(Column(0), (Texts{"5", "9"}));
  EXPECT_EQ(Column(1), (Texts{"4800 bps", "9600 bps"}));
  EXPECT_EQ(D->Ids->text(), "");
}

// Each check comes before the first camera is asked: nothing goes on the line.
TEST_F(CameraList, BadInputGetsAMessageAndSendsNothing) {
  const std::size_t sent = Fake.BytesWritten.size();
  D->BackUp->click();
  EXPECT_EQ(Boxes.FirstLines(), Texts{"No cameras in the list."});

  TypeIds("4, 5");
  Boxes.Clear();
  Folder = Dir.filePath("missing").toStdString();
  D->BackUp->click();
  EXPECT_EQ(Boxes.Shown, Texts{"Cannot save into this folder\n" + Folder + ": no such folder"});

  Boxes.Clear();
  Folder = Dir.path().toStdString();
  WriteFile("cam-4.dat", "old");
  WriteFile("cam-5.dat", "old");
  Answer = false;
  D->BackUp->click();
  EXPECT_EQ(Questions, Texts{"Replace 2 existing files?"});
  EXPECT_TRUE(Boxes.Shown.empty());

  Questions.clear();
  File = WriteFile("bad.dat", "1\r\n2\r\n");
  D->ApplyFile->click();
  ASSERT_EQ(Boxes.FirstLines(), Texts{"Read File Error"});
  EXPECT_NE(Boxes.Shown[0].find("bad.dat"), std::string::npos);
  Boxes.Clear();
  D->CompareWithFile->click();
  EXPECT_EQ(Boxes.FirstLines(), Texts{"Read File Error"});

  Boxes.Clear();
  File = WriteFile("good.dat", DefaultDat());
  D->ApplyFile->click();  // answered No
  EXPECT_EQ(Questions, Texts{"Apply Standard Data and Camera Title Data of good.dat to all 2 cameras?"});
  D->StandardData->setChecked(false);
  D->CameraTitleData->setChecked(false);
  D->ApplyFile->click();
  EXPECT_EQ(Boxes.FirstLines(), Texts{"No block to apply."});
  EXPECT_EQ(Questions.size(), 1u);

  EXPECT_EQ(Fake.BytesWritten.size(), sent);
  EXPECT_EQ(Column(2), (Texts{"", ""}));
}

// An action takes the selected rows, or all of them when none is, and says which; Ctrl+A
// selects every row from anywhere in the window but the IDs box.
TEST_F(CameraList, ActionsTakeTheSelectedRowsOrAll) {
  TypeIds("4-7");
  Folder = Dir.path().toStdString();
  D->Table->selectRow(1);
  D->Table->selectionModel()->select(D->Table->model()->index(3, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  D->BackUp->click();
  EXPECT_EQ(Column(2), (Texts{"", "no answer", "", "no answer"}));
  EXPECT_EQ(D->Status->text(), "Back Up of the 2 selected cameras: finished.");
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];

  D->Table->clearSelection();
  D->BackUp->click();
  EXPECT_EQ(Column(2), (Texts{"no answer", "no answer", "no answer", "no answer"}));
  EXPECT_EQ(D->Status->text(), "Back Up of all 4 cameras: finished.");

  // Ctrl+A is Save As in the main window; here it must not reach it.
  struct Counting final : FileDialog {
    bool Execute() override {
      ++Calls;
      return false;
    }
    int Calls = 0;
  };
  auto* saveAs = new Counting;
  Form1()->SaveDialog1.reset(saveAs);
  D->BackUp->setFocus();
  QTest::keyClick(D->BackUp, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(D->Table->selectionModel()->selectedRows().size(), 4);
  D->Table->clearSelection();
  D->Ids->setFocus();
  QTest::keyClick(D->Ids, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(D->Table->selectionModel()->selectedRows().size(), 0);
  EXPECT_EQ(D->Ids->selectedText(), "4-7");
  EXPECT_EQ(saveAs->Calls, 0);
}

// The port fails in the middle of an action while the main window is the active one: its
// message box comes up there, and held input must not keep the user from answering it.
TEST_F(CameraList, AMessageDuringAnActionCanBeAnswered) {
  TypeIds("1-3");
  Folder = Dir.path().toStdString();
  Fake.FailWriteFrom = Fake.Writes + 10;  // the second camera's request: one write per byte
  Form1()->TransferWaitHook = [this](std::uint32_t, const std::function<bool()>&) {
    QApplication::setActiveWindow(Form1());
  };
  MessageBoxService real;
  SetMessageService(&real);
  std::string shown;
  ModalDriver driver([&shown](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box == nullptr) return false;
    shown = box->text().toStdString();
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    return true;
  });
  driver.Start();
  D->BackUp->click();
  const bool answered = driver.Succeeded();
  SetMessageService(&Boxes);
  EXPECT_TRUE(answered) << driver.Failure();
  EXPECT_EQ(shown.substr(0, shown.find('\n')), "Error writing to serial port");
  EXPECT_EQ(Column(2), (Texts{"no answer", "not done", "not done"}));
  EXPECT_EQ(D->Status->text(), "Back Up of all 3 cameras: ended, the port failed.");
}

// Double-click (or Enter) on a row: the tool talks to that camera at its speed.
TEST_F(CameraList, UsingARowMakesItTheToolsCamera) {
  Form1()->LastScan = {{12, 9600}, {300, 4800}};
  D->FromLastScan->click();
  const QRect cell = D->Table->visualItemRect(D->Table->item(1, 0));
  // A double click is a press and release, then the double click (the view wants the first).
  QTest::mouseClick(D->Table->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(D->Table->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(CameraId(Form1()->CmdPacket), 300);
  EXPECT_EQ(Form1()->ID_Num->text(), "300");
  EXPECT_EQ(Form1()->B_R->ItemIndex(), 0);
  EXPECT_EQ(Form1()->Comm1->BaudRate(), 4800);

  D->Table->setFocus();
  D->Table->setCurrentCell(0, 0);
  QTest::keyClick(D->Table, Qt::Key_Return);
  EXPECT_EQ(CameraId(Form1()->CmdPacket), 12);
  EXPECT_EQ(Form1()->B_R->ItemIndex(), 1);
}

}  // namespace
