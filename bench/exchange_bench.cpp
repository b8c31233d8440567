// Varlona's transactions and libmodbus's master side by side in one run, with
// the same frames against the same slave: an unpaced pseudo-terminal slave
// forked from this program, and the simulator paced at the line rate. Varlona
// and libmodbus take turns block by block, the order swapping every block, so
// that noise on the machine hits both. Prints one "key value" line per figure.
//
// usage: exchange_bench [SIMULATOR]   (SIMULATOR: path of varlona-slave)
#include <fcntl.h>
#include <modbus.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"
#include "serial/wire_time.h"
#include "tests/pty_slave.h"
#include "tools/request_length.h"

namespace {

using Clock = std::chrono::steady_clock;

enum Op { kRead125, kRead1, kWrite123 };
const char* const kOpNames[] = {"fc03x125", "fc03x1", "fc16x123"};

// Generous for every case: at 9600 baud a read of 125 takes 0.28 s.
constexpr int64_t kTimeoutMs = 2000;

std::vector<uint16_t> WriteValues() {
  std::vector<uint16_t> values(123);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>(i * 257);
  return values;
}
const std::vector<uint16_t> kValues = WriteValues();

// ---------------------------------------------------------------------------
// The unpaced slave: a child process, so that its CPU time is not ours.

uint16_t Map[65536];

void WriteAll(int fd, const std::vector<uint8_t>& out) {
  for (size_t done = 0; done < out.size();) {
    const ssize_t put = write(fd, out.data() + done, out.size() - done);
    if (put > 0) {
      done += static_cast<size_t>(put);
    } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      pollfd room{fd, POLLOUT, 0};
      poll(&room, 1, 10);
    }
  }
}

void Answer(int fd, const std::vector<uint8_t>& request) {
  const std::optional<Reply> reply = RegisterAnswer(
      request, [](uint16_t address) { return Map[address]; },
      [](uint16_t address, uint16_t value) { Map[address] = value; });
  if (reply) WriteAll(fd, reply->bytes);
}

[[noreturn]] void ServeAtOnce(int fd) {
  std::vector<uint8_t> pending;
  uint8_t chunk[1024];
  for (;;) {
    pollfd input{fd, POLLIN, 0};
    poll(&input, 1, -1);
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) continue;
    pending.insert(pending.end(), chunk, chunk + got);
    for (size_t length; (length = RequestLength(pending)) != 0 && pending.size() >= length;) {
      Answer(fd, std::vector<uint8_t>(pending.begin(), pending.begin() + long(length)));
      pending.erase(pending.begin(), pending.begin() + static_cast<long>(length));
    }
  }
}

struct Slave {
  pid_t pid = -1;
  int holder = -1; /* our own descriptor of the device: no hang-up between blocks */
  std::string path;
};

bool StartUnpacedSlave(Slave* slave) {
  termios raw{};
  cfmakeraw(&raw);
  int master;
  char name[256];
  if (openpty(&master, &slave->holder, name, &raw, nullptr) != 0) return false;
  slave->path = name;
  slave->pid = fork();
  if (slave->pid == 0) {
    close(slave->holder);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    ServeAtOnce(master);
  }
  close(master);
  return slave->pid > 0;
}

// varlona-slave --baud N: its first line on stdout is the device path.
bool StartSimulator(const std::string& program, int64_t baud, Slave* slave) {
  int out[2];
  if (pipe(out) != 0) return false;
  slave->pid = fork();
  if (slave->pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    const std::string rate = std::to_string(baud);
    execl(program.c_str(), program.c_str(), "--baud", rate.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') slave->path += c;
  close(out[0]);
  return slave->pid > 0 && !slave->path.empty();
}

void StopSlave(Slave* slave) {
  if (slave->pid > 0) {
    kill(slave->pid, SIGTERM);
    waitpid(slave->pid, nullptr, 0);
  }
  if (slave->holder >= 0) close(slave->holder);
}

// ---------------------------------------------------------------------------
// The two masters

struct Master {
  const char* name;
  bool (*open)(const std::string& path, int64_t baud);
  bool (*run)(Op op);
  void (*close)();
};

bool VarlonaOpen(const std::string& path, int64_t baud) {
  return OpenToolPort(path, kTimeoutMs, baud);
}

bool VarlonaRun(Op op) {
  static std::vector<uint16_t> values;
  switch (op) {
    case kRead125:
      return ReadRegisters(3, 0, 125, values) == 125;
    case kRead1:
      return ReadRegisters(3, 0, 1, values) == 1;
    case kWrite123:
      return WriteMultipleRegisters(0, kValues, 123) == 123;
  }
  return false;
}

void VarlonaClose() {
  CloseToolPort();
}

modbus_t* Peer = nullptr;

bool PeerOpen(const std::string& path, int64_t baud) {
  Peer = modbus_new_rtu(path.c_str(), static_cast<int>(baud), 'N', 8, 1);
  if (Peer == nullptr) return false;
  modbus_set_slave(Peer, 1);
  modbus_set_response_timeout(Peer, kTimeoutMs / 1000, 0);
  if (modbus_connect(Peer) != 0) {
    modbus_free(Peer);
    Peer = nullptr;
    return false;
  }
  return true;
}

bool PeerRun(Op op) {
  uint16_t registers[125];
  switch (op) {
    case kRead125:
      return modbus_read_registers(Peer, 0, 125, registers) == 125;
    case kRead1:
      return modbus_read_registers(Peer, 0, 1, registers) == 1;
    case kWrite123:
      return modbus_write_registers(Peer, 0, 123, kValues.data()) == 123;
  }
  return false;
}

void PeerClose() {
  modbus_close(Peer);
  modbus_free(Peer);
  Peer = nullptr;
}

const Master kVarlona{"varlona", VarlonaOpen, VarlonaRun, VarlonaClose};
const Master kPeer{"libmodbus", PeerOpen, PeerRun, PeerClose};

// ---------------------------------------------------------------------------
// Timing

// User plus system time of this process; the slaves are other processes.
int64_t CpuMicros() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
         usage.ru_stime.tv_usec;
}

struct Tally {
  std::vector<double> micros;
  int64_t cpuMicros = 0;
  int failures = 0;
};

bool RunBlock(const Master& master, const std::string& path, int64_t baud, Op op, int count,
              Tally* tally) {
  if (!master.open(path, baud)) {
    std::fprintf(stderr, "%s cannot open %s\n", master.name, path.c_str());
    return false;
  }
  // One untimed turn: the first after an open pays for cold caches.
  master.run(op);
  const int64_t cpuBefore = CpuMicros();
  for (int i = 0; i < count; ++i) {
    const Clock::time_point start = Clock::now();
    const bool ok = master.run(op);
    tally->micros.push_back(
        std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!ok) ++tally->failures;
  }
  tally->cpuMicros += CpuMicros() - cpuBefore;
  master.close();
  return true;
}

// Both masters, blocks x count transactions each, the order swapping every
// block.
bool RunAlternating(const std::string& path, int64_t baud, Op op, int blocks, int count,
                    Tally* varlona, Tally* peer) {
  for (int b = 0; b < blocks; ++b) {
    const bool varlonaFirst = b % 2 == 0;
    if (!RunBlock(varlonaFirst ? kVarlona : kPeer, path, baud, op, count,
                  varlonaFirst ? varlona : peer) ||
        !RunBlock(varlonaFirst ? kPeer : kVarlona, path, baud, op, count,
                  varlonaFirst ? peer : varlona)) {
      return false;
    }
  }
  return true;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * double(values.size())));
  return values[at];
}

void Print(const std::string& key, double value) {
  std::printf("%s %.3f\n", key.c_str(), value);
  std::fflush(stdout);
}

void PrintTally(const std::string& prefix, const Tally& tally) {
  const double n = double(tally.micros.size());
  Print(prefix + ".n", n);
  Print(prefix + ".median_us", Percentile(tally.micros, 0.5));
  Print(prefix + ".p99_us", Percentile(tally.micros, 0.99));
  Print(prefix + ".cpu_us", double(tally.cpuMicros) / n);
  Print(prefix + ".failures", tally.failures);
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  std::printf("libmodbus.version %s\n", LIBMODBUS_VERSION_STRING);
  Slave unpaced;
  if (!StartUnpacedSlave(&unpaced)) {
    std::fprintf(stderr, "no pseudo-terminal\n");
    return 1;
  }
  // Unpaced: 10 blocks of 250 per master and operation.
  for (Op op : {kRead125, kRead1, kWrite123}) {
    std::fprintf(stderr, "unpaced %s ...\n", kOpNames[op]);
    Tally varlona, peer;
    if (!RunAlternating(unpaced.path, 115200, op, 10, 250, &varlona, &peer)) return 1;
    const std::string prefix = std::string("unpaced.") + kOpNames[op];
    PrintTally(prefix + ".varlona", varlona);
    PrintTally(prefix + ".libmodbus", peer);
  }
  StopSlave(&unpaced);

  const std::string simulator = VARLONA_SLAVE;
  struct Paced {
    int64_t baud;
    int blocks;
    int count;
  };
  for (const Paced& paced : {Paced{9600, 4, 8}, Paced{115200, 6, 50}}) {
    std::fprintf(stderr, "paced %lld baud ...\n", static_cast<long long>(paced.baud));
    Slave slave;
    if (!StartSimulator(simulator, paced.baud, &slave)) {
      std::fprintf(stderr, "simulator %s did not start\n", simulator.c_str());
      return 1;
    }
    Tally varlona, peer;
    const bool ran = RunAlternating(slave.path, paced.baud, kRead125, paced.blocks, paced.count,
                                    &varlona, &peer);
    StopSlave(&slave);
    if (!ran) return 1;
    const std::string prefix = "paced." + std::to_string(paced.baud);
    Print(prefix + ".wire_us", double(WireTimeMicros(8 + 255, paced.baud, 8, 0, 1.0f)));
    Print(prefix + ".silence_us", double(FrameSilenceMicros(paced.baud, 8, 0, 1.0f)));
    PrintTally(prefix + ".varlona", varlona);
    PrintTally(prefix + ".libmodbus", peer);
  }
  return 0;
}
