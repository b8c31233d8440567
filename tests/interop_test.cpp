// The transactions against independent slaves: libmodbus serving a register
// map on the master end of a pseudo-terminal while the tool opens its device,
// and pymodbus serving a device identification and holding registers, in
// RTU and ASCII on a serial line and over UDP.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <modbus.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/value_formats.h"
#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"
#include "tests/pty_slave.h"

namespace {

constexpr int kMapSize = 200;
constexpr int kBitMapSize = 2100; /* room for the largest bit read and write */

// Values with distinct high and low bytes, so a swapped byte order shows.
uint16_t HoldingStart(int address) {
  return static_cast<uint16_t>(0x1100 + address * 0x0102);
}
uint16_t InputValue(int address) {
  return static_cast<uint16_t>(0x8001 ^ (address * 0x0301));
}
// Bit patterns that differ in every byte, so a bit order or byte mix-up shows.
uint8_t CoilStart(int address) {
  return (address * 7 / 3) % 2;
}
uint8_t DiscreteInput(int address) {
  return address % 5 == 0 || address % 7 == 3;
}

class LibmodbusSlave : public ::testing::Test {
 protected:
  void SetUp() override {
    struct termios raw;
    std::memset(&raw, 0, sizeof raw);
    cfmakeraw(&raw);
    char name[256];
    ASSERT_EQ(openpty(&master_, &slave_, name, &raw, nullptr), 0) << std::strerror(errno);
    // libmodbus opens devices itself, but the master end has no path: it
    // gets the descriptor instead and never connects.
    context_ = modbus_new_rtu(name, 9600, 'N', 8, 1);
    ASSERT_NE(context_, nullptr);
    modbus_set_slave(context_, 1);
    modbus_set_socket(context_, master_);
    // Wake up now and then to see whether the test is over.
    modbus_set_indication_timeout(context_, 0, 50000);
    map_ = modbus_mapping_new(kBitMapSize, kBitMapSize, kMapSize, kMapSize);
    ASSERT_NE(map_, nullptr);
    for (int i = 0; i < kMapSize; ++i) {
      map_->tab_registers[i] = HoldingStart(i);
      map_->tab_input_registers[i] = InputValue(i);
    }
    for (int i = 0; i < kBitMapSize; ++i) {
      map_->tab_bits[i] = CoilStart(i);
      map_->tab_input_bits[i] = DiscreteInput(i);
    }
    server_ = std::thread([this] { Serve(); });

    // Slave id 1 and 9600 8N1 are the start values.
    ASSERT_TRUE(OpenToolPort(name, 1000)) << name;
  }

  void TearDown() override {
    CloseToolPort();
    stop_ = true;
    if (server_.joinable()) server_.join();
    if (map_) modbus_mapping_free(map_);
    if (context_) modbus_free(context_);
    close(slave_);
    close(master_);
  }

  uint16_t Holding(int address) {
    std::lock_guard<std::mutex> lock(mutex_);
    return map_->tab_registers[address];
  }
  uint8_t Coil(int address) {
    std::lock_guard<std::mutex> lock(mutex_);
    return map_->tab_bits[address];
  }

 private:
  void Serve() {
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    while (!stop_) {
      int n = modbus_receive(context_, query);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      modbus_reply(context_, query, n, map_);
    }
  }

  int master_ = -1;
  int slave_ = -1;
  modbus_t* context_ = nullptr;
  modbus_mapping_t* map_ = nullptr;
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::thread server_;
};

struct ReadCase {
  uint8_t functionCode;
  uint16_t address;
  uint16_t count;
};

TEST_F(LibmodbusSlave, ReadsMatchTheMap) {
  const ReadCase cases[] = {
      // Holding registers.
      {3, 0, 1},
      {3, 17, 2},
      {3, 0, 125},
      {3, kMapSize - 125, 125},
      // Input registers.
      {4, 0, 1},
      {4, 198, 2},
      {4, 75, 125},
  };
  for (const ReadCase& c : cases) {
    std::vector<uint16_t> values;
    ASSERT_EQ(ReadRegisters(c.functionCode, c.address, c.count, values), c.count)
        << "FC" << int(c.functionCode) << " " << c.address << "+" << c.count;
    ASSERT_EQ(values.size(), c.count);
    for (int i = 0; i < c.count; ++i) {
      int a = c.address + i;
      EXPECT_EQ(values[i], c.functionCode == 3 ? HoldingStart(a) : InputValue(a)) << a;
    }
  }
}

TEST_F(LibmodbusSlave, WriteSingleRegisterLandsInTheMap) {
  ASSERT_EQ(WriteSingleRegister(5, 0xBEEF), 1);
  EXPECT_EQ(Holding(5), 0xBEEF);
  EXPECT_EQ(Holding(4), HoldingStart(4));
  EXPECT_EQ(Holding(6), HoldingStart(6));
  ASSERT_EQ(WriteSingleRegister(kMapSize - 1, 0), 1);
  EXPECT_EQ(Holding(kMapSize - 1), 0);

  std::vector<uint16_t> values;
  ASSERT_EQ(ReadRegisters(3, 5, 1, values), 1);
  EXPECT_EQ(values, std::vector<uint16_t>{0xBEEF});
}

TEST_F(LibmodbusSlave, WriteMultipleRegistersLandsInTheMap) {
  const std::vector<int> counts = {1, 2, 123};
  uint16_t address = 10;
  for (int count : counts) {
    std::vector<uint16_t> sent(count);
    for (int i = 0; i < count; ++i) sent[i] = static_cast<uint16_t>(0xF00F - 0x0101 * i);
    ASSERT_EQ(WriteMultipleRegisters(address, sent, count), count) << count;
    for (int i = 0; i < count; ++i) EXPECT_EQ(Holding(address + i), sent[i]) << address + i;
    EXPECT_EQ(Holding(address + count), HoldingStart(address + count)) << "one past the last";

    std::vector<uint16_t> back;
    ASSERT_EQ(ReadRegisters(3, address, static_cast<uint16_t>(count), back), count);
    EXPECT_EQ(back, sent);
    address = static_cast<uint16_t>(address + count + 1);
  }
}

TEST_F(LibmodbusSlave, AccessBeyondTheMapIsIllegalDataAddress) {
  LinkSettings.receiveTimeout = 200;
  std::vector<uint16_t> values = {42};
  constexpr int kIllegalDataAddress = 2;
  EXPECT_EQ(ReadRegisters(3, kMapSize - 1, 2, values), ReadExceptionBase - kIllegalDataAddress);
  EXPECT_EQ(ReadRegisters(4, kMapSize, 1, values), ReadExceptionBase - kIllegalDataAddress);
  EXPECT_EQ(values, std::vector<uint16_t>{42});
  EXPECT_EQ(WriteSingleRegister(kMapSize, 1), WriteSingleExceptionBase - kIllegalDataAddress);
  EXPECT_EQ(WriteMultipleRegisters(kMapSize - 1, {1, 2}, 2),
            WriteMultiExceptionBase - kIllegalDataAddress);
  EXPECT_EQ(Holding(kMapSize - 1), HoldingStart(kMapSize - 1));
}

TEST_F(LibmodbusSlave, BitReadsMatchTheMap) {
  const ReadCase cases[] = {
      // Coils.
      {1, 0, 1},
      {1, 3, 8},
      {1, 5, 9},
      {1, 0, 2000},
      {1, kBitMapSize - 2000, 2000},
      // Discrete inputs.
      {2, 0, 1},
      {2, 11, 19},
      {2, 77, 2000},
  };
  for (const ReadCase& c : cases) {
    std::vector<uint8_t> bits;
    ASSERT_EQ(ReadBits(c.functionCode, c.address, c.count, bits), c.count)
        << "FC0" << int(c.functionCode) << " " << c.address << "+" << c.count;
    ASSERT_EQ(bits.size(), c.count);
    for (int i = 0; i < c.count; ++i) {
      int a = c.address + i;
      EXPECT_EQ(bits[i], c.functionCode == 1 ? CoilStart(a) : DiscreteInput(a)) << a;
    }
  }
}

TEST_F(LibmodbusSlave, CoilWritesLandInTheMap) {
  ASSERT_EQ(WriteSingleCoil(4, !CoilStart(4)), 1);
  EXPECT_EQ(Coil(4), !CoilStart(4));
  ASSERT_EQ(WriteSingleCoil(4, CoilStart(4)), 1);
  EXPECT_EQ(Coil(4), CoilStart(4));
  ASSERT_EQ(WriteSingleCoil(kBitMapSize - 1, true), 1);
  EXPECT_EQ(Coil(kBitMapSize - 1), 1);

  uint16_t address = 10;
  for (int count : {1, 8, 9, 1968}) {
    std::vector<uint8_t> sent(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) sent[i] = !CoilStart(address + i);
    ASSERT_EQ(WriteMultipleCoils(address, sent, count), count) << count;
    for (int i = 0; i < count; ++i) ASSERT_EQ(Coil(address + i), sent[i]) << address + i;
    EXPECT_EQ(Coil(address + count), CoilStart(address + count)) << "one past the last";
    EXPECT_EQ(Coil(address - 1), CoilStart(address - 1)) << "one before the first";

    std::vector<uint8_t> back;
    ASSERT_EQ(ReadBits(1, address, static_cast<uint16_t>(count), back), count);
    EXPECT_EQ(back, sent);
    // Put back, for the next block to start from the pattern.
    for (uint8_t& bit : sent) bit = !bit;
    ASSERT_EQ(WriteMultipleCoils(address, sent, count), count);
    address = static_cast<uint16_t>(address + 3);
  }
}

TEST_F(LibmodbusSlave, BitAccessBeyondTheMapIsIllegalDataAddress) {
  LinkSettings.receiveTimeout = 200;
  std::vector<uint8_t> bits = {1};
  constexpr int kIllegalDataAddress = 2;
  EXPECT_EQ(ReadBits(1, kBitMapSize - 1, 2, bits), ReadBitsExceptionBase - kIllegalDataAddress);
  EXPECT_EQ(ReadBits(2, kBitMapSize, 1, bits), ReadBitsExceptionBase - kIllegalDataAddress);
  EXPECT_EQ(bits, std::vector<uint8_t>{1});
  EXPECT_EQ(WriteSingleCoil(kBitMapSize, true), WriteCoilExceptionBase - kIllegalDataAddress);
  EXPECT_EQ(WriteMultipleCoils(kBitMapSize - 1, {0, 0}, 2),
            WriteCoilsExceptionBase - kIllegalDataAddress);
  EXPECT_EQ(Coil(kBitMapSize - 1), CoilStart(kBitMapSize - 1));
}

// libmodbus's slave masks as the protocol defines it: the bits the AND mask
// clears are taken from the OR mask.
TEST_F(LibmodbusSlave, MaskWriteChangesOnlyTheMaskedBits) {
  const struct {
    uint16_t andMask, orMask, from, to;
  } cases[] = {
      {0x00F2, 0x0025, 0x0012, 0x0017},  // the protocol's worked example
      {0xFFFF, 0x0000, 0xABCD, 0xABCD},  // everything kept
      {0x0000, 0x1234, 0xABCD, 0x1234},  // everything replaced
      {0xFF00, 0xFFFF, 0xAB00, 0xABFF},  // the low byte set
  };
  for (const auto& c : cases) {
    ASSERT_EQ(WriteSingleRegister(20, c.from), 1);
    ASSERT_EQ(MaskWriteRegister(20, c.andMask, c.orMask), 1) << c.andMask << " " << c.orMask;
    EXPECT_EQ(Holding(20), c.to);
  }
  EXPECT_EQ(Holding(21), HoldingStart(21));
}

// Function 23 writes before it reads: a read of the registers written gives
// them back, in the same request.
TEST_F(LibmodbusSlave, ReadWriteWritesThenReadsInOneRequest) {
  std::vector<uint16_t> written(121);
  for (int i = 0; i < 121; ++i) written[size_t(i)] = uint16_t(0x7E57 + i);
  std::vector<uint16_t> values;
  ASSERT_EQ(ReadWriteRegisters(60, 125, 62, written, 121, values), 125);
  ASSERT_EQ(values.size(), 125u);
  EXPECT_EQ(values[0], HoldingStart(60));
  EXPECT_EQ(values[1], HoldingStart(61));
  for (int i = 0; i < 121; ++i) EXPECT_EQ(values[size_t(2 + i)], written[size_t(i)]) << i;
  EXPECT_EQ(values[123], HoldingStart(183));
  EXPECT_EQ(Holding(62), 0x7E57);
  LinkSettings.receiveTimeout = 200;
  constexpr int kIllegalDataAddress = 2;
  EXPECT_EQ(ReadWriteRegisters(kMapSize - 1, 2, 0, {1}, 1, values),
            ReadWriteExceptionBase - kIllegalDataAddress);
  EXPECT_EQ(MaskWriteRegister(kMapSize, 0, 0), MaskWriteExceptionBase - kIllegalDataAddress);
  EXPECT_EQ(values.size(), 125u);
}

}  // namespace

// ---------------------------------------------------------------------------
// The device queries against independent slaves

// libmodbus answers function 17 with a server id of its own (180, whatever
// the slave's address), FF for running, and its name and version.
TEST_F(LibmodbusSlave, ReportServerIdGivesLibmodbusItsOwnWords) {
  std::vector<uint8_t> data;
  ASSERT_GT(ReportServerId(data), 2);
  EXPECT_EQ(data[0], 180);
  EXPECT_EQ(data[1], 0xFF);
  EXPECT_EQ(std::string(data.begin() + 2, data.begin() + 5), "LMB");
}

// ---------------------------------------------------------------------------
// Broadcast and the own request against libmodbus

// libmodbus's slave takes a write to id 0 and answers none: each lands in
// its map with nothing on the line, and the slave's own id reads it back.
TEST_F(LibmodbusSlave, BroadcastWritesLandUnanswered) {
  LinkSettings.slaveId = 0;
  LinkSettings.turnaroundMs = 50;
  ASSERT_EQ(WriteSingleRegister(7, 0x1234), 1);
  EXPECT_EQ(RxLength, 0);
  ASSERT_EQ(WriteMultipleRegisters(8, {0xA1B2, 0xC3D4}, 2), 2);
  EXPECT_EQ(RxLength, 0);
  ASSERT_EQ(MaskWriteRegister(10, 0x00F2, 0x0025), 1);
  ASSERT_EQ(WriteSingleCoil(3, true), 1);
  ASSERT_EQ(WriteMultipleCoils(4, {1, 0, 1}, 3), 3);
  EXPECT_EQ(RxLength, 0);
  // The last broadcast's turnaround is over: libmodbus has taken them all.
  EXPECT_EQ(Holding(7), 0x1234);
  EXPECT_EQ(Holding(8), 0xA1B2);
  EXPECT_EQ(Holding(9), 0xC3D4);
  EXPECT_EQ(Holding(10), (HoldingStart(10) & 0x00F2) | (0x0025 & ~0x00F2));
  EXPECT_EQ(Coil(3), 1);
  EXPECT_EQ(Coil(4), 1);
  EXPECT_EQ(Coil(5), 0);
  EXPECT_EQ(Coil(6), 1);
  LinkSettings.slaveId = 1;
  std::vector<uint16_t> values;
  ASSERT_EQ(ReadRegisters(3, 7, 2, values), 2);
  EXPECT_EQ(values, (std::vector<uint16_t>{0x1234, 0xA1B2}));
}

// The own request gets libmodbus's answer of the function it names, found by
// the line's silence, or its exception: 01 for a function it does not know.
// libmodbus reads a request by its function's length, so that a function it
// does not know has no data.
TEST_F(LibmodbusSlave, OwnRequestsGetTheAnswersOfTheirFunctions) {
  const std::vector<uint8_t> read = {0x03, 0x00, 0x05, 0x00, 0x02};
  ASSERT_EQ(OwnRequest(read), 9);
  const uint16_t five = HoldingStart(5), six = HoldingStart(6);
  EXPECT_EQ(std::vector<uint8_t>(RxFrame, RxFrame + 7),
            (std::vector<uint8_t>{0x01, 0x03, 0x04, uint8_t(five >> 8), uint8_t(five & 0xFF),
                                  uint8_t(six >> 8), uint8_t(six & 0xFF)}));
  EXPECT_EQ(OwnRequest({0x41}), OwnRequestExceptionBase - 1);
  // A write of its own lands as the function's would.
  ASSERT_EQ(OwnRequest({0x06, 0x00, 0x0C, 0x0B, 0xAD}), 8);
  EXPECT_EQ(Holding(12), 0x0BAD);
}

// The frames libmodbus's master sends with modbus_send_raw_request for the
// same slave id and PDU are the tool's, byte for byte: the own request and
// a broadcast write.
TEST(LibmodbusMaster, RawRequestsAreTheToolsFrames) {
  struct termios raw;
  std::memset(&raw, 0, sizeof raw);
  cfmakeraw(&raw);
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, &raw, nullptr), 0);
  modbus_t* context = modbus_new_rtu(name, 9600, 'N', 8, 1);
  ASSERT_NE(context, nullptr);
  modbus_set_socket(context, master);
  const struct {
    const char* what;
    std::vector<uint8_t> raw; /* slave id and PDU */
    std::function<int(uint8_t*)> build;
  } cases[] = {
      {"own request",
       {0x01, 0x41, 0x00, 0x01},
       [](uint8_t* f) {
         const uint8_t pdu[] = {0x41, 0x00, 0x01};
         return BuildOwnRequest(f, 1, pdu, 3);
       }},
      {"broadcast FC06",
       {0x00, 0x06, 0x00, 0x07, 0x12, 0x34},
       [](uint8_t* f) { return BuildWriteSingleRequest(f, 0, 7, 0x1234); }},
      {"broadcast FC16",
       {0x00, 0x10, 0x00, 0x08, 0x00, 0x02, 0x04, 0xA1, 0xB2, 0xC3, 0xD4},
       [](uint8_t* f) {
         const uint16_t values[] = {0xA1B2, 0xC3D4};
         return BuildWriteMultipleRequest(f, 0, 8, values, 2);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int sent = modbus_send_raw_request(context, c.raw.data(), int(c.raw.size()));
    ASSERT_EQ(sent, int(c.raw.size()) + 2);
    std::vector<uint8_t> line(static_cast<size_t>(sent));
    size_t got = 0;
    while (got < line.size()) {
      const ssize_t n = read(slave, line.data() + got, line.size() - got);
      ASSERT_GT(n, 0);
      got += size_t(n);
    }
    uint8_t frame[kTxFrameSize];
    const int length = c.build(frame);
    EXPECT_EQ(line, std::vector<uint8_t>(frame, frame + length));
  }
  modbus_free(context);
  close(slave);
  close(master);
}

// How pymodbus serves: RTU or its ASCII framer on one end of a pair of
// pseudo-terminals that socat joins, the tool opening the other end, or its
// UDP server with MBAP or RTU in the datagrams.
enum class PymodbusFraming { kRtu, kAscii, kUdpMbap, kUdpRtu };

// pymodbus serves a device identification and 100 holding registers, all 0
// (its coils and discrete inputs are the same store).
class PymodbusServer : public ::testing::Test {
 protected:
  // options: the script's own after its device, such as "--events".
  void Start(PymodbusFraming framing, const std::vector<std::string>& options = {}) {
    char folder[] = "/tmp/varlona-pymodbus.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    if (framing == PymodbusFraming::kUdpMbap || framing == PymodbusFraming::kUdpRtu) {
      const int port = FreeUdpPort();
      std::vector<std::string> args = {PYMODBUS_SLAVE, "--udp", std::to_string(port)};
      if (framing == PymodbusFraming::kUdpRtu) args.push_back("--rtu");
      server_ = Spawn(args);
      const std::string address =
          (framing == PymodbusFraming::kUdpRtu ? "udp://" : "modbus-udp://") +
          std::string("127.0.0.1:") + std::to_string(port);
      ASSERT_TRUE(OpenToolPort(address, 1000)) << address;
    } else {
      const std::string served = folder_ + "/served", tool = folder_ + "/tool";
      socat_ = Spawn({"socat", "pty,raw,echo=0,link=" + served, "pty,raw,echo=0,link=" + tool});
      for (int i = 0;
           i < 100 && !(std::filesystem::exists(served) && std::filesystem::exists(tool)); ++i) {
        usleep(20000);
      }
      const bool ascii = framing == PymodbusFraming::kAscii;
      std::vector<std::string> args = {PYMODBUS_SLAVE};
      if (ascii) args.push_back("--ascii");
      args.push_back(served);
      args.insert(args.end(), options.begin(), options.end());
      server_ = Spawn(args);
      ASSERT_TRUE(OpenToolPort(tool, 1000)) << tool;
      OpenPortAscii = ascii;
    }
    // The server is up once it answers a read.
    std::vector<uint16_t> values;
    for (int i = 0; i < 50 && ReadRegisters(3, 0, 1, values) != 1; ++i) usleep(100000);
  }
  void TearDown() override {
    OpenPortAscii = false;
    CloseToolPort();
    for (pid_t pid : {server_, socat_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::filesystem::remove_all(folder_);
  }

 private:
  static pid_t Spawn(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
      std::vector<char*> argv;
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  // A UDP port of the loopback that nothing holds just now.
  static int FreeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
  }

  std::string folder_;
  pid_t socat_ = -1, server_ = -1;
};

class PymodbusSlave : public PymodbusServer {
 protected:
  void SetUp() override { Start(PymodbusFraming::kRtu); }
};

// pymodbus with the state of its serial line set up: three counters, which
// function 07 tells, or five events in its log, which 11 and 12 tell.
class PymodbusCounters : public PymodbusServer {
 protected:
  void SetUp() override { Start(PymodbusFraming::kRtu, {"--counters"}); }
};
class PymodbusEvents : public PymodbusServer {
 protected:
  void SetUp() override { Start(PymodbusFraming::kRtu, {"--events"}); }
};

class PymodbusFramings : public PymodbusServer,
                         public ::testing::WithParamInterface<PymodbusFraming> {
 protected:
  void SetUp() override { Start(GetParam()); }
};

// Every function of the tool that pymodbus answers, in each framing it
// serves them in: its ASCII framer on a serial line, its UDP server with
// MBAP and with RTU in the datagrams.
TEST_P(PymodbusFramings, EveryFunctionMeetsItsAnswer) {
  std::vector<uint16_t> values;
  ASSERT_EQ(WriteSingleRegister(4, 0x0012), 1);
  ASSERT_EQ(MaskWriteRegister(4, 0x00F2, 0x0025), 1);
  ASSERT_EQ(WriteMultipleRegisters(10, {0xABCD, 0x1234, 0x00FF}, 3), 3);
  ASSERT_EQ(ReadRegisters(3, 4, 9, values), 9);
  EXPECT_EQ(values, (std::vector<uint16_t>{0x0017, 0, 0, 0, 0, 0, 0xABCD, 0x1234, 0x00FF}));
  ASSERT_EQ(ReadWriteRegisters(20, 3, 21, {0x5A5A}, 1, values), 3);
  EXPECT_EQ(values, (std::vector<uint16_t>{0, 0x5A5A, 0}));
  ASSERT_EQ(ReadRegisters(4, 12, 2, values), 2);
  EXPECT_EQ(FormatValues(ValueFormat::UInt32ABCD, values, 2)[0], "4000000000");
  ASSERT_EQ(WriteMultipleCoils(40, {1, 0, 1, 1}, 4), 4);
  ASSERT_EQ(WriteSingleCoil(45, true), 1);
  std::vector<uint8_t> bits;
  ASSERT_EQ(ReadBits(1, 40, 6, bits), 6);
  EXPECT_EQ(bits, (std::vector<uint8_t>{1, 0, 1, 1, 0, 1}));
  ASSERT_EQ(ReadBits(2, 40, 6, bits), 6);
  EXPECT_EQ(bits, (std::vector<uint8_t>{1, 0, 1, 1, 0, 1}));
  DeviceIdPage page;
  ASSERT_EQ(ReadDeviceIdentification(kDeviceIdBasic, 0, page), 3);
  EXPECT_EQ(page.objects[1].second, "PM-43");
  std::vector<uint8_t> serverId;
  EXPECT_GT(ReportServerId(serverId), 0);
  uint16_t echoed = 0;
  ASSERT_EQ(Diagnostic(0, 0xA55A, echoed), 1);
  EXPECT_EQ(echoed, 0xA55A);
  // The serial line's functions, a file record written, the FIFO queue (its
  // queue empty) and a request of the operator's own; pymodbus answers a read
  // of file records with none.
  uint8_t status = 0xFF;
  EXPECT_EQ(ReadExceptionStatus(status), 1);
  EXPECT_EQ(status, 0);
  uint16_t word = 7, count = 7;
  EXPECT_EQ(GetCommEventCounter(word, count), 1);
  CommEventLog log;
  EXPECT_EQ(GetCommEventLog(log), 0);
  EXPECT_EQ(WriteFileRecords({{4, 7, 3}}, {1, 2, 3}), 1);
  std::vector<uint16_t> fifo = {7};
  EXPECT_EQ(ReadFifoQueue(4, fifo), 0);
  EXPECT_TRUE(fifo.empty());
  EXPECT_GT(OwnRequest({0x03, 0x00, 0x0A, 0x00, 0x01}), 0);
  EXPECT_EQ(RestartCommunications(false), 1);
  // Past the 100 registers.
  EXPECT_EQ(ReadRegisters(3, 98, 5, values), ReadExceptionBase - 2);
}

std::string FramingName(const ::testing::TestParamInfo<PymodbusFraming>& info) {
  static const char* const kNames[] = {"Rtu", "Ascii", "UdpMbap", "UdpRtu"};
  return kNames[int(info.param)];
}
INSTANTIATE_TEST_SUITE_P(Framings, PymodbusFramings,
                         ::testing::Values(PymodbusFraming::kAscii, PymodbusFraming::kUdpMbap,
                                           PymodbusFraming::kUdpRtu),
                         FramingName);

TEST_F(PymodbusSlave, DeviceIdentificationGivesBasicAndRegularObjects) {
  DeviceIdPage page;
  ASSERT_EQ(ReadDeviceIdentification(kDeviceIdBasic, 0, page), 3);
  EXPECT_EQ(page.objects[0], (std::pair<uint8_t, std::string>{0, "Pymodbus Vendor"}));
  EXPECT_EQ(page.objects[1].second, "PM-43");
  EXPECT_EQ(page.objects[2].second, "3.0.0");
  EXPECT_FALSE(page.moreFollows);
  // The regular objects from 03 on, where the conformity level has them.
  ASSERT_GE(page.conformity & 0x7F, kDeviceIdRegular);
  ASSERT_GE(ReadDeviceIdentification(kDeviceIdRegular, 3, page), 4);
  std::vector<std::string> regular;
  for (const auto& [id, value] : page.objects) {
    if (id >= 3) regular.push_back(value);
  }
  EXPECT_EQ(regular, (std::vector<std::string>{"https://pymodbus.example", "Pymodbus Server",
                                               "Model 14", "Interop"}));
}

// The register functions against pymodbus's own framer, decoder and store:
// the masked write's worked example, 3,5 as a float in each byte order, and
// a read/write that reads back what it wrote.
TEST_F(PymodbusSlave, EveryRegisterFunctionMeetsItsAnswer) {
  std::vector<uint16_t> values;
  ASSERT_EQ(WriteSingleRegister(4, 0x0012), 1);
  ASSERT_EQ(MaskWriteRegister(4, 0x00F2, 0x0025), 1);
  ASSERT_EQ(ReadRegisters(3, 4, 1, values), 1);
  EXPECT_EQ(values, std::vector<uint16_t>{0x0017});
  for (ValueFormat format : {ValueFormat::Float32ABCD, ValueFormat::Float32CDAB,
                             ValueFormat::Float32BADC, ValueFormat::Float32DCBA}) {
    std::vector<uint16_t> registers;
    ASSERT_EQ(EncodeTypedValues({"3,5"}, format, 2, registers), 0);
    ASSERT_EQ(WriteMultipleRegisters(10, registers, 2), 2);
    ASSERT_EQ(ReadRegisters(3, 10, 2, values), 2);
    EXPECT_EQ(FormatValues(format, values, 2)[0], "3,5");
  }
  const std::vector<uint16_t> written = {0xABCD, 0x1234, 0x0001};
  ASSERT_EQ(ReadWriteRegisters(20, 5, 21, written, 3, values), 5);
  EXPECT_EQ(values, (std::vector<uint16_t>{0, 0xABCD, 0x1234, 0x0001, 0}));
  // Past the 100 registers: pymodbus counts addresses from 1 in its store.
  LinkSettings.receiveTimeout = 200;
  constexpr int kIllegalDataAddress = 2;
  EXPECT_EQ(ReadWriteRegisters(98, 5, 0, {1}, 1, values),
            ReadWriteExceptionBase - kIllegalDataAddress);
  EXPECT_EQ(MaskWriteRegister(100, 0, 0), MaskWriteExceptionBase - kIllegalDataAddress);
}

// pymodbus's payload builder writes the same values in each byte order
// into the input registers, 20 from each order's start: the format of that
// order reads each of them back; the text after them at 80.
TEST_F(PymodbusSlave, EachFormatReadsWhatThePayloadBuilderWroteInItsOrder) {
  std::vector<uint16_t> values;
  ASSERT_EQ(ReadRegisters(4, 0, 88, values), 88);
  using F = ValueFormat;
  const F int32[] = {F::Int32ABCD, F::Int32CDAB, F::Int32BADC, F::Int32DCBA};
  for (int order = 0; order < 4; ++order) {
    SCOPED_TRACE(order);
    const struct {
      int offset;
      ValueFormat format;
      const char* value;
    } fields[] = {
        {0, ValueFormat(int(F::UInt64ABCDEFGH) + order), "18364758544493064720"},
        {4, ValueFormat(int(F::Int64ABCDEFGH) + order), "-81985529216486895"},
        {8, ValueFormat(int(F::Float64ABCDEFGH) + order), "3,14159265358979"},
        {12, ValueFormat(int(F::UInt32ABCD) + order), "4000000000"},
        {14, int32[order], "-123456789"},
        {16, ValueFormat(int(F::Float32ABCD) + order), "-1250,5"},
    };
    for (const auto& field : fields) {
      const std::vector<uint16_t> registers(values.begin() + 20 * order + field.offset,
                                            values.end());
      EXPECT_EQ(FormatValues(field.format, registers, FormatRegisters(field.format))[0],
                field.value)
          << FormatCaption(field.format);
    }
  }
  const std::vector<uint16_t> text(values.begin() + 80, values.end());
  EXPECT_EQ(FormatValues(F::Text, text, 8)[0], "Seriennr. 4711");
}

// The serial line's functions against pymodbus 3.0.0's: function 07's
// status byte has a bit for each counter not 0 (its bus communication
// errors, NAKs and overruns: bits 1, 5 and 7), 11 and 12 tell its events.
TEST_F(PymodbusCounters, ExceptionStatusHasABitForEachCounterNotZero) {
  uint8_t status = 0;
  ASSERT_EQ(ReadExceptionStatus(status), 1);
  EXPECT_EQ(status, 0xA2);
  uint16_t word = 0xFFFF, count = 0xFFFF;
  ASSERT_EQ(GetCommEventCounter(word, count), 1);
  EXPECT_EQ(word, 0);
  EXPECT_EQ(count, 0);
  CommEventLog log;
  ASSERT_EQ(GetCommEventLog(log), 0);
  EXPECT_EQ(log.eventCount, 0);
}

// Five events logged, newest first: a send with a NAK in listen only mode,
// with a busy exception, with a read exception; listen only begun; a
// restart. pymodbus packs the event count's bit into function 07's status
// byte too, which then fails to go out: no answer.
TEST_F(PymodbusEvents, EventCounterAndLogTellTheEventsPymodbusLogged) {
  uint16_t status = 0xFFFF, count = 0;
  ASSERT_EQ(GetCommEventCounter(status, count), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 5);
  CommEventLog log;
  ASSERT_EQ(GetCommEventLog(log), 5);
  EXPECT_EQ(log.status, 0);
  EXPECT_EQ(log.eventCount, 5);
  EXPECT_EQ(log.messageCount, 0x0102);
  EXPECT_EQ(log.events, (std::vector<uint8_t>{0x68, 0x44, 0x41, 0x04, 0x00}));
  LinkSettings.receiveTimeout = 300;
  uint8_t exceptionStatus = 0;
  EXPECT_EQ(ReadExceptionStatus(exceptionStatus), ExceptionStatusTooShort);
}

// The file records and the FIFO against pymodbus's encoders, fed from a
// store of the script's (record R of file F holds 100 F + R): a write's
// echo is taken; a read's sub-responses carry the reference type first and
// the record's length in registers, where the length in bytes and the
// reference type go, and are refused after their byte count and values
// came whole; an empty FIFO is read, one of a value refused for a FIFO
// count of twice its values, one of 32 answered with exception 03.
TEST_F(PymodbusSlave, FileRecordsAndFifoAreJudgedAsPymodbusEncodesThem) {
  ASSERT_EQ(WriteFileRecords({{1, 2, 1}, {3, 4, 2}}, {0xABCD, 0x0102, 0x0304}), 2);
  std::vector<std::vector<uint16_t>> records;
  EXPECT_EQ(ReadFileRecords({{1, 2, 2}, {2, 5, 1}}, records), ReadFileBadSubLength);
  EXPECT_EQ(RxLength, 5 + 10);
  EXPECT_EQ(std::vector<uint8_t>(RxFrame + 2, RxFrame + 13),
            (std::vector<uint8_t>{10, 6, 2, 0, 102, 0, 103, 6, 1, 0, 205}));
  EXPECT_TRUE(records.empty());

  std::vector<uint16_t> values = {1};
  ASSERT_EQ(ReadFifoQueue(0x04DE, values), 0);
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(ReadFifoQueue(0x04DF, values), ReadFifoBadByteCount);
  EXPECT_EQ(std::vector<uint8_t>(RxFrame + 2, RxFrame + 8),
            (std::vector<uint8_t>{0, 4, 0, 2, 0x12, 0x34}));
  constexpr int kIllegalDataValue = 3;
  EXPECT_EQ(ReadFifoQueue(0x04E0, values), ReadFifoExceptionBase - kIllegalDataValue);
}
