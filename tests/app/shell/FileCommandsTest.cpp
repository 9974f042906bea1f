// File > New, Open..., Save and Save As... through the main window, with scripted dialogs:
// what is written, what is loaded into the blocks, controls and grid, and what a bad file or
// a failed save does.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ModalDriver.h"
#include "SpecialFiles.h"
#include "ControlsFixture.h"
#include "windows/LogFormat.h"
#include "protocol/Blocks.h"
#include "ui/FileDialogs.h"
#include "ui/RadioGroup.h"
#include "ui/TrackBar.h"

namespace {

using Lines = std::vector<std::string>;

// Answers each Execute with the next scripted name; nullopt, or nothing left, is Cancel.
class ScriptedDialog final : public FileDialog {
public:
  bool Execute() override {
    ++Shown;
    std::optional<std::string> answer;
    if (!Answers.empty()) {
      answer = Answers.front();
      Answers.pop_front();
    }
    if (!answer) return false;
    FileName = *answer;
    return true;
  }
  std::deque<std::optional<std::string>> Answers;
  int Shown = 0;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string CrLfLines(const std::vector<int>& values) {
  std::string text;
  for (int v : values) text += std::to_string(v) + "\r\n";
  return text;
}

// The file of the default blocks, line by line, with one value changed if asked.
std::string DefaultFile(std::size_t line = 0, std::optional<int> value = std::nullopt) {
  std::vector<int> v{0, 1, 0, 0, 1, 5, 19, 8, 1, 5, 7, 5, 5, 1, 5, 5, 3, 1, 1, 9, 9, 0, 2, 1, 2, 0, 0, 0, 85};
  v.insert(v.end(), 16, 0);
  v.insert(v.end(), {32, 0, 0, 1, 0, 85});
  v.insert(v.end(), 12, 0);
  v.insert(v.end(), {1, 1, 1, 1, 0, 85});
  if (value) v.at(line) = *value;
  return CrLfLines(v);
}

Bytes AllBlocks(TForm1* f) {
  Bytes all = f->StdData.ToVector();
  for (const ByteArray* b : {&f->TitleData, &f->PZoneData}) {
    const Bytes part = b->ToVector();
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// What the setting controls show, for comparing before and after.
std::vector<int> ControlState(TForm1* f) {
  return {f->SYNC->ItemIndex(), f->SHUT->ItemIndex(), f->AES_M->ItemIndex(), f->TrackBar1->Position(),
          f->BLC->ItemIndex(),  f->GAMMA->ItemIndex(), f->TrackBar2->Position(), f->WB->ItemIndex()};
}

class FileCommands : public ControlsFixture {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Saved = QDir::currentPath();
    QDir::setCurrent(Dir.path());  // New's file goes into the current folder
    ControlsFixture::SetUp();
    auto open = std::make_unique<ScriptedDialog>();
    auto save = std::make_unique<ScriptedDialog>();
    Open = open.get();
    Save = save.get();
    Form1()->OpenDialog1 = std::move(open);
    Form1()->SaveDialog1 = std::move(save);
  }
  void TearDown() override {
    ControlsFixture::TearDown();
    QDir::setCurrent(Saved);
  }
  std::string Path(const std::string& name) const { return Dir.filePath(QString::fromStdString(name)).toStdString(); }
  std::string Box() { return Form1()->Filename->text().toStdString(); }
  void Tool(const char* name) { Form1()->ToolBar1->findChild<QToolButton*>(name)->click(); }

  // Settings changed through the controls, and title and privacy-zone bytes of every kind.
  void ChangeEverything() {
    TForm1* f = Form1();
    ShowPage(1);
    f->SYNC->Item(1)->click();
    ShowPage(2);
    f->SHUT->Item(8)->click();
    f->AES_M->Item(2)->click();
    ShowPage(4);
    f->BLC->Item(3)->click();
    f->StdData[0] = 7;  // bytes no control shows
    f->StdData[25] = 200;
    for (std::size_t i = 0; i + 1 < f->TitleData.Length(); ++i) f->TitleData[i] = static_cast<std::uint8_t>(65 + i);
    for (std::size_t i = 0; i + 1 < f->PZoneData.Length(); ++i) f->PZoneData[i] = static_cast<std::uint8_t>(240 + i);
    ShowPage(0);
  }

  QTemporaryDir Dir;
  QString Saved;
  ScriptedDialog* Open = nullptr;
  ScriptedDialog* Save = nullptr;
};

// With no file opened or saved yet (at start, after New) Save asks for a name as Save As
// does, rather than writing "New.dat" into whatever folder the tool was started from.
TEST_F(FileCommands, SaveWithNoFileYetAsksForANameAsSaveAsDoes) {
  ChangeEverything();
  Mark();
  Tool("SpeedButton1");  // "New File"
  EXPECT_EQ(Form1()->StdData, DefaultStdData());
  EXPECT_EQ(Form1()->TitleData, DefaultTitleData());
  EXPECT_EQ(Form1()->PZoneData, DefaultPZoneData());
  EXPECT_EQ(Form1()->SHUT->ItemIndex(), 0);
  EXPECT_EQ(GridValue(5), "01 h");
  EXPECT_EQ(Box(), "New.dat");

  Save->Answers = {std::nullopt};
  Tool("SpeedButton3");  // "Save File", cancelled
  EXPECT_EQ(Save->Shown, 1);
  EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files).isEmpty());  // the current folder
  EXPECT_EQ(Box(), "New.dat");

  Save->Answers = {Path("cam1")};
  Tool("SpeedButton3");
  EXPECT_EQ(Save->Shown, 2);
  const std::string written = ReadAll(Path("cam1.dat"));
  EXPECT_EQ(written.size(), 212u);
  EXPECT_EQ(written, DefaultFile());
  EXPECT_EQ(Box(), "cam1");

  // From then on Save writes that file without asking, until New.
  Form1()->StdData[4] = 9;
  Tool("SpeedButton3");
  EXPECT_EQ(Save->Shown, 2);
  EXPECT_EQ(ReadAll(Path("cam1.dat")), DefaultFile(4, 9));
  Form1()->New1->trigger();
  Save->Answers = {std::nullopt};
  Form1()->Save1->trigger();
  EXPECT_EQ(Save->Shown, 3);
  EXPECT_EQ(ReadAll(Path("cam1.dat")), DefaultFile(4, 9));
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"cam1.dat"});

  EXPECT_TRUE(Sent().empty());  // files never talk to the camera
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_TRUE(Boxes.Errors.empty());
  EXPECT_TRUE(Boxes.Asked.empty());
  EXPECT_EQ(Open->Shown, 0);
}

TEST_F(FileCommands, SavedFileOpensBackIntoBlocksControlsAndGrid) {
  ChangeEverything();
  const Bytes blocks = AllBlocks(Form1());
  const std::vector<int> controls = ControlState(Form1());
  Save->Answers = {Path("cam1")};
  Form1()->SaveAs1->trigger();
  ASSERT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
  EXPECT_EQ(Box(), "cam1");

  Form1()->New1->trigger();
  ASSERT_NE(AllBlocks(Form1()), blocks);
  ASSERT_NE(ControlState(Form1()), controls);
  Mark();

  Open->Answers = {Path("cam1.dat")};
  Tool("SpeedButton2");  // "Open File"
  EXPECT_EQ(AllBlocks(Form1()), blocks);
  EXPECT_EQ(ControlState(Form1()), controls);
  for (int row = 1; row <= 27; ++row) EXPECT_EQ(GridValue(row), HexCellText(blocks[static_cast<std::size_t>(row - 1)])) << row;
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(GridValue(TForm3::kTitleFirstRow + i), HexCellText(blocks[29 + static_cast<std::size_t>(i)])) << i;
  EXPECT_EQ(Box(), "cam1.dat");
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(Boxes.Shown.empty());
}

// A file that cannot be read, or that is not a whole settings file, changes nothing; nor
// does a cancelled dialog.
TEST_F(FileCommands, OpenRefusesWhatItCannotLoadAndChangesNothing) {
  std::string ofLines;
  for (int i = 0; i < 39; ++i) ofLines += "3\r\n";
  Put(Path("short.dat"), CrLfLines(std::vector<int>(68, 2)));
  Put(Path("word.dat"), ofLines + "abc\r\n" + CrLfLines(std::vector<int>(29, 3)));
  Put(Path("300.dat"), DefaultFile(10, 300));
  const struct {
    const char* name;
    std::optional<std::string> chosen;
    std::string message;  // empty: none
    bool whole;           // the message is all of it, not only its start (the system's reason follows)
  } cases[] = {
      {"missing", Path("missing.dat"), "Read File Error\n" + Path("missing.dat") + ": ", false},
      {"68 lines", Path("short.dat"), "Read File Error\n" + Path("short.dat") + ": the file has 68 lines; 69 are needed", true},
      {"not a number", Path("word.dat"), "Read File Error\n" + Path("word.dat") + ": line 40: \"abc\" is not a whole number", true},
      {"not a byte", Path("300.dat"), "Read File Error\n" + Path("300.dat") + ": line 11: 300 is not a byte value (0\u2013255)", true},
      {"a folder", Dir.path().toStdString(), "Read File Error\n" + Dir.path().toStdString() + ": not a regular file", true},
      {"cancelled", std::nullopt, "", true},
  };

  ChangeEverything();
  Save->Answers = {Path("mine.dat")};
  Form1()->SaveAs1->trigger();
  const Bytes blocks = AllBlocks(Form1());
  const std::vector<int> controls = ControlState(Form1());
  const auto grid = [this] {
    Lines values;
    for (int row = 1; row < TForm3::kRowCount; ++row) values.push_back(GridValue(row));
    return values;
  };
  const Lines gridBefore = grid();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Boxes.Clear();
    Open->Answers = {c.chosen};
    Form1()->Open1->trigger();
    if (c.message.empty()) {
      EXPECT_TRUE(Boxes.Shown.empty());
    } else {
      ASSERT_EQ(Boxes.Shown.size(), 1u);
      if (c.whole) {
        EXPECT_EQ(Boxes.Shown[0], c.message);
      } else {
        EXPECT_EQ(Boxes.Shown[0].rfind(c.message, 0), 0u) << Boxes.Shown[0];
        EXPECT_GT(Boxes.Shown[0].size(), c.message.size()) << Boxes.Shown[0];
      }
    }
    EXPECT_EQ(AllBlocks(Form1()), blocks);
    EXPECT_EQ(ControlState(Form1()), controls);
    EXPECT_EQ(Box(), "mine.dat");
    EXPECT_EQ(grid(), gridBefore);
  }
}

TEST_F(FileCommands, SaveAsAddsDatOnlyWhenMissingAndSaveWritesThatFile) {
  const struct {
    std::string chosen, written, box;
  } cases[] = {
      {"cam1", "cam1.dat", "cam1"},
      {"cam2.dat", "cam2.dat", "cam2.dat"},
      {"CAM3.DAT", "CAM3.DAT", "CAM3.DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    Save->Answers = {Path(c.chosen)};
    Form1()->SaveAs1->trigger();
    EXPECT_EQ(ReadAll(Path(c.written)), DefaultFile());
    EXPECT_EQ(Box(), c.box);
  }
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), (QStringList{"cam1.dat", "cam2.dat", "CAM3.DAT"}));

  // Save writes back to the file Save As wrote last.
  Form1()->StdData[4] = 9;
  Form1()->Save1->trigger();
  EXPECT_EQ(ReadAll(Path("CAM3.DAT")), DefaultFile(4, 9));
  EXPECT_EQ(ReadAll(Path("cam2.dat")), DefaultFile());

  // A cancelled dialog writes nothing and keeps the name.
  Save->Answers = {std::nullopt};
  Form1()->SaveAs1->trigger();
  EXPECT_EQ(Box(), "CAM3.DAT");
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 3);
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_TRUE(Boxes.Errors.empty());
  EXPECT_TRUE(Boxes.Asked.empty());  // no file was there to replace
}

// Save As asks before it replaces a file, also one whose name only matches once ".dat" is
// added. Cancel changes nothing: the file, the box, and where Save writes stay as they were.
TEST_F(FileCommands, SaveAsAsksBeforeReplacingAFile) {
  Save->Answers = {Path("front")};
  Form1()->SaveAs1->trigger();
  ASSERT_EQ(Box(), "front");
  Put(Path("cam1.dat"), "old");
  const std::string question = "cam1.dat already exists. Replace it?\n" + Path("cam1.dat") + " [Replace|Cancel]";

  for (const char* chosen : {"cam1", "cam1.dat"}) {
    SCOPED_TRACE(chosen);
    Boxes.Clear();
    Boxes.Answers = {false};
    Save->Answers = {Path(chosen)};
    Form1()->SaveAs1->trigger();
    EXPECT_EQ(Boxes.AskedLines(), Lines{question});
    EXPECT_EQ(ReadAll(Path("cam1.dat")), "old");
    EXPECT_EQ(Box(), "front");
  }
  Form1()->StdData[4] = 9;
  Form1()->Save1->trigger();
  EXPECT_EQ(ReadAll(Path("front.dat")), DefaultFile(4, 9));
  EXPECT_EQ(ReadAll(Path("cam1.dat")), "old");

  Boxes.Clear();
  Boxes.Answers = {true};
  Save->Answers = {Path("cam1")};
  Form1()->SaveAs1->trigger();
  EXPECT_EQ(Boxes.AskedLines(), Lines{question});
  EXPECT_EQ(ReadAll(Path("cam1.dat")), DefaultFile(4, 9));
  EXPECT_EQ(Box(), "cam1");
  EXPECT_TRUE(Boxes.Shown.empty());
}

// A regular file where a folder should be: nothing can be created there, root or not.
TEST_F(FileCommands, SaveAsIntoAFolderThatCannotBeWrittenReports) {
  Put(Path("file.txt"), "old");
  Save->Answers = {Path("cam1")};
  Form1()->SaveAs1->trigger();
  ASSERT_EQ(Box(), "cam1");

  const std::string target = Path("file.txt") + "/cam2.dat";
  Save->Answers = {Path("file.txt") + "/cam2"};
  Form1()->SaveAs1->trigger();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].rfind("Save File Error\n" + target + ": ", 0), 0u) << Boxes.Shown[0];
  EXPECT_EQ(ReadAll(Path("file.txt")), "old");
  // Nothing changed: the box still names the file Save writes.
  EXPECT_EQ(Box(), "cam1");
  Form1()->StdData[4] = 9;
  Form1()->Save1->trigger();
  EXPECT_EQ(ReadAll(Path("cam1.dat")), DefaultFile(4, 9));
}

// Neither Save As nor Save puts a file in the place of a FIFO (or a device node): refused with
// the reason, without asking whether to replace it, and it stays what it was.
TEST_F(FileCommands, SaveRefusesATargetThatIsNoRegularFile) {
  if (!testfiles::HasSpecialFiles()) GTEST_SKIP() << "no FIFOs on this system";
  const std::string fifo = Path("pipe.dat");
  ASSERT_TRUE(testfiles::MakeFifo(fifo));
  const auto stillFifo = [&] { return testfiles::KindOf(fifo) == testfiles::Kind::Fifo; };
  Save->Answers = {Path("cam1")};
  Form1()->SaveAs1->trigger();
  ASSERT_EQ(Box(), "cam1");

  Save->Answers = {Path("pipe")};
  Form1()->SaveAs1->trigger();
  EXPECT_TRUE(Boxes.Asked.empty());
  EXPECT_EQ(Boxes.Shown, Lines{"Save File Error\n" + fifo + ": not a regular file, not replaced"});
  EXPECT_TRUE(stillFifo());
  EXPECT_EQ(Box(), "cam1");

  // Save writes back to the file last saved; that name is now a FIFO.
  Boxes.Clear();
  ASSERT_TRUE(QFile::remove(QString::fromStdString(Path("cam1.dat"))));
  ASSERT_TRUE(testfiles::MakeFifo(Path("cam1.dat")));
  Form1()->Save1->trigger();
  ASSERT_EQ(Boxes.Errors.size(), 1u);
  EXPECT_EQ(Boxes.Errors[0].rfind(Path("cam1.dat") + ": not a regular file", 0), 0u) << Boxes.Errors[0];
  EXPECT_EQ(testfiles::KindOf(Path("cam1.dat")), testfiles::Kind::Fifo);
}

// Save into a folder that has gone, and a save that fails part way (the file size limit
// holds for root too): the error box with the system's reason, the old file as it was.
TEST_F(FileCommands, FailedSaveReportsAndLeavesTheOldFile) {
  ASSERT_TRUE(QDir(Dir.path()).mkdir("cams"));
  const std::string gone = Path("cams/cam.dat");
  Put(gone, DefaultFile());
  Open->Answers = {gone};
  Form1()->Open1->trigger();
  ASSERT_TRUE(QDir(Dir.filePath("cams")).removeRecursively());
  Form1()->Save1->trigger();
  ASSERT_EQ(Boxes.Errors.size(), 1u);
  EXPECT_EQ(Boxes.Errors[0].rfind(gone + ": ", 0), 0u) << Boxes.Errors[0];
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_EQ(Box(), "cam.dat");

  Boxes.Clear();
  const std::string path = Path("cam1.dat");
  Put(path, DefaultFile());
  Open->Answers = {path};
  Form1()->Open1->trigger();
  if (!testfiles::HasSpecialFiles()) return;  // no file size limit to make a save fail part way
  Form1()->StdData[4] = 9;
  {
    testfiles::FileSizeLimit small(100);
    ASSERT_TRUE(small.Set());
    Form1()->Save1->trigger();
  }
  ASSERT_EQ(Boxes.Errors.size(), 1u);
  EXPECT_EQ(Boxes.Errors[0].rfind(path + ": ", 0), 0u) << Boxes.Errors[0];
  EXPECT_EQ(ReadAll(path), DefaultFile());
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"cam1.dat"});
}

// The platform's dialogs as the commands use them, worked by a timer instead of a user.
TEST(PlatformFileDialogs, OfferTheDataFileFilterAndKeepTheChosenName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("front.dat");
  // The chosen name comes back as the system writes names (backslashes on Windows).
  const std::string chosen = QDir::toNativeSeparators(file).toStdString();
  for (FileDialogKind kind : {FileDialogKind::Open, FileDialogKind::Save}) {
    SCOPED_TRACE(kind == FileDialogKind::Open ? "open" : "save");
    PlatformFileDialog dialog(nullptr, kind);
    bool accept = true;
    bool checked = false;
    ModalDriver driver([&](QWidget* modal) {
      auto* shown = qobject_cast<QFileDialog*>(modal);
      if (!shown) return false;  // left to the driver's deadline
      if (!checked) {
        checked = true;
        EXPECT_EQ(shown->nameFilters(), (QStringList{"Data file (*.dat)", "Any file (*.*)"}));
        EXPECT_EQ(shown->selectedNameFilter(), "Data file (*.dat)");
        EXPECT_EQ(shown->defaultSuffix(), "");
        EXPECT_EQ(shown->fileMode(), QFileDialog::AnyFile);
        EXPECT_EQ(shown->testOption(QFileDialog::DontConfirmOverwrite), kind == FileDialogKind::Save);
      }
      if (accept) {
        // Typed into the name box, as a user would: selectFile() leaves the box alone while
        // it has the focus, which a save dialog gives it once it is up.
        auto* name = shown->findChild<QLineEdit*>("fileNameEdit");
        if (!name) return false;
        name->setText(file);
        QMetaObject::invokeMethod(shown, "accept");
      } else {
        shown->reject();
      }
      return true;
    });
    driver.Start();
    EXPECT_TRUE(dialog.Execute());
    EXPECT_TRUE(driver.Succeeded()) << driver.Failure();
    EXPECT_TRUE(checked);
    EXPECT_EQ(dialog.FileName, chosen);

    accept = false;
    driver.Start();
    EXPECT_FALSE(dialog.Execute());
    EXPECT_TRUE(driver.Succeeded()) << driver.Failure();
    EXPECT_EQ(dialog.FileName, chosen);
  }
}

}  // namespace
