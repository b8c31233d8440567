// The tab "Mithören" through the event loop, offscreen, on a pseudo-terminal
// whose far end plays a bus at 115,200 8N1 that a master polls back to back
// (FC03 of 10 registers, each frame paced at its wire time, the silence of
// 1.75 ms after each): the main thread's CPU per transaction heard and as a
// share of one core. Then a day of that traffic in memory: the same
// transactions as fast as the line takes them, the resident memory they add
// with the list and the log, per transaction and for the transactions of 24
// hours. Last, the search of the settings against the simulator's bus at
// 4 settings, a master polling at 10 frames a second (a request and its
// answer every 200 ms): the time from the press to the settings found; and
// the worst case of a real adapter, which hears nothing at the wrong
// settings, with a master polling every 100 ms.
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/event_loop.h"
#include "bench/resident_memory.h"
#include "commands/activity_log.h"
#include "commands/bus_monitor.h"
#include "commands/control_ids.h"
#include "modbus/frame.h"
#include "serial/line_options.h"
#include "serial/wire_time.h"
#include "tests/offscreen_qt.h"
#include "tests/simulator_process.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int64_t kBaud = 115200;
constexpr int kRegisters = 10;
const int64_t kSilenceMicros = FrameSilenceMicros(kBaud, 8, 0, 1.0f);

std::vector<uint8_t> Sealed(std::vector<uint8_t> frame) {
  const uint16_t crc = Crc16(frame.data(), int64_t(frame.size()));
  frame.push_back(uint8_t(crc & 0xFF));
  frame.push_back(uint8_t(crc >> 8));
  return frame;
}

std::vector<uint8_t> Answer(int n) {
  std::vector<uint8_t> frame = {0x01, 0x03, 2 * kRegisters};
  for (int i = 0; i < kRegisters; ++i) {
    frame.push_back(uint8_t((n + i) >> 8));
    frame.push_back(uint8_t(n + i));
  }
  return Sealed(frame);
}

int64_t WireMicros(size_t n) {
  return WireTimeMicros(int64_t(n), kBaud, 8, 0, 1.0f);
}

int64_t ThreadCpuMicros() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return int64_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec +
         usage.ru_stime.tv_usec;
}

void SleepUntil(timespec& at, int64_t micros) {
  at.tv_nsec += long(micros * 1000);
  while (at.tv_nsec >= 1000000000) {
    at.tv_nsec -= 1000000000;
    ++at.tv_sec;
  }
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
}

// The master and its slave on the far end: count transactions, paced at the
// wire time or as fast as the line takes them.
void PlayBus(int fd, int count, bool paced, std::atomic<bool>& done) {
  const std::vector<uint8_t> request = Sealed({0x01, 0x03, 0x00, 0x00, 0x00, kRegisters});
  timespec at{};
  clock_gettime(CLOCK_MONOTONIC, &at);
  for (int n = 0; n < count; ++n) {
    const std::vector<uint8_t> answer = Answer(n);
    for (const std::vector<uint8_t>* frame : {&request, &answer}) {
      size_t written = 0;
      while (written < frame->size()) {
        const ssize_t put = write(fd, frame->data() + written, frame->size() - written);
        if (put > 0) written += size_t(put);
      }
      if (paced) SleepUntil(at, WireMicros(frame->size()) + kSilenceMicros);
    }
  }
  done = true;
}

struct Run {
  int64_t wallMicros, cpuMicros, rows;
};

// Listening while the far end plays count transactions, the event loop
// turning; until every one is a row.
Run Listen(int master, int count, bool paced) {
  TkClearItems(MonitorList);
  ClearLog();
  DispatchEvent({TkEventKind::Control, MainWindow, MonitorButton, 0});
  std::atomic<bool> done = false;
  const int64_t cpu = ThreadCpuMicros();
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  std::thread bus(PlayBus, master, count, paced, std::ref(done));
  while (!done || TkItemCount(MonitorList) < count) DispatchEvent(TkWaitEvent());
  bus.join();
  clock_gettime(CLOCK_MONOTONIC, &end);
  const int64_t used = ThreadCpuMicros() - cpu;
  DispatchEvent({TkEventKind::Control, MainWindow, MonitorButton, 0});
  return {int64_t(end.tv_sec - start.tv_sec) * 1000000 + (end.tv_nsec - start.tv_nsec) / 1000, used,
          TkItemCount(MonitorList)};
}

// The seconds from "Einstellungen erkennen" to its end, the simulator at
// baud, parity and stop bits and mbpoll polling it every periodMs (or as
// fast as it goes, when that is longer); what the counters line said in
// said. As a real adapter: a listener at any other setting hears nothing,
// and the bytes come in pieces of a latency timer of 16 ms.
double SecondsToFind(const char* baud, const char* parity, const char* stopBits, int periodMs,
                     bool realAdapter, std::string& said) {
  const std::string link =
      (std::filesystem::temp_directory_path() / ("varlona-bench-bus-" + std::to_string(getpid())))
          .string();
  std::vector<std::string> args = {"--line-check", "--baud", baud,    "--parity", parity,
                                   "--stop-bits",  stopBits, "--bus", link};
  if (realAdapter) args.insert(args.end(), {"--bus-drop-mismatch", "--bus-latency", "16"});
  Simulator sim(args);
  std::atomic<bool> done = false;
  std::thread master([&] {
    const std::string poll = std::string("mbpoll -m rtu -b ") + baud + " -P " + parity + " -s " +
                             stopBits + " -1 -o 0.2 " + sim.Path() + " >/dev/null 2>&1";
    auto next = std::chrono::steady_clock::now();
    while (!done) {
      [[maybe_unused]] const int code = std::system(poll.c_str());
      next = std::max(next + std::chrono::milliseconds(periodMs), std::chrono::steady_clock::now());
      std::this_thread::sleep_until(next);
    }
  });
  TkSetText(PortCombo, link);
  const auto start = std::chrono::steady_clock::now();
  DispatchEvent({TkEventKind::Control, MainWindow, DetectSettingsButton, 0});
  while (TkGetText(DetectSettingsButton) != "Einstellungen erkennen") {
    DispatchEvent(TkWaitEvent());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  done = true;
  master.join();
  said = TkGetText(MonitorCountsLabel);
  return seconds;
}

// What saving MonitorList's rows as a capture file adds to the resident
// size at its peak: a piece at a time, as "Als pcap speichern..." saves it
// (whole false), or made whole in memory first, as it was saved before.
long long SaveGrowth(bool whole) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("varlona-bench-" + std::to_string(getpid())))
          .string();
  ResetPeakRss();
  const long long before = RssBytes();
  if (whole) {
    std::string file, piece;
    for (auto next = CapturePieces(); next(piece);) file += piece;
    TkSaveFile(path, file);
  } else {
    TkSaveFile(path, CapturePieces());
  }
  const long long growth = PeakRssBytes() - before;
  std::filesystem::remove(path);
  return growth;
}

}  // namespace

int main(int argc, char** argv) {
  const int paced = argc > 1 ? std::atoi(argv[1]) : 3000;
  const int day = argc > 2 ? std::atoi(argv[2]) : 300000;
  OffscreenQt offscreen;
  StartUp();
  int master = -1, slave = -1;
  char path[256];
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&master, &slave, path, &raw, nullptr) != 0) return 1;
  TkSetText(PortCombo, path);
  TkSetState(BaudCombo, OptionIndex(kBaudOptions, kBaud));
  TkSetState(ParityCombo, OptionIndex(kParityOptions, 0));
  TkSetState(StopBitsCombo, OptionIndex(kStopBitsOptions, 1));

  const Run run = Listen(master, paced, true);
  const int64_t perTransaction =
      WireMicros(8) + WireMicros(5 + 2 * kRegisters) + 2 * kSilenceMicros;
  std::printf("paced_transactions %lld\n", (long long)run.rows);
  std::printf("paced_wall_us %lld\n", (long long)run.wallMicros);
  std::printf("paced_cpu_us %lld\n", (long long)run.cpuMicros);
  std::printf("paced_cpu_per_transaction_us %.2f\n", double(run.cpuMicros) / double(run.rows));
  std::printf("paced_cpu_percent %.2f\n", 100.0 * double(run.cpuMicros) / double(run.wallMicros));
  std::printf("wire_per_transaction_us %lld\n", (long long)perTransaction);
  std::printf("save_small_rows %d\n", TkItemCount(MonitorList));
  std::printf("save_small_streamed_peak_kib %lld\n", SaveGrowth(false) / 1024);

  const long long before = RssBytes();
  const Run fast = Listen(master, day, false);
  const long long after = RssBytes();
  const double bytes = double(after - before) / double(fast.rows);
  const double dayTransactions = 86400.0 * 1e6 / double(perTransaction);
  std::printf("day_sample_transactions %lld\n", (long long)fast.rows);
  std::printf("day_bytes_per_transaction %.1f\n", bytes);
  std::printf("day_transactions %.0f\n", dayTransactions);
  std::printf("day_resident_mib %.0f\n", (double(before) + bytes * dayTransactions) / 1048576.0);
  const double fileBytes = double((16 + 28) * 2 + 8 + 5 + 2 * kRegisters) * dayTransactions;
  std::printf("day_capture_file_mib %.0f\n", fileBytes / 1048576.0);
  std::printf("save_rows %d\n", TkItemCount(MonitorList));
  const long long streamed = SaveGrowth(false);
  std::printf("save_streamed_peak_kib %lld\n", streamed / 1024);
  const double whole = double(SaveGrowth(true)) / double(fast.rows);
  std::printf("save_whole_peak_per_transaction %.1f\n", whole);
  std::printf("day_save_streamed_peak_mib %.0f\n",
              (double(before) + bytes * dayTransactions + double(streamed)) / 1048576.0);
  std::printf("day_save_whole_peak_mib %.0f\n",
              (double(before) + (bytes + whole) * dayTransactions) / 1048576.0);
  std::fflush(stdout);

  const struct {
    const char *key, *baud, *parity, *stopBits;
    int periodMs;
    bool realAdapter;
  } settings[] = {{"s9600E1", "9600", "even", "1", 200, false},
                  {"s19200N2", "19200", "none", "2", 200, false},
                  {"s115200E1", "115200", "even", "1", 200, false},
                  {"s1200O1", "1200", "odd", "1", 200, false},
                  // The worst case of a master polling every 100 ms: the
                  // last setting but one (at the last, 1200 baud, a poll
                  // takes longer than that), nothing heard at the others.
                  {"adapter2400O1", "2400", "odd", "1", 100, true},
                  {"adapter1200O1", "1200", "odd", "1", 100, true}};
  for (const auto& setting : settings) {
    std::string said;
    const double seconds = SecondsToFind(setting.baud, setting.parity, setting.stopBits,
                                         setting.periodMs, setting.realAdapter, said);
    std::printf("%s_found_s %.2f\n", setting.key, seconds);
    std::printf("%s_said %s\n", setting.key, said.c_str());
    std::fflush(stdout);
  }
  ShutDown();
  close(master);
  close(slave);
  return 0;
}
