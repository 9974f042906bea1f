// The tool on a line that takes a real line's time: camsim --paced sends and takes every byte
// at 9600 bps (10 bits a byte). Read Data of the standard and the title block through the main
// window, a camera list Back Up of 30 cameras, and a site backup of 4 buses of 30 cameras side
// by side (one camsim per bus), each beside the line's floor: what the protocol cannot do
// faster on this line, computed from the packets' sizes and the waits the tool uses. Prints
// figures; a run that did not do all its work ends with status 1 and says what was missing,
// so that no figure stands for work not done.
//
// The floor of reading one block: the request goes out while the tool holds RTS on for its
// 100 ms turnaround (the turnaround is counted from the write, and the 9 bytes' 9.4 ms pass
// inside it); the answer can be heard only once RTS is off, so its bytes' time on the line
// follows (31 bytes 32.3 ms, 24 bytes 25.0 ms); then the 200 ms pause after each step. A
// Back Up reads two blocks of each camera; a site's buses run side by side, each on its own
// line, so 4 buses have the floor of one.
//
// camsim's cameras answer 91 ms after a request's end, 100.4 ms after its first byte: as the
// tool lets go of the line. Sooner, an adapter that follows RTS would lose the answer; later
// adds the camera's own time, which is no part of the line's.
//
// Run: build/bench/paced_line_bench [READS [CAMERAS]]   (default 10 reads, 30 cameras; about
// 55 s in all)
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CamSim.h"
#include "ToolOnDevice.h"
#include "cameras/SiteRun.h"
#include "protocol/BlockTransfer.h"
#include "shell/Startup.h"
#include "ui/Memo.h"
#include "windows/CameraListDialog.h"

namespace {

constexpr int kBps = 9600;
constexpr int kBitsPerByte = 10;
constexpr int kRequestBytes = 9;
constexpr int kStdAnswerBytes = 31;    // A1, status, the 29-byte standard block
constexpr int kTitleAnswerBytes = 24;  // A1, status, the 22-byte title block
constexpr int kReplyDelayMs = 91;
constexpr int kBuses = 4;

double LineMs(int bytes) { return 1000.0 * bytes * kBitsPerByte / kBps; }

// One block read at its floor.
double BlockFloorMs(int answerBytes) {
  const double turnaround = std::max<double>(BlockTransfer::kTurnaroundMs, LineMs(kRequestBytes));
  return turnaround + LineMs(answerBytes) + BlockTransfer::kReadPauseMs;
}
double ReadDataFloorMs() { return BlockFloorMs(kStdAnswerBytes) + BlockFloorMs(kTitleAnswerBytes); }

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

template <class F>
double WallMs(F&& run) {
  const auto t0 = std::chrono::steady_clock::now();
  run();
  return Ms(std::chrono::steady_clock::now() - t0);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::vector<std::string> PacedCameras(int count) {
  std::vector<std::string> args{"--paced", "--reply-delay", std::to_string(kReplyDelayMs)};
  for (int id = 1; id <= count; ++id) args.insert(args.end(), {"--id", std::to_string(id)});
  return args;
}

void Row(const char* what, double measured, double floor) {
  std::printf("  %-34s %9.1f ms %9.1f ms   %.3f\n", what, measured, floor, measured / floor);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int cameras = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 999) : 30;

  CamSimProcess cam(PacedCameras(cameras));
  RecordingMessages boxes;
  Windows w;
  if (!StartToolOn(cam.DevicePath(), boxes, w)) return 1;
  TForm1* f = w.Form1.get();
  f->show();
  f->CheckBox1->setChecked(true);
  f->CheckBox2->setChecked(true);
  f->ID_Num->setText("1");
  f->ID_NumExit(f->ID_Num);

  // Read Data, both replies whole each time (31 + 24 bytes logged, 4 characters each).
  std::vector<double> read;
  for (int i = 0; i < reads; ++i) {
    boxes.Clear();
    read.push_back(WallMs([&] { f->BitBtn9->click(); }));
    if (!boxes.Shown.empty() || !boxes.Errors.empty() ||
        w.Form2->mReceive->toPlainText().size() != (kStdAnswerBytes + kTitleAnswerBytes) * 4) {
      std::fprintf(stderr, "paced_line_bench: Read Data %d did not take both replies%s%s\n", i + 1,
                   boxes.Shown.empty() ? "" : ": ", boxes.Shown.empty() ? "" : boxes.Shown.front().c_str());
      return 1;
    }
  }

  // Back Up of every camera on the line with the camera list.
  f->CameraList1->trigger();
  CameraListDialog* list = f->CameraList;
  QTemporaryDir parent;
  const QString folder = parent.filePath("backup");
  QDir().mkpath(folder);
  list->ChooseFolder = [&folder] { return folder.toStdString(); };
  list->Confirm = [](const std::string&) { return true; };
  list->Ids->setText(QString("1-%1").arg(cameras));
  QTest::keyClick(list->Ids, Qt::Key_Return);
  boxes.Clear();
  const double backUp = WallMs([&] { list->BackUp->click(); });
  int backedUp = 0;
  for (int r = 0; r < list->Table->rowCount(); ++r) backedUp += list->Table->item(r, 2)->text() == "backed up";
  const int files = static_cast<int>(QDir(folder).entryList({"cam-*.dat"}, QDir::Files).size());
  if (backedUp != cameras || files != cameras || !boxes.Shown.empty() || !boxes.Errors.empty()) {
    std::fprintf(stderr, "paced_line_bench: Back Up: %d of %d rows \"backed up\", %d of %d files\n", backedUp, cameras,
                 files, cameras);
    return 1;
  }
  w = Windows();

  // A site of 4 buses, one camsim each, backed up side by side.
  std::vector<std::unique_ptr<CamSimProcess>> buses;
  for (int b = 0; b < kBuses; ++b) buses.push_back(std::make_unique<CamSimProcess>(PacedCameras(cameras)));
  cameras::Site site;
  for (int b = 0; b < kBuses; ++b) {
    cameras::SiteBus bus;
    bus.Name = "bus" + std::to_string(b + 1);
    bus.Port = buses[static_cast<std::size_t>(b)]->DevicePath();
    for (int id = 1; id <= cameras; ++id) bus.Cameras.push_back({id, "", "", 0});
    site.Buses.push_back(bus);
    QDir().mkpath(QDir(parent.filePath("site")).filePath(QString::fromStdString(bus.Name)));
  }
  cameras::SiteJob job;
  job.Action = cameras::SiteAction::BackUp;
  job.Folder = parent.filePath("site").toStdString();
  cameras::SiteRun run;
  cameras::SiteResult result;
  const double siteMs = WallMs([&] { result = run.Run(site, job, {}); });
  int siteBackedUp = 0;
  for (const cameras::BusResult& bus : result.Buses) {
    for (const cameras::SiteCameraResult& r : bus.Cameras) siteBackedUp += r.Result.State == cameras::Status::BackedUp;
  }
  if (siteBackedUp != kBuses * cameras) {
    std::fprintf(stderr, "paced_line_bench: site backup: %d of %d cameras backed up\n", siteBackedUp, kBuses * cameras);
    return 1;
  }

  const double floor = ReadDataFloorMs();
  std::printf("The paced line: camsim --paced on a pty at %d bps, %d bits a byte; its cameras answer %d ms after a\n"
              "request's end\n\n",
              kBps, kBitsPerByte, kReplyDelayMs);
  std::printf("  %-34s %12s %12s   %s\n", "", "measured", "floor", "ratio");
  Row(("Read Data, median of " + std::to_string(reads)).c_str(), Median(read), floor);
  Row(("Back Up of " + std::to_string(cameras) + " cameras").c_str(), backUp, cameras * floor);
  Row(("site of " + std::to_string(kBuses) + " buses x " + std::to_string(cameras)).c_str(), siteMs, cameras * floor);
  std::printf("\n  Read Data's floor, per block: the %u ms turnaround (the %d-byte request's %.1f ms go out inside it),\n"
              "  the answer's line time (%d bytes %.1f ms, %d bytes %.1f ms) and the %u ms pause: %.1f ms.\n"
              "  Back Up: %d x Read Data's; a site's buses run side by side, each on its own line: one bus's.\n"
              "  Read Data min %.1f, max %.1f ms.\n",
              BlockTransfer::kTurnaroundMs, kRequestBytes, LineMs(kRequestBytes), kStdAnswerBytes,
              LineMs(kStdAnswerBytes), kTitleAnswerBytes, LineMs(kTitleAnswerBytes), BlockTransfer::kReadPauseMs, floor,
              cameras, *std::min_element(read.begin(), read.end()), *std::max_element(read.begin(), read.end()));
  return 0;
}
