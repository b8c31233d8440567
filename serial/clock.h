// A monotonic clock and a sleep, for every line and everything above them.
#pragma once

#include <cstdint>

// Milliseconds and microseconds on a monotonic clock from an arbitrary origin.
int64_t ElapsedMilliseconds();
int64_t ElapsedMicroseconds();
// Sleep us microseconds; 0 or less does nothing.
void SleepMicroseconds(int64_t us);
