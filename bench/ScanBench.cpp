// Tools > Find Cameras over the whole ID range at one speed against the simulated camera with
// three cameras on the bus, through the dialog's own Start: the wall time beside the floor of
// 1000 x (the request's time on the line + the wait). Prints figures; it passes or fails nothing.
//
// Run: build/bench/scan_bench [WAIT_MS]   (default 150, the dialog's default)
// The pseudo-terminal does not pace bytes at the line speed, so the floor counts the 9-byte
// request's time at 9600 bps (9.4 ms) that a real line would add.
#include <sys/resource.h>

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "CamSim.h"
#include "ToolOnDevice.h"
#include "windows/FindCamerasDialog.h"
#include "shell/Startup.h"

namespace {

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int waitMs = argc > 1 ? std::max(20, std::atoi(argv[1])) : 150;
  constexpr double kRequestOnLineMs = 9 * 10 * 1000.0 / 9600;
  const double floorMs = 1000 * (kRequestOnLineMs + waitMs);

  CamSimProcess cam({"--id", "3", "--id", "250", "--id", "998"});
  RecordingMessages boxes;
  Windows w;
  if (!StartToolOn(cam.DevicePath(), boxes, w)) return 1;
  TForm1* f = w.Form1.get();
  double wallMs = 0;
  double cpuMs = 0;
  int rows = 0;
  f->ExecDialog = [&](QDialog& d) {
    auto& dialog = dynamic_cast<FindCamerasDialog&>(d);
    dialog.WaitMs->setValue(waitMs);
    const double cpu0 = CpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    dialog.Start->click();
    wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    cpuMs = CpuMs() - cpu0;
    rows = dialog.Results->rowCount();
    return static_cast<int>(QDialog::Rejected);
  };
  f->FindCameras1->trigger();
  std::printf("Find Cameras, IDs 0-999 at 9600 bps, wait %d ms, camsim with IDs 3, 250, 998 on a pty\n", waitMs);
  std::printf("  found %d cameras%s\n", rows, rows == 3 ? "" : " (expected 3)");
  std::printf("  wall %.0f ms, floor 1000 x (%.1f + %d) = %.0f ms, ratio %.3f\n", wallMs, kRequestOnLineMs, waitMs,
              floorMs, wallMs / floorMs);
  std::printf("  CPU %.0f ms (%.1f %% of one core)\n", cpuMs, 100.0 * cpuMs / wallMs);
  return 0;
}
