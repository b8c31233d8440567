// The meaning of errno on the lines.
#include "serial/system_error.h"

#include <cerrno>

SystemError LastSystemError() {
  switch (errno) {
    case EINTR:
      return SystemError::kInterrupted;
    case EAGAIN:
      return SystemError::kWouldBlock;
    case EINPROGRESS:
      return SystemError::kInProgress;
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
    case ECONNREFUSED:
      return SystemError::kRefused;
    default:
      return SystemError::kFailed;
  }
}

int LastErrorNumber() {
  return errno;
}

SerialOpenError DeviceOpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
      return SerialOpenError::kNotFound;
    case EACCES:
    case EPERM:
      return SerialOpenError::kNoPermission;
    case EBUSY:
    case EWOULDBLOCK:
      return SerialOpenError::kBusy;
    case ENOTTY:
      return SerialOpenError::kNotSerial;
    default:
      return SerialOpenError::kOther;
  }
}

SerialOpenError ConnectionError(int error) {
  switch (error) {
    case ECONNREFUSED:
      return SerialOpenError::kRefused;
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
      return SerialOpenError::kNoAnswer;
    default:
      return SerialOpenError::kOther;
  }
}
