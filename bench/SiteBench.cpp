// A site's backup: 4 buses of 30 simulated cameras each, side by side, beside one bus of 30
// alone, in the same run (alternating when there are several rounds). One camsim per bus, the
// tool's real serial layer and the site run of orvane-cli site backup. Prints the wall time of
// each, their ratio (the goal: 4 buses no more than 1.15 times one bus) and the CPU time of
// the tool's process (all its threads) as a share of one core (the goal: at most 5 %). Passes
// or fails nothing.
//
// Run: build/bench/site_bench [ROUNDS]   (default 1; a round takes about 40 s)
// The pseudo-terminal does not pace bytes at the line speed; on a real line every bus adds the
// same 73 bytes per camera, each on its own line.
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

Figure BackUp(const std::vector<std::unique_ptr<CamSimProcess>>& cams, int buses, const std::string& folder) {
  cameras::Site site;
  for (int b = 0; b < buses; ++b) {
    cameras::SiteBus bus;
    bus.Name = "bus" + std::to_string(b + 1);
    bus.Port = cams[static_cast<std::size_t>(b)]->DevicePath();
    for (int id = 1; id <= kCameras; ++id) bus.Cameras.push_back({id, "", "", 0});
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
  for (int b = 0; b < kBuses; ++b) cams.push_back(std::make_unique<CamSimProcess>(ids));
  QTemporaryDir dir;

  std::printf("Site backup, %d cameras a bus, camsim on pseudo-terminals at 9600 bps\n", kCameras);
  Figure one;
  Figure four;
  for (int r = 0; r < rounds; ++r) {
    const Figure a = BackUp(cams, 1, dir.filePath("one").toStdString());
    const Figure b = BackUp(cams, kBuses, dir.filePath("four").toStdString());
    std::printf("  round %d: 1 bus %8.1f ms wall, %6.1f ms CPU (%d backed up)   %d buses %8.1f ms wall, %6.1f ms CPU "
                "(%d backed up)\n",
                r + 1, a.WallMs, a.CpuMs, a.BackedUp, kBuses, b.WallMs, b.CpuMs, b.BackedUp);
    one.WallMs += a.WallMs / rounds;
    one.CpuMs += a.CpuMs / rounds;
    four.WallMs += b.WallMs / rounds;
    four.CpuMs += b.CpuMs / rounds;
  }
  std::printf("\n  1 bus of %d, mean        %8.1f ms wall, CPU %6.1f ms = %.2f %% of one core\n", kCameras, one.WallMs,
              one.CpuMs, 100.0 * one.CpuMs / one.WallMs);
  std::printf("  %d buses of %d, mean      %8.1f ms wall, CPU %6.1f ms = %.2f %% of one core\n", kBuses, kCameras,
              four.WallMs, four.CpuMs, 100.0 * four.CpuMs / four.WallMs);
  std::printf("  ratio %d buses / 1 bus:    %.3f (goal: at most 1.15); CPU goal: at most 5 %% of one core\n", kBuses,
              four.WallMs / one.WallMs);
  return 0;
}
