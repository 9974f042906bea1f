// What every setting change costs on the GUI thread: the packet's log text, the append to
// the Send log and the rewrite of the byte list's value column.
#include <QApplication>

#include <cstdlib>

#include <benchmark/benchmark.h>

#include "monitor/LogFormat.h"
#include "monitor/TrafficWindow.h"
#include "monitor/ByteListWindow.h"
#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"
#include "ui/Memo.h"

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

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
