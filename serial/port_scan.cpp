// Port discovery: the serial devices of the system that open now, the open
// port first.
#include "serial/port_scan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "app/toolkit/ids.h"
#include "app/toolkit/toolkit.h"
#include "commands/activity_log.h"
#include "serial/link_settings.h"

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
  for (std::string& name : names) name = PortScanDevRoot + "/" + name;
  return names;
}

}  // namespace

std::string NormalizePortName(const std::string& name) {
  const size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = name.find_last_not_of(' ');
  return TkLowerCase(name.substr(first, last - first + 1));
}

bool PortListContains(const std::string& name) {
  const std::string wanted = NormalizePortName(name);
  const int count = TkItemCount(PortCombo);
  for (int i = 0; i < count; ++i) {
    if (NormalizePortName(TkItemText(PortCombo, i)) == wanted) return true;
  }
  return false;
}

int ProbePort(const std::string& name) {
  if (PortListContains(name)) return 0;
  if (PortIsOpen() && NormalizePortName(LinkSettings.portName) == NormalizePortName(name)) {
    TkAddItem(PortCombo, name);
    return 1;
  }
  SerialHandle probe = SerialOpen(name, 9600, 0, 8, 1.0f, 0, 64, 64);
  if (probe == kNoPort) return 0;
  SerialClose(probe);
  TkAddItem(PortCombo, name);
  return 1;
}

void ScanPorts() {
  TkClearItems(PortCombo);
  int found = 0;
  if (PortIsOpen() && !LinkSettings.portName.empty()) {
    TkAddItem(PortCombo, LinkSettings.portName);
    found = 1;
  }
  for (const std::string& name : Candidates()) found += ProbePort(name);
  if (found == 0) {
    TkSetText(PortCombo, "");
    LogLine("Keine verfügbaren Ports gefunden.");
  } else {
    LogLine("Gefundene Ports: " + std::to_string(TkItemCount(PortCombo)));
  }
}

void ScanAndSelectPorts() {
  ScanPorts();
  if (TkItemCount(PortCombo) == 0) {
    TkSetText(PortCombo, "");
  } else {
    TkSetState(PortCombo, 0);
    LinkSettings.portName = TkItemText(PortCombo, 0);
  }
}

void ScanPortsCommand() {
  ScanAndSelectPorts();
  LogLine("Portliste aktualisiert.");
}
