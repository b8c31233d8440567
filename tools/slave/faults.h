// The faults the simulator puts on its answers, for trying a master's
// paths of failure: one row each, the help of --fault made from the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A fault: what it does to the answer, to the echo and to the time each
// byte of the answer goes out. A new fault is a row of kFaults.
struct FaultRow {
  const char* name; /* as --fault takes it */
  bool takesMs;     /* given as name=MS */
  const char* help;
  void (*spoilAnswer)(std::vector<uint8_t>& answer); /* nullptr: whole; emptied: none sent */
  void (*spoilEcho)(std::vector<uint8_t>& echo);     /* nullptr: whole */
  // Microseconds that byte i of an n-byte answer goes out later, with
  // micros the fault's milliseconds in microseconds; nullptr: on time.
  int64_t (*delayMicros)(size_t i, size_t n, int64_t micros);
};

// --fault NAME or --fault NAME=MS, into Opt.fault and Opt.faultMs.
void TakeFault(const char* name, const std::string& value);
// The usage's line of each fault.
void FaultUsage(std::string& text);
// The fault for the next answer: Opt.fault on every Opt.faultEvery-th
// answer; nullptr for an answer left whole.
const FaultRow* FaultOfNextAnswer();
// The echo of request as the fault leaves it (fault may be nullptr).
std::vector<uint8_t> EchoWith(const FaultRow* fault, const uint8_t* request, size_t n);
