// The far ends of a network line on the loopback: a scripted TCP server
// that answers each request with given pieces, a scripted UDP server that
// answers each datagram with given datagrams, a name server, and programs
// of others (the simulator, socat, ser2net) run as child processes.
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
  // one, pauseMs apart; then the connection is closed if close is set, with
  // a reset in place of the end of the stream if reset is set too.
  struct Step {
    size_t after;
    std::vector<Bytes> pieces;
    int pauseMs = 0;
    bool close = false;
    bool reset = false;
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

// A UDP server on 127.0.0.1 (or ::1) at a free port. To the datagram
// numbered i that it receives (from 0) it sends the datagrams of
// replies[i], each at its delay after that datagram came, to where it came
// from; one marked elsewhere is sent from another port of the same host,
// which a client connected to the server must not take for the server's.
// A datagram past the script gets nothing.
class DatagramServer {
 public:
  struct Reply {
    Bytes datagram;
    int delayMs = 0;
    bool elsewhere = false;
  };
  explicit DatagramServer(std::vector<std::vector<Reply>> replies, const char* host = "127.0.0.1");
  ~DatagramServer();
  DatagramServer(const DatagramServer&) = delete;
  DatagramServer& operator=(const DatagramServer&) = delete;

  int Port() const { return port_; }
  // The datagrams received so far, in order.
  std::vector<Bytes> Received() const;

 private:
  void Serve(std::vector<std::vector<Reply>> replies);
  int socket_ = -1;
  int elsewhere_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<Bytes> received_;
  std::thread thread_;
};

// A port on the loopback that nothing listens on, held (bound, not listening)
// for as long as the object lives: the kernel hands it to no other socket,
// another run of these tests included, so connecting there is refused until
// a server that binds with SO_REUSEADDR (socat's reuseaddr, libmodbus,
// ser2net) is told to listen on it.
class ReservedPort {
 public:
  ReservedPort();
  ~ReservedPort();
  ReservedPort(const ReservedPort&) = delete;
  ReservedPort& operator=(const ReservedPort&) = delete;
  int Number() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A name server over UDP at port 53 of a loopback address of its own
// (127.x.y.z), so that tests running at once do not meet. Each question
// for a name of the table is answered as its row says, after delayMs;
// any other goes unanswered.
class NameServer {
 public:
  enum class Answer {
    kLoopback,   /* A: 127.0.0.1; AAAA: no address of that kind */
    kNoSuchName, /* NXDOMAIN */
    kSilent,     /* no answer at all */
  };
  struct Name {
    std::string name; /* without the final dot */
    Answer answer;
    int delayMs = 0;
  };
  explicit NameServer(std::vector<Name> names);
  ~NameServer();
  NameServer(const NameServer&) = delete;
  NameServer& operator=(const NameServer&) = delete;

  // "127.x.y.z", "" when no address could be bound (needs root for port 53).
  const std::string& Address() const { return address_; }

 private:
  void Serve();
  std::vector<Name> names_;
  int socket_ = -1;
  std::string address_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The output of the program argv, run in a child process whose
// /etc/resolv.conf names only nameServer, with one try of 2 s for each
// question, bound over the real one in a mount namespace of the child's own
// (needs root). "" with *failure saying why
// when the child could not be set up or the program failed.
std::string RunWithNameServer(const std::string& nameServer, const std::vector<std::string>& argv,
                              std::string* failure);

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
