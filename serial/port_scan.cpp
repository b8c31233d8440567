// Port discovery from sysfs: the serial devices of the system that open now.
#include "serial/port_scan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "serial/serial_port.h"

std::string PortScanSysRoot = "/sys/class/tty";
std::string PortScanDevRoot = "/dev";

namespace {

constexpr size_t kMaxProbes = 64;

// Names compared with their digit runs as numbers: ttyS2 before ttyS10.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(uint8_t(a[i])) && std::isdigit(uint8_t(b[j]))) {
      size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(uint8_t(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(uint8_t(b[ej]))) ++ej;
      std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
      nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

// The serial devices the kernel knows: entries of the tty class backed by a
// device. That takes in USB-serial converters (ttyUSB*), CDC-ACM modems and
// boards (ttyACM*), on-board UARTs (ttyS*, ttyAMA*) and leaves out virtual
// consoles and pseudo-terminals, which have no device behind them.
std::vector<std::string> Candidates() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(PortScanSysRoot, error)) {
    if (std::filesystem::exists(entry.path() / "device", error)) {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end(), NaturalLess);
  if (names.size() > kMaxProbes) names.resize(kMaxProbes);
  return names;
}

// The name of the driver bound to a candidate's device, "" when none is.
std::string DriverName(const std::string& candidate) {
  std::error_code error;
  const auto driver = std::filesystem::read_symlink(
      std::filesystem::path(PortScanSysRoot) / candidate / "device" / "driver", error);
  return error ? std::string() : driver.filename().string();
}

bool Opens(const std::string& path) {
  SerialHandle probe = SerialOpen(path, 9600, 0, 8, 1.0f, 0, 64, 64);
  if (probe == kNoPort) return false;
  SerialClose(probe);
  return true;
}

}  // namespace

std::vector<FoundPort> FindSerialPorts(const std::function<bool(const std::string&)>& skip) {
  std::vector<FoundPort> found;
  for (const std::string& candidate : Candidates()) {
    const std::string path = PortScanDevRoot + "/" + candidate;
    if (skip(path) || !Opens(path)) continue;
    found.push_back({path, DriverName(candidate)});
  }
  return found;
}
