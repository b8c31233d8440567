// The cost of one log line, with the list already holding 1,000 to 1,000,000
// lines: it must not grow with the length of the log.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdlib>

#include "app/event_loop.h"
#include "app/toolkit/ids.h"
#include "app/toolkit/toolkit.h"
#include "commands/activity_log.h"

namespace {

void FillLog(int lines) {
  ClearLog();
  for (int i = 0; i < lines; ++i) {
    TkAddItem(LogView, "[12:00:00] RX (21 B): 01 03 10 00 00 00 01 00 FF 10 00 FF FF 03 E8");
  }
}

void BM_LogLine(benchmark::State& state) {
  FillLog(int(state.range(0)));
  // The work the fill left for the event loop is not part of one more line.
  QCoreApplication::processEvents();
  int n = 0;
  for (auto _ : state) {
    LogLine("TX (8 B): 01 03 00 64 00 08 05 D3");
    // Let the list repaint now and then, as the event loop would.
    if (++n % 64 == 0) QCoreApplication::processEvents();
  }
  state.counters["lines"] = double(TkItemCount(LogView));
}
BENCHMARK(BM_LogLine)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  StartUp();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutDown();
  return 0;
}
