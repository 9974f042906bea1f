// Read Data of the standard and the title block against the simulated camera, three ways in
// the same run: on its pseudo-terminal directly, and through Debian's ser2net on the loopback
// interface in RFC 2217 and in raw TCP mode (rfc2217:// and socket://). The ways take turns,
// run by run, so that the machine's load falls on all of them alike. Prints the wall time of
// each Read Data and the medians with their ratio to the direct line; passes or fails nothing.
//
// Run: build/bench/net_read_data_bench [RUNS]   (default 10)
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CamSim.h"
#include "RecordingMessages.h"
#include "Ser2Net.h"
#include "comm/SerialPort.h"
#include "shell/Startup.h"
#include "ui/Memo.h"

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Way {
  const char* name;
  std::string device;
  std::vector<double> wall;
  int failed = 0;
};

// COM1 moves to `device` as the Serial Ports dialog moves it: closed, opened, lines on.
bool UseDevice(TForm1* f, const std::string& device, const RecordingMessages& boxes) {
  f->Comm1->SetPortOpen(false);
  serial::Devices().Set(1, device);
  f->Comm1->SetPortOpen(true);
  f->Comm1->SetDTRStatus(true);
  f->Comm1->SetRTSStatus(true);
  // A device server is opened beside the window.
  (void)QTest::qWaitFor([f] { return !f->Comm1->Line().Connecting(); }, 10000);
  if (f->Comm1->PortOpen()) return true;
  std::fprintf(stderr, "%s did not open: %s\n", device.c_str(), boxes.Shown.empty() ? "" : boxes.Shown.back().c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

  CamSimProcess cam;
  std::unique_ptr<Ser2NetProcess> telnet, raw;
  try {
    telnet = std::make_unique<Ser2NetProcess>(cam.DevicePath(), Ser2NetProcess::Mode::Rfc2217);
    raw = std::make_unique<Ser2NetProcess>(cam.DevicePath(), Ser2NetProcess::Mode::Raw);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::vector<Way> ways{{"pseudo-terminal", cam.DevicePath(), {}, 0},
                        {"ser2net, rfc2217://", telnet->Url(), {}, 0},
                        {"ser2net, socket://", raw->Url(), {}, 0}};

  RecordingMessages boxes;
  serial::Devices().Set(1, cam.DevicePath());
  Windows w = CreateWindows();
  TForm1* f = w.Form1.get();
  f->show();
  f->CheckBox1->setChecked(true);
  f->CheckBox2->setChecked(true);
  std::printf("Read Data, \"Standard Data\" and \"Camera Title Data\", 9600 bps, camsim, %d runs each\n", runs);

  for (int i = 0; i < runs; ++i) {
    for (Way& way : ways) {
      if (!UseDevice(f, way.device, boxes)) return 1;
      boxes.Clear();
      const auto t0 = std::chrono::steady_clock::now();
      f->BitBtn9->click();
      const auto t1 = std::chrono::steady_clock::now();
      way.wall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      // Both replies whole (31 + 24 bytes logged, 4 characters each) and nothing reported.
      const bool ok = boxes.Shown.empty() && boxes.Errors.empty() &&
                      w.Form2->mReceive->toPlainText().size() == (31 + 24) * 4;
      if (!ok) ++way.failed;
      std::printf("  run %2d  %-20s %7.1f ms%s\n", i + 1, way.name, way.wall.back(), ok ? "" : "   (not both replies taken)");
    }
  }

  const double direct = Median(ways[0].wall);
  std::printf("\n  %-20s %9s %9s %9s %s\n", "", "median", "min", "max", "ratio to the pty");
  for (const Way& way : ways) {
    const double median = Median(way.wall);
    std::printf("  %-20s %6.1f ms %6.1f ms %6.1f ms %6.3f\n", way.name, median,
                *std::min_element(way.wall.begin(), way.wall.end()), *std::max_element(way.wall.begin(), way.wall.end()),
                median / direct);
    if (way.failed) std::printf("  %s: %d run(s) did not take both replies\n", way.name, way.failed);
  }
  f->Comm1->SetPortOpen(false);
  w = Windows();
  return 0;
}
