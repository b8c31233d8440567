// The far ends of a network line on the loopback: a scripted TCP server
// that answers each request with given pieces, and programs of others (the
// simulator, socat, ser2net) run as child processes.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<uint8_t>;

// One client at a time on 127.0.0.1 (or ::1) at a free port.
class ScriptedServer {
 public:
  // Once after bytes have been received in all, the pieces go out one by
  // one, pauseMs apart; then the connection is closed if close is set.
  struct Step {
    size_t after;
    std::vector<Bytes> pieces;
    int pauseMs = 0;
    bool close = false;
  };
  explicit ScriptedServer(std::vector<Step> steps, const char* host = "127.0.0.1");
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int Port() const { return port_; }
  // Everything received so far.
  Bytes Received() const;

 private:
  void Serve(std::vector<Step> steps);
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  Bytes received_;
  std::thread thread_;
};

// A port on the loopback that nothing listens on at the moment.
int FreePort();

// The bytes the program has allocated and not yet freed, as its allocator
// counts them (AddressSanitizer's under it).
int64_t HeapInUse();

// A program running in the background, stopped with SIGTERM at the end.
// firstLine: the first line of its stdout, read when asked for.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv, bool readFirstLine = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool Ok() const { return pid_ > 0; }
  const std::string& FirstLine() const { return firstLine_; }

 private:
  pid_t pid_ = -1;
  std::string firstLine_;
};
