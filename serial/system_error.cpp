// The meaning of errno on the lines.
#include "serial/system_error.h"

#include <cerrno>

SystemError LastSystemError() {
  switch (errno) {
    case EINTR:
      return SystemError::kInterrupted;
    case EAGAIN:
      return SystemError::kWouldBlock;
    case ENOTTY:
    case EINVAL:
      return SystemError::kUnsupported;
    case EIO:
    case ENXIO:
    case ENODEV:
      return SystemError::kGone;
    case EPIPE:
      return SystemError::kClosed;
    case ECONNRESET:
      return SystemError::kReset;
    default:
      return SystemError::kFailed;
  }
}
