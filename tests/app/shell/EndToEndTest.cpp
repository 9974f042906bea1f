// The tool against the simulated camera on a pseudo-terminal.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>

#include "AppFixture.h"
#include "CamSim.h"
#include "RecordingMessages.h"

namespace {
// Checks the tool from outside: its windows in this process and its executable as a child, both
// against a simulated camera whose trace lists the packets it got, then the command line options.
// Both camera tests expect this start-up line first.
const char* kStartupLine = "id=0 packet A1 00 00 00 00 00 00 00 55";
}

TEST(EndToEnd, StartupAndCommandMenuPacketsReachTheCamera) {
  CamSimProcess cam;
  // The device must be set before the windows are created, because the port is expected to be open
  // straight after.
  serial::Devices().Set(1, cam.DevicePath());
  RecordingMessages boxes;
  {
    Windows w = CreateWindows();
    ASSERT_TRUE(w.Form1->Comm1->PortOpen()) << (boxes.Shown.empty() ? "" : boxes.Shown[0]);
    w.Form1->ExitSave1->trigger();
    ASSERT_TRUE(cam.WaitForTraceLines(2));
  }
  // The device table outlives this test, so COM 1 is pointed away from the simulator's terminal
  // once the windows are gone.
  serial::Devices().Set(1, "/dev/ttyS0");
  EXPECT_EQ(cam.TraceLines(),
            (std::vector<std::string>{kStartupLine, "id=0 packet A1 00 00 0F 00 00 00 00 55"}));
  EXPECT_TRUE(boxes.Shown.empty());
}

TEST(EndToEnd, TheProgramGreetsTheCameraOnItsCom1Device) {
  CamSimProcess cam;
  QProcess tool;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  tool.setProcessEnvironment(env);
  tool.start(ORVANE_PATH, {"--com1", QString::fromStdString(cam.DevicePath())});
  ASSERT_TRUE(tool.waitForStarted());
  // The result is kept and asserted only after the tool has been stopped, since a failing
  // ASSERT_TRUE would leave the test at once.
  const bool greeted = cam.WaitForTraceLines(1, std::chrono::seconds(10));
  tool.terminate();
  tool.waitForFinished();
  ASSERT_TRUE(greeted);
  EXPECT_EQ(cam.TraceLines(), std::vector<std::string>{kStartupLine});
}

TEST(CommandLine, VersionAndHelp) {
  QProcess tool;
  tool.start(ORVANE_PATH, {"--version"});
  ASSERT_TRUE(tool.waitForFinished());
  EXPECT_EQ(tool.exitCode(), 0);
  EXPECT_TRUE(tool.readAllStandardOutput().contains("1.2"));
  tool.start(ORVANE_PATH, {"--help"});
  ASSERT_TRUE(tool.waitForFinished());
  // Reading empties the process's buffer, so the text is kept for both checks.
  const QByteArray help = tool.readAllStandardOutput();
  EXPECT_TRUE(help.contains("--com1")) << help.toStdString();
  EXPECT_TRUE(help.contains("--com2"));
}

// Over SSH or in a script there is no display and no platform chosen: help and the version
// still answer, instead of the window system giving up.
TEST(CommandLine, VersionAndHelpNeedNoDisplay) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
  const struct {
    const char* option;
    QByteArray expected;
  } cases[] = {{"--version", "Orvane " ORVANE_VERSION "\n"}, {"--help", "--com1 <DEVICE>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(ORVANE_PATH, {c.option});
    ASSERT_TRUE(tool.waitForFinished());
    // An abort in the child shows up here as CrashExit; the exit code means something only after a
    // normal exit.
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QByteArray out = tool.readAllStandardOutput();
    EXPECT_TRUE(out.contains(c.expected)) << out.toStdString();
  }
}
