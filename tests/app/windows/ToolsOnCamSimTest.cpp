// Tools > Find Cameras and Tools > Check Bus on the simulated camera's pseudo-terminal: the
// whole window over a real line (a Linux test: the camera is a process on a pseudo-terminal).
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CamSim.h"
#include "RecordingMessages.h"
#include "shell/Startup.h"
#include "shell/StatusBar.h"
#include "windows/CheckBusDialog.h"
#include "windows/FindCamerasDialog.h"
#include "windows/TrafficWindow.h"
#include "ui/Memo.h"

// The simulated camera bus: three cameras, each found once, and the fault modes.
TEST(ToolsEndToEnd, ScanOfTheWholeRangeFindsExactlyTheCamerasOnTheBus) {
  const struct {
    std::vector<std::string> args;
    int to;
    std::vector<std::string> rows;
  } cases[] = {
      {{"--id", "3", "--id", "250", "--id", "998"}, 999, {"3 complete", "250 complete", "998 complete"}},
      {{"--id", "3", "--garbage"}, 5, {"3 garbled"}},
      {{"--id", "3", "--short"}, 5, {"3 cut short"}},
      {{"--id", "3", "--echo"}, 5, {"3 complete (echo then reply)"}},
      {{"--id", "3", "--duplicate", "3"}, 5, {"3 two answers overlapping"}},
      {{"--id", "3", "--silent"}, 5, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--reply-delay", "0"});
    CamSimProcess cam(args);
    serial::Devices().Set(1, cam.DevicePath());
    RecordingMessages boxes;
    Windows w = CreateWindows();
    ASSERT_TRUE(w.Form1->Comm1->PortOpen());
    std::vector<std::string> rows;
    w.Form1->ExecDialog = [&rows, &c](QDialog& d) {
      auto& dialog = dynamic_cast<FindCamerasDialog&>(d);
      dialog.ToId->setValue(c.to);
      dialog.WaitMs->setValue(40);  // a pseudo-terminal has no line time
      dialog.Start->click();
      for (int r = 0; r < dialog.Results->rowCount(); ++r) {
        rows.push_back(dialog.Results->item(r, 0)->text().toStdString() + " " +
                       dialog.Results->item(r, 2)->text().toStdString());
      }
      return static_cast<int>(QDialog::Rejected);
    };
    w.Form1->FindCameras1->trigger();
    EXPECT_EQ(rows, c.rows) << c.args[2];
    EXPECT_TRUE(boxes.Shown.empty());
    w = Windows();
    serial::Devices().Clear(1);
  }
}

// Tools > Check Bus on the simulated line: a camera at another speed behind an adapter that
// echoes. The verdict names the speed first, and the status bar's tip notes the echo.
TEST(ToolsEndToEnd, CheckBusNamesTheCauseFirst) {
  CamSimProcess cam({"--id", "3", "--camera-speed", "4800", "--echo"});
  serial::Devices().Set(1, cam.DevicePath());
  RecordingMessages boxes;
  Windows w = CreateWindows();
  ASSERT_TRUE(w.Form1->Comm1->PortOpen());
  // The adapter echoes the start-up packet too; a loaded machine can deliver that echo after
  // the check has emptied the queue, where it would pass for an answer in front of the
  // check's own echo. A user never starts a check that quickly: wait for the echo first.
  ASSERT_TRUE(QTest::qWaitFor([&w] { return w.Form1->Comm1->ReadInDataCount() >= 9; }, 5000));
  w.Form1->UseCamera(3, 9600);
  EXPECT_EQ(w.Form1->CheckBus1->text(), "Check &Bus...");
  std::string findings;
  w.Form1->ExecDialog = [&findings](QDialog& d) {
    auto& dialog = dynamic_cast<CheckBusDialog&>(d);
    EXPECT_EQ(dialog.Ids->text(), "3");
    dialog.Asks->setValue(2);
    dialog.Start->click();
    findings = dialog.Findings->toPlainText().toStdString();
    return static_cast<int>(QDialog::Rejected);
  };
  w.Form1->CheckBus1->trigger();
  EXPECT_NE(findings.find("\nVerdict: Camera 3 runs at 4800 bps, not at 9600 bps.\n"), std::string::npos) << findings;
  EXPECT_NE(findings.find("\n1. Camera 3 runs at 4800 bps"), std::string::npos) << findings;
  EXPECT_NE(findings.find("The adapter echoes what it sends"), std::string::npos) << findings;
  EXPECT_EQ(w.Form1->Comm1->BaudRate(), 9600);
  // Once the check has ended the main window says what it found, not that it runs.
  EXPECT_EQ(w.Form1->StatusBar1->Action->Text().toStdString(), "Check Bus: Camera 3 runs at 4800 bps, not at 9600 bps.");
  // Its requests and what came back are in Receive & Send, as every other step's are.
  ASSERT_TRUE(w.Form2.Made());
  w.Form2->FlushDecoded();
  const auto& lines = w.Form2->DecodedLines();
  EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                          [](const traffic::Line& l) { return l.Sent && l.Meaning.find("camera 3") == 0; }),
            2);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const traffic::Line& l) { return !l.Sent; }));
  EXPECT_FALSE(w.Form2->mReceive->toPlainText().isEmpty());
  EXPECT_TRUE(w.Form1->StatusBar1->PortState->toolTip().contains("This line echoes what is sent"));
  EXPECT_TRUE(boxes.Shown.empty());
  w = Windows();
  serial::Devices().Clear(1);
}
