// Serial ports over POSIX termios: the terminal kind of line.
#include "serial/terminal_line.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <span>
#include <vector>

#include "serial/clock.h"
#include "serial/line_options.h"
#include "serial/lock_holder.h"
#include "serial/system_error.h"
#include "serial/wire_time.h"

namespace {

// ---------------------------------------------------------------------------
// The table of open ports

// One port opened by SerialOpen. Calls on a handle that is not in the table
// touch nothing, so a stale handle whose number the system has given to some
// other file since cannot read or write that file.
struct PortRecord {
  int fd;                  /* the open descriptor, also the handle */
  termios saved;           /* settings found at open, put back at close */
  int64_t writeConstant;   /* ms */
  int64_t writeMultiplier; /* ms per byte */
  int64_t baudRate;        /* the line settings given at open */
  int64_t parity;
  int64_t dataBits;
  float stopBits;
  bool lowLatencySet = false; /* ASYNC_LOW_LATENCY was set at open ... */
  int serialFlags = 0;        /* ... over these serial flags, put back at close */
  bool rs485Set = false;      /* RS-485 mode was set at open ... */
  serial_rs485 rs485{};       /* ... over these settings, put back at close */
  bool onWire = false;        /* a serial driver (no pseudo-terminal): line rate, framing kept */
  bool gone = false;          /* hung up or failed as an unplugged device does; for good */
  bool listening = false;     /* opened only to listen: nothing is ever written */
  std::string name{};         /* the name it was opened by */
};

std::vector<PortRecord> OpenPorts;
// errno of the last SerialRead or SerialWrite, 0 when it worked.
int LastTransferError = 0;

PortRecord* FindPort(SerialHandle port) {
  if (port == kNoPort) return nullptr;
  for (PortRecord& record : OpenPorts) {
    if (record.fd == port) return &record;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// System errors

// Why an open fails, and the errno of the call that failed (0 when the
// refusal is ours, not the system's).
struct Refusal {
  SerialOpenError error;
  int systemError;
};
constexpr Refusal kAccepted = {SerialOpenError::kNone, 0};

// The refusal that errno after a failed call during an open means.
Refusal LastRefusal() {
  const int error = LastErrorNumber();
  return {DeviceOpenError(error), error};
}

// A device that went away stays gone, and is the line lost last.
void MarkGone(PortRecord* record) {
  if (!record->gone) LastLineLoss = {.cause = LineLoss::kDevice, .name = record->name};
  record->gone = true;
}

// After a call on the port failed.
void NoteFailure(PortRecord* record) {
  if (LastSystemError() == SystemError::kGone) MarkGone(record);
}

// After a poll of the port: a hang-up or an error means the device went.
bool NoteHangUp(PortRecord* record, short revents) {
  if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) MarkGone(record);
  return record->gone;
}

// ---------------------------------------------------------------------------
// Line settings

// A line option's code and its form on the terminal interface.
template <typename Flags>
struct TermiosForm {
  int64_t code;
  Flags flags;
};

// The rates the tool offers; any other fails the open rather than falling
// back to some default.
constexpr TermiosForm<speed_t> kSpeeds[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};
constexpr TermiosForm<tcflag_t> kCharacterSizes[] = {{7, CS7}, {8, CS8}};
constexpr TermiosForm<tcflag_t> kParityFlags[] = {
    {kParityNone, 0},
    {kParityOdd, PARENB | PARODD},
    {kParityEven, PARENB},
};

// The form of a code; false when the table has none.
template <typename Flags, size_t N>
constexpr bool FormOf(const TermiosForm<Flags> (&forms)[N], int64_t code, Flags* flags) {
  for (const TermiosForm<Flags>& form : forms) {
    if (form.code == code) {
      *flags = form.flags;
      return true;
    }
  }
  return false;
}

// Each table holds the forms of exactly the line options the window offers.
template <typename Flags, size_t N>
constexpr bool FormsMatchOptions(const TermiosForm<Flags> (&forms)[N],
                                 std::span<const LineOption> options) {
  Flags flags{};
  return N == options.size() && std::ranges::all_of(options, [&](const LineOption& o) {
           return FormOf(forms, o.code, &flags);
         });
}
static_assert(FormsMatchOptions(kSpeeds, kBaudOptions));
static_assert(FormsMatchOptions(kCharacterSizes, kDataBitsOptions));
static_assert(FormsMatchOptions(kParityFlags, kParityOptions));

// Fill settings for raw bytes at the given line settings; false for a setting
// the terminal interface cannot express (Linux has no 1.5 stop bits with 7 or
// 8 data bits).
bool MakeLineSettings(int64_t baudRate, int64_t parity, int64_t dataBits, float stopBits,
                      int64_t flowControl, termios* settings) {
  speed_t speed;
  if (!FormOf(kSpeeds, baudRate, &speed)) return false;
  if (flowControl != 0) return false;
  cfmakeraw(settings);
  settings->c_cflag |= CLOCAL | CREAD;
  settings->c_cflag &= ~(CRTSCTS | CSIZE | PARENB | PARODD | CSTOPB);
  // Without INPCK a byte with a parity error arrives as it was received and
  // the frame's CRC rejects it, instead of the byte going missing or turning
  // into 0.
  settings->c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  tcflag_t size, parityFlags;
  if (!FormOf(kCharacterSizes, dataBits, &size) || !FormOf(kParityFlags, parity, &parityFlags)) {
    return false;
  }
  settings->c_cflag |= size | parityFlags;
  if (stopBits == 2.0f) {
    settings->c_cflag |= CSTOPB;
  } else if (stopBits != 1.0f) {
    return false;
  }
  // Reads only take bytes already waiting, so they must never wait.
  settings->c_cc[VMIN] = 0;
  settings->c_cc[VTIME] = 0;
  return cfsetispeed(settings, speed) == 0 && cfsetospeed(settings, speed) == 0;
}

// A port only listened to takes no byte that arrived with a parity or
// framing error: at a wrong parity then nothing forms a frame, which is how
// the settings are told apart from the traffic; at the right settings a
// spoilt byte spoils its frame either way.
void DropFaultyBytes(termios* settings) {
  settings->c_iflag |= INPCK | IGNPAR;
}

// The settings as the driver holds them are the only sure word on what it
// took, so they are read back: the rate, the stop bits, and on a serial
// driver the data bits and the parity too. A pseudo-terminal always reports
// 8 data bits without parity, whatever it was given (it keeps PARODD), and
// has neither on a wire.
bool LineSettingsTook(int fd, const termios& wanted, bool serialDriver) {
  termios actual;
  if (SerialDriverIoctl(fd, TCGETS, &actual) != 0) return false;
  const tcflag_t framing = serialDriver ? CSIZE | PARENB | PARODD | CSTOPB : CSTOPB;
  return (actual.c_cflag & framing) == (wanted.c_cflag & framing) &&
         cfgetispeed(&actual) == cfgetispeed(&wanted) &&
         cfgetospeed(&actual) == cfgetospeed(&wanted);
}

// A device refusing a setting takes only part of it, or none. The C
// library's tcsetattr reads the settings back itself and fails with EINVAL
// when the call changed nothing while the data bits or the parity asked
// differ from the device's: on a pseudo-terminal that is every change of
// the parity alone (9600 8N1 to 9600 8E1), which a change of the rate as
// well (to 19200 8E1) never meets. So EINVAL is judged by the read-back as
// a success is, and only what the driver holds tells a refused setting; any
// other error is the system's.
Refusal SetLineSettings(int fd, const termios& settings, bool serialDriver) {
  termios handed = settings;
  int error = 0;
  while (SerialDriverIoctl(fd, TCSETS, &handed) != 0) {
    const SystemError kind = LastSystemError();
    if (kind == SystemError::kInterrupted) continue;
    if (kind != SystemError::kUnsupported) return LastRefusal();
    error = LastErrorNumber();
    break;
  }
  return LineSettingsTook(fd, settings, serialDriver)
             ? kAccepted
             : Refusal{SerialOpenError::kBadSettings, error};
}

// ---------------------------------------------------------------------------
// Opening

int OpenDescriptor(const std::string& name) {
  for (;;) {
    const int fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || LastSystemError() != SystemError::kInterrupted) return fd;
  }
}

// A terminal, checked on the open descriptor itself in case the name was
// replaced between the check of the name and the open. Our own controlling
// terminal is refused as in use: changing its settings from the background
// would stop the process with SIGTTOU.
Refusal CheckForeignTerminal(int fd, termios* found) {
  struct stat status;
  if (fstat(fd, &status) != 0) return LastRefusal();
  if (!S_ISCHR(status.st_mode)) return {SerialOpenError::kNotSerial, 0};
  if (tcgetattr(fd, found) != 0) {
    if (LastSystemError() == SystemError::kUnsupported) {
      return {SerialOpenError::kNotSerial, LastErrorNumber()};
    }
    return LastRefusal();
  }
  return tcgetsid(fd) == -1 ? kAccepted : Refusal{SerialOpenError::kBusy, 0};
}

// Exclusive against every other holder, root included: TIOCEXCL refuses
// later opens by others than root, the advisory lock stops every holder that
// locks too (this program's own second open included), and a holder that
// only set TIOCEXCL is seen by asking for the flag before we set it.
Refusal TakeExclusive(int fd) {
  int heldExclusive = 0;
  if (ioctl(fd, TIOCGEXCL, &heldExclusive) == 0) {
    if (heldExclusive != 0) return {SerialOpenError::kBusy, 0};
  } else if (LastSystemError() != SystemError::kUnsupported) {
    // Kernels before 3.8 cannot tell; the lock then still keeps this
    // program and other locking tools out.
    return LastRefusal();
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return LastRefusal();
  return ioctl(fd, TIOCEXCL) == 0 ? kAccepted : LastRefusal();
}

// RTS inactive, as without hardware flow control nothing should drive it. A
// pseudo-terminal has no modem lines, which is no failure.
Refusal HoldRtsInactive(int fd) {
  int lines = TIOCM_RTS;
  if (SerialDriverIoctl(fd, TIOCMBIC, &lines) == 0 ||
      LastSystemError() == SystemError::kUnsupported) {
    return kAccepted;
  }
  return LastRefusal();
}

std::string GroupName(gid_t gid) {
  std::vector<char> buffer(4096);
  group entry;
  group* found = nullptr;
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return "";
  }
  return found->gr_name;
}

// Keep the refusal in LastOpenFailure with what the operator needs to mend
// it: who may open the device, or who holds it; kNoPort.
SerialHandle Refuse(const std::string& name, Refusal refusal) {
  LastOpenFailure = {.error = refusal.error, .systemError = refusal.systemError};
  struct stat node;
  if (refusal.error == SerialOpenError::kNoPermission && stat(name.c_str(), &node) == 0) {
    LastOpenFailure.group = GroupName(node.st_gid);
    LastOpenFailure.groupMayOpen = (node.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  } else if (refusal.error == SerialOpenError::kBusy) {
    const LockHolder holder = FindLockHolder(name);
    LastOpenFailure.holderPid = holder.pid;
    LastOpenFailure.holderName = holder.name;
  }
  return kNoPort;
}

// ---------------------------------------------------------------------------
// Driver settings: latency timer and RS-485

// An FTDI converter sends what it has received when its buffer fills or
// its latency timer runs out: 16 ms by default, more than a whole short
// answer takes at 115200 baud. An operator's own timer of 1 ms is left alone.
void RequestLowLatency(PortRecord& record, const std::string& name) {
  if (TerminalLatencyTimerMs(name) <= 1) return;
  serial_struct serial{};
  if (SerialDriverIoctl(record.fd, TIOCGSERIAL, &serial) != 0) return;
  if ((serial.flags & ASYNC_LOW_LATENCY) != 0) return;
  const int found = serial.flags;
  serial.flags |= ASYNC_LOW_LATENCY;
  if (SerialDriverIoctl(record.fd, TIOCSSERIAL, &serial) != 0) return;
  record.lowLatencySet = true;
  record.serialFlags = found;
}

// The driver drives RTS high while it sends and low after, so that a
// transceiver's driver enable follows the frame.
bool SetRs485(PortRecord& record) {
  serial_rs485 settings{};
  if (SerialDriverIoctl(record.fd, TIOCGRS485, &settings) != 0) return false;
  const serial_rs485 found = settings;
  settings.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
  if (SerialDriverIoctl(record.fd, TIOCSRS485, &settings) != 0) return false;
  record.rs485Set = true;
  record.rs485 = found;
  // The driver hands back what it took; one that took the call but not
  // the mode cannot switch the line either.
  return (settings.flags & SER_RS485_ENABLED) != 0;
}

// Put back what SerialOpen changed on the device, and close it. On a
// vanished device every call fails, which is harmless.
void Release(PortRecord& record) {
  if (record.rs485Set) SerialDriverIoctl(record.fd, TIOCSRS485, &record.rs485);
  serial_struct serial{};
  if (record.lowLatencySet && SerialDriverIoctl(record.fd, TIOCGSERIAL, &serial) == 0) {
    serial.flags = record.serialFlags;
    SerialDriverIoctl(record.fd, TIOCSSERIAL, &serial);
  }
  // The exclusive flag outlives this descriptor while anything else holds
  // the device open (a pty's other end does), so it is cleared by hand.
  SerialDriverIoctl(record.fd, TCSETS, &record.saved);
  ioctl(record.fd, TIOCNXCL);
  close(record.fd);
}

// ---------------------------------------------------------------------------
// The end of a request on the wire

// The sleep between two looks at a driver's output queue; at the slowest
// rate a character takes 9.2 ms.
constexpr int64_t kQueueLookMicros = 1000;

// A driver takes a request at once and sends it at the line rate, so the
// answer's time starts when the last bit has left: once the driver's queue
// is empty and tcdrain says the transmitter is (exact for a UART), and not
// before the request's wire time from its first byte, for an adapter whose
// own buffer takes a whole request that tcdrain cannot see (USB-serial).
// n on time, else the bytes that did leave, with ETIMEDOUT.
int64_t WaitUntilSent(PortRecord& record, int64_t n, int64_t firstTaken, int64_t endMs) {
  int queued = 0;
  while (SerialDriverIoctl(record.fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
    if (ElapsedMilliseconds() >= endMs) {
      LastTransferError = ETIMEDOUT;
      return n - std::min<int64_t>(queued, n);
    }
    SleepMicroseconds(std::min(
        WireTimeMicros(queued, record.baudRate, record.dataBits, record.parity, record.stopBits),
        kQueueLookMicros));
  }
  tcdrain(record.fd);
  const int64_t onWireUntil = firstTaken + WireTimeMicros(n, record.baudRate, record.dataBits,
                                                          record.parity, record.stopBits);
  SleepMicroseconds(onWireUntil - ElapsedMicroseconds());
  return n;
}

}  // namespace

std::string UsbSerialSysRoot = "/sys/bus/usb-serial/devices";
SerialDriverCall SerialDriverIoctl = SystemIoctl;

// The latency timer of the USB-serial converter behind a device name, in
// ms; 0 when it has none (a by-id name counts by the kernel name it leads to).
int TerminalLatencyTimerMs(const std::string& name) {
  std::error_code error;
  const std::filesystem::path device = std::filesystem::canonical(name, error);
  if (error) return 0;
  std::ifstream timer(std::filesystem::path(UsbSerialSysRoot) / device.filename() /
                      "latency_timer");
  int ms = 0;
  return timer >> ms ? ms : 0;
}

int SystemIoctl(int fd, unsigned long request, void* data) {
  // The C library's termios is not the kernel's: its settings go through
  // the library's own calls.
  if (request == TCGETS) return tcgetattr(fd, static_cast<termios*>(data));
  if (request == TCSETS) return tcsetattr(fd, TCSANOW, static_cast<const termios*>(data));
  return ioctl(fd, request, data);
}

// ---------------------------------------------------------------------------
// The terminal's row

namespace {

SerialHandle TerminalOpen(const std::string& name, const LineAddress& /*address*/,
                          const LineOpenSettings& settings) {
  // Only a character device is ever opened, so a typed path that names a
  // file, a folder or a pipe is never created, truncated or written to.
  struct stat node;
  if (stat(name.c_str(), &node) != 0) return Refuse(name, LastRefusal());
  if (!S_ISCHR(node.st_mode)) return Refuse(name, {SerialOpenError::kNotSerial, 0});
  const int fd = OpenDescriptor(name);
  if (fd < 0) return Refuse(name, LastRefusal());
  PortRecord record{fd,
                    {},
                    kDefaultWriteConstant,
                    kDefaultWriteMultiplier,
                    settings.baudRate,
                    settings.parity,
                    settings.dataBits,
                    settings.stopBits};
  record.name = name;
  Refusal refusal = CheckForeignTerminal(fd, &record.saved);
  if (refusal.error == SerialOpenError::kNone) refusal = TakeExclusive(fd);
  if (refusal.error != SerialOpenError::kNone) {
    close(fd);
    return Refuse(name, refusal);
  }
  record.listening = settings.listening;
  serial_struct serial{};
  record.onWire = SerialDriverIoctl(fd, TIOCGSERIAL, &serial) == 0;
  termios wanted = record.saved;
  const bool made = MakeLineSettings(settings.baudRate, settings.parity, settings.dataBits,
                                     settings.stopBits, settings.flowControl, &wanted);
  if (record.listening) DropFaultyBytes(&wanted);
  refusal =
      made ? SetLineSettings(fd, wanted, record.onWire) : Refusal{SerialOpenError::kBadSettings, 0};
  if (refusal.error == SerialOpenError::kNone) refusal = HoldRtsInactive(fd);
  if (refusal.error == SerialOpenError::kNone && settings.rs485 && !SetRs485(record)) {
    refusal = {SerialOpenError::kNoRs485, 0};
  }
  if (refusal.error != SerialOpenError::kNone) {
    Release(record);
    return Refuse(name, refusal);
  }
  RequestLowLatency(record, name);
  OpenPorts.push_back(record);
  return fd;
}

void TerminalSetWriteTimeout(SerialHandle port, int64_t writeConstant, int64_t writeMultiplier) {
  PortRecord* record = FindPort(port);
  if (record == nullptr) return;
  record->writeConstant = writeConstant;
  record->writeMultiplier = writeMultiplier;
}

int64_t TerminalBytesWaiting(SerialHandle port) {
  PortRecord* record = FindPort(port);
  int waiting = 0;
  if (record == nullptr) return 0;
  if (ioctl(record->fd, FIONREAD, &waiting) != 0) {
    NoteFailure(record);
    return 0;
  }
  return waiting > 0 ? waiting : 0;
}

bool TerminalWait(SerialHandle port, int64_t timeoutMicros) {
  const int64_t end = ElapsedMicroseconds() + std::max<int64_t>(timeoutMicros, 0);
  PortRecord* record = FindPort(port);
  if (record == nullptr) {
    SleepMicroseconds(end - ElapsedMicroseconds());
    return false;
  }
  while (!record->gone) {
    const int64_t left = std::max<int64_t>(end - ElapsedMicroseconds(), 0);
    const timespec bound{static_cast<time_t>(left / 1000000),
                         static_cast<long>(left % 1000000) * 1000};
    pollfd input{record->fd, POLLIN, 0};
    const int ready = ppoll(&input, 1, &bound, nullptr);
    if (ready == 0) return false;
    if (ready < 0) {
      if (LastSystemError() == SystemError::kInterrupted) continue;
      // The poll itself failed, which says nothing of the device: the bound
      // is waited out, so that a caller does not spin.
      SleepMicroseconds(end - ElapsedMicroseconds());
      return false;
    }
    // A hung-up terminal reports POLLIN too, yet has nothing to read: it
    // is no input, and none can come.
    if (NoteHangUp(record, input.revents)) break;
    if ((input.revents & POLLIN) != 0) return true;
  }
  return false;
}

bool TerminalGone(SerialHandle port) {
  const PortRecord* record = FindPort(port);
  return record != nullptr && record->gone;
}

int64_t TerminalWireTimeMicros(SerialHandle port, int64_t n) {
  const PortRecord* record = FindPort(port);
  if (record == nullptr) return 0;
  return WireTimeMicros(n, record->baudRate, record->dataBits, record->parity, record->stopBits);
}

SerialLine TerminalLineOf(SerialHandle port) {
  const PortRecord* record = FindPort(port);
  if (record == nullptr) return {0, 0, 0.0f};
  return {record->baudRate, record->parity, record->stopBits, record->dataBits};
}

bool TerminalSetLine(SerialHandle port, const SerialLine& line) {
  PortRecord* record = FindPort(port);
  if (record == nullptr) return false;
  termios current, wanted;
  // A hung-up terminal fails every request with EIO: it is gone.
  if (SerialDriverIoctl(record->fd, TCGETS, &current) != 0) {
    NoteFailure(record);
    return false;
  }
  wanted = current;
  const int64_t dataBits = line.dataBits != 0 ? line.dataBits : record->dataBits;
  const bool made =
      MakeLineSettings(line.baudRate, line.parity, dataBits, line.stopBits, 0, &wanted);
  if (record->listening) DropFaultyBytes(&wanted);
  if (!made ||
      SetLineSettings(record->fd, wanted, record->onWire).error != SerialOpenError::kNone) {
    SerialDriverIoctl(record->fd, TCSETS, &current);
    return false;
  }
  tcflush(record->fd, TCIOFLUSH);
  record->baudRate = line.baudRate;
  record->parity = line.parity;
  record->stopBits = line.stopBits;
  record->dataBits = dataBits;
  return true;
}

bool TerminalLineErrors(SerialHandle port, int64_t* framing, int64_t* parity) {
  const PortRecord* record = FindPort(port);
  serial_icounter_struct counts{};
  if (record == nullptr || SerialDriverIoctl(record->fd, TIOCGICOUNT, &counts) != 0) return false;
  *framing = counts.frame;
  *parity = counts.parity;
  return true;
}

int64_t TerminalRead(SerialHandle port, uint8_t* buffer, int64_t n) {
  PortRecord* record = FindPort(port);
  LastTransferError = record == nullptr ? EBADF : 0;
  if (record == nullptr || n <= 0) return 0;
  for (;;) {
    const ssize_t got = read(record->fd, buffer, static_cast<size_t>(n));
    if (got >= 0) return got;
    if (LastSystemError() == SystemError::kInterrupted) continue;
    LastTransferError = LastErrorNumber();
    NoteFailure(record);
    return 0;
  }
}

int64_t TerminalWrite(SerialHandle port, const uint8_t* buffer, int64_t n) {
  PortRecord* record = FindPort(port);
  LastTransferError = record == nullptr ? EBADF : record->listening ? EPERM : 0;
  if (record == nullptr || record->listening || n <= 0) return 0;
  const int64_t firstTaken = ElapsedMicroseconds();
  const int64_t end = firstTaken / 1000 + record->writeConstant + record->writeMultiplier * n;
  int64_t written = 0;
  while (written < n) {
    const ssize_t put = write(record->fd, buffer + written, static_cast<size_t>(n - written));
    if (put > 0) {
      written += put;
      continue;
    }
    if (put < 0) {
      const SystemError error = LastSystemError();
      if (error == SystemError::kInterrupted) continue;
      if (error != SystemError::kWouldBlock) {
        LastTransferError = LastErrorNumber();
        NoteFailure(record);
        return written;
      }
    }
    const int64_t remaining = end - ElapsedMilliseconds();
    if (remaining <= 0) break;
    pollfd room{record->fd, POLLOUT, 0};
    const int ready = poll(
        &room, 1, static_cast<int>(std::min<int64_t>(remaining, std::numeric_limits<int>::max())));
    if (ready < 0 && LastSystemError() != SystemError::kInterrupted) {
      LastTransferError = LastErrorNumber();
      return written;
    }
    if (ready > 0 && NoteHangUp(record, room.revents)) {
      LastTransferError = EIO;
      return written;
    }
  }
  if (written < n) {
    LastTransferError = ETIMEDOUT;
    return written;
  }
  return record->onWire ? WaitUntilSent(*record, n, firstTaken, end) : n;
}

int TerminalLastError() {
  return LastTransferError;
}

void TerminalRelease(SerialHandle port) {
  if (PortRecord* record = FindPort(port)) Release(*record);
}

void TerminalClose(SerialHandle port) {
  PortRecord* record = FindPort(port);
  if (record == nullptr) return;
  Release(*record);
  OpenPorts.erase(OpenPorts.begin() + (record - OpenPorts.data()));
}

}  // namespace

constinit const LineBackend kTerminalLine = {
    .kind = LineKind::kSerial,
    .datagrams = false,
    .open = TerminalOpen,
    .close = TerminalClose,
    .release = TerminalRelease,
    .setWriteTimeout = TerminalSetWriteTimeout,
    .write = TerminalWrite,
    .bytesWaiting = TerminalBytesWaiting,
    .wait = TerminalWait,
    .read = TerminalRead,
    .lastError = TerminalLastError,
    .lineOf = TerminalLineOf,
    .setLine = TerminalSetLine,
    .gone = TerminalGone,
    .wireTimeMicros = TerminalWireTimeMicros,
    .lineErrors = TerminalLineErrors,
};
