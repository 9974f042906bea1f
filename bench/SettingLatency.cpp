// From a setting control's change to the packet's last byte at the other end of the line:
// COM1 is a pseudo-terminal, a mouse click on an item of the shutter group goes through Qt's
// event delivery to the handler, and a second thread, blocked in poll() on the master side as
// a device's reader would be, stamps the moment the ninth byte is in. Timed from the mouse
// button's release, which is when the item changes; also until the release's delivery
// returned (the handler and what Qt does synchronously with it). Prints figures; it passes or
// fails nothing.
//
// Run: build/bench/setting_latency [RUNS]   (default 300)
// The pseudo-terminal does not pace bytes at the line speed; a real 9600 bps line adds the
// packet's 9.4 ms on the wire.
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "Pty.h"
#include "ToolOnDevice.h"
#include "shell/Startup.h"
#include "ui/PageControl.h"
#include "ui/RadioGroup.h"

namespace {

using Clock = std::chrono::steady_clock;

double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The value at fraction q of the sorted samples (nearest rank).
double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const std::size_t rank = static_cast<std::size_t>(q * static_cast<double>(v.size()) + 0.999999);
  return v[std::min(v.size(), std::max<std::size_t>(rank, 1)) - 1];
}

// Reads the master side: for each run, the nine bytes of one packet and when the last came.
class LineEnd {
public:
  explicit LineEnd(int fd) : Fd(fd), Thread([this] { Run(); }) {}
  ~LineEnd() {
    {
      std::lock_guard lock(M);
      Stop = true;
    }
    Cv.notify_all();
    Thread.join();
  }

  // Arms the reader for one packet; Wait gives the packet and when its last byte arrived.
  void Arm() {
    std::lock_guard lock(M);
    Got.clear();
    Armed = true;
    Done = false;
    Cv.notify_all();
  }
  bool Wait(std::vector<std::uint8_t>& bytes, Clock::time_point& last) {
    std::unique_lock lock(M);
    const bool ok = Cv.wait_for(lock, std::chrono::seconds(5), [this] { return Done; });
    bytes = Got;
    last = Last;
    return ok;
  }

private:
  void Run() {
    for (;;) {
      {
        std::unique_lock lock(M);
        Cv.wait(lock, [this] { return Stop || Armed; });
        if (Stop) return;
      }
      std::vector<std::uint8_t> got;
      while (got.size() < 9) {
        pollfd p{Fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
          std::lock_guard lock(M);
          if (Stop) return;
          continue;
        }
        std::uint8_t buf[64];
        const ssize_t n = read(Fd, buf, std::min<std::size_t>(sizeof buf, 9 - got.size()));
        if (n > 0) got.insert(got.end(), buf, buf + n);
      }
      const Clock::time_point now = Clock::now();
      std::lock_guard lock(M);
      Got = got;
      Last = now;
      Armed = false;
      Done = true;
      Cv.notify_all();
    }
  }

  int Fd;
  std::mutex M;
  std::condition_variable Cv;
  bool Stop = false;
  bool Armed = false;
  bool Done = false;
  std::vector<std::uint8_t> Got;
  Clock::time_point Last;
  std::thread Thread;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;

  Pty pty;
  RecordingMessages boxes;
  Windows w;
  if (!StartToolOn(pty.SlavePath(), boxes, w)) return 1;
  TForm1* f = w.Form1.get();
  pty.ReadMaster(9);  // the start-up packet
  f->show();
  QApplication::setActiveWindow(f);
  f->PageControl1->setCurrentIndex(2);  // the shutter's page
  QApplication::processEvents();

  LineEnd lineEnd(pty.MasterFd());
  std::vector<double> latency, handler;
  int wrong = 0;
  for (int i = 0; i < runs; ++i) {
    const int item = i % 2 ? 4 : 3;  // "1/500" and "1/1k"
    QRadioButton* button = f->SHUT->Item(item);
    // On the round indicator: a button wider than its caption takes no click beside it.
    QStyleOptionButton option;
    option.initFrom(button);
    const QPoint indicator = button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button).center();
    // A user's press and release are far apart; the press's repaint comes in between. The
    // change happens at the release.
    QTest::mousePress(button, Qt::LeftButton, {}, indicator);
    QApplication::processEvents();
    lineEnd.Arm();
    const Clock::time_point t0 = Clock::now();
    QTest::mouseRelease(button, Qt::LeftButton, {}, indicator);
    const Clock::time_point returned = Clock::now();
    std::vector<std::uint8_t> bytes;
    Clock::time_point last;
    if (!lineEnd.Wait(bytes, last)) {
      std::fprintf(stderr, "run %d: no packet within 5 s (%zu bytes)\n", i + 1, bytes.size());
      return 1;
    }
    const std::vector<std::uint8_t> expected{0xA1, 0, 0, 0x83, static_cast<std::uint8_t>(item + 1), 0, 0, 0, 0x55};
    if (bytes != expected) ++wrong;
    latency.push_back(Us(last - t0));
    handler.push_back(Us(returned - t0));
    // The repaint the click asked for, and a pause, outside the timing.
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  std::printf("Setting change to the last byte at the other end of a pty, shutter group, %d clicks\n", runs);
  std::printf("  %-34s median %7.1f us   p95 %7.1f us   min %7.1f   max %7.1f\n", "release to the 9th byte read:",
              Quantile(latency, 0.5), Quantile(latency, 0.95), *std::min_element(latency.begin(), latency.end()),
              *std::max_element(latency.begin(), latency.end()));
  std::printf("  %-34s median %7.1f us   p95 %7.1f us   min %7.1f   max %7.1f\n", "release until its delivery returned:",
              Quantile(handler, 0.5), Quantile(handler, 0.95), *std::min_element(handler.begin(), handler.end()),
              *std::max_element(handler.begin(), handler.end()));
  if (wrong) std::printf("  %d packet(s) were not the expected shutter command\n", wrong);
  if (!boxes.Shown.empty()) std::printf("  message shown: %s\n", boxes.Shown[0].c_str());
  w = Windows();
  return 0;
}
