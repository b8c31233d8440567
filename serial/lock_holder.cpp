// Who holds a lock on a file, read from /proc/locks and /proc/PID/comm.
#include "serial/lock_holder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

LockHolder FindLockHolder(const std::string& path) {
  struct stat node;
  if (stat(path.c_str(), &node) != 0) return {0, ""};
  // Each line: "1: FLOCK  ADVISORY  WRITE 1234 00:19:3 0 EOF", the file as
  // its file system's device (major:minor in hex) and inode number. A waiter
  // for a lock is listed as "1: -> FLOCK ...", and is no holder.
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string id, type, mode, access, file;
    int64_t pid = 0;
    if (!(fields >> id >> type) || type == "->") continue;
    if (!(fields >> mode >> access >> pid >> file) || pid <= 0) continue;
    unsigned devMajor = 0, devMinor = 0;
    uintmax_t inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%ju", &devMajor, &devMinor, &inode) != 3) continue;
    if (devMajor != major(node.st_dev) || devMinor != minor(node.st_dev) || inode != node.st_ino) {
      continue;
    }
    std::string name;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::getline(comm, name);
    return {pid, name};
  }
  return {0, ""};
}
