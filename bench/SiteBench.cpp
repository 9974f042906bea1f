// A site's backup: 4 buses of 30 simulated cameras each, side by side, beside one bus of 30
// alone, and 20 buses of 10, in the same run (alternating when there are several rounds). One
// camsim per bus, the tool's real serial layer and the site run of orvane-cli site backup.
// Prints the wall time of each, the ratio of 4 buses to one (the goal: at most 1.15), and the
// CPU time of the tool's process (all its threads) as a share of one core (the goal: at most
// 5 %) and per camera backed up (the goal: at most 0.5 ms). Passes or fails nothing.
//
// Run: build/bench/site_bench [ROUNDS]   (default 1; a round takes about 45 s)
// camsim runs unpaced here; on a real line every bus adds the same 73 bytes per camera, each
// on its own line (paced_line_bench measures a site on paced lines, beside its floor).
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CamSim.h"
#include "base/MessageService.h"
#include "cameras/SiteRun.h"

namespace {

constexpr int kBuses = 4;
constexpr int kCameras = 30;
// The widest site: many buses of few cameras each.
constexpr int kWideBuses = 20;
constexpr int kWideCameras = 10;

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

struct Figure {
  double WallMs = 0;
  double CpuMs = 0;
  int BackedUp = 0;
};

Figure BackUp(const std::vector<std::unique_ptr<CamSimProcess>>& cams, int buses, int cameras, const std::string& folder) {
  cameras::Site site;
  for (int b = 0; b < buses; ++b) {
    cameras::SiteBus bus;
    bus.Name = "bus" + std::to_string(b + 1);
    bus.Port = cams[static_cast<std::size_t>(b)]->DevicePath();
    for (int id = 1; id <= cameras; ++id) bus.Cameras.push_back({id, "", "", 0});
    site.Buses.push_back(bus);
    QDir().mkpath(QDir(QString::fromStdString(folder)).filePath(QString::fromStdString(bus.Name)));
  }
  cameras::SiteJob job;
  job.Action = cameras::SiteAction::BackUp;
  job.Folder = folder;
  cameras::SiteRun run;
  Figure f;
  const double cpu0 = CpuMs();
  const auto t0 = std::chrono::steady_clock::now();
  const cameras::SiteResult result = run.Run(site, job, {});
  const auto t1 = std::chrono::steady_clock::now();
  f.WallMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
  f.CpuMs = CpuMs() - cpu0;
  for (const cameras::BusResult& bus : result.Buses) {
    for (const cameras::SiteCameraResult& r : bus.Cameras) f.BackedUp += r.Result.State == cameras::Status::BackedUp;
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;

  std::vector<std::string> ids;
  for (int id = 1; id <= kCameras; ++id) ids.insert(ids.end(), {"--id", std::to_string(id)});
  std::vector<std::unique_ptr<CamSimProcess>> cams;
  for (int b = 0; b < kWideBuses; ++b) cams.push_back(std::make_unique<CamSimProcess>(ids));
  QTemporaryDir dir;

  std::printf("Site backup, camsim on pseudo-terminals at 9600 bps\n");
  struct Shape {
    int Buses;
    int Cameras;
    const char* Folder;
    Figure Mean;
  };
  Shape shapes[] = {{1, kCameras, "one", {}}, {kBuses, kCameras, "four", {}}, {kWideBuses, kWideCameras, "wide", {}}};
  for (int r = 0; r < rounds; ++r) {
    std::printf("  round %d:", r + 1);
    for (Shape& shape : shapes) {
      const Figure f = BackUp(cams, shape.Buses, shape.Cameras, dir.filePath(shape.Folder).toStdString());
      std::printf("  %d x %d: %8.1f ms wall, %6.1f ms CPU (%d backed up)", shape.Buses, shape.Cameras, f.WallMs, f.CpuMs,
                  f.BackedUp);
      shape.Mean.WallMs += f.WallMs / rounds;
      shape.Mean.CpuMs += f.CpuMs / rounds;
      shape.Mean.BackedUp += f.BackedUp;
    }
    std::printf("\n");
  }
  std::printf("\n");
  for (const Shape& shape : shapes) {
    const double perCamera = shape.Mean.BackedUp > 0 ? shape.Mean.CpuMs * rounds / shape.Mean.BackedUp : 0;
    std::printf("  %2d buses of %2d, mean  %8.1f ms wall, CPU %6.1f ms = %5.2f %% of one core, %.3f ms per camera\n",
                shape.Buses, shape.Cameras, shape.Mean.WallMs, shape.Mean.CpuMs, 100.0 * shape.Mean.CpuMs / shape.Mean.WallMs,
                perCamera);
  }
  std::printf("  ratio %d buses / 1 bus:    %.3f (goal: at most 1.15); CPU goals: at most 5 %% of one core, at most "
              "0.5 ms per camera\n",
              kBuses, shapes[1].Mean.WallMs / shapes[0].Mean.WallMs);
  return 0;
}
