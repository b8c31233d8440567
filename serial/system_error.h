// What errno means after a failed call on a line, a terminal's or a
// socket's: the one place that reads it for both kinds.
#pragma once

enum class SystemError {
  kInterrupted, /* a signal came in; call again */
  kWouldBlock,  /* nothing to read or no room to write yet */
  kUnsupported, /* the device lacks the feature, e.g. a pty has no modem lines */
  kGone,        /* EIO, ENXIO, ENODEV: the device went away, as an unplugged adapter does */
  kClosed,      /* EPIPE: the far end had closed the connection, and refused what came after */
  kReset,       /* ECONNRESET: the far end reset the connection */
  kFailed,      /* anything else: refused, a descriptor closed, a connection failed */
};

// The meaning of errno after a failed call.
SystemError LastSystemError();
