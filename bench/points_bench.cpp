// The tab "Datenpunkte" through the window (offscreen): rounds of 64 data
// points over slave ids 1 to 16, four each at 0, 1, 2 and 10, against the
// simulator paced at 19,200 8E1, beside a libmodbus loop doing the same 16
// reads in the same run, the two taking turns block by block; the window's
// longest stall between two events with 500 rows at 115,200 8N1; and the
// opening of a list of 10,000 rows. Prints one "key value" line per figure.
#include <modbus.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "bench/simulator_process.h"
#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/point_commands.h"
#include "commands/point_list.h"
#include "commands/point_list_file.h"
#include "commands/point_rounds.h"
#include "commands/port_commands.h"
#include "modbus/read_plan.h"
#include "serial/serial_port.h"
#include "serial/wire_time.h"
#include "tests/offscreen_qt.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

constexpr int kBlocks = 8;         /* turns of each master */
constexpr int kRoundsPerBlock = 5; /* rounds of each master in a turn */
constexpr int kStallRunMicros = 10000000;

int64_t CpuMicros() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (int64_t(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
         usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

int64_t Median(std::vector<int64_t> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void Choose(int combo, const std::string& caption) {
  for (int i = 0; i < TkItemCount(combo); ++i) {
    if (TkItemText(combo, i) == caption) TkSetState(combo, i);
  }
}

// A list file of the points in the system's temporary folder; its path.
std::string WriteList(const std::vector<DataPoint>& points, const char* name) {
  const std::string path = std::string("/tmp/varlona-points-bench-") + name + ".csv";
  std::ofstream(path, std::ios::binary) << PointListText(points);
  return path;
}

// The names are appended to, not added, and the unit copied, not assigned
// from a literal: g++ 12 at -O3 warns (-Wrestrict) of an overlap in the
// replace that either inlines.
DataPoint Point(const std::string& name, int slave, int address, const std::string& unit = "") {
  DataPoint point;
  point.name = name;
  point.slave = uint8_t(slave);
  point.address = uint16_t(address);
  point.unit = unit;
  return point;
}

// The events of the loop until the round under way has ended.
void RunRound() {
  DispatchEvent({TkEventKind::Control, MainWindow, ReadPointsButton, 0});
  while (PointRoundRunning()) DispatchEvent(TkWaitEvent());
}

struct Rounds {
  std::vector<int64_t> wallMicros;
  int64_t cpuMicros = 0;
  int64_t failed = 0;
};

// The events waiting, the window's painting among them, taken.
void TakeWaitingEvents() {
  for (TkEvent event; TkPollEvent(event);) DispatchEvent(event);
}

// Rounds of "Einmal lesen", each timed from the command to its end. What
// the window paints between two rounds, as it does in a cycle's interval,
// counts in the CPU time, not in the round's.
void VarlonaRounds(const std::string& device, Rounds& rounds) {
  TkSetText(PortCombo, device);
  OpenPortCommand();
  TakeWaitingEvents();
  const int64_t cpu = CpuMicros();
  for (int i = 0; i < kRoundsPerBlock; ++i) {
    const int64_t start = ElapsedMicroseconds();
    RunRound();
    rounds.wallMicros.push_back(ElapsedMicroseconds() - start);
    TakeWaitingEvents();
  }
  rounds.cpuMicros += CpuMicros() - cpu;
  for (const PointRow& row : PointRows) rounds.failed += row.failures;
  ClosePortCommand();
  ClearLog();
}

void LibmodbusRounds(const std::string& device, Rounds& rounds) {
  modbus_t* context = modbus_new_rtu(device.c_str(), 19200, 'E', 8, 1);
  modbus_set_response_timeout(context, 1, 0);
  if (modbus_connect(context) != 0) {
    modbus_free(context);
    rounds.failed += kRoundsPerBlock * 16;
    return;
  }
  uint16_t registers[11];
  for (int i = 0; i < kRoundsPerBlock; ++i) {
    const int64_t cpu = CpuMicros(), start = ElapsedMicroseconds();
    for (int slave = 1; slave <= 16; ++slave) {
      modbus_set_slave(context, slave);
      if (modbus_read_registers(context, 0, 11, registers) != 11) ++rounds.failed;
    }
    rounds.wallMicros.push_back(ElapsedMicroseconds() - start);
    rounds.cpuMicros += CpuMicros() - cpu;
  }
  modbus_close(context);
  modbus_free(context);
}

// 64 points over 16 slaves at 19,200 8E1: the requests of a round, its time
// against the wire limit of those requests and against libmodbus.
bool SixteenSlaves() {
  SimulatorProcess simulator;
  if (!StartSimulator(VARLONA_SLAVE, {"--ids", "1-16", "--baud", "19200", "--parity", "even"},
                      &simulator)) {
    return false;
  }
  Choose(BaudCombo, "19200");
  Choose(ParityCombo, "Even");
  std::vector<DataPoint> points;
  for (int slave = 1; slave <= 16; ++slave) {
    for (int address : {0, 1, 2, 10}) {
      points.push_back(Point(std::string("S")
                                 .append(std::to_string(slave))
                                 .append(" R")
                                 .append(std::to_string(address)),
                             slave, address));
    }
  }
  OpenPointList(WriteList(points, "sixteen"));
  std::vector<PlanPoint> planned;
  for (const DataPoint& point : points)
    planned.push_back({point.slave, 3, point.address, 1, false});
  const int64_t characterBits = CharacterBits(8, 2, 1.0f);
  const std::vector<PlannedRead> plan = PlanRound(planned, ReadAlongOnLine(19200, characterBits));
  int64_t wire = 0;
  for (const PlannedRead& read : plan) wire += ReadWireMicros(read, 19200, characterBits);

  Rounds ours, theirs;
  for (int block = 0; block < kBlocks; ++block) {
    // The order swaps every block, so that noise on the machine hits both.
    if (block % 2 == 0) {
      VarlonaRounds(simulator.path, ours);
      LibmodbusRounds(simulator.path, theirs);
    } else {
      LibmodbusRounds(simulator.path, theirs);
      VarlonaRounds(simulator.path, ours);
    }
  }
  StopSimulator(&simulator);
  const std::string stats = TkGetText(PointStatsLabel);
  int requests = 0;
  std::sscanf(stats.c_str() + stats.find(" in ") + 4, "%d", &requests);
  const int64_t rounds = int64_t(ours.wallMicros.size());
  std::printf("sixteen_points %zu\n", points.size());
  std::printf("sixteen_requests %d\n", requests);
  std::printf("sixteen_planned %zu\n", plan.size());
  std::printf("sixteen_wire_us %lld\n", (long long)wire);
  std::printf("sixteen_varlona_round_us %lld\n", (long long)Median(ours.wallMicros));
  std::printf("sixteen_libmodbus_round_us %lld\n", (long long)Median(theirs.wallMicros));
  std::printf("sixteen_varlona_least_us %lld\n",
              (long long)*std::min_element(ours.wallMicros.begin(), ours.wallMicros.end()));
  std::printf("sixteen_libmodbus_least_us %lld\n",
              (long long)*std::min_element(theirs.wallMicros.begin(), theirs.wallMicros.end()));
  std::printf("sixteen_varlona_cpu_us %.1f\n", double(ours.cpuMicros) / double(rounds));
  std::printf("sixteen_libmodbus_cpu_us %.1f\n",
              double(theirs.cpuMicros) / double(theirs.wallMicros.size()));
  std::printf("sixteen_rounds %lld\n", (long long)rounds);
  std::printf("sixteen_varlona_failed %lld\n", (long long)ours.failed);
  std::printf("sixteen_libmodbus_failed %lld\n", (long long)theirs.failed);
  std::fflush(stdout);
  return true;
}

// 500 rows, 50 on each of 10 slaves 30 registers apart, so that no gap is
// read along at 115,200 8N1: 500 requests a round, cyclically at 50 ms.
// The longest any handler held the loop is the longest the window waited.
bool FiveHundredRows() {
  SimulatorProcess simulator;
  if (!StartSimulator(VARLONA_SLAVE, {"--ids", "1-10", "--baud", "115200"}, &simulator)) {
    return false;
  }
  Choose(BaudCombo, "115200");
  Choose(ParityCombo, "None");
  std::vector<DataPoint> points;
  for (int slave = 1; slave <= 10; ++slave) {
    for (int k = 0; k < 50; ++k) {
      points.push_back(Point(
          std::string("Punkt ").append(std::to_string(slave)).append(".").append(std::to_string(k)),
          slave, 30 * k));
    }
  }
  TkSetText(PortCombo, simulator.path);
  OpenPortCommand();
  ResetPoints();
  TkClearItems(PointList);
  const int64_t openStart = ElapsedMicroseconds();
  OpenPointList(WriteList(points, "five-hundred"));
  const int64_t openMicros = ElapsedMicroseconds() - openStart;
  TkSetState(PointIntervalSpin, 50);
  TkSetState(PointCyclicCheck, 1);
  DispatchEvent({TkEventKind::Control, MainWindow, PointCyclicCheck, 0});
  std::vector<int64_t> handlers;
  int64_t longest = 0;
  int longestId = 0;
  const int64_t end = ElapsedMicroseconds() + kStallRunMicros;
  // To the end of the round under way at the end of the run, so that the
  // counters tell a whole one.
  while (ElapsedMicroseconds() < end || PointRoundRunning()) {
    const TkEvent event = TkWaitEvent();
    const int64_t start = ElapsedMicroseconds();
    DispatchEvent(event);
    const int64_t took = ElapsedMicroseconds() - start;
    handlers.push_back(took);
    if (took > longest) {
      longest = took;
      longestId = event.id;
    }
  }
  std::sort(handlers.begin(), handlers.end());
  const int64_t p99 = handlers[handlers.size() * 99 / 100];
  TkSetState(PointCyclicCheck, 0);
  DispatchEvent({TkEventKind::Control, MainWindow, PointCyclicCheck, 0});
  const std::string stats = TkGetText(PointStatsLabel);
  int requests = 0, roundMs = 0;
  std::sscanf(stats.c_str() + stats.find(" in ") + 4, "%d", &requests);
  std::sscanf(stats.c_str() + stats.find(", ", stats.find(" in ")) + 2, "%d", &roundMs);
  ClosePortCommand();
  StopSimulator(&simulator);
  std::printf("rows500_requests %d\n", requests);
  std::printf("rows500_round_ms %d\n", roundMs);
  std::printf("rows500_events %zu\n", handlers.size());
  std::printf("rows500_p99_stall_us %lld\n", (long long)p99);
  std::printf("rows500_longest_stall_us %lld\n", (long long)longest);
  std::printf("rows500_longest_stall_id %d\n", longestId);
  std::printf("rows500_open_us %lld\n", (long long)openMicros);
  std::fflush(stdout);
  return true;
}

// A list file of 10,000 rows: read alone, and opened into the window.
void TenThousandRows() {
  std::vector<DataPoint> points;
  for (int i = 0; i < 10000; ++i) {
    DataPoint point =
        Point(std::string("Datenpunkt ").append(std::to_string(i)), 1 + i % 247, i, "V");
    point.format = i % 3 == 0 ? ValueFormat::Float32CDAB : ValueFormat::Signed16;
    point.factor = i % 2 == 0 ? 0.1 : 1;
    points.push_back(point);
  }
  const std::string path = WriteList(points, "ten-thousand");
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<DataPoint> read;
  std::vector<int64_t> parse;
  for (int i = 0; i < 5; ++i) {
    const int64_t start = ElapsedMicroseconds();
    ReadPointList(text, 1, read);
    parse.push_back(ElapsedMicroseconds() - start);
  }
  std::vector<int64_t> open;
  for (int i = 0; i < 5; ++i) {
    ResetPoints();
    TkClearItems(PointList);
    const int64_t start = ElapsedMicroseconds();
    OpenPointList(path);
    open.push_back(ElapsedMicroseconds() - start);
  }
  std::printf("rows10000_read %zu\n", read.size());
  std::printf("rows10000_parse_us %lld\n", (long long)Median(parse));
  std::printf("rows10000_open_us %lld\n", (long long)Median(open));
  std::fflush(stdout);
  unlink(path.c_str());
}

}  // namespace

int main() {
  OffscreenQt offscreen;
  StartUp();
  TkSetState(ModePanel, 5);
  const bool ok = SixteenSlaves() && FiveHundredRows();
  TenThousandRows();
  ShutDown();
  return ok ? 0 : 1;
}
