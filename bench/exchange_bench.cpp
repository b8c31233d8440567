// Varlona's transactions and libmodbus's master side by side in one run, with
// the same frames against the same slave: an unpaced pseudo-terminal slave
// forked from this program, the simulator paced at the line rate, and over
// the loopback a libmodbus Modbus TCP slave (modbus-tcp://) and an RTU slave
// behind a TCP socket (tcp://), the latter against a plain socket client
// that sends the same bytes and reads the answer's length without a check.
// The two masters take turns block by block, the order swapping every
// block, so that noise on the machine hits both. Over UDP, RTU (udp://) and
// MBAP (modbus-udp://) in datagrams, the unpaced simulator against a plain
// socket that sends the same datagram and takes the first that comes back;
// Modbus ASCII at 9600 7E1 against the paced simulator, beside its wire
// time. Prints one "key value" line per figure.
//
// usage: exchange_bench [SIMULATOR]   (SIMULATOR: path of varlona-slave)
#include <fcntl.h>
#include <modbus.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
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

#include "bench/simulator_process.h"
#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "serial/line_options.h"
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

// varlona-slave with arguments.
bool StartSimulator(const std::string& program, const std::vector<std::string>& arguments,
                    Slave* slave) {
  SimulatorProcess simulator;
  const bool started = StartSimulator(program, arguments, &simulator);
  slave->pid = simulator.pid;
  slave->path = simulator.path;
  return started;
}

// A TCP listener on the loopback at a free port; the port in *port.
int ListenOnLoopback(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 4) != 0) return -1;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

// RTU over TCP: each connection in turn answered at once from the map.
[[noreturn]] void ServeRtuOverTcp(int listener) {
  for (;;) {
    const int client = accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    const int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<uint8_t> pending;
    uint8_t chunk[1024];
    for (ssize_t got; (got = read(client, chunk, sizeof chunk)) > 0;) {
      pending.insert(pending.end(), chunk, chunk + got);
      for (size_t length; (length = RequestLength(pending)) != 0 && pending.size() >= length;) {
        Answer(client, std::vector<uint8_t>(pending.begin(), pending.begin() + long(length)));
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(length));
      }
    }
    close(client);
  }
}

// libmodbus's Modbus TCP slave: each connection in turn, a map of 65536
// registers.
[[noreturn]] void ServeModbusTcp(int listener) {
  modbus_t* context = modbus_new_tcp("127.0.0.1", 0);
  modbus_mapping_t* map = modbus_mapping_new(0, 0, 65536, 0);
  uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
  for (;;) {
    int fd = listener;
    if (modbus_tcp_accept(context, &fd) < 0) continue;
    for (int n; (n = modbus_receive(context, query)) >= 0;) {
      if (n > 0) modbus_reply(context, query, n, map);
    }
    close(modbus_get_socket(context));
  }
}

// A slave forked to serve a listener of its own; its address with scheme.
bool StartTcpSlave(void (*serve)(int), const std::string& scheme, Slave* slave) {
  int port = 0;
  const int listener = ListenOnLoopback(&port);
  if (listener < 0) return false;
  slave->pid = fork();
  if (slave->pid == 0) serve(listener);
  close(listener);
  slave->path = scheme + "127.0.0.1:" + std::to_string(port);
  return slave->pid > 0;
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

// The peer's context made, as slave 1, and connected; false when it fails.
bool ConnectPeer(modbus_t* context) {
  Peer = context;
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

bool PeerOpen(const std::string& path, int64_t baud) {
  return ConnectPeer(modbus_new_rtu(path.c_str(), static_cast<int>(baud), 'N', 8, 1));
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

// libmodbus's Modbus TCP master, given modbus-tcp://127.0.0.1:PORT.
bool PeerTcpOpen(const std::string& address, int64_t) {
  return ConnectPeer(
      modbus_new_tcp("127.0.0.1", std::stoi(address.substr(address.rfind(':') + 1))));
}

// The limit for tcp://: a socket that sends the request and reads as many
// bytes as the answer has, nothing checked.
int Plain = -1;

bool PlainOpen(const std::string& address, int64_t) {
  Plain = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(std::stoi(address.substr(address.rfind(':') + 1))));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int on = 1;
  setsockopt(Plain, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return connect(Plain, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
}

bool PlainRun(Op op) {
  uint8_t request[kTxFrameSize];
  uint8_t answer[kRxFrameSize];
  int length = 0;
  size_t expected = kWriteResponseLength;
  switch (op) {
    case kRead125:
    case kRead1: {
      const uint16_t count = op == kRead125 ? 125 : 1;
      length = BuildReadRequest(request, 1, 3, 0, count);
      expected = size_t(ReadResponseLength(count));
      break;
    }
    case kWrite123:
      length = BuildWriteMultipleRequest(request, 1, 0, kValues.data(), 123);
      break;
  }
  if (send(Plain, request, size_t(length), MSG_NOSIGNAL) != length) return false;
  for (size_t got = 0; got < expected;) {
    const ssize_t n = recv(Plain, answer + got, expected - got, 0);
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

void PlainClose() {
  close(Plain);
}

// The limit for udp:// and modbus-udp://: a connected datagram socket that
// sends the request, RTU or in an MBAP header, and takes one datagram back,
// nothing checked.
bool PlainMbap = false;

bool PlainUdpOpen(const std::string& address, int64_t) {
  PlainMbap = address.starts_with("modbus-udp://");
  Plain = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(std::stoi(address.substr(address.rfind(':') + 1))));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const timeval wait{kTimeoutMs / 1000, 0};
  setsockopt(Plain, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  return connect(Plain, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
}

bool PlainUdpRun(Op op) {
  uint8_t request[kTxFrameSize];
  uint8_t answer[kRxFrameSize];
  const uint16_t count = op == kRead1 ? 1 : 125;
  int length = BuildReadRequest(request + 6, 1, 3, 0, count);
  const uint8_t* datagram = request + 6;
  if (PlainMbap) {
    length -= int(kCrcLength);
    const uint8_t header[6] = {0, 1, 0, 0, 0, uint8_t(length)};
    std::copy(header, header + 6, request);
    datagram = request;
    length += 6;
  }
  return send(Plain, datagram, size_t(length), 0) == length &&
         recv(Plain, answer, sizeof answer, 0) > 0;
}

// Varlona in Modbus ASCII at 7E1.
bool VarlonaAsciiOpen(const std::string& path, int64_t baud) {
  ResetLinkSettings();
  LinkSettings.portName = path;
  LinkSettings.baudRate = baud;
  LinkSettings.parity = kParityEven;
  LinkSettings.dataBits = 7;
  LinkSettings.ascii = true;
  LinkSettings.receiveTimeout = kTimeoutMs;
  return OpenPort();
}

const Master kVarlona{"varlona", VarlonaOpen, VarlonaRun, VarlonaClose};
const Master kVarlonaAscii{"varlona", VarlonaAsciiOpen, VarlonaRun, ClosePort};
const Master kPlainUdp{"socket", PlainUdpOpen, PlainUdpRun, PlainClose};
const Master kPeer{"libmodbus", PeerOpen, PeerRun, PeerClose};
const Master kPeerTcp{"libmodbus", PeerTcpOpen, PeerRun, PeerClose};
const Master kPlainSocket{"socket", PlainOpen, PlainRun, PlainClose};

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

// Varlona and the other master, blocks x count transactions each, the
// order swapping every block.
bool RunAlternating(const std::string& path, int64_t baud, Op op, int blocks, int count,
                    Tally* varlona, Tally* peer, const Master& other = kPeer) {
  for (int b = 0; b < blocks; ++b) {
    const bool varlonaFirst = b % 2 == 0;
    if (!RunBlock(varlonaFirst ? kVarlona : other, path, baud, op, count,
                  varlonaFirst ? varlona : peer) ||
        !RunBlock(varlonaFirst ? other : kVarlona, path, baud, op, count,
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

  // Over the loopback: 10 blocks of 250 per master and operation.
  struct Network {
    void (*serve)(int);
    const char* scheme;
    const Master& other;
  };
  for (const Network& net : {Network{ServeModbusTcp, "modbus-tcp://", kPeerTcp},
                             Network{ServeRtuOverTcp, "tcp://", kPlainSocket}}) {
    Slave slave;
    if (!StartTcpSlave(net.serve, net.scheme, &slave)) {
      std::fprintf(stderr, "no %s slave\n", net.scheme);
      return 1;
    }
    for (Op op : {kRead125, kWrite123}) {
      std::fprintf(stderr, "%s %s ...\n", net.scheme, kOpNames[op]);
      Tally varlona, other;
      const bool ran = RunAlternating(slave.path, 0, op, 10, 250, &varlona, &other, net.other);
      if (!ran) {
        StopSlave(&slave);
        return 1;
      }
      const std::string prefix =
          std::string(net.scheme).substr(0, std::string(net.scheme).find(':')) + "." + kOpNames[op];
      PrintTally(prefix + ".varlona", varlona);
      PrintTally(prefix + "." + net.other.name, other);
    }
    StopSlave(&slave);
  }

  const std::string simulator = VARLONA_SLAVE;
  // Over UDP: the unpaced simulator, 10 blocks of 250 per master.
  for (const char* option : {"--udp", "--modbus-udp"}) {
    Slave slave;
    if (!StartSimulator(simulator, {option, "0"}, &slave)) {
      std::fprintf(stderr, "simulator %s did not start\n", simulator.c_str());
      return 1;
    }
    std::fprintf(stderr, "%s fc03x125 ...\n", slave.path.c_str());
    Tally varlona, plain;
    const bool ran = RunAlternating(slave.path, 0, kRead125, 10, 250, &varlona, &plain, kPlainUdp);
    StopSlave(&slave);
    if (!ran) return 1;
    const std::string prefix = slave.path.substr(0, slave.path.find(':')) + ".fc03x125";
    PrintTally(prefix + ".varlona", varlona);
    PrintTally(prefix + ".socket", plain);
  }

  // Modbus ASCII at 9600 7E1 against the paced simulator: 3 blocks of 8.
  {
    std::fprintf(stderr, "ascii 9600 7E1 ...\n");
    Slave slave;
    if (!StartSimulator(simulator,
                        {"--ascii", "--baud", "9600", "--parity", "even", "--data-bits", "7"},
                        &slave)) {
      std::fprintf(stderr, "simulator %s did not start\n", simulator.c_str());
      return 1;
    }
    Tally varlona;
    bool ran = true;
    for (int b = 0; b < 3 && ran; ++b)
      ran = RunBlock(kVarlonaAscii, slave.path, 9600, kRead125, 8, &varlona);
    StopSlave(&slave);
    if (!ran) return 1;
    // ":", 2 x 7 hex digits, CR LF; ":", 2 x 254, CR LF.
    Print("ascii.9600.wire_us", double(WireTimeMicros(17 + 511, 9600, 7, kParityEven, 1.0f)));
    Print("ascii.9600.silence_us", double(FrameSilenceMicros(9600, 7, kParityEven, 1.0f)));
    PrintTally("ascii.9600.varlona", varlona);
  }

  struct Paced {
    int64_t baud;
    int blocks;
    int count;
  };
  for (const Paced& paced : {Paced{9600, 4, 8}, Paced{115200, 6, 50}}) {
    std::fprintf(stderr, "paced %lld baud ...\n", static_cast<long long>(paced.baud));
    Slave slave;
    if (!StartSimulator(simulator, {"--baud", std::to_string(paced.baud)}, &slave)) {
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
