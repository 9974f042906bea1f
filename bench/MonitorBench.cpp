// What every setting change costs on the GUI thread: the packet's log text, the append to
// the Send log and the rewrite of the byte list's value column; then one whole setting change
// on a real main window, from the click to the bytes written.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QRadioButton>

#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "FakeSerial.h"
#include "Pty.h"
#include "RecordingMessages.h"
#include "windows/LogFormat.h"
#include "windows/TrafficWindow.h"
#include "windows/ByteListWindow.h"
#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"
#include "shell/Startup.h"
#include "ui/Memo.h"
#include "ui/PageControl.h"
#include "ui/RadioGroup.h"

static void HexLogOfAPacket(benchmark::State& state) {
  const ByteArray packet = NewCmdPacket();
  for (auto _ : state) benchmark::DoNotOptimize(HexLogText(packet));
}
BENCHMARK(HexLogOfAPacket);

// Fourteen packets, then the log starts afresh, as the Send log does.
static void SendLogOfFourteenPackets(benchmark::State& state) {
  TForm2 form;
  const ByteArray packet = NewCmdPacket();
  for (auto _ : state) {
    form.mSend->Clear();
    for (int i = 0; i < 14; ++i) AppendLog(form.mSend, packet);
  }
}
BENCHMARK(SendLogOfFourteenPackets);

static void DataToGrid(benchmark::State& state) {
  TForm3 form;
  const ByteArray std_ = DefaultStdData();
  const ByteArray title = DefaultTitleData();
  for (auto _ : state) form.DataToGrid(std_, title);
}
BENCHMARK(DataToGrid);

// One setting change inside the tool: a click that moves the shutter group between two of
// its items (1/500 and 1/1k) runs the handler, which builds the packet, writes its 9 bytes,
// logs it in the Send log (which starts afresh every fourteen packets) and rewrites the byte
// list.
//   Pty:   COM1 is a pseudo-terminal: the real serial layer, one write() per byte. The other
//          side is read empty every 64 clicks, inside the timing (well under a microsecond a
//          click).
//   Fake:  the recording fake instead: no system calls, the tool's own work only (plus the
//          fake's recording, cleared every 1024 clicks).
//   shown: which windows are shown (1 the main window, 2 the "Receive & Send" window, 4 the
//          byte list; 7 all three); each click's events, repaint included (on the offscreen
//          platform: raster painting into memory), are then processed as the event loop
//          would. 0: nothing shown, the handler's work alone.
namespace {

class SettingChangeApp {
public:
  explicit SettingChangeApp(std::int64_t shown) {
    W = CreateWindows();
    F = W.Form1.get();
    F->PageControl1->setCurrentIndex(2);  // the shutter's page
    if (shown & 1) F->show();
    if (shown & 2) W.Form2->show();
    if (shown & 4) W.Form3->show();
    QApplication::processEvents();
  }
  bool Ready() const { return F->Comm1->PortOpen() && Boxes.Shown.empty() && Boxes.Errors.empty(); }
  // "1/500" and "1/1k": neither is "AES", so the AES group's state stays as it is.
  void Click(std::size_t i) { F->SHUT->Item(i % 2 ? 4 : 3)->click(); }
  std::string Problem() const {
    if (!F->Comm1->PortOpen()) return "the port did not open";
    if (!Boxes.Shown.empty()) return "message: " + Boxes.Shown[0];
    if (!Boxes.Errors.empty()) return "error: " + Boxes.Errors[0];
    return {};
  }

private:
  RecordingMessages Boxes;
  Windows W;
  TForm1* F = nullptr;
};

void SettingChangeOverPty(benchmark::State& state) {
  const std::int64_t shown = state.range(0);
  Pty pty;
  const int master = pty.MasterFd();
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  const std::string saved = serial::Devices().DeviceFor("COM1");
  serial::Devices().Set(1, pty.SlavePath());
  {
    SettingChangeApp app(shown);
    if (!app.Ready()) {
      state.SkipWithError(app.Problem().c_str());
    } else {
      char sink[4096];
      const auto drain = [&] {
        std::size_t got = 0;
        for (ssize_t n; (n = read(master, sink, sizeof sink)) > 0;) got += static_cast<std::size_t>(n);
        return got;
      };
      drain();  // the start-up packet
      std::size_t i = 0, bytes = 0;
      for (auto _ : state) {
        app.Click(i);
        if (shown) QApplication::processEvents();
        if (++i % 64 == 0) bytes += drain();
      }
      WaitFor([&] {
        bytes += drain();
        return bytes >= 9 * i;
      }, std::chrono::seconds(1));
      if (bytes != 9 * i) {
        state.SkipWithError(("the other side got " + std::to_string(bytes) + " bytes for " + std::to_string(i) +
                             " clicks").c_str());
      } else if (!app.Ready()) {
        state.SkipWithError(app.Problem().c_str());
      }
    }
  }
  serial::Devices().Set(1, saved);
}
BENCHMARK(SettingChangeOverPty)->ArgName("shown")->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(7)->Unit(benchmark::kMicrosecond);

void SettingChangeOverFake(benchmark::State& state) {
  FakeSerial fake;
  serial::SetServices(&fake);
  {
    SettingChangeApp app(0);
    if (!app.Ready()) {
      state.SkipWithError(app.Problem().c_str());
    } else {
      std::size_t i = 0;
      for (auto _ : state) {
        app.Click(i);
        if (++i % 1024 == 0) {
          fake.Calls.clear();
          fake.BytesWritten.clear();
        }
      }
      if (!app.Ready()) state.SkipWithError(app.Problem().c_str());
    }
  }
  serial::SetServices(nullptr);
}
BENCHMARK(SettingChangeOverFake)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
