// Tools > Camera List on the recording fake: the menu item, the table filled from the IDs box
// and from the last scan, bad input refused with a message and nothing sent, which rows an
// action takes, and a row made the tool's camera. Replies never come here (the fake line is
// quiet), so the actions run with waits that end at once; what the cameras answer is the
// end-to-end tests' part.
#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>


#include "AppFixture.h"
#include "CameraBlocks.h"
#include "ModalDriver.h"
#include "SpecialFiles.h"
#include "windows/CameraListDialog.h"
#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"
#include "shell/StatusBar.h"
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
    D->ChooseSettingsFile = [this](const std::string& folder) {
      StartFolders.push_back(folder);
      return File;
    };
    D->ChooseReportFile = [this](const std::string& proposed) {
      Proposed.push_back(proposed);
      return std::string();
    };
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

  // A site of two buses, "gate" and "yard", with these [[bus.camera]] tables, for Open Site.
  // Their adapters are not there: the tests that use it never get as far as opening a bus.
  void SiteToOpen(const std::string& gate, const std::string& yard) {
    const std::string path = WriteFile("site.toml", "[[bus]]\nname = \"gate\"\nport = \"" +
                                                        Dir.filePath("gate-adapter").toStdString() + "\"\n" + gate +
                                                        "[[bus]]\nname = \"yard\"\nport = \"" +
                                                        Dir.filePath("yard-adapter").toStdString() + "\"\n" + yard);
    D->ChooseSiteFile = [path] { return path; };
  }

  CameraListDialog* D = nullptr;
  QTemporaryDir Dir;
  std::string Folder;
  std::string File;
  bool Answer = true;
  Texts Questions;
  Texts StartFolders;  // where the settings file was asked for
  Texts Proposed;      // the report names proposed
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
  EXPECT_EQ(tools, (QStringList{"Serial &Ports...", "&Find Cameras...", "Camera &List...", "Check &Bus..."}));
  EXPECT_EQ(Form1()->CameraList1->shortcut(), QKeySequence("Ctrl+L"));
  EXPECT_FALSE(D->isModal());
  EXPECT_TRUE(D->isVisible());
  QStringList headers;
  // Bus and Label show only with a site file open.
  for (int c = 0; c < D->Table->columnCount(); ++c) {
    if (!D->Table->isColumnHidden(c)) headers << D->Table->horizontalHeaderItem(c)->text();
  }
  EXPECT_EQ(headers, (QStringList{"ID", "Speed", "Result", "File"}));
  // Every button and box has its caption as its name and an access key, shown underlined.
  const struct {
    QWidget* control;
    const char* caption;
    Qt::Key key;
  } keys[] = {
      {D->FromLastScan, "From Last Scan", Qt::Key_F},   {D->BackUp, "Back Up...", Qt::Key_B},
      {D->ApplyFile, "Apply File...", Qt::Key_A},       {D->StandardData, "Standard Data", Qt::Key_S},
      {D->CameraTitleData, "Camera Title Data", Qt::Key_T}, {D->CompareWithFile, "Compare With File...", Qt::Key_C},
      {D->SaveReport, "Save Report...", Qt::Key_R},     {D->Stop, "Stop", Qt::Key_O},
      {D->OpenSite, "Open Site...", Qt::Key_P},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.caption);
    auto* b = qobject_cast<QAbstractButton*>(k.control);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(QString(b->text()).remove('&'), k.caption);
    EXPECT_EQ(b->shortcut(), QKeySequence(Qt::ALT | k.key));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name), k.caption);
  }
  EXPECT_EQ(D->Ids->accessibleName(), "IDs");
  // The IDs box is reached by its label's key.
  D->Table->setFocus();
  QTest::keyClick(D, Qt::Key_I, Qt::AltModifier);
  EXPECT_TRUE(D->Ids->hasFocus());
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
  ASSERT_EQ(Boxes.FirstLines(), Texts{"\"x7\" is not a camera ID or range"});
  EXPECT_EQ(Boxes.Shown[0].substr(Boxes.Shown[0].rfind('\n') + 1), "Back Up did not start.");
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

  // A FIFO where a camera's file goes is never replaced, nor offered for replacing.
  Boxes.Clear();
  Folder = Dir.path().toStdString();
  if (testfiles::HasSpecialFiles()) {
    const std::string fifo = Dir.filePath("cam-5.dat").toStdString();
    ASSERT_TRUE(testfiles::MakeFifo(fifo));
    D->BackUp->click();
    EXPECT_EQ(Boxes.Shown, Texts{"Save File Error\n" + fifo + ": not a regular file, not replaced"});
    EXPECT_TRUE(Questions.empty());
    EXPECT_EQ(testfiles::KindOf(fifo), testfiles::Kind::Fifo);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(fifo)));
  }

  Boxes.Clear();
  WriteFile("cam-4.dat", "old");
  WriteFile("cam-5.dat", "old");
  Answer = false;
  D->BackUp->click();  // Cancel, the default
  EXPECT_EQ(Boxes.AskedLines(), Texts{"Replace 2 existing files in " + Folder + "?\ncam-4.dat\ncam-5.dat\nBack Up of IDs 4, "
                                      "5 \u2014 2 cameras. [Replace|Cancel]"});
  EXPECT_TRUE(Questions.empty());
  EXPECT_TRUE(Boxes.Shown.empty());
  QFile::remove(Dir.filePath("cam-4.dat"));
  QFile::remove(Dir.filePath("cam-5.dat"));
  D->BackUp->click();
  EXPECT_EQ(Questions, Texts{"Back up IDs 4, 5 \u2014 2 cameras into " + Folder + "?"});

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
  EXPECT_EQ(Questions, Texts{"Apply Standard Data and Camera Title Data of " + File + " to IDs 4, 5 \u2014 2 cameras?"});
  D->CompareWithFile->click();
  EXPECT_EQ(Questions.back(), "Compare IDs 4, 5 \u2014 2 cameras with " + File + "?");
  Questions.pop_back();
  D->StandardData->setChecked(false);
  D->CameraTitleData->setChecked(false);
  D->ApplyFile->click();
  EXPECT_EQ(Boxes.FirstLines(), Texts{"No block to apply."});
  EXPECT_EQ(Questions.size(), 1u);

  EXPECT_EQ(Fake.BytesWritten.size(), sent);
  EXPECT_EQ(Column(2), (Texts{"", ""}));
}

// Back Up asks before it replaces files, the same on the tool's own port and on a site (where
// each bus's cameras go into a folder of its name): the question lists the files there by
// their place in the folder, and Enter in the real box takes Cancel, its default.
TEST_F(CameraList, BackUpListsTheFilesItWouldReplaceAndEnterCancels) {
  SiteToOpen("[[bus.camera]]\nid = 5\n[[bus.camera]]\nid = 7\n", "[[bus.camera]]\nid = 1\n");
  Answer = false;  // a Yes/No question would not go ahead either
  const struct {
    const char* name;
    bool site;
    Texts files;  // there already; the question lists them
    std::string cameras;
  } cases[] = {
      {"the tool's own port", false, {"cam-4.dat", "cam-5.dat"}, "IDs 4, 5 \u2014 2 cameras"},
      {"a site", true, {"gate/cam-5.dat", "yard/cam-1.dat"},
       "gate: IDs 5, 7 \u2014 2 cameras; yard: ID 1 \u2014 1 camera"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    Folder = folder.path().toStdString();
    for (const std::string& file : c.files) {
      ASSERT_TRUE(QDir(folder.path()).mkpath(QFileInfo(QString::fromStdString(file)).path()));
      std::ofstream(Folder + "/" + file) << "old";
    }
    if (c.site) {
      D->OpenSite->click();
      ASSERT_TRUE(D->OpenedSite());
    } else {
      TypeIds("4, 5");
    }
    const std::size_t calls = Fake.Calls.size();
    MessageBoxService real;
    SetMessageService(&real);
    std::string text;
    std::string byDefault;
    ModalDriver driver([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box == nullptr) return false;
      text = box->text().toStdString();
      byDefault = box->defaultButton() != nullptr ? box->defaultButton()->text().toStdString() : "";
      QTest::keyClick(box, Qt::Key_Return);
      return true;
    });
    QApplication::setActiveWindow(D);  // the box of the case before had it
    driver.Start();
    // The access key clicks the button a moment later, as a click shows it pressed.
    QTest::keyClick(D, Qt::Key_B, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !text.empty() && QApplication::activeModalWidget() == nullptr; }, 5000));
    const bool asked = driver.Succeeded();
    SetMessageService(&Boxes);
    EXPECT_TRUE(asked) << driver.Failure();
    std::string listed;
    for (const std::string& file : c.files) listed += file + "\n";
    EXPECT_EQ(text, "Replace 2 existing files in " + Folder + "?\n" + listed + "Back Up of " + c.cameras + ".");
    EXPECT_EQ(byDefault, "Cancel");
    EXPECT_TRUE(Questions.empty());
    // Cancelled: nothing opened, sent or written.
    EXPECT_EQ(Fake.Calls.size(), calls);
    for (const std::string& file : c.files) EXPECT_EQ(camblocks::ReadAll(QString::fromStdString(Folder + "/" + file)), "old");
    for (const std::string& result : Column(2)) EXPECT_EQ(result, "");
  }
}

// On a site, Apply and Compare ask as on one bus, naming what they work from: the one golden
// file of the cameras chosen, or each camera's, listed; a camera without one is named too.
TEST_F(CameraList, OnASiteApplyAndCompareNameTheGoldenFiles) {
  const std::string a = WriteFile("a.dat", DefaultDat());
  const std::string b = WriteFile("b.dat", DefaultDat());
  SiteToOpen("[[bus.camera]]\nid = 5\ngolden = \"a.dat\"\n[[bus.camera]]\nid = 7\ngolden = \"b.dat\"\n",
             "[[bus.camera]]\nid = 1\n");
  D->OpenSite->click();
  ASSERT_TRUE(D->OpenedSite());
  Answer = false;
  const std::size_t calls = Fake.Calls.size();

  D->Table->selectRow(0);
  QTest::keyClick(D, Qt::Key_C, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Questions.empty(); }, 5000));
  EXPECT_EQ(Questions, Texts{"Compare gate: ID 5 \u2014 1 camera with " + a + "?"});

  Questions.clear();
  D->Table->clearSelection();
  QTest::keyClick(D, Qt::Key_A, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Questions.empty(); }, 5000));
  EXPECT_EQ(Questions, Texts{"Apply Standard Data and Camera Title Data of each camera's golden file to gate: IDs 5, 7 "
                             "\u2014 2 cameras; yard: ID 1 \u2014 1 camera?\n" + a + "\n" + b +
                             "\nNo golden file, not asked: yard: ID 1 \u2014 1 camera."});
  // Answered No: no bus was opened.
  EXPECT_EQ(Fake.Calls.size(), calls);
  EXPECT_EQ(Column(2), (Texts{"", "", ""}));
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
}

// An apply of the standard block writes a camera's own settings over its golden file: the
// question names them after the files; for cameras without any, and for Compare or an apply of
// the title block alone, it is as it was.
TEST_F(CameraList, OnASiteApplyNamesTheCamerasOwnSettings) {
  const std::string a = WriteFile("a.dat", DefaultDat());
  const std::string b = WriteFile("b.dat", DefaultDat());
  SiteToOpen("[[bus.camera]]\nid = 5\ngolden = \"a.dat\"\nsettings = { bright_day = 12, shutter = \"AES\" }\n"
             "[[bus.camera]]\nid = 7\ngolden = \"b.dat\"\n",
             "[[bus.camera]]\nid = 1\ngolden = \"a.dat\"\nsettings = { agc = \"30 dB\" }\n");
  D->OpenSite->click();
  ASSERT_TRUE(D->OpenedSite());
  Answer = false;
  const auto ask = [this](Qt::Key key, std::vector<int> rows) {
    Questions.clear();
    D->Table->clearSelection();
    for (const int r : rows) D->Table->selectionModel()->select(D->Table->model()->index(r, 0),
                                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(D, key, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Questions.empty(); }, 5000));
    return Questions;
  };
  const std::string both = "Apply Standard Data and Camera Title Data of ";
  const std::string all = "gate: IDs 5, 7 \u2014 2 cameras; yard: ID 1 \u2014 1 camera";
  EXPECT_EQ(ask(Qt::Key_A, {}), Texts{both + "each camera's golden file to " + all + "?\n" + a + "\n" + b +
                                      "\nWith settings of their own on top: gate ID 5 (shutter, bright_day); yard ID 1 "
                                      "(agc)."});
  EXPECT_EQ(ask(Qt::Key_A, {0}),
            Texts{both + a + " to gate: ID 5 \u2014 1 camera?\nWith settings of its own on top: gate ID 5 (shutter, "
                             "bright_day)."});
  EXPECT_EQ(ask(Qt::Key_A, {1}), Texts{both + b + " to gate: ID 7 \u2014 1 camera?"});
  EXPECT_EQ(ask(Qt::Key_C, {}), Texts{"Compare " + all + " with each camera's golden file?\n" + a + "\n" + b});
  D->StandardData->setChecked(false);
  EXPECT_EQ(ask(Qt::Key_A, {0}), Texts{"Apply Camera Title Data of " + a + " to gate: ID 5 \u2014 1 camera?"});
  EXPECT_EQ(Column(2), (Texts{"", "", ""}));
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
}

// A site file without a name is named by its file's name in what the main window says, while
// the action runs and once it has ended, and in the report's first line.
TEST_F(CameraList, ASiteWithoutANameIsNamedByItsFile) {
  SiteToOpen("[[bus.camera]]\nid = 5\n", "[[bus.camera]]\nid = 1\n");
  D->OpenSite->click();
  ASSERT_TRUE(D->OpenedSite());
  ASSERT_EQ(D->OpenedSite()->Name, "");
  Folder = Dir.path().toStdString();
  Texts said;
  const QObject watching;  // gone, and the connection with it, before `said` is
  QObject::connect(Form1()->Line, &LineSession::Changed, &watching, [&] { said.push_back(Form1()->Line->Text()); });
  D->BackUp->click();
  const std::string running = "Camera list: site site.toml: 0 of 2 done \u2014 Stop is in the camera list";
  EXPECT_NE(std::find(said.begin(), said.end(), running), said.end());
  EXPECT_EQ(Form1()->StatusBar1->Action->Text().toStdString(),
            "Camera list: site site.toml: backed up 0 of 2 cameras; 2 of 2 cameras failed: 5 no answer, 1 no answer");
  Boxes.Clear();
  const std::string report = Dir.filePath("report.csv").toStdString();
  D->ChooseReportFile = [&](const std::string&) { return report; };
  D->SaveReport->click();
  const std::string csv = camblocks::ReadAll(QString::fromStdString(report));
  EXPECT_NE(csv.find(" \u00B7 site site.toml \u00B7 Back Up of all 2 cameras"), std::string::npos) << csv;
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
  EXPECT_EQ(Form1()->StatusBar1->Action->Text().toStdString(),
            "Camera list: backed up 0 of 4 cameras; 4 of 4 cameras failed: 4 no answer, 5 no answer, 6 no answer, 7 no answer");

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

// The whole flow from the keyboard: the table is left with Tab, the actions are reached by
// their access keys, the focus comes back to the button after the action; the folder of the
// Back Up is where the settings file and the report are asked for; the rows an action does not
// take keep their results.
TEST_F(CameraList, WorksFromTheKeyboardAlone) {
  TypeIds("4-6");
  ASSERT_EQ(Column(0), (Texts{"4", "5", "6"}));
  Folder = Dir.path().toStdString();
  D->Table->setFocus();  // on the first row
  QTest::keyClick(D->Table, Qt::Key_Down);
  ASSERT_EQ(D->Table->currentRow(), 1);
  const QModelIndexList selected = D->Table->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  // To a screen reader the current cell has the focus while the table has it, and only then.
  const auto cellFocused = [this](int row) {
    QAccessibleTableInterface* t = QAccessible::queryAccessibleInterface(D->Table)->tableInterface();
    return t->cellAt(row, 0)->state().focused;
  };
  EXPECT_TRUE(cellFocused(1));
  QTest::keyClick(D->Table, Qt::Key_Tab);
  EXPECT_TRUE(D->BackUp->hasFocus()) << QApplication::focusWidget()->objectName().toStdString();
  EXPECT_EQ(D->Table->selectionModel()->selectedRows(), selected);
  EXPECT_FALSE(cellFocused(1));
  EXPECT_FALSE(cellFocused(0));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(D->Table->hasFocus());
  // Back in the table, the same cell is the current one.
  EXPECT_EQ(D->Table->currentRow(), 1);
  EXPECT_TRUE(cellFocused(1));
  QTest::keyClick(D->Table, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(D->OpenSite->hasFocus());
  EXPECT_EQ(D->Table->selectionModel()->selectedRows(), selected);

  // Alt+B: the selected camera is backed up. Stop has the focus while it runs; afterwards the
  // focus is back where it was.
  QTest::keyClick(D, Qt::Key_B, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Column(2) == Texts{"", "no answer", ""}; }, 5000)) << Column(2)[1];
  EXPECT_EQ(Questions, Texts{"Back up ID 5 \u2014 1 camera into " + Folder + "?"});
  EXPECT_TRUE(D->OpenSite->hasFocus()) << QApplication::focusWidget()->objectName().toStdString();

  // Apply File and Save Report start in the Back Up's folder.
  QTest::keyClick(D, Qt::Key_A, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !StartFolders.empty(); }, 5000));
  EXPECT_EQ(StartFolders, Texts{Folder});
  QTest::keyClick(D, Qt::Key_R, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Proposed.empty(); }, 5000));
  EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(QString::fromStdString(Folder)) +
                                                                     "/cameras-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.csv"))
                  .match(QString::fromStdString(Proposed[0]))
                  .hasMatch())
      << Proposed[0];

  // An action on camera 4 alone that fails at once: camera 5 keeps its result.
  Fake.FailWriteFrom = Fake.Writes;
  QTest::keyClick(D->Table, Qt::Key_Up);
  ASSERT_EQ(D->Table->currentRow(), 0);
  D->BackUp->click();
  EXPECT_EQ(Column(2), (Texts{"not done", "no answer", ""}));
}
