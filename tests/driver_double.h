// A double of a serial driver put in place of ioctl for the requests of the
// open and the close: the line settings (handed on to the pseudo-terminal
// and kept as given, or taken only in part), the modem lines, the latency
// flag, the RS-485 mode, the line's error counters and the output queue
// (the pseudo-terminal's, or a transmitter that never empties); and a
// folder of latency timers. A pseudo-terminal keeps neither parity, data bits nor
// modem lines, and knows none of the structure requests: the double shows
// what a UART would get.
#pragma once

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "serial/serial_port.h"
#include "serial/terminal_line.h"

struct DriverState {
  bool knowsSerial = true;    /* TIOCGSERIAL and TIOCSSERIAL are known */
  bool refusesSerial = false; /* TIOCSSERIAL fails with EINVAL, as without the flag */
  bool knowsRs485 = true;     /* TIOCGRS485 and TIOCSRS485 are known */
  bool dropsRs485 = false;    /* TIOCSRS485 succeeds but hands back the mode off */
  int serialFlags = 0;        /* the device's serial flags */
  serial_rs485 rs485{};       /* the device's RS-485 settings */
  int serialSets = 0;         /* TIOCSSERIAL calls that took */
  int rs485Sets = 0;          /* TIOCSRS485 calls that took */
  bool knowsCounts = true;    /* TIOCGICOUNT is known */
  int framingErrors = 0;      /* the counters it reports */
  int parityErrors = 0;
  termios line{};          /* the line settings the last TCSETS handed over */
  int lineSets = 0;        /* TCSETS calls */
  tcflag_t dropsFlags = 0; /* c_cflag bits the driver leaves out of what it takes */
  tcflag_t setsFlags = 0;  /* c_cflag bits it takes in place of them: CS8 for a CSIZE dropped */
  speed_t keepsSpeed = 0;  /* a rate the driver keeps whatever it is given; 0 takes any */
  int modemLines = TIOCM_DTR | TIOCM_RTS; /* raised, as opening a tty raises them */
  int stuckInQueue = 0; /* above 0: TIOCOUTQ says so many bytes wait to go, for ever */
};

inline DriverState Driver;

// The line settings, the modem lines and the output queue: TCSETS reaches
// the pseudo-terminal too, so that its end works as the tool set it up;
// TCGETS then hands back what the driver took of the settings handed over.
inline bool LineRequest(int fd, unsigned long request, void* data, int* result) {
  *result = 0;
  switch (request) {
    case TCSETS:
      Driver.line = *static_cast<termios*>(data);
      ++Driver.lineSets;
      *result = SystemIoctl(fd, TCSETS, data);
      return true;
    case TCGETS: {
      if (Driver.lineSets == 0) {
        *result = SystemIoctl(fd, TCGETS, data);
        return true;
      }
      termios taken = Driver.line;
      taken.c_cflag = (taken.c_cflag & ~Driver.dropsFlags) | Driver.setsFlags;
      if (Driver.keepsSpeed != 0) {
        cfsetispeed(&taken, Driver.keepsSpeed);
        cfsetospeed(&taken, Driver.keepsSpeed);
      }
      *static_cast<termios*>(data) = taken;
      return true;
    }
    case TIOCMBIC:
      Driver.modemLines &= ~*static_cast<int*>(data);
      return true;
    case TIOCMBIS:
      Driver.modemLines |= *static_cast<int*>(data);
      return true;
    case TIOCMGET:
      *static_cast<int*>(data) = Driver.modemLines;
      return true;
    case TIOCOUTQ:
      if (Driver.stuckInQueue > 0) {
        *static_cast<int*>(data) = Driver.stuckInQueue;
      } else {
        *result = SystemIoctl(fd, TIOCOUTQ, data);
      }
      return true;
    default:
      return false;
  }
}

inline int DriverDoubleIoctl(int fd, unsigned long request, void* data) {
  if (int result; LineRequest(fd, request, data, &result)) return result;
  const bool serial = request == TIOCGSERIAL || request == TIOCSSERIAL;
  if (request == TIOCGICOUNT) {
    if (!Driver.knowsCounts) {
      errno = ENOTTY;
      return -1;
    }
    *static_cast<serial_icounter_struct*>(data) = serial_icounter_struct{};
    static_cast<serial_icounter_struct*>(data)->frame = Driver.framingErrors;
    static_cast<serial_icounter_struct*>(data)->parity = Driver.parityErrors;
    return 0;
  }
  if (serial ? !Driver.knowsSerial : !Driver.knowsRs485) {
    errno = ENOTTY;
    return -1;
  }
  switch (request) {
    case TIOCGSERIAL:
      *static_cast<serial_struct*>(data) = serial_struct{};
      static_cast<serial_struct*>(data)->flags = Driver.serialFlags;
      return 0;
    case TIOCSSERIAL:
      if (Driver.refusesSerial) {
        errno = EINVAL;
        return -1;
      }
      Driver.serialFlags = static_cast<serial_struct*>(data)->flags;
      ++Driver.serialSets;
      return 0;
    case TIOCGRS485:
      *static_cast<serial_rs485*>(data) = Driver.rs485;
      return 0;
    case TIOCSRS485: {
      auto* settings = static_cast<serial_rs485*>(data);
      Driver.rs485 = *settings;
      if (Driver.dropsRs485) Driver.rs485.flags &= ~SER_RS485_ENABLED;
      *settings = Driver.rs485;
      ++Driver.rs485Sets;
      return 0;
    }
    default:
      errno = ENOTTY;
      return -1;
  }
}

// While it lives, the driver requests reach Driver (or, with realDriver,
// the device itself) and latency timers are looked up in a folder of its
// own, for the device of a pseudo-terminal under its kernel name.
class DriverDouble {
 public:
  explicit DriverDouble(bool realDriver = false) {
    Driver = DriverState{};
    root_ =
        std::filesystem::temp_directory_path() / ("varlona-usb-serial-" + std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    savedRoot_ = UsbSerialSysRoot;
    UsbSerialSysRoot = root_.string();
    if (!realDriver) SerialDriverIoctl = DriverDoubleIoctl;
  }
  ~DriverDouble() {
    SerialDriverIoctl = SystemIoctl;
    UsbSerialSysRoot = savedRoot_;
    std::filesystem::remove_all(root_);
  }
  DriverDouble(const DriverDouble&) = delete;
  DriverDouble& operator=(const DriverDouble&) = delete;

  // Give the device at path a latency timer of ms, as ftdi_sio does.
  void LatencyTimer(const std::string& path, int ms) {
    const auto folder = root_ / std::filesystem::canonical(path).filename();
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "latency_timer") << ms << "\n";
  }

 private:
  std::filesystem::path root_;
  std::string savedRoot_;
};
