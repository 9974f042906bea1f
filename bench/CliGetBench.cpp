// orvane-cli get against the simulated camera, from the process's start to its exit, beside
// the window's Read Data of the same block (the standard block alone) on the same line; and
// the command-line tool's peak memory. Prints figures; it passes or fails nothing.
//
// Run: build/bench/cli_get_bench [RUNS]   (default 10)
// A script that loops over cameras pays the whole run each time: start, open, the transfer,
// close. The target is a whole run under 1.3 x the window's transfer of the block.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CamSim.h"
#include "ToolOnDevice.h"
#include "shell/Startup.h"
#include "ui/Memo.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct ProcessRun {
  bool Ok = false;
  double WallMs = 0;
  double CpuMs = 0;
  long PeakKb = 0;
};

// One orvane-cli run, its output thrown away.
ProcessRun RunCli(const std::string& device) {
  std::vector<std::string> args{ORVANE_CLI_PATH, "--port", device, "get"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ProcessRun run;
  const auto t0 = Clock::now();
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.WallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  run.CpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  run.PeakKb = usage.ru_maxrss;
  run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

  CamSimProcess cam;
  std::printf("orvane-cli get beside the window's Read Data of \"Standard Data\", 9600 bps, camsim on a pty, %d runs\n",
              runs);

  // The window first, then closed again: the port is free for the command-line tool.
  std::vector<double> window;
  {
    RecordingMessages boxes;
    Windows w;
    if (!StartToolOn(cam.DevicePath(), boxes, w)) return 1;
    TForm1* f = w.Form1.get();
    f->show();
    f->CheckBox1->setChecked(true);
    f->CheckBox2->setChecked(false);
    for (int i = 0; i < runs; ++i) {
      boxes.Clear();
      const auto t0 = Clock::now();
      f->BitBtn9->click();
      window.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      const bool ok = boxes.Shown.empty() && w.Form2->mReceive->toPlainText().size() == 31 * 4;
      std::printf("  window Read Data %2d: %7.1f ms%s\n", i + 1, window.back(), ok ? "" : "   (reply not taken)");
    }
    w = Windows();
  }

  std::vector<double> wall, cpu;
  long peak = 0;
  for (int i = 0; i < runs; ++i) {
    const ProcessRun r = RunCli(cam.DevicePath());
    wall.push_back(r.WallMs);
    cpu.push_back(r.CpuMs);
    peak = std::max(peak, r.PeakKb);
    std::printf("  orvane-cli get   %2d: %7.1f ms   CPU %5.1f ms   peak %ld kB%s\n", i + 1, r.WallMs, r.CpuMs, r.PeakKb,
                r.Ok ? "" : "   (failed)");
  }

  const double w = Median(window), c = Median(wall);
  std::printf("\n  window Read Data, median          %7.1f ms\n", w);
  std::printf("  orvane-cli get, start to exit    %7.1f ms  = %.2f x the window's transfer (target < 1.30)\n", c, c / w);
  std::printf("  orvane-cli get, CPU, median      %7.1f ms\n", Median(cpu));
  std::printf("  orvane-cli get, peak memory      %7ld kB (max over the runs)\n", peak);
  return 0;
}
