// Port discovery from sysfs: the serial devices of the system and what the
// kernel says of each, found without opening a device.
#include "serial/port_scan.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "serial/lock_holder.h"

std::string PortScanSysRoot = "/sys/class/tty";
std::string PortScanDevRoot = "/dev";

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxCandidates = 64;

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

// The first line of a sysfs attribute, without its line feed; "" when the
// attribute is missing.
std::string Attribute(const fs::path& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

std::string LinkName(const fs::path& link) {
  std::error_code error;
  const fs::path target = fs::read_symlink(link, error);
  return error ? std::string() : target.filename().string();
}

// A file system object, named by the device it lives on and its inode.
using FileKey = std::tuple<unsigned, unsigned, uint64_t>;

bool KeyOf(const std::string& path, FileKey* key) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
  *key = {major(status.st_dev), minor(status.st_dev), uint64_t(status.st_ino)};
  return true;
}

// A candidate that stands for hardware. USB-serial converters (ttyUSB*) and
// CDC-ACM modems and boards (ttyACM*) have nothing more to ask. A UART
// driven by the serial core (ttyS*, ttyAMA*) has a device also for every
// port its driver reserves: its type says whether a chip answered there, 0
// ("unknown") when none did.
bool HasRealDevice(const fs::path& entry) {
  std::error_code error;
  if (!fs::exists(entry / "type", error)) return true;
  const std::string type = Attribute(entry / "type");
  return !type.empty() && type != "0";
}

bool IsCharacterDevice(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

// The entries of the tty class with a real device behind them. A machine
// may reserve dozens of UART ports (ttyS*) that sort before its adapters
// (ttyUSB*, ttyACM*), so those go before the bound is applied.
std::vector<std::string> Candidates() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(PortScanSysRoot, error)) {
    if (fs::exists(entry.path() / "device", error) && HasRealDevice(entry.path())) {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end(), NaturalLess);
  if (names.size() > kMaxCandidates) names.resize(kMaxCandidates);
  return names;
}

// The driver that stands behind a tty's device. The serial core puts a
// port device of its own ("port", "ctrl", in the bus serial-base) between
// a UART and the driver of the chip, so those are stepped over.
std::string DriverName(const fs::path& device) {
  for (fs::path at = device; at.has_relative_path(); at = at.parent_path()) {
    if (LinkName(at / "subsystem") == "serial-base") continue;
    const std::string driver = LinkName(at / "driver");
    if (!driver.empty()) return driver;
  }
  return {};
}

// The USB device above a tty's device: the first folder up the tree that
// has a vendor id.
fs::path UsbDevice(const fs::path& device) {
  std::error_code error;
  for (fs::path at = device; at.has_relative_path(); at = at.parent_path()) {
    if (fs::exists(at / "idVendor", error)) return at;
  }
  return {};
}

// The links under serial/by-id that lead to the same device node.
std::vector<std::string> StableNames(const std::string& path) {
  std::vector<std::string> names;
  FileKey key, other;
  if (!KeyOf(path, &key)) return names;
  std::error_code error;
  for (const auto& entry :
       fs::directory_iterator(fs::path(PortScanDevRoot) / "serial" / "by-id", error)) {
    if (KeyOf(entry.path().string(), &other) && other == key) {
      names.push_back(entry.path().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The tty class entry of the device node a path names, by its device
// number, as udev finds it: a by-id link leads to its kernel name.
fs::path ClassEntry(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return {};
  const std::string number =
      std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev));
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(PortScanSysRoot, error)) {
    if (Attribute(entry.path() / "dev") == number) return entry.path();
  }
  return {};
}

PortFacts Describe(const fs::path& entry, const std::string& path) {
  std::error_code error;
  const fs::path device = fs::canonical(entry / "device", error);
  if (error) return {};
  PortFacts facts;
  if (const fs::path usb = UsbDevice(device); !usb.empty()) {
    facts.product = Attribute(usb / "manufacturer");
    const std::string product = Attribute(usb / "product");
    if (!facts.product.empty() && !product.empty()) facts.product += " ";
    facts.product += product;
    facts.serialNumber = Attribute(usb / "serial");
    facts.usbId = Attribute(usb / "idVendor") + ":" + Attribute(usb / "idProduct");
  }
  facts.driver = DriverName(device);
  facts.stableNames = StableNames(path);
  return facts;
}

}  // namespace

PortFacts DescribePort(const std::string& path) {
  const fs::path entry = ClassEntry(path);
  return entry.empty() ? PortFacts{} : Describe(entry, path);
}

std::vector<FoundPort> FindSerialPorts(const std::function<bool(const std::string&)>& skip) {
  std::vector<FoundPort> found;
  for (const std::string& candidate : Candidates()) {
    const std::string path = PortScanDevRoot + "/" + candidate;
    if (!IsCharacterDevice(path) || skip(path)) continue;
    if (FindLockHolder(path).pid != 0) continue;
    found.push_back({path, Describe(fs::path(PortScanSysRoot) / candidate, path)});
  }
  return found;
}

bool SameDevice(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && S_ISCHR(first.st_mode) &&
         S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}
