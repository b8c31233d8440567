// The serial settings last taken from the controls, and the one open port.
#pragma once

#include <cstdint>
#include <string>

#include "serial/serial_port.h"

// Written by RefreshLinkSettings and by the port scan's callers (portName);
// read by everything that opens a port or sends a frame.
struct LinkSettingsRecord {
  std::string portName;         /* port name as typed, not trimmed */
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
  uint8_t slaveId;              /* Modbus slave address, first byte of every request */
};

extern LinkSettingsRecord LinkSettings;
// The open port, or kNoPort. Written only by OpenPort and ClosePort.
extern SerialHandle PortHandle;

// Give LinkSettings and PortHandle their start values.
void ResetLinkSettings();
inline bool PortIsOpen() {
  return PortHandle != kNoPort;
}
