// The trend plot and the recording: the memory of a point, the cost of
// adding one at 10^3 and at 10^7 points, a frame of the plot at each span
// with a day's 13.8 million points, the recording's cost per read, and the
// resident memory after a day of cyclic reads of 8 changing registers at
// 50 ms, every read logged and plotted.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/event_loop.h"
#include "bench/resident_memory.h"
#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/cyclic_read.h"
#include "commands/port_commands.h"
#include "commands/read_outcome.h"
#include "commands/recording.h"
#include "commands/trend_commands.h"
#include "tests/offscreen_qt.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"
#include "toolkit/trend_store.h"

namespace {

constexpr int kCurves = 8;
constexpr int64_t kDayReads = 24LL * 3600 * 1000 / kMinPollInterval;
// 2026-12-25 00:00 UTC.
constexpr int64_t kStart = 1798156800000;

std::vector<TrendValue> Values(int64_t i) {
  std::vector<TrendValue> values(kCurves);
  for (int k = 0; k < kCurves; ++k) values[size_t(k)] = TrendInteger((i * (k + 1)) % 65536);
  return values;
}

// A day of readings of 8 curves every 50 ms into TrendPlot, through the
// toolkit as the reads hand them down, with a failed read in every 1,000.
// Runs first, so that the growth is the plot's alone.
void BM_TrendDayInThePlot(benchmark::State& state) {
  malloc_trim(0);
  const long long before = RssBytes();
  for (auto _ : state) {
    TkPlotStartSeries(TrendPlot,
                      {"Register 0", "Register 1", "Register 2", "Register 3", "Register 4",
                       "Register 5", "Register 6", "Register 7"},
                      "", TrendKind::Integer, {"/dev/ttyUSB0", "Slave 1"});
    for (int64_t i = 0; i < kDayReads; ++i) {
      const int64_t t = kStart + i * kMinPollInterval;
      if (i % 1000 == 999) {
        TkPlotAddFailure(TrendPlot, t);
      } else {
        TkPlotAddReading(TrendPlot, t, Values(i), 2.5, i == 0);
      }
      if (i % 4096 == 0) QCoreApplication::processEvents();
    }
  }
  state.counters["points"] = double(kDayReads * kCurves);
  state.counters["bytes_per_point"] = double(RssBytes() - before) / double(kDayReads * kCurves);
}
BENCHMARK(BM_TrendDayInThePlot)->Iterations(1)->Unit(benchmark::kSecond);

// One reading of 8 curves added to a store that holds the given number of
// points already.
void BM_TrendAddReading(benchmark::State& state) {
  TrendStore store;
  StartTrendSeries(store, {"0", "1", "2", "3", "4", "5", "6", "7"});
  const int64_t readings = state.range(0) / kCurves;
  std::vector<TrendValue> values(kCurves + 1, TrendReal(1.0));
  for (int64_t i = 0; i < readings; ++i) AddTrendReading(store, kStart + i * 50, values, false);
  int64_t i = readings;
  for (auto _ : state) {
    values[0] = TrendReal(double(i));
    AddTrendReading(store, kStart + i * 50, values, false);
    ++i;
  }
  state.counters["points"] = double(state.range(0));
}
BENCHMARK(BM_TrendAddReading)->Arg(1000)->Arg(10000000)->Unit(benchmark::kNanosecond);

// One frame of the plot with the day above in it, at each span, the right
// edge on the newest reading; state.range(0) the span in minutes, 0 all.
void BM_TrendFrame(benchmark::State& state) {
  QWidget* plot = TkWidget(TrendPlot);
  TkPlotSetSpan(TrendPlot, state.range(0) * 60000);
  QImage image(plot->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) plot->render(&image);
  state.counters["width"] = plot->width();
}
BENCHMARK(BM_TrendFrame)->Arg(1)->Arg(10)->Arg(60)->Arg(480)->Arg(0)->Unit(benchmark::kMillisecond);

// A read of 8 registers into the recording: its rows made, written and
// flushed to the disk, in a folder of the system's temporary files.
void BM_RecordRead(benchmark::State& state) {
  const std::string folder = std::filesystem::temp_directory_path() / "varlona-bench-record";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/aufzeichnung.csv";
  std::filesystem::remove(path);
  StartRecording(path);
  ReadOutcome read{3, 0, kCurves, 0, {}, 1250, kStart, 0, true};
  int64_t i = 0;
  for (auto _ : state) {
    read.values.assign(kCurves, uint16_t(i));
    read.timeMs = kStart + 50 * i++;
    RecordRead(read);
  }
  StopRecording();
  state.counters["bytes_per_read"] = double(std::filesystem::file_size(path)) / double(i);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RecordRead)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  OffscreenQt offscreen;
  StartUp();
  TkResizeWindow(MainWindow, 1160, 700);
  TkSetState(ModePanel, 3);
  QCoreApplication::processEvents();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutDown();
  return 0;
}
