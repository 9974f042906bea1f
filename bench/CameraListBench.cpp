// Tools > Camera List, Back Up, of 30 simulated cameras on one line at 9600 bps, beside 30
// times what the user would do by hand without it: type the camera's ID and press Read Data
// (standard and title block). Both through the tool's own window and the real serial
// layer, in the same run, alternating; the wall time of each and the CPU time the tool's
// process spends in it. Back Up also saves 30 files, each round into a folder of its own
// (into the last round's, every file would be there already and the replace question would
// keep Back Up from doing anything). Prints figures, and fails on none of them; a round in
// which a camera is not read or not backed up ends the run with a message and status 1, so
// that no figure stands for work that was not done.
//
// Run: build/bench/camera_list_bench [ROUNDS [CAMERAS]]   (default 1 round of 30 cameras; a
// round of 30 takes about 40 s)
// camsim runs unpaced here; on a real line both sides add the same 73 bytes per camera
// (paced_line_bench measures a Back Up on a paced line, beside its floor).
#include <sys/resource.h>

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
#include <string>
#include <vector>

#include "CamSim.h"
#include "ToolOnDevice.h"
#include "windows/CameraListDialog.h"
#include "shell/Startup.h"
#include "ui/Memo.h"

namespace {

constexpr int kFirstId = 1;

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

struct Figure {
  double WallMs = 0;
  double CpuMs = 0;
};

template <class F>
Figure Measure(F&& run) {
  const double cpu0 = CpuMs();
  const auto t0 = std::chrono::steady_clock::now();
  run();
  const auto t1 = std::chrono::steady_clock::now();
  return {std::chrono::duration<double, std::milli>(t1 - t0).count(), CpuMs() - cpu0};
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  const int kCameras = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 999) : 30;

  std::vector<std::string> args;
  for (int id = kFirstId; id < kFirstId + kCameras; ++id) args.insert(args.end(), {"--id", std::to_string(id)});
  CamSimProcess cam(args);
  RecordingMessages boxes;
  Windows w;
  if (!StartToolOn(cam.DevicePath(), boxes, w)) return 1;
  TForm1* f = w.Form1.get();
  f->show();
  f->CheckBox1->setChecked(true);
  f->CheckBox2->setChecked(true);
  f->CameraList1->trigger();
  CameraListDialog* list = f->CameraList;
  QTemporaryDir parent;
  QString folder;  // this round's, empty
  list->ChooseFolder = [&folder] { return folder.toStdString(); };
  list->Confirm = [](const std::string&) { return true; };
  list->Ids->setText(QString("%1-%2").arg(kFirstId).arg(kFirstId + kCameras - 1));
  QTest::keyClick(list->Ids, Qt::Key_Return);

  std::printf("Back Up of %d cameras in the camera list against %d x (type the ID, Read Data of\n"
              "\"Standard Data\" and \"Camera Title Data\"), 9600 bps, camsim on a pty, %d round(s)\n",
              kCameras, kCameras, rounds);
  std::vector<Figure> byHand, backUp;
  for (int round = 0; round < rounds; ++round) {
    boxes.Clear();
    folder = parent.filePath(QString("round-%1").arg(round + 1));
    if (!QDir().mkpath(folder)) {
      std::fprintf(stderr, "camera_list_bench: cannot make %s\n", qPrintable(folder));
      return 1;
    }
    int notRead = 0;
    byHand.push_back(Measure([&] {
      for (int id = kFirstId; id < kFirstId + kCameras; ++id) {
        f->ID_Num->setText(QString::number(id));
        f->ID_NumExit(f->ID_Num);
        f->BitBtn9->click();
        // Both replies whole: 31 + 24 bytes logged, 4 characters each.
        if (w.Form2->mReceive->toPlainText().size() != (31 + 24) * 4) ++notRead;
      }
    }));
    backUp.push_back(Measure([&] { list->BackUp->click(); }));
    const int files = static_cast<int>(QDir(folder).entryList({"cam-*.dat"}, QDir::Files).size());
    int backedUp = 0;
    for (int r = 0; r < list->Table->rowCount(); ++r) backedUp += list->Table->item(r, 2)->text() == "backed up";
    if (notRead > 0 || files != kCameras || backedUp != kCameras || !list->Status->text().endsWith("finished.") ||
        !boxes.Shown.empty() || !boxes.Errors.empty() || !boxes.Asked.empty()) {
      std::fprintf(stderr,
                   "camera_list_bench: round %d did not do all its work, so its figures would mean nothing:\n"
                   "  by hand %d of %d cameras read whole; Back Up %d of %d rows \"backed up\", %d of %d files in %s;\n"
                   "  status \"%s\"; %d message(s), %d error(s), %d question(s) shown%s%s\n",
                   round + 1, kCameras - notRead, kCameras, backedUp, kCameras, files, kCameras, qPrintable(folder),
                   qPrintable(list->Status->text()), static_cast<int>(boxes.Shown.size()),
                   static_cast<int>(boxes.Errors.size()), static_cast<int>(boxes.Asked.size()),
                   boxes.Shown.empty() ? "" : ", the first: ",
                   boxes.Shown.empty() ? "" : boxes.Shown.front().c_str());
      return 1;
    }
    const Figure& h = byHand.back();
    const Figure& b = backUp.back();
    std::printf("  round %d: %d x Read Data %8.1f ms wall, %6.1f ms CPU   Back Up %8.1f ms wall, %6.1f ms CPU"
                "   ratio %.3f\n",
                round + 1, kCameras, h.WallMs, h.CpuMs, b.WallMs, b.CpuMs, b.WallMs / h.WallMs);
  }

  const auto sum = [](const std::vector<Figure>& v, double Figure::*field) {
    double s = 0;
    for (const Figure& x : v) s += x.*field;
    return s / static_cast<double>(v.size());
  };
  const double handWall = sum(byHand, &Figure::WallMs), handCpu = sum(byHand, &Figure::CpuMs);
  const double backWall = sum(backUp, &Figure::WallMs), backCpu = sum(backUp, &Figure::CpuMs);
  std::printf("\n  %d x Read Data, mean      %8.1f ms wall (%.1f ms a camera), CPU %6.1f ms = %.1f %% of one core\n",
              kCameras, handWall, handWall / kCameras, handCpu, 100.0 * handCpu / handWall);
  std::printf("  Back Up of %d, mean       %8.1f ms wall (%.1f ms a camera), CPU %6.1f ms = %.1f %% of one core\n",
              kCameras, backWall, backWall / kCameras, backCpu, 100.0 * backCpu / backWall);
  std::printf("  Back Up / by hand          %.3f\n", backWall / handWall);
  w = Windows();
  return 0;
}
