// The whole tool against the simulated camera when things go wrong: the device vanishing
// mid-session and mid-transfer, a camera answering badly to a two-block Read Data, a
// settings file that cannot be written, and a port another program holds. Each fault must
// give one clear message (not one per poll or per block tried after the line is dead), no
// hang, and leave the settings blocks and the files on disk as they were.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolOnCamSim.h"
#include "files/DatFile.h"
#include "windows/LogFormat.h"
#include "protocol/Blocks.h"
#include "base/Delay.h"
#include "shell/Startup.h"
#include "ui/FileDialogs.h"
#include "ui/Memo.h"
#include "ui/PageControl.h"
#include "ui/RadioGroup.h"

namespace {

using e2e::Bytes;
using e2e::Cat;
using e2e::Lines;
using e2e::PutIntoCamera;
using e2e::ToolOnCamSim;

constexpr const char* kNotOpened = "COM Port is not opened yet!";
constexpr std::size_t kShutIndex = 4;  // the shutter's byte in the standard block

Bytes WithChanges(Bytes block, std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
  for (const auto& [i, v] : changes) block.at(i) = v;
  return block;
}

Bytes TitleOf(const std::string& text) {
  Bytes b = DefaultTitleData().ToVector();
  for (std::size_t i = 0; i < text.size(); ++i) b.at(i) = static_cast<std::uint8_t>(text[i]);
  b.at(18) = static_cast<std::uint8_t>(text.size());
  return b;
}

// What the camera holds, and what the tool holds before a fault: different from each other
// and from the defaults, every value one the controls can show, so "taken" and "kept" can be
// told apart byte for byte.
Bytes CameraStd() { return WithChanges(DefaultStdData().ToVector(), {{1, 2}, {4, 9}, {5, 3}, {8, 4}, {13, 2}, {25, 0x11}}); }
Bytes CameraTitle() { return TitleOf("CAMERA SIDE"); }
Bytes OwnStd() { return WithChanges(DefaultStdData().ToVector(), {{4, 4}, {7, 3}, {8, 2}, {13, 3}, {26, 0x42}}); }
Bytes OwnTitle() { return TitleOf("TOOL SIDE"); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Everything in a folder, hidden files included: a temporary file left by a failed save
// shows here.
QStringList Entries(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Answers each Execute with the next scripted name; nothing left is Cancel.
class ScriptedDialog final : public FileDialog {
public:
  bool Execute() override {
    if (Answers.empty()) return false;
    FileName = Answers.front();
    Answers.pop_front();
    return true;
  }
  std::deque<std::string> Answers;
};

class FaultApp : public ToolOnCamSim {
protected:
  // camsim (camera 0, the ID the tool starts with) with `args`; the camera's blocks put in
  // first if `preset`.
  void StartCamera(const std::vector<std::string>& args, bool preset) {
    Cam = std::make_unique<CamSimProcess>(args);
    if (preset) PutIntoCamera(*Cam, 0, CameraStd(), CameraTitle());
  }

  // The tool on the camera's line, with the tool's own blocks loaded.
  void StartWithOwnBlocks() {
    StartTool();
    ASSERT_FALSE(HasFatalFailure());
    TForm1* f = Form1();
    f->StdData = ByteArray(OwnStd());
    f->TitleData = ByteArray(OwnTitle());
    f->DataToControls();
    f->DataToGrid();
    ASSERT_EQ(f->StdData.ToVector(), OwnStd()) << "the controls do not show these values";
  }

  void Start(const std::vector<std::string>& args, bool preset) {
    StartCamera(args, preset);
    ASSERT_FALSE(HasFatalFailure());
    StartWithOwnBlocks();
    ASSERT_FALSE(HasFatalFailure());
    ExpectPortOpen();
    ASSERT_FALSE(HasFatalFailure());
    // The start-up packet has reached the camera: the line works before the fault.
    ASSERT_TRUE(Cam->WaitForTraceLines(1));
  }

  // At the `n`th wait of the next transfer (counted from 1): once the camera has taken in what
  // was sent (`arrived`), stops it; then waits as the tool would.
  void StopCameraAtWait(int n, std::function<bool()> arrived) {
    Form1()->TransferWaitHook = [this, n, arrived, count = 0](std::uint32_t ms,
                                                               const std::function<bool()>& done) mutable {
      if (++count == n) {
        EXPECT_TRUE(arrived()) << "the camera did not get what was sent before it went away";
        EXPECT_EQ(Cam->Stop(), 0);
      }
      Delay(ms, done);
    };
  }

  // The blocks, the controls that show the standard block and the byte list all hold
  // `std_` and `title`; the privacy zone is untouched.
  void ExpectToolHolds(const Bytes& std_, const Bytes& title) {
    TForm1* f = Form1();
    EXPECT_EQ(f->StdData.ToVector(), std_);
    EXPECT_EQ(f->TitleData.ToVector(), title);
    EXPECT_EQ(f->PZoneData, DefaultPZoneData());
    EXPECT_EQ(f->SHUT->ItemIndex(), std_[kShutIndex] - 1);
    EXPECT_EQ(f->BLC->ItemIndex(), std_[8] - 1);
    EXPECT_EQ(f->GAMMA->ItemIndex(), std_[13] - 1);
    ExpectGridShows(std_, title);
  }

  // How the vanished line is reported, once: the device and the system's reason, and that the
  // tool opens it again when it is back. Later commands say the port is not open, and why.
  std::string Gone() const { return Cam->DevicePath() + ": Input/output error\nIt is opened again as soon as the device is back."; }
  std::string WriteFailure() const { return "Error writing to serial port\n" + Gone(); }
  std::string ReadFailure() const { return "Error reading from serial port\n" + Gone(); }
  std::string NotOpen() const { return std::string(kNotOpened) + "\n" + Gone(); }
};

// ---- The device vanishing ------------------------------------------------------------------

// The camera's line goes away while the tool sits idle. The port's status poll (running here
// because a handler is assigned, as any owner of the component may do) finds it and says it
// once, then stops; each later command says that the port is not open, and why, and is not
// logged as sent. The setting the user chose is kept in the tool's block, control and byte
// list for a later Write Data.
TEST_F(FaultApp, DeviceVanishingIdleIsSaidOnceAndEachCommandSaysThePortIsNotOpen) {
  Start({}, false);
  ASSERT_FALSE(HasFatalFailure());
  TForm1* f = Form1();
  int received = 0;
  f->Comm1->SetRThreshold(1);
  f->Comm1->SetOnReceiveData([&](TComm*) { ++received; });
  int ticks = 0;
  QObject::connect(&f->Comm1->PollTimer(), &QTimer::timeout, [&] { ++ticks; });
  ASSERT_TRUE(f->Comm1->PollTimer().isActive());

  ASSERT_EQ(Cam->Stop(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Boxes.Shown.empty(); }, 5000)) << ticks << " polls";
  const int ticksThen = ticks;
  QTest::qWait(300);
  EXPECT_EQ(ticks, ticksThen);
  EXPECT_FALSE(f->Comm1->PollTimer().isActive());
  EXPECT_EQ(Boxes.Shown, Lines{ReadFailure()});
  EXPECT_TRUE(Boxes.Errors.empty());
  EXPECT_EQ(received, 0);
  f->Comm1->SetOnReceiveData({});

  Boxes.Clear();
  const std::string logBefore = SendLog();
  f->Quit1->trigger();  // Command > Cancel
  EXPECT_EQ(Boxes.Shown, Lines{NotOpen()});
  EXPECT_EQ(SendLog(), logBefore);

  Boxes.Clear();
  ShowPage(2);
  f->SHUT->Item(8)->click();
  EXPECT_EQ(Boxes.Shown, Lines{NotOpen()});
  EXPECT_TRUE(Boxes.Errors.empty());
  EXPECT_EQ(SendLog(), logBefore);
  // The camera did not get AES: the page and the tool's copy keep what it holds.
  ExpectToolHolds(OwnStd(), OwnTitle());
}

// The camera goes away after the request for the standard block, while the tool waits for the
// answer; the title block is still to come. One message for the one Read Data; the blocks
// stay the tool's own.
TEST_F(FaultApp, DeviceVanishingDuringReadDataReportsOnceAndKeepsTheBlocks) {
  // The answer would come 500 ms after the request, long after the camera is gone.
  Start({"--reply-delay", "500"}, true);
  ASSERT_FALSE(HasFatalFailure());
  Tick(true, true);
  // Wait 1 is the turn-around after the request, 2 the wait for the answer. Trace line 1 is
  // the start-up packet, 2 the request.
  StopCameraAtWait(2, [this] { return Cam->WaitForTraceLines(2); });
  Click(Form1()->BitBtn9);

  // One message, and it says what happened to the line.
  EXPECT_EQ(Boxes.Shown, Lines{ReadFailure()});
  EXPECT_TRUE(Boxes.Errors.empty());
  ExpectToolHolds(OwnStd(), OwnTitle());
  EXPECT_EQ(ReceiveLog(), "");
  EXPECT_TRUE(Form1()->Comm1->GetRTSStatus());
}

// The camera goes away in the pause after the title frame: the standard frame cannot go out.
// The tool notices the line go during the pause; one message, that the port is not open and
// why; the camera kept what it got, the tool its blocks; only what went out is logged.
TEST_F(FaultApp, DeviceVanishingDuringWriteDataReportsOnce) {
  Start({}, false);
  ASSERT_FALSE(HasFatalFailure());
  Tick(true, true);
  StopCameraAtWait(1, [this] {  // the pause after the title frame
    return Cam->WaitForBlocks(0, [](const CamSimBlocks& b) { return b.Title == OwnTitle(); });
  });
  Click(Form1()->BitBtn8);

  EXPECT_EQ(Boxes.Shown, Lines{NotOpen()});
  EXPECT_TRUE(Boxes.Errors.empty());
  ExpectToolHolds(OwnStd(), OwnTitle());
  EXPECT_EQ(SendLog(), HexLogText(ByteArray(Cat({{0xA1, 0, 0, 0xFF, 0x14, 0x11}, OwnTitle()}))));
  const std::optional<CamSimBlocks> camera = Cam->Blocks(0);
  ASSERT_TRUE(camera.has_value());
  EXPECT_EQ(camera->Title, OwnTitle());
  EXPECT_EQ(camera->Std, DefaultStdData().ToVector());
}

// ---- A camera answering badly to both blocks -----------------------------------------------
// (One block at a time, and a silent camera, are covered beside the transfer tests.)

struct ReplyFault {
  const char* name;
  std::vector<std::string> args;
  bool stdTaken;
  bool titleTaken;
  std::size_t communicationErrors;  // one box per block whose answer is not taken
};

void PrintTo(const ReplyFault& c, std::ostream* os) { *os << c.name; }

class BadReplies : public FaultApp, public ::testing::WithParamInterface<ReplyFault> {};

// Each block is either the camera's, whole, or still the tool's own: never a mix, never a
// block shifted by noise or filled from another block's late answer.
TEST_P(BadReplies, EachBlockIsTakenWholeOrKeptAndEachFailureIsSaidOnce) {
  const ReplyFault& c = GetParam();
  Start(c.args, true);
  ASSERT_FALSE(HasFatalFailure());
  Tick(true, true);
  Click(Form1()->BitBtn9);

  EXPECT_EQ(RecordingMessages::FirstLinesOf(Boxes.AskedWith("Check Bus...")),
            Lines(c.communicationErrors, "Communication Error"));
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
  EXPECT_TRUE(Boxes.Errors.empty());
  ExpectToolHolds(c.stdTaken ? CameraStd() : OwnStd(), c.titleTaken ? CameraTitle() : OwnTitle());
  EXPECT_TRUE(Form1()->Comm1->GetRTSStatus());
  // The camera's blocks were only read.
  const std::optional<CamSimBlocks> camera = Cam->Blocks(0);
  ASSERT_TRUE(camera.has_value());
  EXPECT_EQ(camera->Std, CameraStd());
  EXPECT_EQ(camera->Title, CameraTitle());
}

// The standard block's answer may take up to 800 ms; the title's request goes out about 1.1 s
// after the standard block's. A reply (or its second half) later than that arrives while the
// tool waits for the title block, in front of the title's own answer (camsim, like a camera,
// never lets one answer overtake another): a tail that does not start with A1 is a foreign
// answer. A standard block that got no answer at all, not even a late one, leaves the title
// block unasked; a late one shows a camera there, and the title block is asked for too.
INSTANTIATE_TEST_SUITE_P(
    CamSim, BadReplies,
    ::testing::Values(ReplyFault{"Noise", {"--noise", "3", "--seed", "7"}, false, false, 2},
                      ReplyFault{"NoiseAndSplit", {"--noise", "2", "--split", "200", "--seed", "3"}, false, false, 2},
                      ReplyFault{"SplitInTime", {"--split", "300"}, true, true, 0},
                      ReplyFault{"SplitIntoTheNextBlock", {"--split", "1500"}, false, false, 2},
                      ReplyFault{"Short", {"--short"}, false, false, 2},
                      ReplyFault{"ShortAndSplit", {"--short", "--split", "300"}, false, false, 2},
                      ReplyFault{"Garbage", {"--garbage"}, false, false, 2},
                      ReplyFault{"LateIntoTheNextBlock", {"--late", "1700"}, false, false, 1},
                      ReplyFault{"LateBothBlocks", {"--late", "1050"}, false, false, 2}),
    [](const ::testing::TestParamInfo<ReplyFault>& p) { return std::string(p.param.name); });

// ---- A settings file that cannot be written ------------------------------------------------

class SaveFaults : public FaultApp {
protected:
  void SetUp() override {
    FaultApp::SetUp();
    ASSERT_TRUE(Dir.isValid());
    ASSERT_TRUE(QDir(Dir.path()).mkdir("cams"));
    Start({}, true);
    ASSERT_FALSE(HasFatalFailure());
    auto save = std::make_unique<ScriptedDialog>();
    Save = save.get();
    Form1()->SaveDialog1 = std::move(save);

    // The camera's settings read and kept in a file, then one setting changed since.
    Tick(true, true);
    Click(Form1()->BitBtn9);
    ASSERT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
    Save->Answers = {Folder() + "/front"};
    Form1()->SaveAs1->trigger();
    ASSERT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
    Saved = ReadAll(Target());
    ASSERT_EQ(Saved, DatText(Form1()->StdData, Form1()->TitleData, Form1()->PZoneData));
    ShowPage(2);
    Form1()->SHUT->Item(2)->click();
    ASSERT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
    Changed = WithChanges(CameraStd(), {{kShutIndex, 3}});
    ASSERT_EQ(Form1()->StdData.ToVector(), Changed);
    ASSERT_TRUE(Cam->WaitForBlocks(0, [this](const CamSimBlocks& b) { return b.Std == Changed; }));
    TraceLines = Cam->TraceLines().size();
  }

  std::string Folder() const { return Dir.filePath("cams").toStdString(); }
  std::string Target() const { return Folder() + "/front.dat"; }

  // Nothing changed by the failed save: the blocks, the old file (and nothing beside it),
  // the camera. (Where Save writes next is shown by ExpectSaveWorksAgain.)
  void ExpectNothingLost(const QString& folder) {
    ExpectToolHolds(Changed, CameraTitle());
    EXPECT_EQ(ReadAll(folder.toStdString() + "/front.dat"), Saved);
    EXPECT_EQ(Entries(folder), QStringList{"front.dat"});
    EXPECT_EQ(Cam->TraceLines().size(), TraceLines);
  }

  // After the cause is gone, Save writes the changed setting where the old file was.
  void ExpectSaveWorksAgain() {
    Boxes.Clear();
    Form1()->Save1->trigger();
    EXPECT_TRUE(Boxes.Errors.empty()) << Boxes.Errors[0];
    EXPECT_EQ(ReadAll(Target()), DatText(ByteArray(Changed), ByteArray(CameraTitle()), DefaultPZoneData()));
    EXPECT_EQ(Entries(QString::fromStdString(Folder())), QStringList{"front.dat"});
  }

  QTemporaryDir Dir;
  ScriptedDialog* Save = nullptr;
  std::string Saved;
  Bytes Changed;
  std::size_t TraceLines = 0;
};

// Another program moved the folder away and put a file in its place: nothing can be created
// there, root or not.
TEST_F(SaveFaults, FolderReplacedByAFile) {
  const QString moved = Dir.filePath("cams.moved");
  ASSERT_TRUE(QDir(Dir.path()).rename("cams", "cams.moved"));
  { std::ofstream(Folder()) << "not a folder"; }

  Form1()->Save1->trigger();
  ASSERT_EQ(Boxes.Errors.size(), 1u);
  EXPECT_EQ(Boxes.Errors[0].rfind(Target() + ": ", 0), 0u) << Boxes.Errors[0];
  EXPECT_TRUE(Boxes.Shown.empty());
  ExpectNothingLost(moved);
  EXPECT_EQ(ReadAll(Folder()), "not a folder");
  EXPECT_EQ(Entries(Dir.path()), (QStringList{"cams", "cams.moved"}));

  ASSERT_TRUE(QFile::remove(QString::fromStdString(Folder())));
  ASSERT_TRUE(QDir(Dir.path()).rename("cams.moved", "cams"));
  ExpectSaveWorksAgain();
}

// The disk takes only part of the file (the file size limit holds for root too): Save and
// Save As each report once and the old file stays whole.
TEST_F(SaveFaults, WriteCutShortPartWay) {
  struct Limit {
    rlimit saved{};
    void (*handler)(int) = nullptr;
    explicit Limit(rlim_t bytes) {
      getrlimit(RLIMIT_FSIZE, &saved);
      handler = std::signal(SIGXFSZ, SIG_IGN);
      rlimit small = saved;
      small.rlim_cur = bytes;
      setrlimit(RLIMIT_FSIZE, &small);
    }
    ~Limit() {
      setrlimit(RLIMIT_FSIZE, &saved);
      std::signal(SIGXFSZ, handler);
    }
  };
  {
    SCOPED_TRACE("Save");
    const Limit limit(100);
    Form1()->Save1->trigger();
  }
  ASSERT_EQ(Boxes.Errors.size(), 1u);
  EXPECT_EQ(Boxes.Errors[0].rfind(Target() + ": ", 0), 0u) << Boxes.Errors[0];
  EXPECT_TRUE(Boxes.Shown.empty());
  ExpectNothingLost(QString::fromStdString(Folder()));

  Boxes.Clear();
  {
    SCOPED_TRACE("Save As");
    Save->Answers = {Target()};
    Boxes.Answers = {true};  // replace the file that is there
    const Limit limit(100);
    Form1()->SaveAs1->trigger();
  }
  EXPECT_EQ(Boxes.Asked.size(), 1u);
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].rfind("Save File Error\n" + Target() + ": ", 0), 0u) << Boxes.Shown[0];
  EXPECT_TRUE(Boxes.Errors.empty());
  ExpectNothingLost(QString::fromStdString(Folder()));

  ExpectSaveWorksAgain();
}

// ---- A port another program holds ----------------------------------------------------------

// The tool starts while another program has the camera's line open with the lock and the
// exclusive flag that serial programs use. The open error names the device and the reason;
// the window works on, each command saying once that the port is closed; once the other
// program lets go, choosing the port opens it and settings reach the camera.
TEST_F(FaultApp, PortHeldByAnotherProgram) {
  StartCamera({}, false);
  ASSERT_FALSE(HasFatalFailure());
  const int holder = open(Cam->DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
  const auto release = [holder] {
    ioctl(holder, TIOCNXCL);
    flock(holder, LOCK_UN);
    close(holder);
  };

  StartWithOwnBlocks();
  if (HasFatalFailure()) {
    release();
    return;
  }
  TForm1* f = Form1();
  EXPECT_FALSE(f->Comm1->PortOpen());
  // The open error, once: no start-up greeting is tried on a port that did not open.
  EXPECT_EQ(Boxes.Shown, (Lines{"Error opening serial port\n" + Cam->DevicePath() + ": busy \u2014 another program holds the port"}));

  const struct {
    const char* name;
    std::function<void()> command;
  } commands[] = {
      {"Command > Cancel", [&] { f->Quit1->trigger(); }},
      {"a setting", [&] {
         ShowPage(2);
         f->SHUT->Item(5)->click();
       }},
      {"Read Data", [&] {
         Tick(true, true);
         Click(f->BitBtn9);
       }},
      {"Write Data", [&] { Click(f->BitBtn8); }},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    Boxes.Clear();
    c.command();
    // The port is tried again meanwhile, and each command says so.
    EXPECT_EQ(Boxes.Shown, Lines{std::string(kNotOpened) + "\n" + Cam->DevicePath() +
                                 ": busy \u2014 another program holds the port\n" + serial::Line::kReopenNote});
    EXPECT_TRUE(Boxes.Errors.empty());
  }
  EXPECT_TRUE(Cam->TraceLines().empty());
  // Nothing reached the camera, so the tool holds what it held (the setting was not kept, a
  // read on a closed port takes nothing).
  ExpectToolHolds(OwnStd(), OwnTitle());

  release();
  Boxes.Clear();
  serial::Devices().Set(2, Cam->DevicePath());
  f->rdCOM->Item(1)->click();
  EXPECT_TRUE(f->Comm1->PortOpen());
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
  ShowPage(2);
  f->SHUT->Item(7)->click();
  EXPECT_TRUE(Cam->WaitForBlocks(0, [](const CamSimBlocks& b) { return b.Std[kShutIndex] == 8; }));
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0];
}

}  // namespace
