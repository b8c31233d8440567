// Who holds a lock on a file: the system's table of locks in /proc/locks.
#pragma once

#include <cstdint>
#include <string>

struct LockHolder {
  int64_t pid;      /* 0 when no holder was found */
  std::string name; /* its command name from /proc/PID/comm; "" when unknown */
};

// The process holding a flock or POSIX lock on the file that path names
// (links followed), this process included; pid 0 when none is listed.
// Locks whose owner the table does not give (open file description locks)
// are passed over.
LockHolder FindLockHolder(const std::string& path);
