// How long the window's thread is held while the line is busy: a timer on that thread ticks
// every 10 ms and the longest gap between two ticks is what a user would feel as a frozen
// window. Four cases, each through the tool's own window and serial layer:
//   (a) opening a device server that accepts the connection and never answers;
//   (b) a lost network line being reopened, 10 s against a server that refuses the
//       connection and 10 s against one that takes it and never answers;
//   (c) Read Data of the standard and the title block, camsim on a pseudo-terminal;
//   (d) Camera List, Back Up of 5 cameras, camsim on a pseudo-terminal.
// Prints the longest gap of each (a timer that ticks on time shows about 10 ms); passes or
// fails nothing. The goal is 50 ms at most in every case.
//
// Run: build/bench/responsiveness_bench
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CamSim.h"
#include "RecordingMessages.h"
#include "ScriptedPeer.h"
#include "ToolOnDevice.h"
#include "comm/SerialPort.h"
#include "shell/Startup.h"
#include "windows/CameraListDialog.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Runs the event loop from `start` (called from inside it, as a user's click would be) until
// `finished` holds or `limit` has passed; gives the longest time between two ticks of a 10 ms
// timer on this thread, the last stretch up to the end included.
double LongestGap(const std::function<void()>& start, const std::function<bool()>& finished, milliseconds limit) {
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(10);
  Clock::time_point last = Clock::now();
  double longest = 0;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, Ms(now - last));
    last = now;
  });
  const Clock::time_point end = Clock::now() + limit;
  QEventLoop loop;
  QTimer check;
  check.setInterval(10);
  QObject::connect(&check, &QTimer::timeout, [&] {
    if ((finished && finished()) || Clock::now() >= end) loop.quit();
  });
  bool started = false;
  QTimer::singleShot(0, [&] {
    started = true;
    start();
    // A start that ran its whole case inside (a modal transfer) ends the case with it.
    if (!finished) loop.quit();
  });
  last = Clock::now();
  tick.start();
  check.start();
  loop.exec();
  longest = std::max(longest, Ms(Clock::now() - last));
  tick.stop();
  return started ? longest : -1;
}

// Opens COM1 on `device` as the Serial Ports dialog does and waits (at most 6 s) until it is
// open or has failed.
bool UseDevice(TForm1* f, const std::string& device) {
  f->Comm1->SetPortOpen(false);
  serial::Devices().Set(1, device);
  f->Comm1->SetPortOpen(true);
  f->Comm1->SetDTRStatus(true);
  f->Comm1->SetRTSStatus(true);
  (void)QTest::qWaitFor([f] { return f->Comm1->PortOpen(); }, 6000);
  return f->Comm1->PortOpen();
}

void Print(const char* what, double gap) {
  if (gap < 0) {
    std::printf("  %-58s   not measured\n", what);
  } else {
    std::printf("  %-58s %8.1f ms%s\n", what, gap, gap <= 50 ? "" : "   (over 50 ms)");
  }
}

// A lost rfc2217:// line, then 10 s of reopening it: the first connection answers like a
// device server and hangs up after a second; each later one is taken and never answered
// (`peerStays`), or refused (the server gone).
double Reconnecting(TForm1* f, bool peerStays) {
  auto peer = std::make_unique<ScriptedPeer>(
      [first = true](PeerConnection& c) mutable {
        if (first) {
          first = false;
          c.Serve([] { return false; }, milliseconds(1000));
          c.Close();
          return;
        }
        c.Read([] { return false; }, milliseconds(1500));  // takes it, says nothing
      },
      40);
  const std::string url = peer->Url("rfc2217");
  if (!UseDevice(f, url)) return -1;
  if (!peerStays) {
    // The server goes away altogether: its address refuses from now on.
    peer->Join();
    peer.reset();
  }
  // Until the tool has seen the line go (at most a few seconds).
  (void)QTest::qWaitFor([f] {
    f->Comm1->ReadInDataCount();
    return f->Comm1->Line().Lost();
  }, 5000);
  if (!f->Comm1->Line().Lost()) return -1;
  const double gap = LongestGap([] {}, [] { return false; }, milliseconds(10000));
  f->Comm1->SetPortOpen(false);
  return gap;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);

  std::vector<std::string> args;
  for (int id = 1; id <= 5; ++id) args.insert(args.end(), {"--id", std::to_string(id)});
  CamSimProcess cam(args);
  RecordingMessages boxes;
  Windows w;
  if (!StartToolOn(cam.DevicePath(), boxes, w)) return 1;
  TForm1* f = w.Form1.get();
  f->show();
  f->CheckBox1->setChecked(true);
  f->CheckBox2->setChecked(true);
  QTest::qWait(100);

  std::printf("Longest gap between ticks of a 10 ms timer on the window's thread (goal: 50 ms at most)\n");

  // (a) A server that takes the connection and never answers.
  {
    ScriptedPeer silent([](PeerConnection& c) { c.Read([] { return false; }, milliseconds(5000)); });
    const std::string url = silent.Url("rfc2217");
    const double gap = LongestGap(
        [&] {
          f->Comm1->SetPortOpen(false);
          serial::Devices().Set(1, url);
          f->Comm1->SetPortOpen(true);
          f->Comm1->SetDTRStatus(true);
          f->Comm1->SetRTSStatus(true);
        },
        [&] { return false; }, milliseconds(4000));
    Print("(a) opening a silent rfc2217:// server, 4 s", gap);
    f->Comm1->SetPortOpen(false);
  }
  boxes.Clear();

  // (b) Reopening a lost line.
  Print("(b) reopening a lost line, server refuses, 10 s", Reconnecting(f, false));
  Print("(b) reopening a lost line, server never answers, 10 s", Reconnecting(f, true));
  boxes.Clear();

  // (c) Read Data on the camera's pty.
  if (!UseDevice(f, cam.DevicePath())) return 1;
  f->ID_Num->setText("1");
  f->ID_NumExit(f->ID_Num);
  Print("(c) Read Data, standard and title block, camsim", LongestGap([&] { f->BitBtn9->click(); }, {}, milliseconds(10000)));

  // (d) Camera List, Back Up of the 5 cameras.
  f->CameraList1->trigger();
  CameraListDialog* list = f->CameraList;
  QTemporaryDir dir;
  list->ChooseFolder = [&dir] { return dir.path().toStdString(); };
  list->Confirm = [](const std::string&) { return true; };
  list->Ids->setText("1-5");
  QTest::keyClick(list->Ids, Qt::Key_Return);
  Print("(d) Camera List, Back Up of 5 cameras, camsim", LongestGap([&] { list->BackUp->click(); }, {}, milliseconds(60000)));
  if (!boxes.Shown.empty()) std::printf("  (the tool said: %s)\n", boxes.Shown[0].c_str());

  f->Comm1->SetPortOpen(false);
  w = Windows();
  return 0;
}
