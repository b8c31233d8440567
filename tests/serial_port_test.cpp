// The serial port layer on real pseudo-terminals: opening, exclusive use,
// refusals, raw bytes, the write timeout and a device that vanishes.
#include "serial/serial_port.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "modbus/result_text.h"
#include "serial/line_options.h"
#include "tests/driver_double.h"
#include "tests/pty_slave.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

SerialHandle OpenAt(const std::string& name, int64_t baudRate = 9600) {
  return SerialOpen(name, baudRate, 0, 8, 1.0f, 0, 4096, 4096);
}

// Write bytes on the tool's side and check that the slave got exactly them,
// then the other way round.
void ExpectBytesPassBothWays(SerialHandle port, PtySlave& slave,
                             const std::vector<uint8_t>& bytes) {
  const size_t requestsBefore = slave.Requests().size();
  ASSERT_EQ(SerialWrite(port, bytes.data(), static_cast<int64_t>(bytes.size())),
            static_cast<int64_t>(bytes.size()));
  ASSERT_TRUE(slave.WaitForRequests(requestsBefore + 1, 2000));
  EXPECT_EQ(slave.Requests().back(), bytes);

  slave.SendNow(bytes);
  ASSERT_EQ(SerialBytesWaiting(port), static_cast<int64_t>(bytes.size()));
  std::vector<uint8_t> got(bytes.size() + 8);
  got.resize(static_cast<size_t>(SerialRead(port, got.data(), static_cast<int64_t>(got.size()))));
  EXPECT_EQ(got, bytes);
}

// A folder of its own under /tmp, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    char name[] = "/tmp/varlona-serial-XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The command name of the process that OtherProcessHolder starts.
constexpr char kHolderName[] = "varlona-holder";

// Another process that holds the device open, the way other serial tools do.
class OtherProcessHolder {
 public:
  enum Kind {
    kAdvisoryLock, /* flock, as tools that lock their ports do */
    kExclusive,    /* TIOCEXCL only */
  };

  OtherProcessHolder(const std::string& path, Kind kind) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release_, O_CLOEXEC) != 0) return;
    const char* name = path.c_str();
    pid_ = fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls from here: the test process has threads.
      close(ready[0]);
      close(release_[1]);
      // Named so that a lock it holds can be told from one of this program.
      prctl(PR_SET_NAME, kHolderName);
      const int fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
      const bool held = fd >= 0 && (kind == kAdvisoryLock ? flock(fd, LOCK_EX | LOCK_NB) == 0
                                                          : ioctl(fd, TIOCEXCL) == 0);
      const char answer = held ? 1 : 0;
      [[maybe_unused]] ssize_t io = write(ready[1], &answer, 1);
      char none;
      io = read(release_[0], &none, 1);
      // Our end stays open in the fixture, so the flag would outlive this
      // process; a real port drops it at its last close.
      if (kind == kExclusive) ioctl(fd, TIOCNXCL);
      _exit(0);
    }
    close(ready[1]);
    close(release_[0]);
    pollfd answer{ready[0], POLLIN, 0};
    char held = 0;
    if (poll(&answer, 1, 2000) == 1 && read(ready[0], &held, 1) == 1) holding_ = held == 1;
    close(ready[0]);
  }
  ~OtherProcessHolder() { Release(); }

  bool Holding() const { return holding_; }
  pid_t Pid() const { return pid_; }
  void Release() {
    if (pid_ <= 0) return;
    close(release_[1]);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool holding_ = false;
};

// ---------------------------------------------------------------------------
// Opening

TEST(SerialOpenTest, AppliesEachLineSettingAndPutsTheOldBackAtClose) {
  struct Case {
    int64_t baudRate;
    int64_t parity;
    int64_t dataBits;
    float stopBits;
  };
  std::vector<Case> cases;
  for (int64_t baud : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
    cases.push_back({baud, 0, 8, 1.0f});
  }
  for (int64_t parity : {0, 1, 2}) {
    for (int64_t dataBits : {7, 8}) {
      for (float stopBits : {1.0f, 2.0f}) cases.push_back({19200, parity, dataBits, stopBits});
    }
  }

  PtySlave slave;
  ASSERT_TRUE(slave.Ok());
  // Input flags that a program before this one may leave on the line:
  // parity checking (which would drop bytes with a parity error on a line
  // whose parity is off), flow control, stripping and CR translation.
  {
    const int fd = open(slave.Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios left;
    ASSERT_EQ(tcgetattr(fd, &left), 0);
    left.c_iflag |= INPCK | IXON | ISTRIP | ICRNL;
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &left), 0);
    close(fd);
  }
  const LineState before = slave.Line();
  ASSERT_TRUE(before.valid);
  ASSERT_TRUE(before.parityCheck);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.baudRate << " baud, parity " << c.parity << ", "
                                    << c.dataBits << " data bits, " << c.stopBits << " stop");
    const SerialHandle port =
        SerialOpen(slave.Path(), c.baudRate, c.parity, c.dataBits, c.stopBits, 0, 4096, 4096);
    ASSERT_NE(port, kNoPort);
    const LineState line = slave.Line();
    // A pseudo-terminal always reports 8 data bits without parity, so those
    // two are only shown to be accepted.
    EXPECT_EQ(line.baudRate, c.baudRate);
    EXPECT_EQ(line.stopBits, c.stopBits == 2.0f ? 2 : 1);
    EXPECT_TRUE(line.raw);
    EXPECT_TRUE(line.localReceiver);
    EXPECT_FALSE(line.hardwareFlow);
    EXPECT_FALSE(line.softwareFlow);
    EXPECT_FALSE(line.parityCheck);
    EXPECT_TRUE(line.exclusive);

    SerialClose(port);
    const LineState after = slave.Line();
    EXPECT_TRUE(after.parityCheck);
    EXPECT_EQ(after.baudRate, before.baudRate);
    EXPECT_EQ(after.stopBits, before.stopBits);
    EXPECT_FALSE(after.exclusive);
  }
}

// A bus search changes the open port's line as it goes, in ASCII its data
// bits too. A pseudo-terminal keeps the rate, odd parity and the stop bits;
// the wire time shows the rest: a character's start bit, data bits, parity
// bit and stop bits.
TEST(SerialLineTest, AnOpenPortTakesAnotherLineAndKeepsItsDataBitsUnlessItNamesThem) {
  PtySlave slave;
  ASSERT_TRUE(slave.Ok());
  const SerialHandle port = SerialOpen(slave.Path(), 9600, kParityNone, 8, 1.0f, 0, 4096, 4096);
  ASSERT_NE(port, kNoPort);
  const struct {
    SerialLine line;
    int64_t dataBits; /* the line's then */
    int bits;         /* a character's */
  } cases[] = {
      {{19200, kParityEven, 1.0f}, 8, 11},   {{115200, kParityNone, 2.0f}, 8, 11},
      {{9600, kParityEven, 1.0f, 7}, 7, 10}, {{4800, kParityNone, 2.0f}, 7, 10},
      {{1200, kParityOdd, 1.0f, 8}, 8, 11},
  };
  for (const auto& [c, dataBits, bits] : cases) {
    SCOPED_TRACE(c.baudRate);
    ASSERT_TRUE(SerialSetLine(port, c));
    const SerialLine now = SerialLineOf(port);
    EXPECT_EQ(now.baudRate, c.baudRate);
    EXPECT_EQ(now.parity, c.parity);
    EXPECT_EQ(now.stopBits, c.stopBits);
    EXPECT_EQ(now.dataBits, dataBits);
    EXPECT_NEAR(double(SerialWireTimeMicros(port, 10)), 10 * bits * 1e6 / double(c.baudRate), 1.0);
    const LineState line = slave.Line();
    EXPECT_EQ(line.baudRate, c.baudRate);
    EXPECT_EQ(line.stopBits, int64_t(c.stopBits));
    EXPECT_TRUE(line.raw);
  }
  // A rate the tool does not offer leaves the line as it was.
  EXPECT_FALSE(SerialSetLine(port, {14400, kParityNone, 1.0f}));
  EXPECT_EQ(SerialLineOf(port).baudRate, 1200);
  EXPECT_EQ(slave.Line().baudRate, 1200);
  SerialClose(port);
  EXPECT_FALSE(SerialSetLine(port, {9600, kParityNone, 1.0f}));
  EXPECT_EQ(SerialLineOf(port).baudRate, 0);
}

// The line settings of the last TCSETS, the device's own driver taking them.
termios LastHanded{};
int RecordingIoctl(int fd, unsigned long request, void* data) {
  if (request == TCSETS) LastHanded = *static_cast<const termios*>(data);
  return SystemIoctl(fd, request, data);
}

// A pseudo-terminal keeps no parity bit, and the C library fails a call
// that changed nothing but the parity (or the data bits) asked for. Such a
// change is taken all the same, as it is along with another rate: by an
// open port, and by the open of a device that a program before left at the
// tool's line but for the parity.
TEST(SerialLineTest, APseudoTerminalTakesAChangeOfTheParityAlone) {
  const struct Case {
    const char* what;
    int64_t dataBits;
    SerialLine from, to;
  } cases[] = {
      {"9600 8N1 to 8E1", 8, {9600, kParityNone, 1.0f}, {9600, kParityEven, 1.0f}},
      {"19200 8N2 to 8E2", 8, {19200, kParityNone, 2.0f}, {19200, kParityEven, 2.0f}},
      {"1200 7N1 to 7E1", 7, {1200, kParityNone, 1.0f}, {1200, kParityEven, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtySlave slave;
    ASSERT_TRUE(slave.Ok());
    SerialDriverIoctl = RecordingIoctl;
    SerialHandle port = SerialOpen(slave.Path(), c.from.baudRate, c.from.parity, c.dataBits,
                                   c.from.stopBits, 0, 4096, 4096);
    const termios left = LastHanded;
    SerialDriverIoctl = SystemIoctl;
    ASSERT_NE(port, kNoPort);
    EXPECT_TRUE(SerialSetLine(port, c.to));
    EXPECT_EQ(SerialLineOf(port).parity, c.to.parity);
    const int64_t bits = c.dataBits + int64_t(c.to.stopBits) + 2;
    EXPECT_NEAR(double(SerialWireTimeMicros(port, 10)), 10 * bits * 1e6 / double(c.to.baudRate),
                1.0);
    SerialClose(port);

    const int fd = open(slave.Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &left), 0);
    close(fd);
    port = SerialOpen(slave.Path(), c.to.baudRate, c.to.parity, c.dataBits, c.to.stopBits, 0, 4096,
                      4096);
    EXPECT_NE(port, kNoPort) << OpenFailureReason(LastOpenFailure);
    SerialClose(port);
  }
}

// The driver's counts of framing and parity errors, where it keeps them.
TEST(SerialLineTest, LineErrorsComeFromTheDriversCounters) {
  PtySlave slave;
  ASSERT_TRUE(slave.Ok());
  int64_t framing = -1, parity = -1;
  {
    // A pseudo-terminal counts nothing.
    const SerialHandle port = SerialOpen(slave.Path(), 9600, kParityNone, 8, 1.0f, 0, 4096, 4096);
    EXPECT_FALSE(SerialLineErrors(port, &framing, &parity));
    SerialClose(port);
  }
  DriverDouble driver;
  Driver.framingErrors = 3;
  Driver.parityErrors = 7;
  const SerialHandle port = SerialOpen(slave.Path(), 9600, kParityNone, 8, 1.0f, 0, 4096, 4096);
  ASSERT_TRUE(SerialLineErrors(port, &framing, &parity));
  EXPECT_EQ(framing, 3);
  EXPECT_EQ(parity, 7);
  Driver.knowsCounts = false;
  EXPECT_FALSE(SerialLineErrors(port, &framing, &parity));
  SerialClose(port);
  EXPECT_FALSE(SerialLineErrors(port, &framing, &parity));
}

// A pseudo-terminal whose driver requests reach the double, in the state
// given.
struct DoubledLine {
  explicit DoubledLine(const DriverState& state = {}) { Driver = state; }
  PtySlave slave;
  DriverDouble driver;
};

// A driver that takes a new line only in part, or not at all, is handed
// back the line it had: the device does not go on at a rate, a parity or
// with stop bits that the port does not know of. A UART's driver that takes
// no parity is told whether the rate changes too or not.
TEST(SerialLineTest, ALineTheDriverRefusesLeavesTheOldOneOnTheDevice) {
  const struct Case {
    const char* what;
    DriverState driver;
    SerialLine asked;
  } cases[] = {
      {"one stop bit kept for two", {.dropsFlags = CSTOPB}, {19200, kParityNone, 2.0f}},
      {"9600 kept for 19200", {.keepsSpeed = B9600}, {19200, kParityNone, 2.0f}},
      {"no parity kept for even at 19200", {.dropsFlags = PARENB}, {19200, kParityEven, 1.0f}},
      {"no parity kept for even at 9600", {.dropsFlags = PARENB}, {9600, kParityEven, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoubledLine line(c.driver);
    ASSERT_TRUE(line.slave.Ok());
    const SerialHandle port = OpenAt(line.slave.Path());
    ASSERT_NE(port, kNoPort);
    EXPECT_FALSE(SerialSetLine(port, c.asked));
    EXPECT_EQ(SerialLineOf(port).baudRate, 9600);
    EXPECT_EQ(SerialLineOf(port).parity, kParityNone);
    EXPECT_EQ(cfgetospeed(&Driver.line), speed_t(B9600));
    EXPECT_EQ(Driver.line.c_cflag & (CSTOPB | PARENB), 0u);
    const LineState device = line.slave.Line();
    EXPECT_EQ(device.baudRate, 9600);
    EXPECT_EQ(device.stopBits, 1);
    SerialClose(port);
  }
}

// What the open hands the driver for each line option, field by field, and
// the modem lines it leaves: a pseudo-terminal keeps neither parity, data
// bits nor RTS, so the driver double shows them as a UART's driver gets them.
TEST(SerialOpenTest, EachLineOptionReachesTheDriverExactlyAndRtsIsHeldInactive) {
  const struct Case {
    const char* what;
    int64_t baudRate, parity, dataBits;
    float stopBits;
    speed_t speed;
    tcflag_t frame; /* CSIZE, PARENB, PARODD and CSTOPB */
  } cases[] = {
      {"1200 baud", 1200, kParityNone, 8, 1.0f, B1200, CS8},
      {"2400 baud", 2400, kParityNone, 8, 1.0f, B2400, CS8},
      {"4800 baud", 4800, kParityNone, 8, 1.0f, B4800, CS8},
      {"9600 baud", 9600, kParityNone, 8, 1.0f, B9600, CS8},
      {"19200 baud", 19200, kParityNone, 8, 1.0f, B19200, CS8},
      {"38400 baud", 38400, kParityNone, 8, 1.0f, B38400, CS8},
      {"57600 baud", 57600, kParityNone, 8, 1.0f, B57600, CS8},
      {"115200 baud", 115200, kParityNone, 8, 1.0f, B115200, CS8},
      {"odd parity", 9600, kParityOdd, 8, 1.0f, B9600, CS8 | PARENB | PARODD},
      {"even parity", 9600, kParityEven, 8, 1.0f, B9600, CS8 | PARENB},
      {"7 data bits", 9600, kParityNone, 7, 1.0f, B9600, CS7},
      {"2 stop bits", 9600, kParityNone, 8, 2.0f, B9600, CS8 | CSTOPB},
      {"7E2", 19200, kParityEven, 7, 2.0f, B19200, CS7 | PARENB | CSTOPB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoubledLine line;
    ASSERT_TRUE(line.slave.Ok());
    const SerialHandle port =
        SerialOpen(line.slave.Path(), c.baudRate, c.parity, c.dataBits, c.stopBits, 0, 4096, 4096);
    ASSERT_NE(port, kNoPort);
    ASSERT_EQ(Driver.lineSets, 1);
    const termios& handed = Driver.line;
    EXPECT_EQ(cfgetispeed(&handed), c.speed);
    EXPECT_EQ(cfgetospeed(&handed), c.speed);
    EXPECT_EQ(handed.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), c.frame);
    // No modem control and no hardware flow, the receiver on.
    EXPECT_EQ(handed.c_cflag & (CLOCAL | CREAD | CRTSCTS), tcflag_t(CLOCAL | CREAD));
    // Raw bytes: no parity check that drops bytes, no flow control, no
    // stripping or translation, no echo, no signals, reads that never wait.
    EXPECT_EQ(handed.c_iflag & (INPCK | IXON | IXOFF | IXANY | ISTRIP | ICRNL | INLCR | IGNCR), 0u);
    EXPECT_EQ(handed.c_oflag & OPOST, 0u);
    EXPECT_EQ(handed.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(handed.c_cc[VMIN], 0);
    EXPECT_EQ(handed.c_cc[VTIME], 0);
    // RTS held inactive; DTR as the open of the device left it.
    EXPECT_EQ(Driver.modemLines, TIOCM_DTR);
    SerialClose(port);
  }
}

// A driver that takes the settings only in part would run the line at
// another rate or framing than asked: the open fails and says so, and
// leaves the device as it found it.
TEST(SerialOpenTest, ADriverThatTakesTheSettingsOnlyInPartFailsTheOpenWithItsReason) {
  const struct Case {
    const char* what;
    int64_t baudRate, parity, dataBits;
    float stopBits;
    DriverState driver;
    bool opens;
  } cases[] = {
      {"one stop bit kept for two", 9600, kParityNone, 8, 2.0f, {.dropsFlags = CSTOPB}, false},
      {"9600 kept for 19200", 19200, kParityNone, 8, 1.0f, {.keepsSpeed = B9600}, false},
      {"115200 kept for 1200", 1200, kParityNone, 8, 1.0f, {.keepsSpeed = B115200}, false},
      {"no parity kept for even", 9600, kParityEven, 8, 1.0f, {.dropsFlags = PARENB}, false},
      {"even kept for odd", 9600, kParityOdd, 8, 1.0f, {.dropsFlags = PARODD}, false},
      {"8 data bits kept for 7",
       9600,
       kParityNone,
       7,
       1.0f,
       {.dropsFlags = CSIZE, .setsFlags = CS8},
       false},
      {"9600 kept when 9600 is asked", 9600, kParityNone, 8, 1.0f, {.keepsSpeed = B9600}, true},
      {"no 2 stop bits, none asked", 9600, kParityNone, 8, 1.0f, {.dropsFlags = CSTOPB}, true},
      {"no parity, none asked", 9600, kParityNone, 8, 1.0f, {.dropsFlags = PARENB}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoubledLine line(c.driver);
    ASSERT_TRUE(line.slave.Ok());
    const SerialHandle port =
        SerialOpen(line.slave.Path(), c.baudRate, c.parity, c.dataBits, c.stopBits, 0, 4096, 4096);
    EXPECT_EQ(port != kNoPort, c.opens);
    if (port != kNoPort) {
      SerialClose(port);
      continue;
    }
    EXPECT_EQ(LastOpenFailure.error, SerialOpenError::kBadSettings);
    EXPECT_EQ(OpenFailureReason(LastOpenFailure),
              "Einstellungen abgelehnt \u2013 das Gerät nimmt Baudrate, Datenbits, Parität oder "
              "Stoppbits nicht an.");
    EXPECT_FALSE(line.slave.Line().exclusive);
  }
}

// Bytes that a cooked terminal would turn into signals, flow control, line
// ends or escapes.
TEST(SerialOpenTest, PassesControlBytesUnchangedBothWays) {
  const std::vector<uint8_t> bytes = {0xFF, 0x00, 0x0D, 0x0A, 0x11, 0x13,
                                      0x03, 0x04, 0x1A, 0x7F, 0x0D, 0xFF};
  PtySlave slave;
  ASSERT_TRUE(slave.Ok());
  // 8N1 and 7E1: with 7 data bits the high bit must not be stripped either.
  for (int64_t dataBits : {8, 7}) {
    SCOPED_TRACE(testing::Message() << dataBits << " data bits");
    const SerialHandle port =
        SerialOpen(slave.Path(), 9600, dataBits == 8 ? 0 : 2, dataBits, 1.0f, 0, 4096, 4096);
    ASSERT_NE(port, kNoPort);
    ExpectBytesPassBothWays(port, slave, bytes);
    SerialClose(port);
  }
}

// Run as root, TIOCEXCL alone lets a second open through; the advisory lock
// and the check of the exclusive flag must keep it out.
TEST(SerialOpenTest, RefusesDeviceThatIsHeldOpen) {
  enum Holder { kThisProgram, kThisProgramThroughLink, kOtherLocking, kOtherExclusive };
  for (Holder holder : {kThisProgram, kThisProgramThroughLink, kOtherLocking, kOtherExclusive}) {
    SCOPED_TRACE(testing::Message() << "holder " << holder << ", euid " << geteuid());
    PtySlave slave;
    ASSERT_TRUE(slave.Ok());
    ScratchFolder folder;
    const std::string link = folder.Path() + "/ttyLink";
    ASSERT_EQ(symlink(slave.Path().c_str(), link.c_str()), 0);

    if (holder == kThisProgram || holder == kThisProgramThroughLink) {
      const SerialHandle first = OpenAt(slave.Path());
      ASSERT_NE(first, kNoPort);
      EXPECT_EQ(OpenAt(holder == kThisProgram ? slave.Path() : link), kNoPort);
      // The refused open must not have undone anything of the first.
      EXPECT_TRUE(slave.Line().exclusive);
      ExpectBytesPassBothWays(first, slave, {0x01, 0x11, 0x22});
      SerialClose(first);
    } else {
      OtherProcessHolder other(slave.Path(), holder == kOtherLocking
                                                 ? OtherProcessHolder::kAdvisoryLock
                                                 : OtherProcessHolder::kExclusive);
      ASSERT_TRUE(other.Holding());
      EXPECT_EQ(OpenAt(slave.Path()), kNoPort);
      other.Release();
    }

    // Free again once the holder let go.
    const SerialHandle again = OpenAt(link);
    EXPECT_NE(again, kNoPort);
    SerialClose(again);
  }
}

TEST(SerialOpenTest, RefusesNamesThatAreNoTerminalWithoutTouchingThem) {
  ScratchFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const std::string file = folder.Path() + "/COM3";
  const std::string missing = folder.Path() + "/ttyUSB9";
  const std::string fifo = folder.Path() + "/fifo";
  { std::ofstream(file) << "keep"; }
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  for (const std::string& name : {file, missing, fifo, folder.Path(), std::string("/dev/null"),
                                  std::string(""), std::string("COM3")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OpenAt(name), kNoPort);
  }

  std::ifstream kept(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
  struct stat status;
  EXPECT_NE(stat(missing.c_str(), &status), 0) << "created " << missing;
}

// ---------------------------------------------------------------------------
// Why an open fails

// What SerialOpen kept of an open, as the operator reads it.
struct OpenOutcome {
  SerialOpenError error;
  std::string reason;
};

OpenOutcome OpenOutcomeOf(const std::string& name, int64_t baudRate = 9600) {
  SerialClose(OpenAt(name, baudRate));
  return {LastOpenFailure.error, OpenFailureReason(LastOpenFailure)};
}

// The same open by the user nobody without supplementary groups, through
// the probe program; nullopt, with the reason in whyNot, when that cannot
// be had.
std::optional<OpenOutcome> OpenOutcomeAsNobody(const std::string& name, std::string* whyNot) {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) {
    *whyNot = "there is no user nobody";
    return std::nullopt;
  }
  const std::string command = "setpriv --reuid=" + std::to_string(nobody->pw_uid) +
                              " --regid=" + std::to_string(nobody->pw_gid) +
                              " --clear-groups -- " OPEN_REASON_PROBE " '" + name + "' 2>&1";
  FILE* probe = popen(command.c_str(), "r");
  if (probe == nullptr) {
    *whyNot = "cannot start " + command;
    return std::nullopt;
  }
  std::string output;
  char chunk[256];
  while (fgets(chunk, sizeof chunk, probe) != nullptr) output += chunk;
  if (pclose(probe) != 0) {
    *whyNot = "setpriv failed: " + output;
    return std::nullopt;
  }
  const size_t lineEnd = output.find('\n');
  return OpenOutcome{static_cast<SerialOpenError>(std::stoi(output.substr(0, lineEnd))),
                     output.substr(lineEnd + 1, output.size() - lineEnd - 2)};
}

TEST(SerialOpenTest, KeepsWhyItFailedForTheOperator) {
  ScratchFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const std::string file = folder.Path() + "/COM3";
  const std::string fifo = folder.Path() + "/fifo";
  { std::ofstream(file) << "keep"; }
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  PtySlave locked, exclusive, free;
  ASSERT_TRUE(locked.Ok() && exclusive.Ok() && free.Ok());
  OtherProcessHolder lockHolder(locked.Path(), OtherProcessHolder::kAdvisoryLock);
  OtherProcessHolder flagHolder(exclusive.Path(), OtherProcessHolder::kExclusive);
  ASSERT_TRUE(lockHolder.Holding() && flagHolder.Holding());

  const std::string notFound =
      "nicht vorhanden \u2013 kein Gerät unter diesem Namen (Adapter eingesteckt? Unter Linux "
      "z. B. /dev/ttyUSB0).";
  const std::string notSerial =
      "keine serielle Schnittstelle \u2013 der Name bezeichnet eine Datei, einen Ordner, eine "
      "Pipe oder ein anderes Gerät.";
  const struct Case {
    const char* what;
    std::string name;
    int64_t baudRate;
    SerialOpenError error;
    std::string reason;
  } cases[] = {
      {"missing path", folder.Path() + "/ttyUSB9", 9600, SerialOpenError::kNotFound, notFound},
      {"empty name", "", 9600, SerialOpenError::kNotFound, notFound},
      {"path through a file", file + "/ttyS0", 9600, SerialOpenError::kNotFound, notFound},
      {"regular file", file, 9600, SerialOpenError::kNotSerial, notSerial},
      {"directory", folder.Path(), 9600, SerialOpenError::kNotSerial, notSerial},
      {"FIFO", fifo, 9600, SerialOpenError::kNotSerial, notSerial},
      {"device that is no terminal", "/dev/null", 9600, SerialOpenError::kNotSerial, notSerial},
      {"locked by another process", locked.Path(), 9600, SerialOpenError::kBusy,
       "belegt \u2013 Prozess " + std::to_string(lockHolder.Pid()) + " (" + kHolderName +
           ") hält den Port gesperrt."},
      {"held exclusively by another process", exclusive.Path(), 9600, SerialOpenError::kBusy,
       "belegt \u2013 ein anderes Programm hat den Port geöffnet."},
      {"a rate the line cannot take", free.Path(), 14400, SerialOpenError::kBadSettings,
       "Einstellungen abgelehnt \u2013 das Gerät nimmt Baudrate, Datenbits, Parität oder "
       "Stoppbits nicht an."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OpenOutcome outcome = OpenOutcomeOf(c.name, c.baudRate);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.reason, c.reason);
  }
  // A good open forgets the last failure.
  const SerialHandle port = OpenAt(free.Path());
  EXPECT_NE(port, kNoPort);
  EXPECT_EQ(LastOpenFailure.error, SerialOpenError::kNone);
  SerialClose(port);

  // A device node of the group dialout that the user is not in. The node
  // stands for the free pseudo-terminal, so an open that wrongly worked
  // would touch nothing else.
  if (geteuid() != 0) GTEST_SKIP() << "not root: no device node can be made for another user";
  const group* dialout = getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "there is no group dialout";
  struct stat pty;
  ASSERT_EQ(stat(free.Path().c_str(), &pty), 0);
  const std::string node = folder.Path() + "/ttyUSB0";
  ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
  ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0660, pty.st_rdev), 0);
  ASSERT_EQ(chown(node.c_str(), 0, dialout->gr_gid), 0);
  ASSERT_EQ(chmod(node.c_str(), 0660), 0);  // past the umask
  std::string whyNot;
  const std::optional<OpenOutcome> outcome = OpenOutcomeAsNobody(node, &whyNot);
  if (!outcome) GTEST_SKIP() << "no unprivileged user to be had: " << whyNot;
  EXPECT_EQ(outcome->error, SerialOpenError::kNoPermission);
  EXPECT_EQ(outcome->reason,
            "keine Berechtigung \u2013 Zugriff hat die Gruppe \u201Edialout\u201C: sudo "
            "usermod -aG dialout $USER ausführen, dann ab- und wieder anmelden.");
}

// A refused setting leaves the device as it was and free for the next open.
TEST(SerialOpenTest, RefusesSettingsTheLineCannotTake) {
  struct Case {
    const char* what;
    int64_t baudRate;
    int64_t parity;
    int64_t dataBits;
    float stopBits;
    int64_t flowControl;
  };
  const Case cases[] = {
      // Rates outside the list, never rounded to a neighbour or to 9600.
      {"0 baud", 0, 0, 8, 1.0f, 0},
      {"negative", -9600, 0, 8, 1.0f, 0},
      {"300 baud", 300, 0, 8, 1.0f, 0},
      {"9601 baud", 9601, 0, 8, 1.0f, 0},
      {"14400 baud", 14400, 0, 8, 1.0f, 0},
      {"230400 baud", 230400, 0, 8, 1.0f, 0},
      // Codes outside their sets.
      {"parity 3", 9600, 3, 8, 1.0f, 0},
      {"parity -1", 9600, -1, 8, 1.0f, 0},
      {"5 data bits", 9600, 0, 5, 1.0f, 0},
      {"9 data bits", 9600, 0, 9, 1.0f, 0},
      {"1.5 stop bits", 9600, 0, 8, 1.5f, 0},
      {"0 stop bits", 9600, 0, 8, 0.0f, 0},
      {"flow control 1", 9600, 0, 8, 1.0f, 1},
  };
  PtySlave slave;
  ASSERT_TRUE(slave.Ok());
  const LineState before = slave.Line();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SerialOpen(slave.Path(), c.baudRate, c.parity, c.dataBits, c.stopBits, c.flowControl,
                         4096, 4096),
              kNoPort);
    const LineState after = slave.Line();
    EXPECT_EQ(after.baudRate, before.baudRate);
    EXPECT_FALSE(after.exclusive);
  }
  const SerialHandle port = OpenAt(slave.Path());
  EXPECT_NE(port, kNoPort);
  SerialClose(port);
}

// ---------------------------------------------------------------------------
// Handles that are no open port

TEST(SerialPortTest, CallsOnHandleThatIsNoOpenPortGiveZero) {
  PtySlave slave;
  ASSERT_TRUE(slave.Ok());
  const SerialHandle closed = OpenAt(slave.Path());
  ASSERT_NE(closed, kNoPort);
  SerialClose(closed);

  uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (SerialHandle handle : {kNoPort, closed, 9999}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(SerialBytesWaiting(handle), 0);
    EXPECT_EQ(SerialRead(handle, buffer, 8), 0);
    EXPECT_EQ(SerialWrite(handle, buffer, 8), 0);
    SerialSetTimeouts(handle, 30, 800, 10, 200, 10);
    SerialClose(handle);
  }
  EXPECT_FALSE(slave.WaitForRequests(1, 50));
}

// The system hands a closed descriptor's number to the next file opened; a
// frame written through the stale handle would land in that file.
TEST(SerialPortTest, StaleHandleDoesNotReachReusedDescriptor) {
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC), 0);
  PtySlave slave;
  ASSERT_TRUE(slave.Ok());
  const SerialHandle stale = OpenAt(slave.Path());
  ASSERT_NE(stale, kNoPort);
  SerialClose(stale);
  ASSERT_EQ(dup2(pipeEnds[1], stale), stale);

  const uint8_t frame[] = {0x01, 0x06, 0x00, 0x01, 0x00, 0x03, 0x98, 0x0B};
  EXPECT_EQ(SerialWrite(stale, frame, sizeof frame), 0);
  uint8_t got[16];
  EXPECT_EQ(read(pipeEnds[0], got, sizeof got), -1);
  close(stale);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

// ---------------------------------------------------------------------------
// Writing

// The device's input is kept full, so every write has to wait for room that
// never comes and ends by its timeout: constant + multiplier x bytes.
TEST(SerialPortTest, WriteGivesUpWhenItsTimeoutRunsOut) {
  struct Case {
    int64_t constant;
    int64_t multiplier;
    int64_t bytes;
    int64_t expectedMs;
  };
  const Case cases[] = {
      {0, 0, 100, 0},
      {150, 0, 100, 150},
      {0, 1, 150, 150},
      {60, 1, 100, 160},
  };
  PtySlave slave;
  ASSERT_TRUE(slave.Ok());
  slave.StopReading();
  const SerialHandle port = OpenAt(slave.Path());
  ASSERT_NE(port, kNoPort);
  // The pty moves bytes on to its far side a little after each write, so
  // write until it takes nothing more even after a pause.
  const std::vector<uint8_t> flood(1 << 16, 0x55);
  SerialSetTimeouts(port, 30, 800, 10, 0, 0);
  bool full = false;
  for (int round = 0; round < 100 && !full; ++round) {
    full = SerialWrite(port, flood.data(), static_cast<int64_t>(flood.size())) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(full ? 20 : 2));
    full = full && SerialWrite(port, flood.data(), 1) == 0;
  }
  ASSERT_TRUE(full);

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.constant << " ms + " << c.multiplier << " ms x " << c.bytes);
    SerialSetTimeouts(port, 30, 800, 10, c.constant, c.multiplier);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(SerialWrite(port, flood.data(), c.bytes), 0);
    const int64_t tookMs = MillisecondsSince(start);
    EXPECT_GE(tookMs, c.expectedMs - 5);
    EXPECT_LT(tookMs, c.expectedMs + 300);
  }
  SerialClose(port);
}

// A driver's transmitter that never empties (a UART whose line is held, a
// converter that stopped sending): the write ends by its timeout, counting
// only the bytes that left, and says it ran out of time.
TEST(SerialPortTest, AWriteWhoseQueueNeverEmptiesEndsByItsTimeoutWithTheBytesThatLeft) {
  const struct Case {
    int stuck;     /* bytes the driver's queue keeps */
    int64_t bytes; /* written */
    int64_t sent;  /* told as sent */
  } cases[] = {
      {3, 8, 5},
      {8, 8, 0},
      {40, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stuck << " of " << c.bytes << " bytes kept");
    DoubledLine line({.stuckInQueue = c.stuck});
    ASSERT_TRUE(line.slave.Ok());
    const SerialHandle port = OpenAt(line.slave.Path());
    ASSERT_NE(port, kNoPort);
    SerialSetTimeouts(port, 30, 800, 10, 100, 0);
    const std::vector<uint8_t> frame(size_t(c.bytes), 0x55);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(SerialWrite(port, frame.data(), c.bytes), c.sent);
    EXPECT_EQ(SerialLastError(), ETIMEDOUT);
    EXPECT_GE(MillisecondsSince(start), 95);
    SerialClose(port);
  }
}

// ---------------------------------------------------------------------------
// What the open asks of the driver: low latency, RS-485

TEST(SerialOpenTest, AsksForLowLatencyOnlyOverATimerAboveOneMsAndPutsTheFlagsBack) {
  // Flags of the operator's that must survive: a custom divisor's and the
  // callout's.
  constexpr int kOther = ASYNC_SPD_CUST | ASYNC_CALLOUT_NOHUP;
  struct Case {
    const char* what;
    int timerMs; /* 0: the device has no latency timer */
    DriverState driver;
    int flagsWhileOpen;
    int sets; /* TIOCSSERIAL calls that took, open and close together */
  } cases[] = {
      {"an FTDI converter at its 16 ms",
       16,
       {.serialFlags = kOther},
       kOther | ASYNC_LOW_LATENCY,
       2},
      {"an operator's own 1 ms", 1, {.serialFlags = kOther}, kOther, 0},
      {"no latency timer: a UART", 0, {.serialFlags = kOther}, kOther, 0},
      {"low latency on already",
       16,
       {.serialFlags = kOther | ASYNC_LOW_LATENCY},
       kOther | ASYNC_LOW_LATENCY,
       0},
      {"a driver that refuses the flag",
       16,
       {.refusesSerial = true, .serialFlags = kOther},
       kOther,
       0},
      {"a driver without serial structure",
       16,
       {.knowsSerial = false, .serialFlags = kOther},
       kOther,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoubledLine line(c.driver);
    ASSERT_TRUE(line.slave.Ok());
    if (c.timerMs > 0) line.driver.LatencyTimer(line.slave.Path(), c.timerMs);
    const SerialHandle port = OpenAt(line.slave.Path());
    ASSERT_NE(port, kNoPort);
    EXPECT_EQ(Driver.serialFlags, c.flagsWhileOpen);
    SerialClose(port);
    EXPECT_EQ(Driver.serialFlags, c.driver.serialFlags);
    EXPECT_EQ(Driver.serialSets, c.sets);
  }
  // A pseudo-terminal knows no serial structure: it opens as any other.
  PtySlave slave;
  DriverDouble real(true);
  real.LatencyTimer(slave.Path(), 16);
  const SerialHandle port = OpenAt(slave.Path());
  EXPECT_NE(port, kNoPort);
  SerialClose(port);
}

TEST(SerialOpenTest, RS485ModeIsSetAndPutBackOrTheOpenFailsWithNothingLeftChanged) {
  serial_rs485 found{};
  found.flags = SER_RS485_RTS_AFTER_SEND;
  found.delay_rts_before_send = 2;
  struct Case {
    const char* what;
    DriverState driver;
    bool opens;
    int rs485Sets; /* open and close together */
  } cases[] = {
      {"a UART whose driver switches the line", {.rs485 = found}, true, 2},
      {"a driver without RS-485", {.knowsRs485 = false, .rs485 = found}, false, 0},
      {"a driver that takes the call but not the mode",
       {.dropsRs485 = true, .rs485 = found},
       false,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoubledLine line(c.driver);
    ASSERT_TRUE(line.slave.Ok());
    line.driver.LatencyTimer(line.slave.Path(), 16);
    const LineState before = line.slave.Line();
    const SerialHandle port = SerialOpen(line.slave.Path(), 19200, 0, 8, 1.0f, 0, 4096, 4096, true);
    EXPECT_EQ(port != kNoPort, c.opens);
    if (port != kNoPort) {
      EXPECT_EQ(Driver.rs485.flags, uint32_t(SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND));
      EXPECT_EQ(Driver.rs485.delay_rts_before_send, 2u);
      SerialClose(port);
    } else {
      EXPECT_EQ(LastOpenFailure.error, SerialOpenError::kNoRs485);
      // Nothing half set: the line and the driver as they were, free for others.
      EXPECT_FALSE(line.slave.Line().exclusive);
      EXPECT_EQ(line.slave.Line().baudRate, before.baudRate);
      EXPECT_EQ(Driver.serialFlags, 0);
    }
    EXPECT_EQ(Driver.rs485.flags, found.flags);
    EXPECT_EQ(Driver.rs485.delay_rts_before_send, 2u);
    EXPECT_EQ(Driver.rs485Sets, c.rs485Sets);
  }
  // A pseudo-terminal has no RS-485 mode.
  PtySlave slave;
  DriverDouble real(true);
  EXPECT_EQ(SerialOpen(slave.Path(), 9600, 0, 8, 1.0f, 0, 4096, 4096, true), kNoPort);
  EXPECT_EQ(LastOpenFailure.error, SerialOpenError::kNoRs485);
  EXPECT_FALSE(slave.Line().exclusive);
  const SerialHandle plain = OpenAt(slave.Path());
  EXPECT_NE(plain, kNoPort);
  SerialClose(plain);
}

// ---------------------------------------------------------------------------
// A device that vanishes

// A search of the settings may find the device gone at its next setting:
// the refusal is then told as the device gone, with no read or write before.
TEST(SerialPortTest, AVanishedDeviceTakesNoLineAndIsToldGone) {
  PtySlave slave;
  ASSERT_TRUE(slave.Ok());
  const SerialHandle port = OpenAt(slave.Path());
  ASSERT_NE(port, kNoPort);
  slave.CloseFarEnd();
  EXPECT_FALSE(SerialSetLine(port, {19200, kParityEven, 1.0f}));
  EXPECT_TRUE(SerialPortGone(port));
  SerialClose(port);
}

TEST(SerialPortTest, VanishedDeviceFailsQuietlyAndAnotherOpensAfterClose) {
  auto slave = std::make_unique<PtySlave>();
  ASSERT_TRUE(slave->Ok());
  const SerialHandle port = OpenAt(slave->Path());
  ASSERT_NE(port, kNoPort);
  SerialSetTimeouts(port, 30, 800, 10, 200, 10);
  slave->SendNow({0x01, 0x02, 0x03});
  slave->CloseFarEnd();

  // Failing at once, not after the write timeout of 280 ms.
  const Clock::time_point start = Clock::now();
  const uint8_t frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
  uint8_t got[16];
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(SerialWrite(port, frame, sizeof frame), 0);
    EXPECT_EQ(SerialBytesWaiting(port), 0);
    EXPECT_EQ(SerialRead(port, got, sizeof got), 0);
    // A hung-up terminal is no input, and the wait says so at once.
    EXPECT_FALSE(SerialWaitInput(port, 500000));
    EXPECT_TRUE(SerialPortGone(port));
  }
  EXPECT_LT(MillisecondsSince(start), 200);
  SerialClose(port);
  slave.reset();

  PtySlave next;
  ASSERT_TRUE(next.Ok());
  const SerialHandle reopened = OpenAt(next.Path());
  ASSERT_NE(reopened, kNoPort);
  ExpectBytesPassBothWays(reopened, next, {0x01, 0x11, 0x13});
  SerialClose(reopened);
}

}  // namespace
