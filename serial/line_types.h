// What every kind of line shares: the handle, why an open failed, how a
// line went away, and a line's settings. Below every back end and the
// facade over them (serial_port.h).
#pragma once

#include <cstdint>
#include <string>

// A port handle is the open file descriptor (a terminal's or a socket's);
// kNoPort means none. The calls of serial_port.h ignore (giving 0) a handle
// that SerialOpen did not give or that is closed, also when its number has
// since gone to some other file.
using SerialHandle = int;
constexpr SerialHandle kNoPort = -1;

// Why the last SerialOpen failed.
enum class SerialOpenError {
  kNone,         /* the last open worked */
  kNotFound,     /* no such device: ENOENT, ENODEV, ENXIO */
  kNoPermission, /* EACCES, EPERM */
  kBusy,         /* held by another program: EBUSY, its exclusive flag or its lock */
  kNotSerial,    /* no terminal: a regular file, a folder, a FIFO, ENOTTY */
  kBadSettings,  /* the device refused a line setting */
  kNoRs485,      /* RS-485 mode was asked for, and the device has none */
  kOther,        /* any other system error, the one in systemError */
  // Network lines.
  kBadAddress,     /* a network form that is not well made */
  kNameNotFound,   /* the resolver says the host name does not exist */
  kNameTimeout,    /* the host name's lookup did not end within the timeout */
  kRefused,        /* the server refused the connection */
  kNoAnswer,       /* no answer to the connection within the timeout */
  kNoRfc2217,      /* the server did not take the COM port option or confirm a setting */
  kSettingRefused, /* the device server took another value of a line setting: refusedSetting */
  kRs485Network,   /* RS-485 mode was asked for a network line */
  kListenNetwork,  /* listening was asked for on a network line */
};

// A line setting that a device server may take another value of.
enum class LineSetting { kNone, kBaudRate, kDataBits, kParity, kStopBits };

// What the last SerialOpen found, written by SerialOpen alone: kNone and
// nothing else after an open that worked.
struct SerialOpenFailure {
  SerialOpenError error = SerialOpenError::kNone;
  int systemError = 0;       /* errno of the call that failed; 0 when none did */
  std::string group{};       /* kNoPermission: the group owning the device node; "" unknown */
  bool groupMayOpen = false; /* that group may read and write the node */
  int64_t holderPid = 0;     /* kBusy: the process holding the device's lock; 0 unknown */
  std::string holderName{};  /* its command name */
  LineSetting refusedSetting = LineSetting::kNone; /* kSettingRefused: which setting */
  int64_t refusedValue = 0; /* its value as asked: rate, data bits, parity code or stop bits */
};
extern SerialOpenFailure LastOpenFailure;

// How a line went away.
enum class LineLoss {
  kNone,         /* no line has gone since the start */
  kDevice,       /* the device hung up or failed, as an unplugged adapter does */
  kServerClosed, /* a network line's far end closed the connection */
  kServerReset,  /* a network line's far end reset the connection */
  kNetworkError, /* a network line failed otherwise: the errno in systemError */
};

// The line found gone last and why, written by the serial layer at the
// moment it finds it gone (SerialPortGone is true from then on). It stays
// after the line's close, so that the failure it caused can be told once
// the port is let go.
struct SerialLineLoss {
  LineLoss cause = LineLoss::kNone;
  std::string name{};  /* the name the line was opened by */
  int systemError = 0; /* kNetworkError: errno of the call that failed */
};
extern SerialLineLoss LastLineLoss;

// The write timeout of a port from SerialOpen until SerialSetTimeouts, and
// the start value of the write timeout in LinkSettings.
constexpr int64_t kDefaultWriteConstant = 200;  /* ms */
constexpr int64_t kDefaultWriteMultiplier = 10; /* ms per byte */
// The time a network line has to connect when SerialOpen is given none.
constexpr int64_t kDefaultConnectTimeout = 1000; /* ms */

// The rate, parity, stop bits and data bits of an open port's line.
struct SerialLine {
  int64_t baudRate;     /* bits per second */
  int64_t parity;       /* 0 none, 1 odd, 2 even */
  float stopBits;       /* 1.0 or 2.0 */
  int64_t dataBits = 0; /* 7 or 8; in a line asked for, 0 keeps the port's */
};
