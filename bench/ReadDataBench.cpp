// Read Data of the standard and the title block against the simulated camera at 9600 bps,
// through the main window's own handler and the real serial layer: the wall time of one
// Read Data and the CPU time the tool's process spends in it, beside the fixed timeline of
// 2 x (100 + 800 + 200) ms that a read would take if it always waited the full time for the
// answer. Prints figures; it passes or fails nothing.
//
// Run: build/bench/read_data_bench [RUNS]   (default 10)
// camsim runs unpaced here; paced_line_bench measures Read Data on a line that takes a real
// line's time, beside its floor.
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CamSim.h"
#include "ToolOnDevice.h"
#include "shell/Startup.h"
#include "ui/Memo.h"
#include "ui/RadioGroup.h"

namespace {

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  constexpr double kTimelineMs = 2 * (100 + 800 + 200);

  CamSimProcess cam;
  RecordingMessages boxes;
  Windows w;
  if (!StartToolOn(cam.DevicePath(), boxes, w)) return 1;
  TForm1* f = w.Form1.get();
  std::printf("Read Data, \"Standard Data\" and \"Camera Title Data\", %s, camsim on a pty, %d runs\n",
              f->B_R->ItemIndex() == 1 ? "9600 bps" : "4800 bps", runs);
  f->show();
  f->CheckBox1->setChecked(true);
  f->CheckBox2->setChecked(true);

  std::vector<double> wall, cpu;
  int failed = 0;
  for (int i = 0; i < runs; ++i) {
    boxes.Clear();
    const double cpu0 = CpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    f->BitBtn9->click();
    const auto t1 = std::chrono::steady_clock::now();
    const double cpu1 = CpuMs();
    wall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    cpu.push_back(cpu1 - cpu0);
    // Both replies whole (31 + 24 bytes logged, 4 characters each) and nothing reported.
    const bool ok = boxes.Shown.empty() && boxes.Errors.empty() &&
                    w.Form2->mReceive->toPlainText().size() == (31 + 24) * 4;
    if (!ok) ++failed;
    std::printf("  run %2d: wall %7.1f ms   CPU %6.1f ms%s\n", i + 1, wall.back(), cpu.back(), ok ? "" : "   (not both replies taken)");
  }

  const double medianWall = Median(wall), medianCpu = Median(cpu);
  std::printf("\n  fixed timeline           %7.1f ms\n", kTimelineMs);
  std::printf("  wall time, median        %7.1f ms  (min %.1f, max %.1f) = %.2f of the timeline\n", medianWall,
              *std::min_element(wall.begin(), wall.end()), *std::max_element(wall.begin(), wall.end()),
              medianWall / kTimelineMs);
  std::printf("  CPU time, median         %7.1f ms  = %.1f %% of one core over the wall time\n", medianCpu,
              100.0 * medianCpu / medianWall);
  if (failed) std::printf("  %d run(s) did not take both replies\n", failed);
  w = Windows();
  return 0;
}
