// The cost of one log line and of refilling the result list, with the log
// already holding 1,000 to 1,000,000 lines: neither may grow with the length
// of the log, nor may appending or painting grow with the operator's
// selection. Also the memory that one log line takes, and the resident
// memory after a day's worth of cyclic reads at 50 ms, every one logged.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/event_loop.h"
#include "bench/resident_memory.h"
#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/cyclic_read.h"
#include "commands/port_commands.h"
#include "commands/result_list.h"
#include "commands/value_formats.h"
#include "serial/link_settings.h"
#include "tests/offscreen_qt.h"
#include "tests/pty_slave.h"
#include "toolkit/toolkit.h"

namespace {

// Afterwards the log holds from lines to 1.1 x lines lines. Filling a
// million takes seconds, so a log already within that range is kept.
void FillLog(int lines) {
  const int present = TkItemCount(LogView);
  if (present >= lines && present <= lines + lines / 10) return;
  ClearLog();
  for (int i = 0; i < lines; ++i) {
    TkAddItem(LogView, "[12:00:00] RX (21 B): 01 03 10 00 00 00 01 00 FF 10 00 FF FF 03 E8");
  }
}

// Runs first, on a log that has held nothing yet: memory freed by a later
// fill would be reused without showing in the resident size.
void BM_MemoryPerLogLine(benchmark::State& state) {
  constexpr int kLines = 1000000;
  double perLine = 0;
  for (auto _ : state) {
    ClearLog();
    QCoreApplication::processEvents();
    malloc_trim(0);
    const long long before = RssBytes();
    FillLog(kLines);
    QCoreApplication::processEvents();
    perLine = double(RssBytes() - before) / kLines;
  }
  state.counters["bytes_per_line"] = perLine;
  ClearLog();
}
BENCHMARK(BM_MemoryPerLogLine)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

// varlona-slave on a pseudo-terminal, answering at once, its registers 0 to
// counting - 1 counting up on every read. Its first line on stdout is the
// device path.
struct Simulator {
  pid_t pid = -1;
  std::string path;
};

bool StartSimulator(Simulator& simulator, int counting) {
  std::vector<std::string> arguments{VARLONA_SLAVE};
  for (int i = 0; i < counting; ++i)
    arguments.insert(arguments.end(), {"--count-up", std::to_string(i)});
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return false;
  simulator.pid = fork();
  if (simulator.pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execv(VARLONA_SLAVE, argv.data());
    _exit(127);
  }
  close(out[1]);
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') simulator.path += c;
  close(out[0]);
  return simulator.pid > 0 && !simulator.path.empty();
}

void StopSimulator(Simulator& simulator) {
  if (simulator.pid <= 0) return;
  kill(simulator.pid, SIGTERM);
  waitpid(simulator.pid, nullptr, 0);
}

// 24 hours of a cyclic read of state.range(0) registers at the least
// interval, 50 ms, against a slave whose values change on every read, so
// that every read is logged in full (two registers: four lines each, eight:
// five) and every value is a point of the plot. The reads follow each other without the
// wait, through the handler the timer calls; the event loop's turn between
// reads (the paint) is taken every 64 reads, since nothing piles up between
// its turns. The figure is the resident size at the end, the whole process.
void BM_DayOfCyclicReads(benchmark::State& state) {
  constexpr int64_t kReads = 24LL * 3600 * 1000 / kMinPollInterval;
  Simulator simulator;
  const int registers = int(state.range(0));
  if (!StartSimulator(simulator, registers)) {
    state.SkipWithError("varlona-slave did not start");
    return;
  }
  TkSetText(PortCombo, simulator.path);
  OpenPortCommand();
  ClearLog();
  QCoreApplication::processEvents();
  malloc_trim(0);
  const long long before = RssBytes();
  for (auto _ : state) {
    StartCyclicRead(3, 0, uint16_t(registers));
    for (int64_t i = 1; i < kReads; ++i) {
      PollTimerCommand();
      if (i % 64 == 0) QCoreApplication::processEvents();
    }
    StopCyclicRead();
    QCoreApplication::processEvents();
  }
  const long long after = RssBytes();
  const int lines = TkItemCount(LogView);
  state.counters["reads"] = double(CyclicRead.requests);
  state.counters["failures"] = double(CyclicRead.failures);
  state.counters["unchanged"] = double(CyclicRead.unchanged);
  state.counters["lines"] = double(lines);
  state.counters["resident_mib"] = double(after) / (1024 * 1024);
  state.counters["bytes_per_line"] = double(after - before) / lines;
  ClosePortCommand();
  StopSimulator(simulator);
  ClearLog();
  malloc_trim(0);
}
BENCHMARK(BM_DayOfCyclicReads)
    ->Arg(2)
    ->Arg(8)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond);

// A cyclic read of a full block at the least interval, 50 ms, every value
// changing at every read: 125 holding registers shown as 32-bit floats
// (state.range(0) 3), or 2,000 coils (1), from a slave on a pseudo-terminal
// that answers each request with values of noise. Every read is logged in full
// (TX, RX, the summary and the value lines) and plotted, the plot's field
// asking for its most curves. The reads follow each other without the wait,
// as above. state.range(1) 64ths of a day are run (8: 3 hours, 216,000
// reads; 64: the whole day): what a read keeps grows with the reads alone,
// in chunks that never move, so the day is the resident size at the end
// and the rest of the day at the growth per read over the run's second
// half. The coils run a shorter part: each read refills 2,000 rows of the
// result list, which takes the benchmark's time but keeps no memory.
void BM_DayOfFullBlocks(benchmark::State& state) {
  constexpr int64_t kDay = 24LL * 3600 * 1000 / kMinPollInterval;
  const uint8_t function = uint8_t(state.range(0));
  const int64_t reads = kDay * state.range(1) / 64;
  const int count = function == 1 ? 2000 : 125;
  PtySlave slave;
  if (!slave.Ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  // Values new at every request and without a pattern, so that the log's
  // packing of its blocks gains nothing on them: the worst case.
  std::atomic<uint32_t> turn{0};
  auto noise = [](uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x ^ (x >> 16);
  };
  slave.SetResponder([&turn, noise](const std::vector<uint8_t>& request) {
    const uint32_t now = turn++ * 65536;
    if (request.size() > 1 && request[1] == 1) {
      return BitAnswer(request, [&](uint16_t a) { return uint8_t(noise(now + a) & 1); });
    }
    return RegisterAnswer(request, [&](uint16_t a) { return uint16_t(noise(now + a)); });
  });
  TkSetText(PortCombo, slave.Path());
  OpenPortCommand();
  if (!PortIsOpen()) {
    state.SkipWithError("the port did not open");
    return;
  }
  TkSetState(FormatCombo, int(ValueFormat::Float32ABCD));
  TkSetText(TrendRegistersField, "0-15");
  ClearLog();
  QCoreApplication::processEvents();
  malloc_trim(0);
  const long long before = RssBytes();
  long long half = 0;
  for (auto _ : state) {
    StartCyclicRead(function, 0, uint16_t(count));
    for (int64_t i = 1; i < reads; ++i) {
      PollTimerCommand();
      if (i % 64 == 0) QCoreApplication::processEvents();
      if (i == reads / 2) half = RssBytes();
      if (i % (kDay / 64) == 0) {
        std::fprintf(stderr, "%lld reads: %.0f MiB\n", (long long)i,
                     double(RssBytes()) / (1024 * 1024));
      }
    }
    StopCyclicRead();
    QCoreApplication::processEvents();
  }
  const long long after = RssBytes();
  const double perRead = double(after - half) / double(reads - reads / 2);
  state.counters["reads"] = double(CyclicRead.requests);
  state.counters["failures"] = double(CyclicRead.failures);
  state.counters["unchanged"] = double(CyclicRead.unchanged);
  state.counters["lines"] = double(TkItemCount(LogView));
  state.counters["resident_mib"] = double(after) / (1024 * 1024);
  state.counters["bytes_per_read"] = perRead;
  state.counters["first_half_bytes_per_read"] = double(half - before) / double(reads / 2);
  state.counters["day_mib"] = (double(after) + perRead * double(kDay - reads)) / (1024 * 1024);
  ClosePortCommand();
  ClearLog();
  TkSetText(TrendRegistersField, "");
  malloc_trim(0);
}
BENCHMARK(BM_DayOfFullBlocks)
    ->Args({3, 8})
    ->Args({1, 2})
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond);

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

// An operator's selection among the newest lines, in view: every other line,
// as Ctrl+clicks would make it, so that each line is a run of its own, the
// most the selection's lookups can meet. The shorter log takes 500, the
// longer 10,000: the picture painted is the same.
void SelectLines(int selected) {
  TkSetState(LogView, TkItemCount(LogView) - 1);
  const int last = TkItemCount(LogView) - 1;
  for (int i = 0; i < selected; ++i) TkSelectItems(LogView, last - 2 * i, last - 2 * i);
}

// A log line with the selection above in place: LogLine selects its line
// alone, so the selection is made again, untimed, before each line. Made
// of one Shift range, as most are; of 10,000 runs it takes them all away.
void BM_LogLineWithSelection(benchmark::State& state) {
  FillLog(int(state.range(0)));
  QCoreApplication::processEvents();
  const int lines = int(state.range(1));
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int last = TkItemCount(LogView) - 1;
    TkSelectItems(LogView, last - lines + 1, last);
    state.ResumeTiming();
    LogLine("TX (8 B): 01 03 00 64 00 08 05 D3");
    if (++n % 64 == 0) QCoreApplication::processEvents();
  }
  state.counters["lines"] = double(TkItemCount(LogView));
}
BENCHMARK(BM_LogLineWithSelection)->Args({1000000, 10000})->Unit(benchmark::kMicrosecond);

// Lines appended while the selection stays, painted as the event loop
// would paint them.
void BM_AppendWithSelection(benchmark::State& state) {
  FillLog(int(state.range(0)));
  SelectLines(int(state.range(1)));
  QCoreApplication::processEvents();
  int n = 0;
  for (auto _ : state) {
    TkAddItem(LogView, "[12:00:00] TX (8 B): 01 03 00 64 00 08 05 D3");
    if (++n % 64 == 0) QCoreApplication::processEvents();
  }
  state.counters["selected"] = double(TkSelectedCount(LogView));
}
BENCHMARK(BM_AppendWithSelection)
    ->Args({1000, 500})
    ->Args({1000000, 10000})
    ->Unit(benchmark::kMicrosecond);

// One paint of the log's visible lines, the selected ones highlighted.
void BM_PaintLog(benchmark::State& state) {
  FillLog(int(state.range(0)));
  SelectLines(int(state.range(1)));
  QCoreApplication::processEvents();
  for (auto _ : state) TkPaintNow(LogView);
  state.counters["selected"] = double(TkSelectedCount(LogView));
}
BENCHMARK(BM_PaintLog)->Args({1000, 500})->Args({1000000, 10000})->Unit(benchmark::kMicrosecond);

// What a read of 125 registers does to the result list after its log lines.
void BM_RefillResultList(benchmark::State& state) {
  FillLog(int(state.range(0)));
  QCoreApplication::processEvents();
  std::vector<uint16_t> values(125);
  for (size_t i = 0; i < values.size(); ++i) values[i] = uint16_t(i * 257);
  int n = 0;
  for (auto _ : state) {
    ShowResults(0, values, 125, false, false);
    if (++n % 4 == 0) QCoreApplication::processEvents();
  }
  state.counters["lines"] = double(TkItemCount(LogView));
}
BENCHMARK(BM_RefillResultList)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  OffscreenQt offscreen;
  StartUp();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutDown();
  return 0;
}
