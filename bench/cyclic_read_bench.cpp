// A cyclic read through the window (offscreen) and mbpoll -l, the terminal
// poller, side by side in one run against the simulator at 115,200 baud, a
// fresh one for each run: the CPU time per cycle and the period over interval plus
// transaction, for a read of 2 registers and one of 125 shown as floats.
// Prints one "key value" line per figure.
//
// usage: cyclic_read_bench [KEY]   (KEY: one case alone, fc03x2 or fc03x125float)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "bench/simulator_process.h"
#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/cyclic_read.h"
#include "commands/port_commands.h"
#include "modbus/transactions.h"
#include "serial/serial_port.h"
#include "tests/offscreen_qt.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

constexpr int64_t kBaud = 115200;
constexpr int kIntervalMs = 50;
constexpr int64_t kRunMicros = 15000000;   /* each master polls this long */
constexpr int64_t kSettleMicros = 2000000; /* and before that, not counted */

struct Case {
  const char* key;
  int registers;      /* Varlona's count */
  const char* format; /* the caption in FormatCombo */
  std::vector<std::string> mbpollType;
  int mbpollValues; /* mbpoll's count: floats are two registers */
  bool changing;    /* every register counts up on every read, so that every read is logged */
};

const Case kCases[] = {
    {"fc03x2", 2, "Hex / Dezimal", {"-t", "4"}, 2, false},
    {"fc03x125float", 125, "32 Bit Gleitkomma (ABCD)", {"-t", "4:float", "-B"}, 62, false},
    {"fc03x125floatchanging", 125, "32 Bit Gleitkomma (ABCD)", {"-t", "4:float", "-B"}, 62, true},
};

// The simulator's arguments for a case: the line's speed, and every
// register read counting up where the case's values change.
std::vector<std::string> SimulatorArguments(const Case& c) {
  std::vector<std::string> arguments = {"--baud", std::to_string(kBaud)};
  for (int i = 0; c.changing && i < c.registers; ++i) {
    arguments.insert(arguments.end(), {"--count-up", std::to_string(i)});
  }
  return arguments;
}

int64_t CpuMicros(const rusage& usage) {
  return (int64_t(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
         usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

int64_t OwnCpuMicros() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return CpuMicros(usage);
}

void Choose(int combo, const std::string& caption) {
  for (int i = 0; i < TkItemCount(combo); ++i) {
    if (TkItemText(combo, i) == caption) TkSetState(combo, i);
  }
}

// The median wall time of one read of count registers, alone: the
// transaction that each cycle's period holds besides the interval.
int64_t TransactionMicros(int count) {
  std::vector<int64_t> times;
  std::vector<uint16_t> values;
  for (int i = 0; i < 21; ++i) {
    const int64_t start = ElapsedMicroseconds();
    ReadRegisters(3, 0, uint16_t(count), values);
    times.push_back(ElapsedMicroseconds() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

struct Run {
  int64_t cycles = 0;
  int64_t cpuMicros = 0;
  int64_t wallMicros = 0;
  int64_t failures = 0;
};

// The cyclic read of the read tab, through the event loop as the tool
// runs it, after a second to settle.
Run Varlona(const Case& c, int64_t* transactionMicros) {
  SimulatorProcess simulator;
  if (!StartSimulator(VARLONA_SLAVE, SimulatorArguments(c), &simulator)) return {};
  TkSetText(PortCombo, simulator.path);
  OpenPortCommand();
  *transactionMicros = TransactionMicros(c.registers);
  TkSetText(ReadAddressField, "0");
  TkSetText(ReadCountField, std::to_string(c.registers));
  Choose(FormatCombo, c.format);
  TkSetState(IntervalSpin, kIntervalMs);
  TkSetState(CyclicCheck, 1);
  // The button takes the focus as a click gives it, so that no cursor
  // blinks in the port field.
  TkWidget(ReadButton)->setFocus();
  DispatchEvent({TkEventKind::Control, MainWindow, ReadButton, 0});
  auto runFor = [](int64_t micros) {
    const int64_t end = ElapsedMicroseconds() + micros;
    while (ElapsedMicroseconds() < end) DispatchEvent(TkWaitEvent());
  };
  runFor(kSettleMicros);
  Run run;
  const int64_t requests = CyclicRead.requests;
  const int64_t failures = CyclicRead.failures;
  const int64_t cpu = OwnCpuMicros();
  const int64_t start = ElapsedMicroseconds();
  runFor(kRunMicros);
  run.cycles = CyclicRead.requests - requests;
  run.failures = CyclicRead.failures - failures;
  run.cpuMicros = OwnCpuMicros() - cpu;
  run.wallMicros = ElapsedMicroseconds() - start;
  StopCyclicRead();
  ClosePortCommand();
  ClearLog();
  StopSimulator(&simulator);
  return run;
}

// mbpoll -l for runMicros against a simulator of its own, its output into
// a file, ended by SIGINT as an operator ends it; its polls counted by the
// statistics it prints at its end. Each run has a simulator of its own: an
// answer cut off by the end of a run would come in after mbpoll has put
// back the terminal's echo, and the simulator would take it for requests.
Run Mbpoll(const Case& c, int64_t runMicros) {
  SimulatorProcess simulator;
  if (!StartSimulator(VARLONA_SLAVE, SimulatorArguments(c), &simulator)) return {};
  const std::string& device = simulator.path;
  char output[] = "/tmp/varlona-mbpoll-XXXXXX";
  const int fd = mkstemp(output);
  std::vector<std::string> arguments = {"mbpoll",
                                        "-m",
                                        "rtu",
                                        "-b",
                                        std::to_string(kBaud),
                                        "-d",
                                        "8",
                                        "-s",
                                        "1",
                                        "-P",
                                        "none",
                                        "-a",
                                        "1",
                                        "-0",
                                        "-r",
                                        "0",
                                        "-c",
                                        std::to_string(c.mbpollValues),
                                        "-l",
                                        std::to_string(kIntervalMs)};
  arguments.insert(arguments.end(), c.mbpollType.begin(), c.mbpollType.end());
  arguments.push_back(device);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int64_t start = ElapsedMicroseconds();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, STDOUT_FILENO);
    execvp("mbpoll", argv.data());
    _exit(127);
  }
  close(fd);
  SleepMicroseconds(runMicros);
  kill(pid, SIGINT);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run run;
  run.wallMicros = ElapsedMicroseconds() - start;
  run.cpuMicros = CpuMicros(usage);
  // Its count at the end: "N frames transmitted, M received, ...".
  std::ifstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    long long sent = 0, received = 0;
    if (std::sscanf(line.c_str(), "%lld frames transmitted, %lld received", &sent, &received) ==
        2) {
      run.cycles = received;
      run.failures = sent - received;
    }
  }
  unlink(output);
  StopSimulator(&simulator);
  return run;
}

// mbpoll's polls alone: a short run taken from a long one, so that neither
// its start nor its end counts. A run with a failed poll, whose timeout
// would count as a cycle's time, is run again, and so is a pair whose
// polls came faster than the interval and the transaction allow: mbpoll's
// start now and then takes a second longer.
Run MbpollPolls(const Case& c, int64_t transactionMicros) {
  auto clean = [&](int64_t micros) {
    Run run;
    for (int attempt = 0; attempt < 3; ++attempt) {
      run = Mbpoll(c, micros);
      if (run.cycles > 0 && run.failures == 0) break;
    }
    return run;
  };
  Run polls;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const Run shortRun = clean(kSettleMicros);
    const Run longRun = clean(kSettleMicros + kRunMicros);
    polls = {longRun.cycles - shortRun.cycles, longRun.cpuMicros - shortRun.cpuMicros,
             longRun.wallMicros - shortRun.wallMicros, shortRun.failures + longRun.failures};
    const int64_t least = (kIntervalMs * 1000 + transactionMicros) * polls.cycles * 99 / 100;
    if (polls.cycles > 0 && polls.wallMicros >= least) break;
  }
  return polls;
}

}  // namespace

int main(int argc, char** argv) {
  OffscreenQt offscreen;
  StartUp();
  Choose(BaudCombo, std::to_string(kBaud));
  std::printf("interval_us %d\n", kIntervalMs * 1000);
  for (const Case& c : kCases) {
    if (argc > 1 && std::string(argv[1]) != c.key) continue;
    int64_t transaction = 0;
    const Run ours = Varlona(c, &transaction);
    const Run theirs = MbpollPolls(c, transaction);
    if (ours.cycles == 0 || theirs.cycles == 0) {
      std::fprintf(stderr, "%s: no cycles (%lld, %lld)\n", c.key, (long long)ours.cycles,
                   (long long)theirs.cycles);
      return 1;
    }
    std::printf("%s_transaction_us %lld\n", c.key, (long long)transaction);
    std::printf("%s_varlona_cycles %lld\n", c.key, (long long)ours.cycles);
    std::printf("%s_varlona_cpu_us %.1f\n", c.key, double(ours.cpuMicros) / double(ours.cycles));
    std::printf("%s_varlona_period_us %.1f\n", c.key,
                double(ours.wallMicros) / double(ours.cycles));
    std::printf("%s_varlona_failures %lld\n", c.key, (long long)ours.failures);
    std::printf("%s_mbpoll_cycles %lld\n", c.key, (long long)theirs.cycles);
    std::printf("%s_mbpoll_failures %lld\n", c.key, (long long)theirs.failures);
    std::printf("%s_mbpoll_cpu_us %.1f\n", c.key, double(theirs.cpuMicros) / double(theirs.cycles));
    std::printf("%s_mbpoll_period_us %.1f\n", c.key,
                double(theirs.wallMicros) / double(theirs.cycles));
    std::fflush(stdout);
  }
  ShutDown();
  return 0;
}
