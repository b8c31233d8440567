// One kind of line as the facade over the lines (serial_port.cpp) sees it:
// a row of functions, one row per kind, each back end giving the rows of
// its kinds. The facade keeps which row an open handle has and hands every
// call on to it; a new kind of line is a new row.
#pragma once

#include <cstdint>
#include <string>

#include "serial/line_address.h"
#include "serial/line_types.h"

// What an open is given besides the name.
struct LineOpenSettings {
  int64_t baudRate;         /* bits per second */
  int64_t parity;           /* 0 none, 1 odd, 2 even */
  int64_t dataBits;         /* 7 or 8 */
  float stopBits;           /* 1.0 or 2.0 */
  int64_t flowControl;      /* 0 none */
  bool rs485;               /* the driver switches the RS-485 transmitter */
  int64_t connectTimeoutMs; /* a network line's time to connect and have its settings taken */
  bool listening = false;   /* a terminal only listened to: never written to, and a byte
                               with a parity or framing error dropped */
};

// Each function does for its kind what the call of serial_port.h with the
// same name says, on a handle that its own open gave and that is not closed.
struct LineBackend {
  LineKind kind;
  // Each write is one datagram, and each read takes (at most n bytes of)
  // one datagram as it came, dropping the rest of it; bytesWaiting counts
  // the next datagram's bytes. False for a stream of bytes.
  bool datagrams;
  // The handle, or kNoPort with LastOpenFailure saying why.
  SerialHandle (*open)(const std::string& name, const LineAddress& address,
                       const LineOpenSettings& settings);
  void (*close)(SerialHandle line);
  // Put back what the open changed, with only the calls a signal handler
  // may make, for a process that a fault is ending; the back end's table of
  // lines is left as it is.
  void (*release)(SerialHandle line);
  void (*setWriteTimeout)(SerialHandle line, int64_t writeConstant, int64_t writeMultiplier);
  int64_t (*write)(SerialHandle line, const uint8_t* buffer, int64_t n);
  int64_t (*bytesWaiting)(SerialHandle line);
  bool (*wait)(SerialHandle line, int64_t timeoutMicros);
  int64_t (*read)(SerialHandle line, uint8_t* buffer, int64_t n);
  // errno of this kind's last read or write: 0 when it worked.
  int (*lastError)();
  SerialLine (*lineOf)(SerialHandle line);
  bool (*setLine)(SerialHandle line, const SerialLine& settings);
  bool (*gone)(SerialHandle line);
  int64_t (*wireTimeMicros)(SerialHandle line, int64_t n);
  bool (*lineErrors)(SerialHandle line, int64_t* framing, int64_t* parity);
};

// The calls of a row whose kind lacks what they ask for.
// Nothing to put back or to close.
inline void NothingToRelease(SerialHandle) {}
// No line settings to change: false.
inline bool NoLineToSet(SerialHandle, const SerialLine&) {
  return false;
}
// The bytes take no time on a wire of ours.
inline int64_t NoWireTime(SerialHandle, int64_t) {
  return 0;
}
// No driver counts the line's errors: false.
inline bool NoErrorCounts(SerialHandle, int64_t*, int64_t*) {
  return false;
}
