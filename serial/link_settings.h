// The serial settings last taken from the controls, and the one open port.
#pragma once

#include <cstdint>
#include <string>

#include "serial/exchange.h"
#include "serial/serial_port.h"

// The turnaround delay after a broadcast, in ms: the Modbus serial line
// guide's 100 ms at the start, from 10 ms to 5 s.
constexpr int64_t kStartTurnaroundMs = 100;
constexpr int64_t kMinTurnaroundMs = 10;
constexpr int64_t kMaxTurnaroundMs = 5000;

// The input and output queue sizes an opened port is given (SerialOpen).
constexpr int64_t kPortQueueSize = 4096;

// Written by RefreshLinkSettings (from the controls) and by the port scan's
// caller (portName, the port picked); read by everything that opens a port
// or sends a frame.
struct LinkSettingsRecord {
  std::string portName;         /* as typed, blanks around it dropped: the next open's */
  int64_t baudRate;             /* bits per second */
  int64_t parity;               /* 0 none, 1 odd, 2 even */
  int64_t dataBits;             /* 7 or 8 */
  float stopBits;               /* 1.0 or 2.0 */
  int64_t flowControl;          /* 0 none; never changed */
  int64_t readIntervalTimeout;  /* ms; no effect on Linux (SerialSetTimeouts) */
  int64_t receiveTimeout;       /* ms: read total constant and exchange deadline */
  int64_t readTotalMultiplier;  /* ms per byte; no effect on Linux (SerialSetTimeouts) */
  int64_t writeTotalConstant;   /* ms */
  int64_t writeTotalMultiplier; /* ms per byte */
  uint8_t slaveId;              /* Modbus slave address, first byte of every request; 0 for a
                                   write to every slave (broadcast) */
  int64_t turnaroundMs;         /* ms the line is left after a broadcast before the next request */
  bool rs485;                   /* the driver switches the RS-485 transmitter (SerialOpen) */
  bool skipEcho;                /* the adapter echoes every request: read it back first */
  bool ascii;                   /* Modbus ASCII in place of RTU on the line */
};

extern LinkSettingsRecord LinkSettings;
// The open port, or kNoPort, the name it was opened by ("" when none), its
// RS-485 options and whether it carries Modbus ASCII as they were at the
// open ("" and false when none is open): they stay with the handle,
// whatever is typed or chosen meanwhile; its line, data bits included, is
// SerialLineOf's. All written only by OpenPort and ClosePort.
extern SerialHandle PortHandle;
extern std::string OpenPortName;
extern bool OpenPortRs485;
extern bool OpenPortSkipsEcho;
extern bool OpenPortAscii; /* ASCII was chosen and the line carries a serial line's bytes */

// Give LinkSettings, PortHandle and OpenPortName their start values.
void ResetLinkSettings();
inline bool PortIsOpen() {
  return PortHandle != kNoPort;
}
// The open port as an exchange works on it.
inline ExchangeLine OpenPortLine() {
  return {PortHandle, OpenPortSkipsEcho};
}

// Close any open port, then open LinkSettings.portName with the line
// settings and RS-485 options of LinkSettings (a network line connecting
// within the receive timeout), apply its timeouts and drop stale input;
// false when it does not open.
bool OpenPort();
void ClosePort();
// Hand the timeouts of LinkSettings to the open port.
void ApplyPortTimeouts();
