// What errno means after a failed call on a line, a terminal's or a
// socket's: the one place that reads it for both kinds.
#pragma once

#include "serial/line_types.h"

enum class SystemError {
  kInterrupted, /* a signal came in; call again */
  kWouldBlock,  /* nothing to read or no room to write yet */
  kInProgress,  /* EINPROGRESS: a connection is under way */
  kUnsupported, /* the device lacks the feature, e.g. a pty has no modem lines */
  kGone,        /* EIO, ENXIO, ENODEV: the device went away, as an unplugged adapter does */
  kClosed,      /* EPIPE: the far end had closed the connection, and refused what came after */
  kReset,       /* ECONNRESET: the far end reset the connection */
  kRefused,     /* ECONNREFUSED: refused; on a UDP socket the port unreachable that an
                   earlier datagram brought back, told at the next call */
  kFailed,      /* anything else: a descriptor closed, a connection failed */
};

// The meaning of errno after a failed call.
SystemError LastSystemError();
// errno itself, for the failures that keep it.
int LastErrorNumber();
// Why the open of a device failed, by the errno of the call that failed.
SerialOpenError DeviceOpenError(int error);
// Why a connection failed, by its errno: the connect's, the socket's
// pending error, or ETIMEDOUT for a deadline passed.
SerialOpenError ConnectionError(int error);
