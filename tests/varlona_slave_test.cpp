// The slave simulator as a process: its framing, register map, exceptions,
// faults and wire-time pacing, seen from libmodbus as an independent master,
// from the tool's own exchange and transactions, and from a raw descriptor
// where exact bytes and arrival times matter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <modbus.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "serial/exchange.h"
#include "serial/line_options.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"
#include "serial/wire_time.h"
#include "tests/frame_support.h"
#include "tests/pty_slave.h"
#include "tests/simulator_process.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes ReadRequest(uint8_t slave, uint8_t function, uint16_t address, uint16_t count) {
  Bytes frame(8);
  BuildReadRequest(frame.data(), slave, function, address, count);
  return frame;
}

double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// The silence before an answer: 3.5 characters, 1750 us above 19200 baud.
double SilenceMicros(int64_t baud, int64_t dataBits, int64_t parity, float stopBits) {
  if (baud > 19200) return 1750;
  return 3.5 * CharacterBits(dataBits, parity, stopBits) * 1e6 / double(baud);
}

// A program run to its end: exit code (or -signal), stdout and stderr.
struct Finished {
  int code = -1;
  std::string out, err;
};

Finished RunToEnd(const std::vector<std::string>& args) {
  char outName[] = "/tmp/varlona-slave-out.XXXXXX", errName[] = "/tmp/varlona-slave-err.XXXXXX";
  int out = mkstemp(outName), err = mkstemp(errName);
  pid_t pid = Spawn(args, out, err);
  int status = 0;
  waitpid(pid, &status, 0);
  Finished done;
  done.code = ExitCode(status);
  lseek(out, 0, SEEK_SET);
  lseek(err, 0, SEEK_SET);
  done.out = ReadAll(out);
  done.err = ReadAll(err);
  close(out);
  close(err);
  unlink(outName);
  unlink(errName);
  return done;
}

// The device opened raw on a descriptor of the test's own.
class RawMaster {
 public:
  explicit RawMaster(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return;
    termios tio;
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd_, TCSANOW, &tio);
  }
  ~RawMaster() {
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }

  struct Answer {
    Bytes bytes;
    double firstMicros = 0; /* from the write to the first byte */
    double lastMicros = 0;  /* from the write to the last byte */
    // Each read's time from the write, and the bytes of the answer by then.
    std::vector<std::pair<double, size_t>> pieces;
  };
  // Write request and collect until expected bytes arrived, or for quietMs
  // after the last byte (or the write) when fewer came.
  Answer Exchange(const Bytes& request, size_t expected, int quietMs) {
    Answer answer;
    Clock::time_point start = Clock::now();
    if (write(fd_, request.data(), request.size()) != ssize_t(request.size())) return answer;
    while (answer.bytes.size() < expected) {
      pollfd pfd = {fd_, POLLIN, 0};
      if (poll(&pfd, 1, quietMs) <= 0) break;
      uint8_t chunk[512];
      ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) break;
      double at = Micros(Clock::now() - start);
      if (answer.bytes.empty()) answer.firstMicros = at;
      answer.lastMicros = at;
      answer.bytes.insert(answer.bytes.end(), chunk, chunk + n);
      answer.pieces.emplace_back(at, answer.bytes.size());
    }
    // Anything beyond the expected bytes, within a short silence.
    for (pollfd pfd = {fd_, POLLIN, 0}; poll(&pfd, 1, expected ? 30 : 0) > 0;) {
      uint8_t chunk[512];
      ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) break;
      answer.bytes.insert(answer.bytes.end(), chunk, chunk + n);
    }
    return answer;
  }

 private:
  int fd_ = -1;
};

// A libmodbus master on the simulator's device.
class LibmodbusMaster {
 public:
  LibmodbusMaster(const std::string& path, int baud, char parity, int stopBits, int slave) {
    context_ = modbus_new_rtu(path.c_str(), baud, parity, 8, stopBits);
    if (!context_) return;
    modbus_set_slave(context_, slave);
    modbus_set_response_timeout(context_, 1, 0);
    if (modbus_connect(context_) != 0) {
      modbus_free(context_);
      context_ = nullptr;
    }
  }
  ~LibmodbusMaster() {
    if (!context_) return;
    modbus_close(context_);
    modbus_free(context_);
  }
  modbus_t* operator*() const { return context_; }

 private:
  modbus_t* context_ = nullptr;
};

// ---- Map and exceptions through libmodbus -------------------------------

TEST(SlaveWithLibmodbus, ServesTheStartPatternAndKeepsWrites) {
  Simulator sim({});
  LibmodbusMaster mb(sim.Path(), 9600, 'N', 1, 1);
  ASSERT_TRUE(*mb) << sim.Path();

  uint16_t values[125];
  ASSERT_EQ(modbus_read_registers(*mb, 0, 125, values), 125) << modbus_strerror(errno);
  for (int i = 0; i < 125; ++i) EXPECT_EQ(values[i], i);
  ASSERT_EQ(modbus_read_registers(*mb, 65411, 125, values), 125);
  for (int i = 0; i < 125; ++i) EXPECT_EQ(values[i], 65411 + i);
  ASSERT_EQ(modbus_read_input_registers(*mb, 0, 3, values), 3);
  EXPECT_EQ(values[0], 65535);
  EXPECT_EQ(values[2], 65533);
  ASSERT_EQ(modbus_read_input_registers(*mb, 65535, 1, values), 1);
  EXPECT_EQ(values[0], 0);

  const uint16_t written[3] = {0xBEEF, 0x0102, 0xFFFF};
  ASSERT_EQ(modbus_write_registers(*mb, 40000, 3, written), 3) << modbus_strerror(errno);
  ASSERT_EQ(modbus_write_register(*mb, 65535, 0x1234), 1) << modbus_strerror(errno);
  ASSERT_EQ(modbus_read_registers(*mb, 39999, 5, values), 5);
  EXPECT_EQ(values[0], 39999);
  EXPECT_EQ(values[1], 0xBEEF);
  EXPECT_EQ(values[2], 0x0102);
  EXPECT_EQ(values[3], 0xFFFF);
  EXPECT_EQ(values[4], 40003);
  ASSERT_EQ(modbus_read_registers(*mb, 65535, 1, values), 1);
  EXPECT_EQ(values[0], 0x1234);
  // Input registers are not written by 06 or 16.
  ASSERT_EQ(modbus_read_input_registers(*mb, 40000, 1, values), 1);
  EXPECT_EQ(values[0], 65535 - 40000);
}

// Coil n starts on when n is odd, discrete input n when n mod 3 is 0.
// libmodbus's masked write and its write-and-read on the holding registers.
TEST(SlaveWithLibmodbus, MasksAndWritesThenReadsInOneRequest) {
  Simulator sim({});
  LibmodbusMaster mb(sim.Path(), 9600, 'N', 1, 1);
  ASSERT_TRUE(*mb) << sim.Path();
  ASSERT_EQ(modbus_write_register(*mb, 4, 0x12), 1);
  ASSERT_EQ(modbus_mask_write_register(*mb, 4, 0x00F2, 0x0025), 1) << modbus_strerror(errno);
  const uint16_t written[2] = {0xABCD, 0x1234};
  uint16_t read[4] = {};
  ASSERT_EQ(modbus_write_and_read_registers(*mb, 5, 2, written, 3, 4, read), 4)
      << modbus_strerror(errno);
  EXPECT_EQ(read[0], 3);
  EXPECT_EQ(read[1], 0x17);
  EXPECT_EQ(read[2], 0xABCD);
  EXPECT_EQ(read[3], 0x1234);
}

TEST(SlaveWithLibmodbus, ServesTheBitPatternAndKeepsCoilWrites) {
  Simulator sim({});
  LibmodbusMaster mb(sim.Path(), 9600, 'N', 1, 1);
  ASSERT_TRUE(*mb) << sim.Path();

  uint8_t bits[2000];
  ASSERT_EQ(modbus_read_bits(*mb, 0, 2000, bits), 2000) << modbus_strerror(errno);
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(bits[i], i % 2) << i;
  ASSERT_EQ(modbus_read_bits(*mb, 63536, 2000, bits), 2000);
  EXPECT_EQ(bits[1999], 1);  // coil 65535
  ASSERT_EQ(modbus_read_input_bits(*mb, 65530, 6, bits), 6) << modbus_strerror(errno);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bits[i], (65530 + i) % 3 == 0) << 65530 + i;

  const uint8_t written[10] = {1, 1, 0, 0, 1, 0, 1, 1, 1, 0};
  ASSERT_EQ(modbus_write_bits(*mb, 30000, 10, written), 10) << modbus_strerror(errno);
  ASSERT_EQ(modbus_write_bit(*mb, 65535, 0), 1) << modbus_strerror(errno);
  ASSERT_EQ(modbus_write_bit(*mb, 30010, 1), 1);
  ASSERT_EQ(modbus_read_bits(*mb, 29999, 13, bits), 13);
  const uint8_t expected[13] = {1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 0, 1, 1};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(bits[i], expected[i]) << 29999 + i;
  ASSERT_EQ(modbus_read_bits(*mb, 65535, 1, bits), 1);
  EXPECT_EQ(bits[0], 0);
  // Discrete inputs are not written by 05 or 15.
  ASSERT_EQ(modbus_read_input_bits(*mb, 30000, 1, bits), 1);
  EXPECT_EQ(bits[0], 1);
}

TEST(SlaveWithLibmodbus, BlocksPastTheMapOrIntoNamedRegistersAreRefused) {
  Simulator sim({"--exception-at", "100", "--exception-at=200:4", "--exception-at", "400-409:3"});
  LibmodbusMaster mb(sim.Path(), 9600, 'N', 1, 1);
  ASSERT_TRUE(*mb);
  uint16_t values[125] = {};
  struct Case {
    const char* what;
    int function;
    int address;
    int count;
    int error; /* 0: served */
  };
  const Case cases[] = {
      // Past 65535.
      {"read past the end", 3, 65500, 37, EMBXILADD},
      {"input past the end", 4, 65535, 2, EMBXILADD},
      {"write block past the end", 16, 65535, 2, EMBXILADD},
      // Into --exception-at registers.
      {"read over 100", 3, 90, 20, EMBXILADD},
      {"read starting at 100", 4, 100, 1, EMBXILADD},
      {"write single to 100", 6, 100, 1, EMBXILADD},
      {"write block over 200", 16, 199, 2, EMBXSFAIL},
      {"read of 200", 3, 200, 1, EMBXSFAIL},
      // Bits, past 65535 and into named addresses.
      {"coils past the end", 1, 64000, 1537, EMBXILADD},
      {"inputs past the end", 2, 65535, 2, EMBXILADD},
      {"coil block past the end", 15, 65530, 7, EMBXILADD},
      {"coils over 100", 1, 0, 2000, EMBXILADD},
      {"inputs starting at 200", 2, 200, 8, EMBXSFAIL},
      {"single coil 100", 5, 100, 1, EMBXILADD},
      {"coil block over 200", 15, 190, 11, EMBXSFAIL},
      // A gap of named addresses: each of them refuses, none beside it.
      {"read into the gap", 3, 390, 11, EMBXILVAL},
      {"read at its end", 4, 409, 1, EMBXILVAL},
      {"read up to the gap", 3, 390, 10, 0},
      {"read after the gap", 3, 410, 10, 0},
      // Next to them.
      {"read between", 3, 101, 99, 0},
      {"read just before", 3, 0, 100, 0},
      {"coils between", 1, 101, 99, 0},
      {"coils to the end", 1, 63536, 2000, 0},
      {"coil block just after", 15, 201, 125, 0},
  };
  uint8_t bits[2000] = {};
  for (const Case& c : cases) {
    int got = c.function == 3    ? modbus_read_registers(*mb, c.address, c.count, values)
              : c.function == 4  ? modbus_read_input_registers(*mb, c.address, c.count, values)
              : c.function == 6  ? modbus_write_register(*mb, c.address, 7)
              : c.function == 1  ? modbus_read_bits(*mb, c.address, c.count, bits)
              : c.function == 2  ? modbus_read_input_bits(*mb, c.address, c.count, bits)
              : c.function == 5  ? modbus_write_bit(*mb, c.address, 1)
              : c.function == 15 ? modbus_write_bits(*mb, c.address, c.count, bits)
                                 : modbus_write_registers(*mb, c.address, c.count, values);
    if (c.error == 0) {
      EXPECT_EQ(got, c.function == 6 || c.function == 5 ? 1 : c.count)
          << c.what << ": " << modbus_strerror(errno);
    } else {
      EXPECT_EQ(got, -1) << c.what;
      EXPECT_EQ(errno, c.error) << c.what << ": " << modbus_strerror(errno);
    }
  }
}

// A register named by --count-up changes after each read of it, for a
// cyclic read to watch; writes still set it, other registers stay.
TEST(SlaveWithLibmodbus, CountUpRegistersChangeAfterEachReadOfThem) {
  Simulator sim({"--count-up", "10", "--count-up=12"});
  LibmodbusMaster mb(sim.Path(), 9600, 'N', 1, 1);
  ASSERT_TRUE(*mb);
  uint16_t values[3] = {};
  ASSERT_EQ(modbus_read_registers(*mb, 10, 3, values), 3) << modbus_strerror(errno);
  EXPECT_EQ(values[0], 10);
  EXPECT_EQ(values[2], 12);
  ASSERT_EQ(modbus_read_registers(*mb, 10, 3, values), 3);
  EXPECT_EQ(values[0], 11);
  EXPECT_EQ(values[1], 11);
  EXPECT_EQ(values[2], 13);
  ASSERT_EQ(modbus_read_registers(*mb, 11, 1, values), 1);  // not 10 or 12
  ASSERT_EQ(modbus_write_register(*mb, 10, 500), 1);
  ASSERT_EQ(modbus_read_registers(*mb, 10, 3, values), 3);
  EXPECT_EQ(values[0], 500);
  EXPECT_EQ(values[2], 14);
  // Input registers do not count.
  ASSERT_EQ(modbus_read_input_registers(*mb, 10, 1, values), 1);
  ASSERT_EQ(modbus_read_input_registers(*mb, 10, 1, values), 1);
  EXPECT_EQ(values[0], 65535 - 10);
}

// A range for --count-up names each register in it.
TEST(SlaveWithLibmodbus, ARangeOfCountUpRegistersCountsEachOfThem) {
  Simulator sim({"--count-up", "20-21"});
  LibmodbusMaster mb(sim.Path(), 9600, 'N', 1, 1);
  ASSERT_TRUE(*mb);
  uint16_t values[3] = {};
  ASSERT_EQ(modbus_read_registers(*mb, 20, 3, values), 3) << modbus_strerror(errno);
  ASSERT_EQ(modbus_read_registers(*mb, 20, 3, values), 3);
  EXPECT_EQ(values[0], 21);
  EXPECT_EQ(values[1], 22);
  EXPECT_EQ(values[2], 22) << "22 is past the range";
}

// With --own-maps every slave of the line holds its own registers, set
// apart by 1000 a slave id, and a write changes its own slave's alone; the
// exceptions and counters named hold for each.
TEST(SlaveWithLibmodbus, OwnMapsSetTheSlavesApart) {
  Simulator sim({"--ids", "1-3", "--own-maps", "--count-up", "0", "--exception-at", "7"});
  LibmodbusMaster mb(sim.Path(), 9600, 'N', 1, 1);
  ASSERT_TRUE(*mb);
  uint16_t value = 0;
  const struct {
    int slave, function, address, value;
  } starts[] = {
      {1, 3, 5, 5}, {3, 3, 5, 2005}, {2, 4, 0, 999}, {1, 4, 0, 65535}, {2, 3, 0, 1000},
  };
  for (const auto& c : starts) {
    modbus_set_slave(*mb, c.slave);
    const int got = c.function == 3 ? modbus_read_registers(*mb, c.address, 1, &value)
                                    : modbus_read_input_registers(*mb, c.address, 1, &value);
    ASSERT_EQ(got, 1) << c.slave << ": " << modbus_strerror(errno);
    EXPECT_EQ(value, c.value) << "slave " << c.slave << ", FC0" << c.function;
  }
  modbus_set_slave(*mb, 2);
  ASSERT_EQ(modbus_write_register(*mb, 5, 77), 1);
  ASSERT_EQ(modbus_read_registers(*mb, 0, 1, &value), 1);
  EXPECT_EQ(value, 1001) << "slave 2's counter";
  EXPECT_EQ(modbus_read_registers(*mb, 7, 1, &value), -1);
  EXPECT_EQ(errno, EMBXILADD);
  modbus_set_slave(*mb, 1);
  ASSERT_EQ(modbus_read_registers(*mb, 5, 1, &value), 1);
  EXPECT_EQ(value, 5) << "slave 1 keeps its own register";
  modbus_set_slave(*mb, 2);
  ASSERT_EQ(modbus_read_registers(*mb, 5, 1, &value), 1);
  EXPECT_EQ(value, 77);
}

TEST(SlaveWithLibmodbus, AnswersOnlyItsOwnSlaveId) {
  Simulator sim({"--slave-id", "247"});
  LibmodbusMaster own(sim.Path(), 9600, 'N', 1, 247);
  ASSERT_TRUE(*own);
  uint16_t value = 0;
  EXPECT_EQ(modbus_read_registers(*own, 7, 1, &value), 1);
  EXPECT_EQ(value, 7);
  modbus_set_slave(*own, 1);
  modbus_set_response_timeout(*own, 0, 200000);
  EXPECT_EQ(modbus_read_registers(*own, 7, 1, &value), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
}

// ---- Framing and exceptions through the tool's own exchange --------------

class SlaveWithExchange : public ::testing::Test {
 protected:
  void Open(const Simulator& sim) { ASSERT_TRUE(OpenToolPort(sim.Path(), 1000)) << sim.Path(); }
  void TearDown() override { CloseToolPort(); }
  // The answer to request, waiting for up to expected bytes or timeoutMs.
  Bytes Exchange(const Bytes& request, int64_t expected, int64_t timeoutMs) {
    uint8_t answer[kRxFrameSize];
    int64_t n = TimedExchange(OpenPortLine(), request.data(), int64_t(request.size()), expected,
                              answer, kRxFrameSize, timeoutMs);
    return n > 0 ? Bytes(answer, answer + n) : Bytes{};
  }
};

TEST_F(SlaveWithExchange, AnswersExceptionsWhereModbusSaysSo) {
  Simulator sim({});
  ASSERT_NO_FATAL_FAILURE(Open(sim));
  Bytes values(248, 0);
  auto writeBlock = [&](uint16_t address, uint16_t count, uint8_t byteCount, size_t data) {
    Bytes frame = {
        1,        16, uint8_t(address >> 8), uint8_t(address), uint8_t(count >> 8), uint8_t(count),
        byteCount};
    frame.insert(frame.end(), values.begin(), values.begin() + long(data));
    return WithCrc(frame);
  };
  auto coilBlock = [&](uint16_t address, uint16_t count, uint8_t byteCount, size_t data) {
    Bytes frame = writeBlock(address, count, byteCount, data);
    frame.resize(frame.size() - 2);
    frame[1] = 15;
    return WithCrc(frame);
  };
  auto readWrite = [&](uint16_t address, uint16_t count, uint16_t writeAddress, uint16_t writeCount,
                       uint8_t byteCount, size_t data) {
    Bytes frame = {1,
                   23,
                   uint8_t(address >> 8),
                   uint8_t(address),
                   uint8_t(count >> 8),
                   uint8_t(count),
                   uint8_t(writeAddress >> 8),
                   uint8_t(writeAddress),
                   uint8_t(writeCount >> 8),
                   uint8_t(writeCount),
                   byteCount};
    frame.insert(frame.end(), values.begin(), values.begin() + long(data));
    return WithCrc(frame);
  };
  struct Case {
    const char* what;
    Bytes request;
    Bytes answer; /* without CRC */
  };
  const Case cases[] = {
      // Before any write: the coils 0 to 7 as the exception status.
      {"exception status", WithCrc({1, 7}), {1, 7, 0xAA}},
      // 01: functions not served.
      {"function 09", WithCrc({1, 9}), {1, 0x89, 1}},
      {"function 65", WithCrc({1, 65, 0, 1}), {1, 0xC1, 1}},
      {"diagnostic sub-function 03", WithCrc({1, 8, 0, 3, 0, 0}), {1, 0x88, 1}},
      {"device id read code 03", WithCrc({1, 43, 0x0E, 3, 0}), {1, 0xAB, 3}},
      {"device id object 07 alone", WithCrc({1, 43, 0x0E, 4, 7}), {1, 0xAB, 2}},
      // 03: counts outside 1..125 and 1..123, byte count not 2N.
      {"read of 0", ReadRequest(1, 3, 0, 0), {1, 0x83, 3}},
      {"read of 126", ReadRequest(1, 3, 0, 126), {1, 0x83, 3}},
      {"input read of 126", ReadRequest(1, 4, 0, 126), {1, 0x84, 3}},
      {"write of 124", writeBlock(0, 124, 248, 248), {1, 0x90, 3}},
      {"write of 0", writeBlock(0, 0, 0, 0), {1, 0x90, 3}},
      {"byte count 6 for 2 registers", writeBlock(0, 2, 6, 6), {1, 0x90, 3}},
      // 03 before 02: a bad count past the end is a bad count.
      {"read of 126 at 65500", ReadRequest(1, 3, 65500, 126), {1, 0x83, 3}},
      // 02: past 65535.
      {"read of 2 at 65535", ReadRequest(1, 3, 65535, 2), {1, 0x83, 2}},
      {"write of 2 at 65535", writeBlock(65535, 2, 4, 4), {1, 0x90, 2}},
      // Served at the edges.
      {"input register 65411", ReadRequest(1, 4, 65411, 1), {1, 4, 2, 0, 124}},
      {"write of 123", writeBlock(0, 123, 246, 246), {1, 16, 0, 0, 0, 123}},
      // Bits: counts outside 1..2000 and 1..1968, byte count not N / 8
      // rounded up, a 05 value other than FF 00 and 00 00.
      {"coil read of 0", ReadRequest(1, 1, 0, 0), {1, 0x81, 3}},
      {"coil read of 2001", ReadRequest(1, 1, 0, 2001), {1, 0x81, 3}},
      {"input read of 2001", ReadRequest(1, 2, 0, 2001), {1, 0x82, 3}},
      {"coil write of 1969", coilBlock(0, 1969, 247, 247), {1, 0x8F, 3}},
      {"coil write of 0", coilBlock(0, 0, 0, 0), {1, 0x8F, 3}},
      {"byte count 1 for 9 coils", coilBlock(0, 9, 1, 1), {1, 0x8F, 3}},
      {"single coil value 12 34", WithCrc({1, 5, 0, 0, 0x12, 0x34}), {1, 0x85, 3}},
      {"single coil value 00 FF", WithCrc({1, 5, 0, 0, 0x00, 0xFF}), {1, 0x85, 3}},
      {"coil read of 2 at 65535", ReadRequest(1, 1, 65535, 2), {1, 0x81, 2}},
      {"coil write of 2 at 65535", coilBlock(65535, 2, 1, 1), {1, 0x8F, 2}},
      // 22 and 23: counts and addresses as in the reads and writes they do.
      {"read/write reading 0", readWrite(0, 0, 0, 1, 2, 2), {1, 0x97, 3}},
      {"read/write reading 126", readWrite(0, 126, 0, 1, 2, 2), {1, 0x97, 3}},
      {"read/write writing 0", readWrite(0, 1, 0, 0, 0, 0), {1, 0x97, 3}},
      {"read/write writing 122", readWrite(0, 1, 0, 122, 244, 244), {1, 0x97, 3}},
      {"read/write byte count 4 for 1", readWrite(0, 1, 0, 1, 4, 4), {1, 0x97, 3}},
      {"read/write reading past 65535", readWrite(65535, 2, 0, 1, 2, 2), {1, 0x97, 2}},
      {"read/write writing past 65535", readWrite(0, 1, 65535, 2, 4, 4), {1, 0x97, 2}},
      {"read/write writing 121", readWrite(0, 1, 0, 121, 242, 242), {1, 23, 2, 0, 0}},
      {"masked write of 65535",
       WithCrc({1, 22, 0xFF, 0xFF, 0, 0, 0, 0}),
       {1, 22, 0xFF, 0xFF, 0, 0, 0, 0}},
      // Served at the edges.
      {"discrete input 65535", ReadRequest(1, 2, 65535, 1), {1, 2, 1, 1}},
      {"coil write of 1968", coilBlock(0, 1968, 246, 246), {1, 15, 0, 0, 0x07, 0xB0}},
      {"coil 65535 off", WithCrc({1, 5, 0xFF, 0xFF, 0, 0}), {1, 5, 0xFF, 0xFF, 0, 0}},
      // 20 and 21: byte counts outside 7..245 or 9..251, or not those of
      // whole sub-requests; 20's answer past its byte count's 245 bytes.
      {"file read of no sub-request", WithCrc({1, 20, 0}), {1, 0x94, 3}},
      {"file read byte count 8", WithCrc({1, 20, 8, 6, 0, 1, 0, 0, 0, 1, 0}), {1, 0x94, 3}},
      {"file read of 122 registers", WithCrc({1, 20, 7, 6, 0, 1, 0, 0, 0, 122}), {1, 0x94, 3}},
      {"file read of 121 registers",
       WithCrc({1, 20, 14, 6, 0, 1, 0, 0, 0, 120, 6, 0, 2, 0, 0, 0, 1}),
       {1, 0x94, 3}},
      {"file write of a record cut short",
       WithCrc({1, 21, 9, 6, 0, 1, 0, 0, 0, 2, 0, 1}),
       {1, 0x95, 3}},
      {"file write byte count 7", WithCrc({1, 21, 7, 6, 0, 1, 0, 0, 0, 0}), {1, 0x95, 3}},
      // 02: reference type other than 6, a record of length 0.
      {"file read of reference type 5", WithCrc({1, 20, 7, 5, 0, 1, 0, 0, 0, 1}), {1, 0x94, 2}},
      {"file read of length 0", WithCrc({1, 20, 7, 6, 0, 1, 0, 0, 0, 0}), {1, 0x94, 2}},
      {"file write of reference type 7",
       WithCrc({1, 21, 9, 7, 0, 1, 0, 0, 0, 1, 0, 1}),
       {1, 0x95, 2}},
  };
  for (const Case& c : cases) {
    Bytes want = WithCrc(c.answer);
    EXPECT_EQ(Exchange(c.request, int64_t(want.size()), 1000), want) << c.what;
  }
}

TEST_F(SlaveWithExchange, BadCrcAndOtherIdsGetNoAnswerAndTheNextRequestIsServed) {
  Simulator sim({"--slave-id", "5"});
  ASSERT_NO_FATAL_FAILURE(Open(sim));
  Bytes bad = ReadRequest(5, 3, 0, 1);
  bad.back() ^= 0x01;
  EXPECT_EQ(Exchange(bad, 7, 300), Bytes{});
  EXPECT_EQ(Exchange(ReadRequest(1, 3, 0, 1), 7, 300), Bytes{});
  EXPECT_EQ(Exchange(ReadRequest(0, 3, 0, 1), 7, 300), Bytes{}) << "broadcast";
  EXPECT_EQ(Exchange(ReadRequest(5, 3, 9, 1), 7, 1000), WithCrc({5, 3, 2, 0, 9}));
}

TEST_F(SlaveWithExchange, TransactionsReadAndWriteTheMap) {
  Simulator sim({"--slave-id", "17"});
  ASSERT_NO_FATAL_FAILURE(Open(sim));
  LinkSettings.slaveId = 17;
  std::vector<uint16_t> values;
  ASSERT_EQ(ReadRegisters(3, 1000, 125, values), 125);
  for (int i = 0; i < 125; ++i) EXPECT_EQ(values[i], 1000 + i);
  ASSERT_EQ(WriteMultipleRegisters(10, {0xAAAA, 0x5555}, 2), 2);
  ASSERT_EQ(WriteSingleRegister(12, 0x0F0F), 1);
  ASSERT_EQ(ReadRegisters(3, 9, 5, values), 5);
  EXPECT_EQ(values, (std::vector<uint16_t>{9, 0xAAAA, 0x5555, 0x0F0F, 13}));
  ASSERT_EQ(ReadRegisters(4, 10, 1, values), 1);
  EXPECT_EQ(values, std::vector<uint16_t>{65525});
  // 0F0F AND 00F2 OR (0025 AND NOT 00F2) is 0007; the write of 23 comes first.
  ASSERT_EQ(MaskWriteRegister(12, 0x00F2, 0x0025), 1);
  ASSERT_EQ(ReadWriteRegisters(9, 5, 13, {0xBEEF}, 1, values), 5);
  EXPECT_EQ(values, (std::vector<uint16_t>{9, 0xAAAA, 0x5555, 0x0007, 0xBEEF}));

  std::vector<uint8_t> bits;
  ASSERT_EQ(ReadBits(1, 1000, 2000, bits), 2000);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(bits[size_t(i)], i % 2) << 1000 + i;
  ASSERT_EQ(WriteMultipleCoils(20, {1, 1, 0, 0, 1, 0, 1, 1, 1}, 9), 9);
  ASSERT_EQ(WriteSingleCoil(29, true), 1);
  ASSERT_EQ(WriteSingleCoil(21, false), 1);
  ASSERT_EQ(ReadBits(1, 19, 12, bits), 12);
  EXPECT_EQ(bits, (std::vector<uint8_t>{1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 1, 0}));
  ASSERT_EQ(ReadBits(2, 20, 4, bits), 4);
  EXPECT_EQ(bits, (std::vector<uint8_t>{0, 1, 0, 0}));
}

// The device queries as the tool asks them: several ids on one line, the
// identity's objects, the server id, the bus counters.
TEST_F(SlaveWithExchange, AnswersTheDeviceQueriesAsEachOfItsIds) {
  Simulator sim({"--ids", "3,17-18", "--identity", "ACME;Pump 7;2.1;http://acme.example;Pumpe"});
  ASSERT_NO_FATAL_FAILURE(Open(sim));
  std::vector<uint16_t> values;
  for (int id : {3, 17, 18}) {
    LinkSettings.slaveId = uint8_t(id);
    EXPECT_EQ(ReadRegisters(3, 5, 1, values), 1) << id;
  }
  LinkSettings.receiveTimeout = 200;
  LinkSettings.slaveId = 4;
  EXPECT_EQ(ReadRegisters(3, 5, 1, values), ReadTooShort);

  LinkSettings.slaveId = 17;
  DeviceIdPage page;
  ASSERT_EQ(ReadDeviceIdentification(kDeviceIdBasic, 0, page), 3);
  EXPECT_EQ(page.conformity, 0x82);
  EXPECT_EQ(page.objects[0].second, "ACME");
  EXPECT_EQ(page.objects[2].second, "2.1");
  ASSERT_EQ(ReadDeviceIdentification(kDeviceIdRegular, 3, page), 2);
  EXPECT_EQ(page.objects[1], (std::pair<uint8_t, std::string>{4, "Pumpe"}));

  std::vector<uint8_t> data;
  ASSERT_GT(ReportServerId(data), 2);
  EXPECT_EQ(std::string(data.begin() + 2, data.end()), "ACME Pump 7");
  EXPECT_EQ(data[0], 17);
  EXPECT_EQ(data[1], 0xFF);

  uint16_t word = 0;
  ASSERT_EQ(Diagnostic(0, 0xA537, word), 1);
  EXPECT_EQ(word, 0xA537);
  // Nine requests on the line so far, this one with them; one of them
  // went to no slave here, which the count of its own messages leaves out.
  ASSERT_EQ(Diagnostic(0x0B, 0, word), 1);
  EXPECT_EQ(word, 9);
  ASSERT_EQ(Diagnostic(0x0E, 0, word), 1);
  EXPECT_EQ(word, 9);
  ASSERT_EQ(Diagnostic(0x10, 0, word), 1);
  EXPECT_EQ(word, 0);
}

TEST_F(SlaveWithExchange, ALongIdentityGoesOnWithMoreFollows) {
  const std::string a(200, 'a'), b(48, 'b'), c(30, 'c');
  Simulator sim({"--identity", a + ";" + b + ";" + c});
  ASSERT_NO_FATAL_FAILURE(Open(sim));
  DeviceIdPage page;
  ASSERT_EQ(ReadDeviceIdentification(kDeviceIdBasic, 0, page), 1);
  EXPECT_TRUE(page.moreFollows);
  EXPECT_EQ(page.nextObjectId, 1);
  ASSERT_EQ(ReadDeviceIdentification(kDeviceIdBasic, 1, page), 2);
  EXPECT_EQ(page.objects[0].second, b);
  EXPECT_EQ(page.objects[1].second, c);
  EXPECT_FALSE(page.moreFollows);
  EXPECT_EQ(page.conformity, 0x81);
}

// The longest identity: objects of 200 bytes, the vendor and the product 248
// together, which function 17 sends with a blank between them. Every
// answer holds at most a PDU of 253 bytes: in RTU a frame of 256, over
// Modbus TCP an MBAP length of 254.
TEST_F(SlaveWithExchange, EveryAnswerOfTheLongestIdentityFitsItsFrame) {
  std::string identity = std::string(200, 'v') + ";" + std::string(48, 'p');
  for (char object = '2'; object <= '6'; ++object) identity.append(";").append(200, object);
  Simulator sim({"--identity", identity});
  ASSERT_NO_FATAL_FAILURE(Open(sim));
  const Bytes serverId = Exchange(WithCrc({1, 17}), kLongestFrame, 1000);
  ASSERT_EQ(serverId.size(), size_t(kLongestFrame));
  EXPECT_TRUE(CrcMatches(serverId.data(), kLongestFrame));
  EXPECT_EQ(serverId[2], kLongestFrame - 5) << "the byte count";
  std::vector<std::string> objects;
  DeviceIdPage page;
  for (uint8_t next = 0; objects.size() < 8;) {
    ASSERT_GT(ReadDeviceIdentification(kDeviceIdRegular, next, page), 0) << int(next);
    EXPECT_LE(RxLength, kLongestFrame) << int(next);
    for (const auto& object : page.objects) objects.push_back(object.second);
    if (!page.moreFollows) break;
    next = page.nextObjectId;
  }
  ASSERT_EQ(objects.size(), 7u);
  EXPECT_EQ(objects[1], std::string(48, 'p'));
  EXPECT_EQ(objects[6], std::string(200, '6'));
  CloseToolPort();

  Simulator tcp({"--modbus-tcp", "0", "--identity", identity});
  ASSERT_NO_FATAL_FAILURE(Open(tcp));
  const Bytes mbap = Exchange({0, 7, 0, 0, 0, 2, 1, 17}, kLongestFrame + 4, 1000);
  ASSERT_EQ(mbap.size(), size_t(kLongestFrame + 4));
  EXPECT_EQ(GetU16(mbap.data() + 4), kLongestFrame - 2) << "the MBAP length";
  EXPECT_EQ(mbap[8], kLongestFrame - 5) << "the byte count";
}

TEST_F(SlaveWithExchange, FunctionsLeftOutAnswerIllegalFunction) {
  Simulator sim({"--no-device-id", "--only-input-registers"});
  ASSERT_NO_FATAL_FAILURE(Open(sim));
  DeviceIdPage page;
  EXPECT_EQ(ReadDeviceIdentification(kDeviceIdBasic, 0, page), DeviceIdExceptionBase - 1);
  std::vector<uint8_t> data;
  EXPECT_GT(ReportServerId(data), 0);
  std::vector<uint16_t> values;
  EXPECT_EQ(ReadRegisters(3, 0, 1, values), ReadExceptionBase - 1);
  EXPECT_EQ(ReadRegisters(4, 0, 1, values), 1);
}

// ---- The serial line's functions, files and the FIFO through the transactions

using Values = std::vector<uint16_t>;
using Records = std::vector<Values>;

// count values counting up from first.
Values Counting(uint16_t first, int count) {
  Values values;
  for (int i = 0; i < count; ++i) values.push_back(uint16_t(first + i));
  return values;
}

// The files' start values, the FIFO's count and values in the holding
// registers, the exception status in the coils 0 to 7, each as the
// transactions read them, and again after writes to them.
TEST_F(SlaveWithExchange, FilesFifoAndExceptionStatusReadWhatTheSlaveHolds) {
  Simulator sim({"--slave-id", "9"});
  ASSERT_NO_FATAL_FAILURE(Open(sim));
  LinkSettings.slaveId = 9;
  std::vector<FileRecordRef> thirtyFive;
  Records thirtyFiveRead;
  for (uint16_t i = 0; i < 35; ++i) {
    thirtyFive.push_back({uint16_t(1 + i % 10), uint16_t(i * 100), 1});
    thirtyFiveRead.push_back({uint16_t(1000 * (1 + i % 10) + i * 100)});
  }
  const struct {
    const char* what;
    std::vector<FileRecordRef> refs;
    Records records;
  } files[] = {
      {"the first record", {{1, 0, 1}}, {{1000}}},
      {"the last records of the last file", {{10, 9998, 2}}, {{19998, 19999}}},
      {"three sub-requests", {{2, 5, 2}, {7, 100, 1}, {2, 4, 1}}, {{2005, 2006}, {7100}, {2004}}},
      {"120 registers, 242 bytes", {{3, 0, 120}}, {Counting(3000, 120)}},
      {"35 sub-requests", thirtyFive, thirtyFiveRead},
  };
  for (const auto& c : files) {
    Records read;
    ASSERT_EQ(ReadFileRecords(c.refs, read), int(c.refs.size())) << c.what;
    EXPECT_EQ(read, c.records) << c.what;
  }
  const struct {
    const char* what;
    uint16_t address;
    Values values;
  } fifos[] = {
      {"empty at 0", 0, {}},
      {"five at 5", 5, {6, 7, 8, 9, 10}},
      {"31 at 31", 31, Counting(32, 31)},
  };
  for (const auto& c : fifos) {
    Values read = {0xDEAD};
    ASSERT_EQ(ReadFifoQueue(c.address, read), int(c.values.size())) << c.what;
    EXPECT_EQ(read, c.values) << c.what;
  }
  uint8_t status = 0;
  ASSERT_EQ(ReadExceptionStatus(status), 1);
  EXPECT_EQ(status, 0xAA);

  ASSERT_EQ(WriteFileRecords({{4, 7, 3}, {4, 20, 1}}, {0xBEEF, 1, 2, 0xFFFF}), 2);
  Records read;
  ASSERT_EQ(ReadFileRecords({{4, 6, 5}, {4, 20, 1}, {5, 7, 1}}, read), 3);
  EXPECT_EQ(read, (Records{{4006, 0xBEEF, 1, 2, 4010}, {0xFFFF}, {5007}}));
  ASSERT_EQ(WriteMultipleRegisters(300, {3, 11, 22, 33}, 4), 4);
  Values values;
  ASSERT_EQ(ReadFifoQueue(300, values), 3);
  EXPECT_EQ(values, (Values{11, 22, 33}));
  ASSERT_EQ(WriteSingleCoil(0, true), 1);
  ASSERT_EQ(WriteSingleCoil(7, false), 1);
  ASSERT_EQ(ReadExceptionStatus(status), 1);
  EXPECT_EQ(status, 0x2B);
}

// Files and records past those --files and --file-records give, a FIFO
// longer than 31, past 65535 or over a register --exception-at names: each
// refused with its exception, a refused write keeping none of its records.
TEST_F(SlaveWithExchange, FilesAndFifoRefuseWhatTheSlaveDoesNotHold) {
  Simulator sim({"--files", "3", "--file-records", "100", "--exception-at", "500"});
  ASSERT_NO_FATAL_FAILURE(Open(sim));
  ASSERT_EQ(WriteSingleRegister(490, 12), 1);  /* 491 to 502, 500 among them */
  ASSERT_EQ(WriteSingleRegister(65530, 5), 1); /* 65531 to 65535 */
  ASSERT_EQ(WriteSingleRegister(65531, 5), 1); /* 65532 to 65536 */
  constexpr int kIllegalDataAddress = 2, kIllegalDataValue = 3;
  Records records;
  Values values;
  const struct {
    const char* what;
    std::function<int()> run;
    int code;
  } cases[] = {
      {"file 0",
       [&] {
         return ReadFileRecords({{0, 0, 1}}, records);
       },
       ReadFileExceptionBase - kIllegalDataAddress},
      {"file 4 of 3",
       [&] {
         return ReadFileRecords({{4, 0, 1}}, records);
       },
       ReadFileExceptionBase - kIllegalDataAddress},
      {"record 100 of 100",
       [&] {
         return ReadFileRecords({{1, 100, 1}}, records);
       },
       ReadFileExceptionBase - kIllegalDataAddress},
      {"records 99 and 100",
       [&] {
         return ReadFileRecords({{1, 99, 2}}, records);
       },
       ReadFileExceptionBase - kIllegalDataAddress},
      {"a sub-request served, then one not",
       [&] {
         return ReadFileRecords({{1, 0, 1}, {3, 99, 2}}, records);
       },
       ReadFileExceptionBase - kIllegalDataAddress},
      {"served: the last record of the last file",
       [&] {
         return ReadFileRecords({{3, 99, 1}}, records);
       },
       1},
      {"a write to file 4",
       [&] {
         return WriteFileRecords({{4, 0, 1}}, {1});
       },
       WriteFileExceptionBase - kIllegalDataAddress},
      {"a write past the last record",
       [&] {
         return WriteFileRecords({{2, 0, 1}, {2, 98, 3}}, {7, 1, 2, 3});
       },
       WriteFileExceptionBase - kIllegalDataAddress},
      {"a FIFO of 32", [&] { return ReadFifoQueue(32, values); },
       ReadFifoExceptionBase - kIllegalDataValue},
      {"a FIFO of 100", [&] { return ReadFifoQueue(100, values); },
       ReadFifoExceptionBase - kIllegalDataValue},
      {"a FIFO over a register named", [&] { return ReadFifoQueue(490, values); },
       ReadFifoExceptionBase - kIllegalDataAddress},
      {"a FIFO past 65535", [&] { return ReadFifoQueue(65531, values); },
       ReadFifoExceptionBase - kIllegalDataAddress},
      {"served: a FIFO up to 65535", [&] { return ReadFifoQueue(65530, values); }, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.code) << c.what;
  ASSERT_EQ(ReadFileRecords({{2, 0, 1}, {2, 98, 2}}, records), 2);
  EXPECT_EQ(records, (Records{{2000}, {2098, 2099}})) << "the refused write kept nothing";
}

// The event counter and the event log through a run of requests: an
// answer counts but for an exception and 11's own, each request and
// answer is an event, newest first; a restart clears the count and, with
// FF 00, the log; in listen only mode nothing is answered or written until
// a restart; the log holds the last 64.
TEST_F(SlaveWithExchange, EventCounterAndLogFollowEachRequestAsModbusListsThem) {
  Simulator sim({});
  ASSERT_NO_FATAL_FAILURE(Open(sim));
  uint16_t status = 0xFFFF, count = 0xFFFF, word = 0;
  Values values;
  CommEventLog log;
  ASSERT_EQ(GetCommEventCounter(status, count), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(ReadRegisters(3, 0, 1, values), 1);
  ASSERT_EQ(ReadRegisters(3, 65535, 2, values), ReadExceptionBase - 2);
  ASSERT_EQ(GetCommEventCounter(status, count), 1);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(GetCommEventLog(log), 9);
  EXPECT_EQ(log.status, 0);
  EXPECT_EQ(log.eventCount, 1);
  EXPECT_EQ(log.messageCount, 5);
  // Received, sent; 41 an exception of code 1 to 3 sent.
  EXPECT_EQ(log.events, (Bytes{0x80, 0x40, 0x80, 0x41, 0x80, 0x40, 0x80, 0x40, 0x80}));

  // The restart's answer goes before it; the log kept, then cleared.
  ASSERT_EQ(RestartCommunications(false), 1);
  ASSERT_EQ(GetCommEventLog(log), 13);
  EXPECT_EQ(log.eventCount, 0);
  EXPECT_EQ(log.messageCount, 1);
  EXPECT_EQ(Bytes(log.events.begin(), log.events.begin() + 5),
            (Bytes{0x80, 0x00, 0x80, 0x40, 0x80}));
  ASSERT_EQ(RestartCommunications(true), 1);
  ASSERT_EQ(GetCommEventLog(log), 2);
  EXPECT_EQ(log.events, (Bytes{0x80, 0x00}));
  ASSERT_EQ(GetCommEventCounter(status, count), 1);
  EXPECT_EQ(count, 1) << "the log's answer";
  ASSERT_EQ(Diagnostic(0x0A, 0, word), 1);
  ASSERT_EQ(GetCommEventCounter(status, count), 1);
  EXPECT_EQ(count, 0) << "cleared";
  ASSERT_EQ(Diagnostic(0x02, 0, word), 1);
  EXPECT_EQ(word, 0) << "the diagnostic register";

  // Listen only: heard (A0), not answered (60), the write not kept, until a
  // restart, which it answers no more than the rest.
  ASSERT_EQ(ForceListenOnly(), 1);
  LinkSettings.receiveTimeout = 200;
  EXPECT_EQ(ReadRegisters(3, 5, 1, values), ReadTooShort);
  EXPECT_EQ(WriteSingleRegister(5, 77), WriteSingleTooShort);
  EXPECT_EQ(RestartCommunications(false), DiagnosticTooShort);
  ASSERT_EQ(ReadRegisters(3, 5, 1, values), 1);
  EXPECT_EQ(values, Values{5});
  ASSERT_EQ(GetCommEventLog(log), 22);
  EXPECT_EQ(log.eventCount, 1);
  EXPECT_EQ(log.messageCount, 2);
  EXPECT_EQ(log.events, (Bytes{0x80, 0x40, 0x80, 0x00, 0xA0, 0x60, 0xA0, 0x60, 0xA0, 0x04, 0x80,
                               0x40, 0x80, 0x40, 0x80, 0x40, 0x80, 0x40, 0x80, 0x40, 0x80, 0x00}));

  for (int i = 0; i < 40; ++i) ASSERT_EQ(ReadRegisters(3, 0, 1, values), 1);
  ASSERT_EQ(GetCommEventLog(log), kMaxCommEvents);
  EXPECT_EQ(log.eventCount, 42);
  EXPECT_EQ(Bytes(log.events.begin(), log.events.begin() + 3), (Bytes{0x80, 0x40, 0x80}));
}

// The writes to slave id 0 that the transactions send unanswered: each
// kept by each slave of its own map, none by one in listen only mode, and
// nothing comes back; each slave logs it as a broadcast received.
TEST_F(SlaveWithExchange, BroadcastWritesAreKeptByEverySlaveWithoutAnAnswer) {
  Simulator sim({"--ids", "1-3", "--own-maps"});
  ASSERT_NO_FATAL_FAILURE(Open(sim));
  LinkSettings.slaveId = 2;
  ASSERT_EQ(ForceListenOnly(), 1);
  LinkSettings.slaveId = kBroadcastId;
  const struct {
    const char* what;
    std::function<int()> write;
    int result;
  } writes[] = {
      {"FC06", [] { return WriteSingleRegister(10, 0x1234); }, 1},
      {"FC16",
       [] {
         return WriteMultipleRegisters(20, {7, 8}, 2);
       },
       2},
      {"FC05", [] { return WriteSingleCoil(2, true); }, 1},
      {"FC15",
       [] {
         return WriteMultipleCoils(4, {1, 0}, 2);
       },
       2},
      {"FC22", [] { return MaskWriteRegister(30, 0x00F0, 0x000F); }, 1},
  };
  for (const auto& c : writes) {
    EXPECT_EQ(c.write(), c.result) << c.what;
    EXPECT_EQ(RxLength, 0) << c.what << ": no answer";
  }
  LinkSettings.receiveTimeout = 200;
  LinkSettings.slaveId = 2;
  EXPECT_EQ(RestartCommunications(false), DiagnosticTooShort) << "listen only";
  for (int id : {1, 2, 3}) {
    SCOPED_TRACE(id);
    LinkSettings.slaveId = uint8_t(id);
    const bool kept = id != 2;
    const uint16_t offset = uint16_t(1000 * (id - 1));
    Values values;
    std::vector<uint8_t> bits;
    ASSERT_EQ(ReadRegisters(3, 10, 1, values), 1);
    EXPECT_EQ(values[0], kept ? 0x1234 : 10 + offset);
    ASSERT_EQ(ReadRegisters(3, 20, 2, values), 2);
    EXPECT_EQ(values,
              kept ? Values({7, 8}) : Values({uint16_t(20 + offset), uint16_t(21 + offset)}));
    ASSERT_EQ(ReadRegisters(3, 30, 1, values), 1);
    const uint16_t start = uint16_t(30 + offset);
    EXPECT_EQ(values[0], kept ? (start & 0x00F0) | 0x000F : start);
    ASSERT_EQ(ReadBits(1, 2, 4, bits), 4);
    EXPECT_EQ(bits, kept ? Bytes({1, 1, 1, 0}) : Bytes({0, 1, 0, 1}));
  }
  LinkSettings.slaveId = 1;
  CommEventLog log;
  ASSERT_GT(GetCommEventLog(log), 11);
  EXPECT_EQ(Bytes(log.events.begin() + 9, log.events.begin() + 19),
            (Bytes{0x40, 0xC0, 0x40, 0xC0, 0x40, 0xC0, 0x40, 0xC0, 0x40, 0xC0}));
  CloseToolPort();

  // A Modbus TCP server takes unit id 0 as a broadcast too, where it
  // answered exception 0B as a gateway for a slave it has not.
  Simulator tcp({"--modbus-tcp", "0"});
  ASSERT_NO_FATAL_FAILURE(Open(tcp));
  LinkSettings.slaveId = kBroadcastId;
  ASSERT_EQ(WriteSingleRegister(10, 0x4321), 1);
  EXPECT_EQ(RxLength, 0) << "no answer";
  LinkSettings.slaveId = 1;
  Values values;
  ASSERT_EQ(ReadRegisters(3, 10, 1, values), 1);
  EXPECT_EQ(values, Values{0x4321});
}

// --line-check answers only a line set as its own, as far as a
// pseudo-terminal keeps the settings; at another speed the answer's CRC fails.
TEST(SlaveLineCheck, AnswersOnlyAtItsOwnSettings) {
  struct Case {
    std::vector<std::string> args;
    int64_t baud, parity;
    float stopBits;
    int code;
  } cases[] = {
      {{"--baud", "19200", "--parity", "even"}, 19200, kParityEven, 1.0f, 1},
      {{"--baud", "19200", "--parity", "even"}, 19200, kParityNone, 2.0f, ReadTooShort},
      {{"--baud", "19200", "--parity", "even"}, 19200, kParityOdd, 1.0f, ReadTooShort},
      {{"--baud", "19200", "--parity", "even"}, 9600, kParityEven, 1.0f, ReadCrcError},
      {{"--baud", "38400", "--stop-bits", "2"}, 38400, kParityNone, 2.0f, 1},
      {{"--baud", "38400", "--stop-bits", "2"}, 38400, kParityEven, 1.0f, ReadTooShort},
      {{"--baud", "38400"}, 38400, kParityNone, 2.0f, 1},
      {{"--baud", "1200", "--parity", "odd"}, 1200, kParityOdd, 1.0f, 1},
      {{"--baud", "1200", "--parity", "odd"}, 115200, kParityOdd, 1.0f, ReadCrcError},
      {{}, 9600, kParityNone, 1.0f, 1},
  };
  for (Case& c : cases) {
    c.args.push_back("--line-check");
    Simulator sim(c.args);
    ASSERT_TRUE(OpenToolPort(sim.Path(), 300, c.baud, c.parity, c.stopBits));
    std::vector<uint16_t> values;
    EXPECT_EQ(ReadRegisters(3, 0, 1, values), c.code) << c.args[1] << " at " << c.baud;
    CloseToolPort();
  }
}

// A link of the bus's own for each test and process, which run side by side.
std::string BusLink(const std::string& test) {
  return (std::filesystem::temp_directory_path() /
          ("varlona-test-bus-" + test + "-" + std::to_string(getpid())))
      .string();
}

// The bus a listener hears: the master's request and the slave's answer,
// as they went over the line; under --line-check garbled at another speed
// (or dropped there too) and not at all at another framing, as a listening
// UART would make them.
TEST(SlaveBus, HearsBothDirectionsAsTheListenersLineMakesThem) {
  enum class Heard { kExact, kGarbled, kNothing };
  const std::vector<std::string> evenLine = {"--line-check", "--baud", "19200", "--parity", "even"};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int64_t masterBaud, masterParity; /* the master at the simulator's settings */
    int64_t baud, parity;             /* the listener's */
    float stopBits;
    Heard heard;
  } cases[] = {
      {"no check", {}, 9600, kParityNone, 9600, kParityNone, 1.0f, Heard::kExact},
      {"the line's settings", evenLine, 19200, kParityEven, 19200, kParityEven, 1.0f,
       Heard::kExact},
      {"another speed", evenLine, 19200, kParityEven, 9600, kParityEven, 1.0f, Heard::kGarbled},
      {"another framing", evenLine, 19200, kParityEven, 19200, kParityNone, 2.0f, Heard::kNothing},
      {"another speed, dropped",
       {"--line-check", "--baud", "19200", "--parity", "even", "--bus-drop-mismatch"},
       19200,
       kParityEven,
       9600,
       kParityEven,
       1.0f,
       Heard::kNothing},
  };
  const std::string link = BusLink("directions");
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.args.insert(c.args.end(), {"--bus", link});
    Simulator sim(c.args);
    const SerialHandle bus = SerialOpenListening(link, c.baud, c.parity, 8, c.stopBits);
    ASSERT_NE(bus, kNoPort);
    ASSERT_TRUE(OpenToolPort(sim.Path(), 500, c.masterBaud, c.masterParity, 1.0f));
    std::vector<uint16_t> values;
    EXPECT_EQ(ReadRegisters(3, 0, 2, values), 2);
    Bytes wire(TxFrame, TxFrame + TxLength);
    wire.insert(wire.end(), RxFrame, RxFrame + RxLength);
    CloseToolPort();
    Bytes heard(600);
    int64_t n = 0;
    for (int turn = 0; turn < 20 && n < int64_t(wire.size()); ++turn) {
      SerialWaitInput(bus, 20000);
      n += SerialRead(bus, heard.data() + n, int64_t(heard.size()) - n);
    }
    heard.resize(size_t(n));
    SerialClose(bus);
    switch (c.heard) {
      case Heard::kExact:
        EXPECT_EQ(heard, wire);
        break;
      case Heard::kGarbled:
        EXPECT_EQ(heard.size(), wire.size());
        EXPECT_NE(heard, wire);
        break;
      case Heard::kNothing:
        EXPECT_TRUE(heard.empty());
        break;
    }
  }
}

// With --bus-latency the bus hands on what it heard in pieces, as a USB
// adapter with a latency timer: a long answer at 9600 baud in many reads.
TEST(SlaveBus, WithALatencyTimerALongAnswerComesInPieces) {
  const std::string link = BusLink("latency");
  Simulator sim({"--baud", "9600", "--bus", link, "--bus-latency", "16"});
  const SerialHandle bus = SerialOpenListening(link, 9600, kParityNone, 8, 1.0f);
  ASSERT_NE(bus, kNoPort);
  // The bus is read while the master reads: each piece as it comes.
  int reads = 0;
  int64_t total = 0;
  std::thread listener([&] {
    for (int turn = 0; turn < 200 && total < 8 + 255; ++turn) {
      if (!SerialWaitInput(bus, 20000)) continue;
      uint8_t piece[600];
      const int64_t n = SerialRead(bus, piece, sizeof piece);
      if (n > 0) {
        ++reads;
        total += n;
      }
    }
  });
  const bool opened = OpenToolPort(sim.Path(), 1000, 9600, kParityNone, 1.0f);
  EXPECT_TRUE(opened);
  std::vector<uint16_t> values;
  if (opened) {
    EXPECT_EQ(ReadRegisters(3, 0, 125, values), 125);
  }
  CloseToolPort();
  listener.join();
  SerialClose(bus);
  EXPECT_EQ(total, 8 + 255);
  EXPECT_GE(reads, 4);
}

// mbpoll, an independent master, asks the simulator for its server id.
TEST(SlaveWithMbpoll, ReportsItsServerId) {
  Simulator sim({"--slave-id", "17", "--identity", "ACME;Pump 7;2.1"});
  const std::string command = "mbpoll -m rtu -b 9600 -P none -a 17 -u -1 -o 1 " + sim.Path();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char chunk[256];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  EXPECT_EQ(pclose(pipe), 0) << out;
  EXPECT_NE(out.find("Id    : 0x11"), std::string::npos) << out;
  EXPECT_NE(out.find("Status: On"), std::string::npos) << out;
  EXPECT_NE(out.find("Data  : ACME Pump 7"), std::string::npos) << out;
}

// --echo is a two-wire adapter that hears its own requests: with the echo
// option on, the transactions take the echo and then the answer; without
// it the echo spoils the answer; a cut or altered echo fails with a code of
// its own. A write of one register is answered with its own request, so
// that its echo alone reads as its answer: it gets no row without the option.
TEST_F(SlaveWithExchange, EchoOptionTakesTheAdaptersEchoBeforeTheAnswer) {
  struct Case {
    std::vector<std::string> args;
    bool skipEcho;
    int read, writeSingle, writeMulti; /* the results; 0 for no row */
    bool ascii = false;                /* the echo is of the request's characters */
  } cases[] = {
      {{"--echo"}, true, 2, 1, 2},
      {{"--echo", "--ascii"}, true, 2, 1, 2, true},
      {{"--echo", "--baud", "19200"}, true, 2, 1, 2},
      {{"--echo"}, false, ReadCrcError, 0, WriteMultiCrcError},
      {{"--echo", "--fault", "echo-cut"}, true, RequestEchoBad, RequestEchoBad, RequestEchoBad},
      {{"--echo", "--fault", "echo-altered"}, true, RequestEchoBad, RequestEchoBad, RequestEchoBad},
      // No echo where one is awaited: the answer does not repeat a read's or
      // a multiple write's request; a single write's does, and its answer is
      // then awaited in vain.
      {{}, true, RequestEchoBad, WriteSingleTooShort, RequestEchoBad},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& arg : c.args) what += arg + " ";
    SCOPED_TRACE(what + (c.skipEcho ? "with the option" : "without the option"));
    Simulator sim(c.args);
    ASSERT_NO_FATAL_FAILURE(Open(sim));
    LinkSettings.receiveTimeout = 300;
    OpenPortSkipsEcho = c.skipEcho;
    OpenPortAscii = c.ascii;
    std::vector<uint16_t> values;
    const int read = ReadRegisters(3, 20, 2, values);
    if (read < 0 && c.read == ReadCrcError) {
      // The echo and the answer may come in one read or in two: the tool
      // sees a bad CRC or a wrong length, either way the echo's bytes first.
      EXPECT_TRUE(read == ReadCrcError || read == ReadBadLength) << read;
      EXPECT_TRUE(std::equal(TxFrame, TxFrame + 8, RxFrame));
    } else {
      EXPECT_EQ(read, c.read);
    }
    if (read == 2) {
      EXPECT_EQ(values, (std::vector<uint16_t>{20, 21}));
    }
    if (c.writeSingle != 0) {
      EXPECT_EQ(WriteSingleRegister(30, 0x1234), c.writeSingle);
    }
    const int multi = WriteMultipleRegisters(40, {7, 8}, 2);
    if (c.writeMulti == WriteMultiCrcError) {
      EXPECT_TRUE(multi == WriteMultiCrcError || multi == WriteMultiBadLength) << multi;
    } else {
      EXPECT_EQ(multi, c.writeMulti);
    }
    CloseToolPort();
  }
}

// ---- Pacing ---------------------------------------------------------------
// What the pacing costs a round trip beyond the wire time is a figure of the
// benchmark (exchange_bench); here is what it does, on a machine however busy.

struct PacingCase {
  const char* what;
  int64_t baud;
  char parity; /* 'N', 'O', 'E' */
  int stopBits;
};

std::vector<std::string> PacingArgs(const PacingCase& c) {
  const char* parity = c.parity == 'N' ? "none" : c.parity == 'O' ? "odd" : "even";
  return {"--baud", std::to_string(c.baud), "--parity",
          parity,   "--stop-bits",          std::to_string(c.stopBits)};
}

int64_t ParityCode(char parity) {
  return parity == 'N' ? 0 : parity == 'O' ? 1 : 2;
}

// A 125-register read takes the wire time of the request, the silence and
// the answer, seen from the tool's exchange and from libmodbus: no round
// trip beats the line.
TEST(SlavePacing, NoRoundTripBeatsTheWireTimeOfRequestSilenceAndAnswer) {
  const PacingCase cases[] = {
      {"9600 8N1", 9600, 'N', 1},
      {"19200 8E2", 19200, 'E', 2},
      {"115200 8O1", 115200, 'O', 1},
  };
  for (const PacingCase& c : cases) {
    SCOPED_TRACE(c.what);
    Simulator sim(PacingArgs(c));
    const int64_t parity = ParityCode(c.parity);
    const float stop = float(c.stopBits);
    const double wire = double(WireTimeMicros(8, c.baud, 8, parity, stop)) +
                        SilenceMicros(c.baud, 8, parity, stop) +
                        double(WireTimeMicros(255, c.baud, 8, parity, stop));
    ASSERT_TRUE(OpenToolPort(sim.Path(), 1000, c.baud, parity, stop));
    for (int i = 0; i < 3; ++i) {
      std::vector<uint16_t> values;
      Clock::time_point start = Clock::now();
      ASSERT_EQ(ReadRegisters(3, 0, 125, values), 125);
      EXPECT_GE(Micros(Clock::now() - start), 0.99 * wire) << "the tool";
    }
    CloseToolPort();
    LibmodbusMaster mb(sim.Path(), int(c.baud), c.parity, c.stopBits, 1);
    ASSERT_TRUE(*mb);
    for (int i = 0; i < 3; ++i) {
      uint16_t values[125];
      Clock::time_point start = Clock::now();
      ASSERT_EQ(modbus_read_registers(*mb, 0, 125, values), 125);
      EXPECT_GE(Micros(Clock::now() - start), 0.99 * wire) << "libmodbus";
    }
  }
}

// In ASCII the answer starts after the request's characters, not after the
// bytes they stand for: a read of 125 registers at 19200 7E1 takes the wire
// time of 17 characters, the silence and 511.
TEST(SlavePacing, AnAsciiRoundTripTakesTheWireTimeOfItsCharacters) {
  Simulator sim({"--ascii", "--baud", "19200", "--parity", "even", "--data-bits", "7"});
  ResetLinkSettings();
  LinkSettings.portName = sim.Path();
  LinkSettings.baudRate = 19200;
  LinkSettings.parity = kParityEven;
  LinkSettings.dataBits = 7;
  LinkSettings.ascii = true;
  LinkSettings.receiveTimeout = 1000;
  ASSERT_TRUE(OpenPort());
  const double wire = double(WireTimeMicros(17 + 511, 19200, 7, kParityEven, 1.0f)) +
                      SilenceMicros(19200, 7, kParityEven, 1.0f);
  for (int i = 0; i < 2; ++i) {
    std::vector<uint16_t> values;
    Clock::time_point start = Clock::now();
    ASSERT_EQ(ReadRegisters(3, 0, 125, values), 125);
    EXPECT_GE(Micros(Clock::now() - start), 0.99 * wire);
  }
  ClosePort();
}

// Each byte of an answer is handed over once it would have arrived whole on
// a line of the simulator's settings, counted from the request: none sooner.
// A busy machine delays some of them, the simulator's wake-ups or the
// reads, but a late wake-up delays only the bytes then due, so some come
// as good as on time. A count of the characters' bits too high by a
// hundredth at the slow rates leaves no byte on time in any of the answers.
TEST(SlavePacing, EachByteOfAnAnswerComesAtItsWireTime) {
  const struct {
    PacingCase line;
    double onTime; /* the quickest byte's time over its due time, at most */
  } cases[] = {
      {{"9600 8N1", 9600, 'N', 1}, 1.01},
      {{"19200 8E2", 19200, 'E', 2}, 1.01},
      {{"115200 8O1", 115200, 'O', 1}, 1.03},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.what);
    Simulator sim(PacingArgs(c.line));
    RawMaster raw(sim.Path());
    ASSERT_TRUE(raw.Ok());
    const int64_t parity = ParityCode(c.line.parity);
    const float stop = float(c.line.stopBits);
    const double before = double(WireTimeMicros(8, c.line.baud, 8, parity, stop)) +
                          SilenceMicros(c.line.baud, 8, parity, stop);
    double quickest = 1e9;
    for (int i = 0; i < 5 && quickest > c.onTime; ++i) {
      RawMaster::Answer a = raw.Exchange(ReadRequest(1, 3, 0, 125), 255, 1000);
      ASSERT_EQ(a.bytes.size(), 255u);
      for (const auto& [at, count] : a.pieces) {
        const double due =
            before + double(WireTimeMicros(int64_t(count), c.line.baud, 8, parity, stop));
        EXPECT_GE(at, 0.99 * due) << count << " bytes";
        quickest = std::min(quickest, at / due);
      }
    }
    EXPECT_LE(quickest, c.onTime);
  }
}

// A simulator held up in the middle of an answer (stopped 60 ms after the
// request for 150 ms, as a busy machine may leave it waiting) sends at once
// what fell due meanwhile and the rest at its own time: the last byte comes
// at its due time, not as late as the stall was long. A pacing that counted
// each byte from the one before would carry the stall to the end.
TEST(SlavePacing, AnAnswerHeldUpCatchesUpWithItsWireTime) {
  Simulator sim({"--baud", "9600"});
  RawMaster raw(sim.Path());
  ASSERT_TRUE(raw.Ok());
  std::thread stall([&sim] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    kill(sim.Pid(), SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    kill(sim.Pid(), SIGCONT);
  });
  RawMaster::Answer a = raw.Exchange(ReadRequest(1, 3, 0, 125), 255, 1000);
  stall.join();
  ASSERT_EQ(a.bytes.size(), 255u);
  const double lastDue = (8 + 3.5 + 255) * 10e6 / 9600;
  EXPECT_GE(a.lastMicros, 0.99 * lastDue);
  EXPECT_LT(a.lastMicros, lastDue + 75000);
}

// The first byte is due once the request, 3.5 characters of silence and the
// byte itself have passed: 8 + 3.5 + 1 characters of 1041.7 us. None comes
// sooner; a busy machine may hold up a wake-up, so the soonest of up to 20
// answers shows that the silence is not longer. The rest come at their own
// wire time, not in one piece: the last is due once all have passed,
// counted from the request as the simulator paces them.
TEST(SlavePacing, TheAnswerStartsAfterTheSilenceAndArrivesByteByByte) {
  Simulator sim({"--baud", "9600"});
  RawMaster raw(sim.Path());
  ASSERT_TRUE(raw.Ok());
  const double character = 10e6 / 9600;
  const double firstDue = 12.5 * character;
  double soonest = 1e9;
  for (int i = 0; i < 20 && soonest > firstDue + 2000; ++i) {
    RawMaster::Answer a = raw.Exchange(ReadRequest(1, 3, 0, 1), 7, 1000);
    ASSERT_EQ(a.bytes.size(), 7u);
    EXPECT_GE(a.firstMicros, 0.99 * firstDue);
    soonest = std::min(soonest, a.firstMicros);
  }
  EXPECT_LE(soonest, firstDue + 2000);
  RawMaster::Answer a = raw.Exchange(ReadRequest(1, 3, 0, 125), 255, 1000);
  ASSERT_EQ(a.bytes.size(), 255u);
  EXPECT_GE(a.lastMicros, 0.99 * (8 + 3.5 + 255) * character);
}

// 263 characters at 9600 baud would take 274 ms; paced at 19200 baud or
// slower they would take more than half of that.
TEST(SlavePacing, WithoutABaudRateItAnswersAtOnce) {
  Simulator sim({});
  RawMaster raw(sim.Path());
  ASSERT_TRUE(raw.Ok());
  RawMaster::Answer a = raw.Exchange(ReadRequest(1, 3, 0, 125), 255, 1000);
  ASSERT_EQ(a.bytes.size(), 255u);
  EXPECT_LT(a.lastMicros, 137000);
}

// ---- Faults ---------------------------------------------------------------

TEST(SlaveFaults, EachFaultSpoilsTheAnswerItsOwnWay) {
  const Bytes good = WithCrc({1, 3, 4, 0, 2, 0, 3});  // registers 2 and 3
  struct Case {
    std::vector<std::string> args;
    Bytes want;
    double minFirstMs;  /* first byte no earlier */
    double minSpreadMs; /* first to last byte no shorter */
  };
  Bytes badCrc = good;
  badCrc.at(badCrc.size() - 1) ^= 0xFF;
  Bytes extra = good;
  extra.push_back(0);
  const Bytes request = ReadRequest(1, 3, 2, 2);
  auto echoed = [&](Bytes echo) {
    echo.insert(echo.end(), good.begin(), good.end());
    return echo;
  };
  Bytes alteredEcho = request;
  alteredEcho.back() ^= 0xFF;
  const Case cases[] = {
      {{"--echo"}, echoed(request), 0, 0},
      {{"--echo", "--fault", "echo-cut"}, echoed(Bytes(request.begin(), request.end() - 1)), 0, 0},
      {{"--echo", "--fault", "echo-altered"}, echoed(alteredEcho), 0, 0},
      {{"--fault", "silent"}, {}, 0, 0},
      {{"--fault", "bad-crc"}, badCrc, 0, 0},
      {{"--fault", "extra-byte"}, extra, 0, 0},
      {{"--fault", "short"}, Bytes(good.begin(), good.end() - 1), 0, 0},
      {{"--fault", "late=150"}, good, 150, 0},
      {{"--fault=drip=20"}, good, 0, 8 * 20 * 0.95},
  };
  for (const Case& c : cases) {
    Simulator sim(c.args);
    RawMaster raw(sim.Path());
    ASSERT_TRUE(raw.Ok());
    RawMaster::Answer a = raw.Exchange(request, good.size(), 300);
    EXPECT_EQ(a.bytes, c.want) << c.args[0] << " " << c.args.back();
    EXPECT_GE(a.firstMicros, c.minFirstMs * 1000) << c.args.back();
    EXPECT_GE(a.lastMicros - a.firstMicros, c.minSpreadMs * 1000) << c.args.back();
  }
}

TEST(SlaveFaults, FaultEveryNthAnswerLeavesTheOthersIntact) {
  Simulator sim({"--fault", "bad-crc", "--fault-every", "3"});
  RawMaster raw(sim.Path());
  ASSERT_TRUE(raw.Ok());
  for (int i = 1; i <= 6; ++i) {
    Bytes answer = raw.Exchange(ReadRequest(1, 3, 0, 1), 7, 300).bytes;
    ASSERT_EQ(answer.size(), 7u) << i;
    EXPECT_EQ(CrcMatches(answer.data(), 7), i % 3 != 0) << "answer " << i;
  }
}

// ---- Command line, device and signals --------------------------------------

TEST(SlaveCommandLine, BadOptionsSayWhatIsWrongAndExitWith2) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      // Numbers out of their range, or no numbers.
      {{"--slave-id", "0"}, "--slave-id muss eine Zahl von 1 bis 247 sein, nicht „0“"},
      {{"--slave-id", "248"}, "--slave-id muss eine Zahl von 1 bis 247 sein"},
      {{"--slave-id", "1x"}, "nicht „1x“"},
      {{"--data-bits", "9"}, "--data-bits muss eine Zahl von 7 bis 8 sein"},
      {{"--stop-bits", "3"}, "--stop-bits muss eine Zahl von 1 bis 2 sein"},
      {{"--fault", "late=x"}, "--fault late=MS muss eine Zahl von 0 bis 60000 sein, nicht „x“"},
      {{"--fault-every", "0"}, "--fault-every muss eine Zahl von 1 bis"},
      {{"--exception-at", "65536"}, "--exception-at ADR muss eine Zahl von 0 bis 65535 sein"},
      {{"--exception-at", "5:0"}, "--exception-at CODE muss eine Zahl von 1 bis 255 sein"},
      {{"--count-up", "65536"}, "--count-up muss eine Zahl von 0 bis 65535 sein"},
      {{"--count-up", "9-3"}, "--count-up muss eine Zahl von 9 bis 65535 sein, nicht „3“"},
      {{"--exception-at", "20-10:3"},
       "--exception-at ADR muss eine Zahl von 20 bis 65535 sein, nicht „10“"},
      {{"--ids", "0-3"}, "--ids muss eine Zahl von 1 bis 247 sein, nicht „0“"},
      {{"--ids", "9-3"}, "--ids muss eine Zahl von 9 bis 247 sein, nicht „3“"},
      {{"--tcp", "65536"}, "--tcp muss eine Zahl von 0 bis 65535 sein"},
      {{"--files", "51"}, "--files muss eine Zahl von 1 bis 50 sein, nicht „51“"},
      {{"--file-records", "0"}, "--file-records muss eine Zahl von 1 bis 10000 sein"},
      // Values that are none of those named.
      {{"--baud", "9601"},
       "--baud muss 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200 oder 230400 sein, "
       "nicht „9601“"},
      {{"--parity", "mark"}, "--parity muss none, odd oder even sein, nicht „mark“"},
      {{"--fault", "loud"},
       "--fault muss silent, bad-crc, extra-byte, short, late=MS, drip=MS, split=MS, echo-cut "
       "oder echo-altered sein, nicht „loud“"},
      {{"--ids", ""}, "--ids braucht mindestens eine ID"},
      {{"--identity", "ACME;Pump"}, "--identity braucht HERSTELLER;PRODUKT;REVISION"},
      {{"--identity", "ACME;Pump;1;2;3;4;5;6"}, "--identity braucht HERSTELLER;PRODUKT;REVISION"},
      {{"--identity", std::string("ACME;Pump;").append(201, 'r')},
       "--identity: Objekt 02 hat 201 Bytes, erlaubt sind höchstens 200"},
      // Options unknown, or without the value they take, or with one they do not.
      {{"--bogus"}, "unbekannte Option „--bogus“"},
      {{"--bogus=3"}, "unbekannte Option „--bogus“"},
      {{"extra"}, "unbekannte Option „extra“"},
      {{"--device"}, "die Option --device braucht einen Wert"},
      {{"--echo=yes"}, "die Option --echo nimmt keinen Wert"},
      // UDP carries RTU or MBAP frames.
      {{"--udp", "0", "--ascii"}, "--ascii gilt nicht über UDP"},
  };
  for (const Case& c : cases) {
    Finished run = RunToEnd(c.args);
    EXPECT_EQ(run.code, 2) << c.args[0];
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << c.args[0];
  }
}

// Before, a vendor and a product of 200 bytes each went out as an answer
// of 412 bytes with an MBAP length of 406 and a byte count of 147.
TEST(SlaveCommandLine, AnIdentityTooLongForTheServerIdFrameIsRefusedAtStart) {
  for (size_t product : {49, 200}) {
    Simulator sim({"--identity", std::string(200, 'v') + ";" + std::string(product, 'p') + ";1"});
    EXPECT_EQ(sim.Path(), "") << product;
    EXPECT_EQ(sim.Stop(SIGTERM), 2) << product;
    EXPECT_NE(
        sim.Stderr().find("--identity: HERSTELLER und PRODUKT haben zusammen " +
                          std::to_string(200 + product) + " Bytes, erlaubt sind höchstens 248"),
        std::string::npos)
        << sim.Stderr();
  }
}

TEST(SlaveCommandLine, HelpNamesTheMapEveryOptionAndExamples) {
  Finished run = RunToEnd({"--help"});
  EXPECT_EQ(run.code, 0);
  for (const char* part :
       {"Startwert = Adresse",
        "65535 - Adresse",
        "01, 02, 03, 04, 05, 06, 07, 08, 11, 12, 15, 16, 17, 20, 21, 22, 23, 24 und\n"
        "43/14",
        "(Broadcast: 05, 06, 15, 16, 22)",
        "Coils 0 bis 7, Coil 0 als Bit 0",
        "Anzahl = Holding-Register A",
        "= 1000 D + R",
        "--files",
        "--file-records",
        "  11  Ereigniszähler",
        "  12  Ereignisprotokoll",
        "04 der Nur-Hören-Modus",
        "ein FIFO mit mehr als 31 Werten",
        "22 schreiben",
        "23 schreiben, dann lesen",
        "--ids",
        "--line-check",
        "--identity",
        "--no-device-id",
        "--only-input-registers",
        "Start: an, wo Adresse ungerade",
        "an, wo Adresse mod 3 gleich 0",
        "--device",
        "--link",
        "--slave-id",
        "--baud",
        "--parity",
        "--data-bits",
        "--stop-bits",
        "--exception-at",
        "--count-up",
        "--own-maps",
        "--fault-every",
        "late=MS",
        "drip=MS",
        "--echo",
        "--bus",
        "--bus-latency",
        "--ascii",
        "--udp",
        "--modbus-udp",
        "--bus-drop-mismatch",
        "echo-cut",
        "echo-altered",
        "-v",
        "Beispiele:",
        "varlona-slave --baud 9600"}) {
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
  }
}

TEST(SlaveCommandLine, VersionPrintsTheBuildsVersionAlone) {
  Finished run = RunToEnd({"--version"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "varlona-slave " VARLONA_VERSION "\n");
  EXPECT_EQ(run.err, "");
}

TEST(SlaveCommandLine, VerbosePrintsRequestsAndAnswersAsHex) {
  Simulator sim({"-v"});
  RawMaster raw(sim.Path());
  ASSERT_TRUE(raw.Ok());
  ASSERT_EQ(raw.Exchange(ReadRequest(1, 3, 0, 1), 7, 1000).bytes.size(), 7u);
  Bytes other = ReadRequest(2, 3, 0, 1);
  raw.Exchange(other, 7, 200);
  EXPECT_EQ(sim.Stop(SIGTERM), 0);
  std::string err = sim.Stderr();
  EXPECT_NE(err.find("> 01 03 00 00 00 01 84 0A\n< 01 03 02 00 00 B8 44\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("> 02 03 00 00 00 01 84 39 (other slave, ignored)"), std::string::npos) << err;
}

TEST(SlaveCommandLine, SignalsStopItAndRemoveTheDeviceAndTheLink) {
  char folder[] = "/tmp/varlona-slave-link.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  for (int signal : {SIGINT, SIGTERM}) {
    std::string link = std::string(folder) + "/port";
    Simulator sim({"--link", link});
    ASSERT_EQ(sim.Path().rfind("/dev/pts/", 0), 0u) << sim.Path();
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.Path());
    // Held open across the stop: the name may go to the next pseudo-terminal
    // at once, but this descriptor sees the far end hang up.
    int device = open(sim.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(device, 0);
    EXPECT_EQ(sim.Stop(signal), 0) << signal;
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << signal;
    pollfd pfd = {device, POLLIN, 0};
    EXPECT_EQ(poll(&pfd, 1, 1000), 1) << signal;
    EXPECT_TRUE(pfd.revents & POLLHUP) << signal;
    close(device);
  }
  rmdir(folder);
}

TEST(SlaveCommandLine, ServesANamedDevice) {
  // A pseudo-terminal of the test's own stands in for a serial adapter: the
  // simulator serves its device end, the test talks on the other.
  termios raw;
  std::memset(&raw, 0, sizeof raw);
  cfmakeraw(&raw);
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, &raw, nullptr), 0);
  Simulator sim({"--device", name, "--baud", "19200", "--stop-bits", "2"});
  EXPECT_EQ(sim.Path(), name);
  // A pseudo-terminal keeps the rate and stop bits; it reports 8 data bits
  // without parity whatever is set.
  termios set;
  ASSERT_EQ(tcgetattr(slave, &set), 0);
  EXPECT_EQ(cfgetospeed(&set), B19200);
  EXPECT_TRUE(set.c_cflag & CSTOPB);

  Bytes request = ReadRequest(1, 4, 0, 2);
  ASSERT_EQ(write(master, request.data(), request.size()), ssize_t(request.size()));
  Bytes answer;
  while (answer.size() < 9) {
    pollfd pfd = {master, POLLIN, 0};
    if (poll(&pfd, 1, 1000) <= 0) break;
    uint8_t chunk[64];
    ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    answer.insert(answer.end(), chunk, chunk + n);
  }
  EXPECT_EQ(answer, WithCrc({1, 4, 4, 0xFF, 0xFF, 0xFF, 0xFE}));
  EXPECT_EQ(sim.Stop(SIGTERM), 0);
  close(slave);
  close(master);

  Finished missing = RunToEnd({"--device", "/nonexistent/ttyUSB9"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("/nonexistent/ttyUSB9"), std::string::npos);
}

}  // namespace
