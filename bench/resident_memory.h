// The process's resident memory, for the benchmarks that measure it.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

// A field of /proc/self/status in bytes ("VmRSS:"), 0 when it cannot be read.
inline long long StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + field.size()) * 1024;
  }
  return 0;
}

inline long long RssBytes() {
  return StatusBytes("VmRSS:");
}

// The highest resident size since the last ResetPeakRss (or the start).
inline long long PeakRssBytes() {
  return StatusBytes("VmHWM:");
}

// The peak from now on starts at the resident size now.
inline void ResetPeakRss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
