// A site's buses side by side against simulated cameras, one camsim per bus: each camera's
// result is the one the camera list gives on one bus, the bytes that change by themselves are
// kept apart, and a bus that cannot be opened ends only its own work.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CamSim.h"
#include "CameraBlocks.h"
#include "RecordingMessages.h"
#include "ToolOnCamSim.h"
#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTableWidget>
#include <QTest>

#include <fstream>

#include "cameras/CameraBatch.h"
#include "cameras/SiteRun.h"
#include "comm/Comm.h"
#include "base/LineSession.h"
#include "comm/SerialPort.h"
#include "protocol/Blocks.h"
#include "windows/CameraListDialog.h"
#include "windows/TrafficWindow.h"
#include "shell/MainWindow.h"
#include "shell/Startup.h"
#include "ui/Memo.h"

namespace {

using camblocks::DatOf;
using camblocks::StdWith;
using camblocks::TitleOf;
using e2e::Bytes;

const Bytes kGoldStd = StdWith({{4, 9}, {10, 5}});
const Bytes kGoldTitle = TitleOf("GATE");

// The camera list on one bus: CameraBatch on a port of its own.
std::vector<cameras::CameraResult> OneBusCompare(const std::string& device, const std::vector<int>& ids,
                                                 const DatBlocks& golden, const std::string& path) {
  serial::Devices().Set(1, device);
  TComm comm(nullptr);
  comm.SetCommPort(TComPortNumber::pnCOM1);
  comm.SetRTSStatus(true);
  comm.SetPortOpen(true);
  EXPECT_TRUE(comm.PortOpen());
  cameras::CameraBatch batch(comm, {});
  std::vector<cameras::Camera> list;
  for (const int id : ids) list.push_back({id, 9600});
  const cameras::BatchResult r = batch.Compare(list, golden, path);
  comm.SetPortOpen(false);
  serial::Devices().Clear(1);
  return r.Results;
}

TEST(SiteOnCamSim, EachCameraAsTheCameraListHasItAndAFailingBusEndsOnlyItsOwnWork) {
  RecordingMessages messages;
  CamSimProcess gate({"--id", "5", "--id", "7", "--id", "8:short"});
  CamSimProcess yard({"--id", "1", "--id", "40"});
  // 5 holds its golden settings; 7 another AGC; 1 another day & night status byte only
  // (index 16, which the camera changes by itself); 40 another title; 8 answers short; 9
  // is not there.
  e2e::PutIntoCamera(gate, 5, kGoldStd, kGoldTitle);
  e2e::PutIntoCamera(gate, 7, StdWith({{4, 9}, {10, 8}}), kGoldTitle);
  e2e::PutIntoCamera(yard, 1, StdWith({{4, 9}, {10, 5}, {16, 1}}), kGoldTitle);
  e2e::PutIntoCamera(yard, 40, kGoldStd, TitleOf("YARD"));

  QTemporaryDir dir;
  const std::string path = QDir(dir.path()).filePath("gold.dat").toStdString();
  {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(DatOf({kGoldStd, kGoldTitle, DefaultPZoneData().ToVector()})));
  }
  const auto camera = [&](int id) { return cameras::SiteCamera{id, "cam " + std::to_string(id), path, 0}; };
  cameras::Site site;
  site.Buses = {{"gate", gate.DevicePath(), 9600, {camera(5), camera(7), camera(8), camera(9)}, 0},
                {"dock", dir.path().toStdString() + "/no-such-adapter", 9600, {camera(3)}, 0},
                {"yard", yard.DevicePath(), 9600, {camera(1), camera(40)}, 0}};
  std::string reason;
  cameras::SiteJob job;
  job.Action = cameras::SiteAction::Check;
  job.Golden = *cameras::LoadGoldenFiles(site, reason);

  std::vector<std::string> done;
  cameras::SiteHooks hooks;
  hooks.Done = [&](std::size_t bus, std::size_t, const cameras::SiteCameraResult& r) {
    done.push_back(site.Buses[bus].Name + " " + std::to_string(r.Result.Cam.Id));
  };
  cameras::SiteRun run;
  const cameras::SiteResult result = run.Run(site, job, hooks);
  ASSERT_EQ(result.Buses.size(), 3u);
  EXPECT_EQ(done.size(), 6u);  // every camera of the buses that opened, as it came
  // Nothing of the buses reached the window thread's message service.
  EXPECT_TRUE(messages.Shown.empty());

  const cameras::BusResult& dock = result.Buses[1];
  EXPECT_EQ(dock.End, cameras::BusEnd::Unreachable);
  ASSERT_EQ(dock.Messages.size(), 1u);
  EXPECT_EQ(dock.Messages[0].substr(0, dock.Messages[0].find('\n')), "Error opening serial port");
  EXPECT_EQ(dock.Cameras[0].Result.State, cameras::Status::NotDone);

  const std::vector<std::pair<std::size_t, std::vector<int>>> buses{{0, {5, 7, 8, 9}}, {2, {1, 40}}};
  for (const auto& [b, ids] : buses) {
    const cameras::BusResult& bus = result.Buses[b];
    EXPECT_EQ(bus.End, cameras::BusEnd::Finished) << site.Buses[b].Name;
    const std::vector<cameras::CameraResult> alone = OneBusCompare(site.Buses[b].Port, ids, job.Golden.at(path), path);
    ASSERT_EQ(alone.size(), bus.Cameras.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
      const cameras::SiteCameraResult& r = bus.Cameras[i];
      EXPECT_EQ(r.Label, "cam " + std::to_string(ids[i]));
      EXPECT_EQ(r.Result.Cam, alone[i].Cam);
      EXPECT_EQ(r.Result.Reason, alone[i].Reason) << ids[i];
      // One rule for both: the bytes that change by themselves are apart in each.
      EXPECT_EQ(r.Result.Found, alone[i].Found) << ids[i];
      EXPECT_EQ(r.OtherBytes, alone[i].Apart) << ids[i];
      EXPECT_EQ(r.Result.State, alone[i].State) << ids[i];
    }
  }
  const auto& gateCams = result.Buses[0].Cameras;
  EXPECT_EQ(gateCams[0].Result.State, cameras::Status::Same);
  EXPECT_EQ(gateCams[1].Result.State, cameras::Status::Different);
  ASSERT_EQ(gateCams[1].Result.Found.size(), 1u);
  EXPECT_EQ(gateCams[1].Result.Found[0].Name, "agc");
  EXPECT_EQ(gateCams[2].Result.State, cameras::Status::Failed);
  EXPECT_EQ(gateCams[3].Result.State, cameras::Status::NoAnswer);
  const auto& yardCams = result.Buses[2].Cameras;
  // Only the status byte differs: the same as its file, the byte kept for --all-bytes.
  EXPECT_EQ(yardCams[0].Result.State, cameras::Status::Same);
  ASSERT_EQ(yardCams[0].OtherBytes.size(), 1u);
  EXPECT_EQ(yardCams[0].OtherBytes[0].Index, 16);
  // The title's bytes count: they are the title as the user set it.
  EXPECT_EQ(yardCams[1].Result.State, cameras::Status::Different);
  EXPECT_FALSE(yardCams[1].Result.Found.empty());
  EXPECT_TRUE(yardCams[1].OtherBytes.empty());
}

TEST(SiteOnCamSim, StopEndsEveryBusAfterItsCurrentStep) {
  CamSimProcess gate({"--id", "1", "--id", "2", "--id", "3"});
  CamSimProcess yard({"--id", "4", "--id", "5", "--id", "6"});
  QTemporaryDir dir;
  cameras::Site site;
  site.Buses = {{"gate", gate.DevicePath(), 9600, {{1, "", "", 0}, {2, "", "", 0}, {3, "", "", 0}}, 0},
                {"yard", yard.DevicePath(), 9600, {{4, "", "", 0}, {5, "", "", 0}, {6, "", "", 0}}, 0}};
  ASSERT_TRUE(QDir().mkpath(dir.filePath("gate")));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("yard")));
  cameras::SiteJob job;
  job.Action = cameras::SiteAction::BackUp;
  job.Folder = dir.path().toStdString();
  // Stop as soon as the first camera of any bus has its result.
  bool stop = false;
  cameras::SiteHooks hooks;
  hooks.Done = [&](std::size_t, std::size_t, const cameras::SiteCameraResult&) { stop = true; };
  hooks.StopAsked = [&] { return stop; };
  cameras::SiteRun run;
  const cameras::SiteResult result = run.Run(site, job, hooks);
  for (const cameras::BusResult& bus : result.Buses) {
    EXPECT_EQ(bus.End, cameras::BusEnd::Stopped);
    // The last camera of each bus was not reached.
    EXPECT_EQ(bus.Cameras.back().Result.State, cameras::Status::NotDone);
  }
}

// The camera list on a site is the list of one bus with more buses: the same questions before
// anything is asked of a camera, the same rows, the same report (with the bus and the label).
TEST(SiteOnCamSim, TheCameraListOpensASiteAsksAsOnOneBusAndComparesEveryBus) {
  RecordingMessages messages;
  CamSimProcess gate({"--id", "5", "--id", "7"});
  CamSimProcess yard({"--id", "1"});
  e2e::PutIntoCamera(gate, 5, kGoldStd, kGoldTitle);
  e2e::PutIntoCamera(gate, 7, StdWith({{4, 9}, {10, 8}}), kGoldTitle);
  // Only the day & night status differs, as at night: the same as its file, the byte shown apart.
  const Bytes yardStd = StdWith({{4, 9}, {10, 5}, {16, 1}});
  e2e::PutIntoCamera(yard, 1, yardStd, kGoldTitle);
  QTemporaryDir dir;
  const std::string gold = dir.filePath("gold.dat").toStdString();
  {
    QFile f(QString::fromStdString(gold));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(DatOf({kGoldStd, kGoldTitle, DefaultPZoneData().ToVector()})));
  }
  const std::string sitePath = dir.filePath("site.toml").toStdString();
  std::ofstream(sitePath) << "name = \"Depot North\"\n"
                          << "[[bus]]\nname = \"gate\"\nport = \"" << gate.DevicePath() << "\"\n"
                          << "[[bus.camera]]\nid = 5\nlabel = \"Gate 3 east\"\ngolden = \"gold.dat\"\n"
                          << "[[bus.camera]]\nid = 7\ngolden = \"gold.dat\"\n"
                          << "[[bus]]\nname = \"dock\"\nport = \"" << dir.filePath("no-adapter").toStdString() << "\"\n"
                          << "[[bus.camera]]\nid = 3\ngolden = \"gold.dat\"\n"
                          << "[[bus]]\nname = \"yard\"\nport = \"" << yard.DevicePath() << "\"\n"
                          << "[[bus.camera]]\nid = 1\nlabel = \"Yard\"\ngolden = \"gold.dat\"\n";

  // The tool's own port is open on the yard's line, as scripts/run.sh's window has its
  // simulated cameras: the site's bus there gets the line for the action.
  serial::Devices().Set(1, yard.DevicePath());
  TComm tool(nullptr);
  tool.SetCommPort(TComPortNumber::pnCOM1);
  tool.SetPortOpen(true);
  ASSERT_TRUE(tool.PortOpen());
  // The window's line session: while the site runs, it says so (the main window shows it busy).
  LineSession line;
  std::vector<std::string> said;
  QObject::connect(&line, &LineSession::Changed, [&] { said.push_back(line.Text()); });
  CameraListDialog list(tool, {}, nullptr, &line);
  list.ChooseSiteFile = [&] { return sitePath; };
  std::string ended;
  list.OnEnded = [&ended](const std::string& text) { ended = text; };
  std::vector<std::string> questions;
  bool answer = false;
  list.Confirm = [&](const std::string& q) {
    questions.push_back(q);
    return answer;
  };
  list.OpenSite->click();
  ASSERT_TRUE(list.OpenedSite());
  const auto column = [&](int c) {
    std::vector<std::string> out;
    for (int r = 0; r < list.Table->rowCount(); ++r) out.push_back(list.Table->item(r, c)->text().toStdString());
    return out;
  };
  const auto received = [&] { return gate.TraceLines().size() + yard.TraceLines().size(); };
  const int bus = 4;
  const int label = 5;
  const int result = 2;
  EXPECT_EQ(column(0), (std::vector<std::string>{"5", "7", "3", "1"}));
  EXPECT_EQ(column(bus), (std::vector<std::string>{"gate", "gate", "dock", "yard"}));
  EXPECT_EQ(column(label), (std::vector<std::string>{"Gate 3 east", "", "", "Yard"}));
  EXPECT_FALSE(list.Table->isColumnHidden(bus));
  const std::string cams = "gate: IDs 5, 7 \u2014 2 cameras; dock: ID 3 \u2014 1 camera; yard: ID 1 \u2014 1 camera";

  // Compare asks first, naming the file it compares with; answered No, no camera is asked.
  const std::size_t before = received();
  list.CompareWithFile->click();
  EXPECT_EQ(questions, std::vector<std::string>{"Compare " + cams + " with " + gold + "?"});
  EXPECT_EQ(column(result), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(received(), before);
  EXPECT_TRUE(said.empty());

  answer = true;
  list.CompareWithFile->click();
  EXPECT_FALSE(list.Running());
  // As the list words them on one bus.
  EXPECT_EQ(column(result),
            (std::vector<std::string>{"same as the file", "differs: AGC: 30 dB in the file, 36 dB on the camera",
                                      "bus unreachable",
                                      "same as the file; also differs, not a setting: Standard Data byte 16 (Day & "
                                      "Night Status): 3 in the file, 1 on the camera"}));
  // Three cameras answered; the fourth is on the bus that could not be opened.
  for (const char* text : {"Camera list: site Depot North: 0 of 4 done \u2014 Stop is in the camera list",
                           "Camera list: site Depot North: 3 of 4 done \u2014 Stop is in the camera list"})
    EXPECT_NE(std::find(said.begin(), said.end(), text), said.end()) << text;
  EXPECT_FALSE(line.Busy());
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "");
  EXPECT_EQ(ended, "Camera list: site Depot North: 1 bus failed; compared 3 of 4 cameras with gold.dat, 1 differs");
  ASSERT_EQ(messages.FirstLines(), std::vector<std::string>{"Error opening serial port"});
  EXPECT_NE(messages.Shown[0].find("bus \"dock\""), std::string::npos);
  messages.Clear();
  // And has it back afterwards.
  EXPECT_TRUE(tool.PortOpen());

  // The report: the one-bus report's records with the bus and the label, the byte with no
  // setting a record of its own.
  const std::string report = dir.filePath("report.csv").toStdString();
  list.ChooseReportFile = [&](const std::string&) { return report; };
  list.SaveReport->click();
  const std::string csv = camblocks::ReadAll(QString::fromStdString(report));
  EXPECT_EQ(csv.substr(csv.find("\r\n") + 2),
            "Bus,ID,Label,Speed,Result,File,Setting,In the file,On the camera\r\n"
            "gate,5,Gate 3 east,9600,same as the file," + gold + ",,,\r\n"
            "gate,7,,9600,differs," + gold + ",AGC,30 dB,36 dB\r\n"
            "dock,3,,9600,bus unreachable,,,,\r\n"
            "yard,1,Yard,9600,same as the file," + gold +
                ",\"also differs, not a setting: Standard Data byte 16 (Day & Night Status)\",3,1\r\n");

  // Back Up asks as on one bus, and puts each bus's cameras into a folder of its name.
  const std::string backups = dir.filePath("backups").toStdString();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(backups)));
  list.ChooseFolder = [&] { return backups; };
  questions.clear();
  list.BackUp->click();
  EXPECT_EQ(questions, std::vector<std::string>{"Back up " + cams + " into " + backups + "?"});
  EXPECT_EQ(column(result), (std::vector<std::string>{"backed up", "backed up", "bus unreachable", "backed up"}));
  const std::string dat = DatOf({kGoldStd, kGoldTitle, DefaultPZoneData().ToVector()});
  EXPECT_EQ(camblocks::ReadAll(QString::fromStdString(backups + "/gate/cam-5.dat")), dat);
  EXPECT_EQ(camblocks::ReadAll(QString::fromStdString(backups + "/yard/cam-1.dat")),
            DatOf({yardStd, kGoldTitle, DefaultPZoneData().ToVector()}));
  EXPECT_TRUE(tool.PortOpen());

  // Once more: the files there are listed before anything is replaced, Cancel the default;
  // cancelled, no camera is asked and the files stay.
  {
    std::ofstream(backups + "/gate/cam-5.dat") << "old";
  }
  questions.clear();
  const std::size_t backedUp = received();
  list.BackUp->click();
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(messages.AskedLines(), std::vector<std::string>{"Replace 3 existing files in " + backups +
                                                            "?\ngate/cam-5.dat\ngate/cam-7.dat\nyard/cam-1.dat\n"
                                                            "Back Up of " + cams + ". [Replace|Cancel]"});
  EXPECT_EQ(received(), backedUp);
  EXPECT_EQ(camblocks::ReadAll(QString::fromStdString(backups + "/gate/cam-5.dat")), "old");
  EXPECT_EQ(column(result), (std::vector<std::string>{"backed up", "backed up", "bus unreachable", "backed up"}));
  tool.SetPortOpen(false);
  serial::Devices().Clear(1);
}

// "Keep history" in a site's Back Up: the folder becomes a git repository with a commit per run
// that changed a camera; the choice is kept for the next camera list.
TEST(SiteOnCamSim, TheCameraListKeepsASiteBackUpsHistoryWhenAsked) {
  RecordingMessages messages;
  CamSimProcess gate({"--id", "5"});
  e2e::PutIntoCamera(gate, 5, kGoldStd, kGoldTitle);
  QTemporaryDir dir;
  const std::string sitePath = dir.filePath("site.toml").toStdString();
  std::ofstream(sitePath) << "name = \"Depot North\"\n[[bus]]\nname = \"gate\"\nport = \"" << gate.DevicePath()
                          << "\"\n[[bus.camera]]\nid = 5\nlabel = \"Gate 3 east\"\n";
  const std::string backups = dir.filePath("backups").toStdString();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(backups)));
  const auto git = [&](const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(backups));
    p.start(GIT_PATH, args);
    EXPECT_TRUE(p.waitForFinished(10000));
    return p.readAllStandardOutput().toStdString();
  };

  TComm tool(nullptr);
  {
    CameraListDialog list(tool, {});
    list.ChooseSiteFile = [&] { return sitePath; };
    list.ChooseFolder = [&] { return backups; };
    list.Confirm = [](const std::string&) { return true; };
    // A list of the tool's own port has no bus folders to keep a history of.
    EXPECT_FALSE(list.KeepHistory->isVisibleTo(&list));
    list.OpenSite->click();
    ASSERT_TRUE(list.KeepHistory->isVisibleTo(&list));
    EXPECT_FALSE(list.KeepHistory->isChecked());
    list.KeepHistory->setChecked(true);

    list.BackUp->click();
    EXPECT_NE(list.Status->text().toStdString().find(backups + ": committed "), std::string::npos)
        << list.Status->text().toStdString();
    EXPECT_EQ(git({"rev-list", "--count", "HEAD"}), "1\n");

    // Changed on the camera: the next Back Up (replacing the file, as asked) commits the change.
    e2e::PutIntoCamera(gate, 5, StdWith({{4, 9}, {10, 8}}), kGoldTitle);
    messages.Answers.push_back(true);
    list.BackUp->click();
    EXPECT_EQ(git({"rev-list", "--count", "HEAD"}), "2\n");
    EXPECT_EQ(git({"log", "-1", "--format=%b"}), "gate ID 5 (Gate 3 east): AGC 30 dB \u2192 36 dB\n\n");

    messages.Answers.push_back(true);
    list.BackUp->click();
    EXPECT_NE(list.Status->text().toStdString().find(backups + ": no camera's settings changed since the last backup"),
              std::string::npos)
        << list.Status->text().toStdString();
    EXPECT_EQ(git({"rev-list", "--count", "HEAD"}), "2\n");
    EXPECT_TRUE(messages.Shown.empty()) << messages.Shown.front();
  }
  EXPECT_TRUE(QSettings("Orvane", "Orvane").value("CameraList/KeepHistory").toBool());
  CameraListDialog again(tool, {});
  EXPECT_TRUE(again.KeepHistory->isChecked());
}

}  // namespace

namespace {

// A site run from the window's camera list: every bus's exchanges reach Receive & Send's
// decoded view while the run goes on (the buses' threads post them; the window's thread goes
// on with its events), each bus decoded on its own and named, a request nobody answered with
// its line.
TEST(SiteOnCamSim, TheDecodedViewShowsEveryBusesExchangesAsTheyHappen) {
  RecordingMessages messages;
  CamSimProcess gate({"--id", "5"});
  CamSimProcess yard({"--id", "1"});
  QTemporaryDir dir;
  const std::string sitePath = dir.filePath("site.toml").toStdString();
  // Camera 9 is not there: the last on its bus, so nothing on the bus comes after its wait.
  std::ofstream(sitePath) << "[[bus]]\nname = \"gate\"\nport = \"" << gate.DevicePath() << "\"\n"
                          << "[[bus.camera]]\nid = 5\n[[bus.camera]]\nid = 9\n"
                          << "[[bus]]\nname = \"yard\"\nport = \"" << yard.DevicePath() << "\"\n"
                          << "[[bus.camera]]\nid = 1\n";
  // The window on the yard's line, as scripts/run.sh has it: the bus gets it for the run.
  serial::Devices().Set(1, yard.DevicePath());
  {
    Windows w = CreateWindows();
    w.Form1->show();
    ASSERT_TRUE(w.Form1->Comm1->PortOpen());
    w.Form1->CameraList1->trigger();
    CameraListDialog* list = w.Form1->CameraList;
    ASSERT_NE(list, nullptr);
    list->ChooseSiteFile = [&] { return sitePath; };
    list->ChooseFolder = [&] { return dir.path().toStdString(); };
    list->Confirm = [](const std::string&) { return true; };
    list->OpenSite->click();
    ASSERT_TRUE(list->OpenedSite());

    TForm2* traffic = w.Form2.get();
    traffic->FlushDecoded();
    const std::size_t before = traffic->DecodedLines().size();
    int whileRunning = 0;
    QObject::connect(traffic->mDecoded, &QPlainTextEdit::textChanged, [&] {
      if (list->Running()) ++whileRunning;
    });
    const QString sendLog = traffic->mSend->toPlainText();
    const QString receiveLog = traffic->mReceive->toPlainText();
    list->BackUp->click();
    EXPECT_FALSE(list->Running());
    EXPECT_EQ(list->Table->item(0, 2)->text().toStdString(), "backed up");
    EXPECT_GT(whileRunning, 0) << "the lines came only once the run had ended";

    const auto meanings = [&] {
      std::vector<std::string> out;
      const auto& lines = traffic->DecodedLines();
      for (std::size_t i = before; i < lines.size(); ++i) out.push_back((lines[i].Sent ? "> " : "< ") + lines[i].Meaning);
      return out;
    };
    // The last request's silence is said once its wait has run out, whenever the run ended.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const auto m = meanings();
          return std::find(m.begin(), m.end(), "< gate: no reply within 800 ms") != m.end();
        },
        5000));
    traffic->FlushDecoded();
    const std::vector<std::string> m = meanings();
    const auto at = [&m](const std::string& text) {
      return std::find(m.begin(), m.end(), text) - m.begin();
    };
    const auto n = static_cast<std::ptrdiff_t>(m.size());
    // Each bus's answer follows its own request, whatever the other bus did meanwhile.
    for (const char* bus : {"gate", "yard"}) {
      SCOPED_TRACE(bus);
      const std::string camera = std::string(bus) == "gate" ? "5" : "1";
      const auto asked = at("> " + std::string(bus) + ": camera " + camera + ": read the standard block");
      const auto answered = at("< " + std::string(bus) + ": standard block, 31 bytes, complete");
      EXPECT_LT(asked, n);
      EXPECT_LT(answered, n);
      EXPECT_LT(asked, answered);
    }
    const auto unanswered = at("> gate: camera 9: read the standard block");
    EXPECT_LT(unanswered, at("< gate: no reply within 800 ms"));
    EXPECT_EQ(std::count(m.begin(), m.end(), "< yard: no reply within 800 ms"), 0);
    // The times are when it happened on the bus: an answer after its request.
    for (const traffic::Line& l : traffic->DecodedLines()) {
      if (!l.Sent && l.GapMs >= 0) {
        EXPECT_LT(l.GapMs, 800) << l.Meaning;
      }
    }
    // The hex logs stay the window's own port's.
    EXPECT_EQ(traffic->mSend->toPlainText(), sendLog);
    EXPECT_EQ(traffic->mReceive->toPlainText(), receiveLog);
    EXPECT_TRUE(w.Form1->Comm1->PortOpen());
  }
  serial::Devices().Clear(1);
}

}  // namespace
