// Time on the simulator's side: the clock, sleeps that a stop signal cuts
// short, and when each byte of an answer goes out.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct FaultRow;

// Set by SIGINT and SIGTERM: the serving ends, sleeps return.
extern volatile sig_atomic_t Stopping;

// Sleep until the monotonic clock (ElapsedMicroseconds) reaches at; false when a stop signal came
// first.
bool SleepUntil(int64_t at);
// When each byte of an n-byte answer is due, for an RTU request of
// requestLength bytes whose first byte arrived at firstMicros and whose
// last at lastMicros, with the delays of fault (nullptr for none).
std::vector<int64_t> AnswerDue(size_t n, size_t requestLength, int64_t firstMicros,
                               int64_t lastMicros, const FaultRow* fault);
// Write bytes[i] to the line once the clock has passed due[i]; bytes
// already due go out together, so a late wake-up costs no time in the total.
void WritePaced(const std::vector<uint8_t>& bytes, const std::vector<int64_t>& due);
