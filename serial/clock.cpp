// The monotonic clock and the sleep.
#include "serial/clock.h"

#include <time.h>

#include <cerrno>

int64_t ElapsedMilliseconds() {
  return ElapsedMicroseconds() / 1000;
}

int64_t ElapsedMicroseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Sleeps to an absolute end on the monotonic clock, so a signal that cuts the
// sleep short does not stretch it when it is resumed. Linux's high-resolution
// timers keep it within tens of microseconds without any set-up.
void SleepMicroseconds(int64_t us) {
  if (us <= 0) return;
  timespec end;
  clock_gettime(CLOCK_MONOTONIC, &end);
  end.tv_sec += static_cast<time_t>(us / 1000000);
  end.tv_nsec += static_cast<long>(us % 1000000) * 1000L;
  if (end.tv_nsec >= 1000000000L) {
    end.tv_sec += 1;
    end.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, nullptr) == EINTR) {
  }
}
