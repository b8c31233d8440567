// A sysfs tree and a device folder for the port scan, each device node a
// link to a pseudo-terminal: the ports of a machine, built for a test.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/pty_slave.h"

// A sysfs tree (the tty class, the devices behind it, the bus drivers) and
// a device folder, built as the kernel and udev lay them out. Each device
// node is a link to a pseudo-terminal, or to nothing for one that is gone.
class PortFolders {
 public:
  PortFolders() {
    root_ = std::filesystem::temp_directory_path() / ("varlona-scan-" + std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "sys" / "class" / "tty");
    std::filesystem::create_directories(root_ / "dev");
  }
  ~PortFolders() { std::filesystem::remove_all(root_); }

  // A tty with a plain device behind it and a node that leads to a fresh
  // pseudo-terminal; returns its device path.
  std::string Working(const std::string& name) { return Port(name, "devices/virtual/" + name); }
  // A tty whose device is the folder device (under sys/) and whose node
  // leads to a fresh pseudo-terminal.
  std::string Port(const std::string& name, const std::string& device) {
    slaves_.push_back(std::make_unique<PtySlave>());
    const std::string& pty = slaves_.back()->Path();
    struct stat status;
    stat(pty.c_str(), &status);
    Entry(name, device,
          std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev)));
    std::filesystem::create_symlink(pty, root_ / "dev" / name);
    return Dev(name);
  }
  // A tty whose node leads nowhere, as after the device was pulled.
  void Missing(const std::string& name) {
    Entry(name, "devices/virtual/" + name, "0:0");
    std::filesystem::create_symlink(root_ / "nothing", root_ / "dev" / name);
  }
  // The device of a tty pulled out: its class entry and its node go, as the
  // kernel and udev remove them.
  void Unplug(const std::string& name) {
    std::filesystem::remove_all(Class() / name);
    std::filesystem::remove(root_ / "dev" / name);
  }
  // A class entry with no device behind it, like a virtual console.
  void Virtual(const std::string& name, const std::string& target) {
    std::filesystem::create_directories(Class() / name);
    std::filesystem::create_symlink(target, root_ / "dev" / name);
  }
  // A file under sys/ with one line, its folders made as needed.
  void Attribute(const std::string& path, const std::string& value) {
    std::filesystem::create_directories((root_ / "sys" / path).parent_path());
    std::ofstream(root_ / "sys" / path) << value << "\n";
  }
  // The driver or subsystem link of a device folder under sys/.
  void Bound(const std::string& device, const std::string& bus, const std::string& driver) {
    std::filesystem::create_directories(root_ / "sys" / device);
    std::filesystem::create_symlink(root_ / "sys" / "bus" / bus / "drivers" / driver,
                                    root_ / "sys" / device / "driver");
    std::filesystem::create_symlink(root_ / "sys" / "bus" / bus,
                                    root_ / "sys" / device / "subsystem");
  }
  // A stable name under dev/serial/by-id, relative as udev makes it.
  std::string ById(const std::string& link, const std::string& name) {
    std::filesystem::create_directories(root_ / "dev" / "serial" / "by-id");
    std::filesystem::create_symlink("../../" + name, root_ / "dev" / "serial" / "by-id" / link);
    return (root_ / "dev" / "serial" / "by-id" / link).string();
  }

  std::string Sys() const { return Class().string(); }
  std::string DevRoot() const { return (root_ / "dev").string(); }
  std::string Dev(const std::string& name) const { return (root_ / "dev" / name).string(); }
  PtySlave& Slave(size_t i) { return *slaves_[i]; }
  size_t Slaves() const { return slaves_.size(); }

 private:
  std::filesystem::path Class() const { return root_ / "sys" / "class" / "tty"; }
  void Entry(const std::string& name, const std::string& device, const std::string& number) {
    std::filesystem::create_directories(root_ / "sys" / device);
    std::filesystem::create_directories(Class() / name);
    std::filesystem::create_symlink(root_ / "sys" / device, Class() / name / "device");
    Attribute("class/tty/" + name + "/dev", number);
  }
  std::filesystem::path root_;
  std::vector<std::unique_ptr<PtySlave>> slaves_;
};
