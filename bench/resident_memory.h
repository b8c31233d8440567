// The process's resident memory, for the benchmarks that measure it.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

// VmRSS of /proc/self/status in bytes, 0 when it cannot be read.
inline long long RssBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
  }
  return 0;
}
