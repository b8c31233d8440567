// The lines to a bus: serial ports over POSIX termios and, by the port
// field's network forms, TCP connections to device servers and Modbus TCP
// servers (network_line.cpp); a monotonic clock and a sleep. Of the product
// code only serial_port.cpp includes <termios.h>; the slave side of the line
// in tools/ and tests/ sets up its own end with it.
#pragma once

#include <cstdint>
#include <string>

#include "serial/line_address.h"

// A port handle is the open file descriptor (a terminal's or a socket's);
// kNoPort means none. The calls
// below ignore (giving 0) a handle that SerialOpen did not give or that is
// closed, also when its number has since gone to some other file.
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

// Open a terminal device for reading and writing, exclusively (also when
// running as root, and against a second open by this program), in raw mode.
// A name that is no character device is refused before anything is opened.
// baudRate, parity (0 none, 1 odd, 2 even) and dataBits: the codes of the
// tables in line_options.h. stopBits: 1.0 or 2.0.
// flowControl: 0, no RTS/CTS (RTS held inactive) and no XON/XOFF; any other
// code is refused.
// The queue sizes are the port interface's hints to the driver and have no
// effect here: Linux sizes a terminal's buffers itself and offers no call to
// change them.
// A USB-serial converter with a latency timer above 1 ms (FTDI and
// compatibles, 16 ms unless set otherwise) is asked for low latency, which
// its driver maps to a 1 ms timer: else it holds every answer up to the
// timer. A device without the timer or the request is left as it is.
// rs485: the driver switches the transmitter itself (kernel RS-485 mode,
// RTS active while sending); a device that refuses it fails the open.
// Whatever the open changed on the driver is put back at close, and on a
// failed open before it fails.
// A name of a network form (ParseLineAddress) is a network line instead:
// connected within connectTimeoutMs, and for rfc2217:// given the line
// settings, which the server must confirm within the same time; rs485 is
// refused for it.
// Returns kNoPort when the name is no terminal device, is in use, or refuses
// a setting, or the connection fails, and says why in LastOpenFailure.
SerialHandle SerialOpen(const std::string& name, int64_t baudRate, int64_t parity, int64_t dataBits,
                        float stopBits, int64_t flowControl, int64_t inputQueueSize,
                        int64_t outputQueueSize, bool rs485 = false,
                        int64_t connectTimeoutMs = kDefaultConnectTimeout);
// The kind of line a handle is; kSerial for a terminal and for a handle
// that is not open.
LineKind SerialLineKind(SerialHandle port);
// Timeouts in ms, multipliers in ms per byte. Only the write timeout
// (writeConstant + writeMultiplier x bytes) has an effect. The three read
// timeouts have nothing to bound here, since SerialRead takes only bytes
// already waiting and never blocks; the exchange keeps its own deadline.
void SerialSetTimeouts(SerialHandle port, int64_t readInterval, int64_t readConstant,
                       int64_t readMultiplier, int64_t writeConstant, int64_t writeMultiplier);
// The calls below work alike on every kind of line. A network line's bytes
// are the data of the stream: Telnet's doubled 0xFF taken as one byte and
// its commands taken out; one whose far end closed or reset the connection
// is gone as an unplugged device is.
// Received bytes not yet read; 0 for a port that is not open or has failed.
int64_t SerialBytesWaiting(SerialHandle port);
// Wait until received bytes are waiting or timeoutMicros have passed; true
// when bytes wait. A bound of 0 or less only looks. A port that is not open
// waits out the bound, so a caller that loops on this never spins; one that
// hangs up or fails returns false at once, and is gone from then on.
bool SerialWaitInput(SerialHandle port, int64_t timeoutMicros);
// True once the port has hung up or failed as a device that is unplugged
// does (POLLHUP, POLLERR or POLLNVAL; EIO, ENXIO or ENODEV from a read, a
// write or the count of bytes waiting), or a network line whose far end
// closed or reset the connection; it stays so until closed, and
// LastLineLoss says how it went. False for a handle that is not open.
bool SerialPortGone(SerialHandle port);
// Microseconds that n characters take on the wire at the line settings the
// port was opened with; 0 for a port that is not open and for a network
// line, whose bytes come as the network brings them.
int64_t SerialWireTimeMicros(SerialHandle port, int64_t n);
// The rate, parity and stop bits of an open port's line; data bits stay as
// opened.
struct SerialLine {
  int64_t baudRate; /* bits per second */
  int64_t parity;   /* 0 none, 1 odd, 2 even */
  float stopBits;   /* 1.0 or 2.0 */
};
// The line an open port has now; all 0 for a port that is not open and for
// a network line without line settings (tcp://, modbus-tcp://).
SerialLine SerialLineOf(SerialHandle port);
// Give an open port another line, as SerialOpen sets one, keeping its data
// bits; what waits in the driver's buffers is dropped, as it was received
// or would go out at the old line. False, with the line as it was, when
// the device refuses it or the port is not open. An rfc2217:// server is
// sent the settings and must confirm each within the time the open had
// (else false, and LastOpenFailure says why, as at an open); a network
// line without settings has none to change and gives false.
bool SerialSetLine(SerialHandle port, const SerialLine& line);
// The framing and parity errors that the driver has counted on the port
// since it was opened (TIOCGICOUNT); false when it counts none (a
// pseudo-terminal, a driver without the request).
bool SerialLineErrors(SerialHandle port, int64_t* framing, int64_t* parity);
// Read up to n waiting bytes without blocking; 0 on failure.
int64_t SerialRead(SerialHandle port, uint8_t* buffer, int64_t n);
// Send n bytes within the write timeout and return once they have left: on
// a device with a serial driver, when its output queue and transmitter are
// empty and not before the bytes' wire time from the first one taken; on a
// pseudo-terminal, which has no line rate, when they are handed over. The
// count sent, less than n on failure.
int64_t SerialWrite(SerialHandle port, const uint8_t* buffer, int64_t n);
// errno of the last SerialRead or SerialWrite on any handle: 0 when it
// worked, EBADF for a handle that is no open port, ETIMEDOUT for a write not
// sent within its timeout.
int SerialLastError();
// Put back the settings found at open and close the port.
void SerialClose(SerialHandle port);
// Put back and close every open port as SerialClose does, with only the
// calls a signal handler may make: for a process that a fault is ending.
// The table of ports is left as it is.
void SerialReleaseAllPorts();

// Where the latency timers of USB-serial converters are found:
// <root>/<kernel name>/latency_timer, in ms. Tests point it at a folder.
extern std::string UsbSerialSysRoot;
// The latency timer of the USB-serial converter behind a device name, in
// ms, as it stands now; 0 when it has none.
int SerialLatencyTimerMs(const std::string& name);
// Every request of the open and the close to the driver goes through this:
// the line settings (TCGETS and TCSETS, with the C library's termios, so
// that they reach tcgetattr and tcsetattr), the modem lines (TIOCMBIC), the
// serial structures (TIOCGSERIAL, TIOCSSERIAL, TIOCGRS485, TIOCSRS485) and
// the line's error counters (TIOCGICOUNT). It is ioctl, and tests put a
// double of a driver in its place. It returns ioctl's result.
using SerialDriverCall = int (*)(int fd, unsigned long request, void* data);
extern SerialDriverCall SerialDriverIoctl;
int SystemIoctl(int fd, unsigned long request, void* data);

// Milliseconds and microseconds on a monotonic clock from an arbitrary origin.
int64_t ElapsedMilliseconds();
int64_t ElapsedMicroseconds();
// Sleep us microseconds; 0 or less does nothing.
void SleepMicroseconds(int64_t us);
