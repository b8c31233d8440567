// One turn of the simulator: a request judged, answered, framed, spoilt by
// the fault of its turn, and paced onto the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The log of --log: every request received, a line of hex each; nullptr for none.
extern FILE* RequestLog;

// Serve the request of n bytes in the line's framing, whose first byte
// arrived at firstMicros and whose last at lastMicros.
void ServeRequest(const uint8_t* request, size_t n, int64_t firstMicros, int64_t lastMicros);
