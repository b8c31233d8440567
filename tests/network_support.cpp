// The scripted TCP and UDP servers, the name server and the child processes
// of the network tests.
#include "tests/network_support.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define VARLONA_TEST_ASAN 1
#endif
#endif

namespace {

// A socket of type on host at port (0: a free one), and the port it got;
// reuse lets servers bind the same port beside it while it does not listen.
int BoundSocket(const char* host, int port, int* bound, bool reuse = false,
                int type = SOCK_STREAM) {
  const bool v6 = std::strchr(host, ':') != nullptr;
  const int fd = socket(v6 ? AF_INET6 : AF_INET, type | SOCK_CLOEXEC, 0);
  const int on = 1, off = 0;
  if (reuse) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // "::" takes IPv4 too.
  if (v6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  sockaddr_storage address{};
  socklen_t length;
  if (v6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(uint16_t(port));
    inet_pton(AF_INET6, host, &in6->sin6_addr);
    length = sizeof *in6;
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, host, &in4->sin_addr);
    length = sizeof *in4;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *bound = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                    : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  return fd;
}

bool Readable(int fd, int ms) {
  pollfd input{fd, POLLIN, 0};
  return poll(&input, 1, ms) > 0;
}

}  // namespace

ScriptedServer::ScriptedServer(std::vector<Step> steps, const char* host) {
  listener_ = BoundSocket(host, 0, &port_);
  if (listener_ < 0 || listen(listener_, 1) != 0) return;
  thread_ = std::thread([this, steps = std::move(steps)]() mutable { Serve(std::move(steps)); });
}

ScriptedServer::~ScriptedServer() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
}

Bytes ScriptedServer::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void ScriptedServer::Serve(std::vector<Step> steps) {
  while (!stopping_ && !Readable(listener_, 20)) {
  }
  if (stopping_) return;
  const int client = accept(listener_, nullptr, nullptr);
  if (client < 0) return;
  bool open = true;
  auto take = [&](int ms) {
    if (!Readable(client, ms)) return;
    uint8_t chunk[1024];
    const ssize_t got = read(client, chunk, sizeof chunk);
    if (got <= 0) {
      open = false;
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    received_.insert(received_.end(), chunk, chunk + got);
  };
  for (const Step& step : steps) {
    while (open && !stopping_ && Received().size() < step.after) take(20);
    for (size_t i = 0; open && i < step.pieces.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseMs));
      if (send(client, step.pieces[i].data(), step.pieces[i].size(), MSG_NOSIGNAL) < 0) {
        open = false;
      }
    }
    if (step.close) {
      // With no time to linger, the close sends a reset.
      const linger noLinger{.l_onoff = 1, .l_linger = 0};
      if (step.reset) setsockopt(client, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
      close(client);
      return;
    }
  }
  while (open && !stopping_) take(20);
  close(client);
}

DatagramServer::DatagramServer(std::vector<std::vector<Reply>> replies, const char* host) {
  int unused;
  socket_ = BoundSocket(host, 0, &port_, false, SOCK_DGRAM);
  elsewhere_ = BoundSocket(host, 0, &unused, false, SOCK_DGRAM);
  if (socket_ < 0 || elsewhere_ < 0) return;
  thread_ =
      std::thread([this, replies = std::move(replies)]() mutable { Serve(std::move(replies)); });
}

DatagramServer::~DatagramServer() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) close(socket_);
  if (elsewhere_ >= 0) close(elsewhere_);
}

std::vector<Bytes> DatagramServer::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void DatagramServer::Serve(std::vector<std::vector<Reply>> replies) {
  using Clock = std::chrono::steady_clock;
  struct Due {
    Clock::time_point at;
    const Reply* reply;
    sockaddr_storage to;
    socklen_t length;
  };
  std::vector<Due> due;
  size_t next = 0;
  while (!stopping_) {
    int waitMs = 20;
    for (const Due& d : due) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(d.at - Clock::now()).count();
      waitMs = std::clamp(int(left), 0, waitMs);
    }
    if (Readable(socket_, waitMs)) {
      uint8_t datagram[2048];
      sockaddr_storage from{};
      socklen_t length = sizeof from;
      const ssize_t got = recvfrom(socket_, datagram, sizeof datagram, 0,
                                   reinterpret_cast<sockaddr*>(&from), &length);
      if (got >= 0) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          received_.emplace_back(datagram, datagram + got);
        }
        if (next < replies.size()) {
          for (const Reply& reply : replies[next]) {
            due.push_back(
                {Clock::now() + std::chrono::milliseconds(reply.delayMs), &reply, from, length});
          }
        }
        ++next;
      }
    }
    // In the order they are due; those due at once in the script's order.
    std::stable_sort(due.begin(), due.end(),
                     [](const Due& a, const Due& b) { return a.at < b.at; });
    while (!due.empty() && due.front().at <= Clock::now()) {
      const Due& d = due.front();
      sendto(d.reply->elsewhere ? elsewhere_ : socket_, d.reply->datagram.data(),
             d.reply->datagram.size(), 0, reinterpret_cast<const sockaddr*>(&d.to), d.length);
      due.erase(due.begin());
    }
  }
}

// On every address of both families, so that no server elsewhere gets it on
// ::1 either.
ReservedPort::ReservedPort() {
  fd_ = BoundSocket("::", 0, &port_, true);
}

ReservedPort::~ReservedPort() {
  if (fd_ >= 0) close(fd_);
}

// ---------------------------------------------------------------------------
// The name server

namespace {

constexpr size_t kDnsHeader = 12;
constexpr uint16_t kTypeA = 1;

// The question's name in dotted form and the end of the question (its type
// and class included), or 0 for a message that holds none.
size_t ReadQuestion(const uint8_t* message, size_t n, std::string* name, uint16_t* type) {
  size_t at = kDnsHeader;
  name->clear();
  while (at < n && message[at] != 0) {
    const size_t length = message[at];
    if (length > 63 || at + 1 + length >= n) return 0;
    if (!name->empty()) *name += '.';
    name->append(reinterpret_cast<const char*>(message + at + 1), length);
    at += 1 + length;
  }
  if (at + 5 > n) return 0;
  *type = uint16_t(message[at + 1] << 8 | message[at + 2]);
  return at + 5;
}

// The answer to a question of questionEnd bytes: its id and question
// copied, NXDOMAIN, or 127.0.0.1 for a question of type A.
Bytes DnsAnswer(const uint8_t* query, size_t questionEnd, uint16_t type, bool noSuchName) {
  Bytes answer(query, query + questionEnd);
  // A response to a recursive query, recursion available, rcode 0 or 3.
  answer[2] = 0x81;
  answer[3] = noSuchName ? 0x83 : 0x80;
  const bool address = !noSuchName && type == kTypeA;
  const uint8_t counts[] = {0, 1, 0, uint8_t(address ? 1 : 0), 0, 0, 0, 0};
  std::memcpy(answer.data() + 4, counts, sizeof counts);
  if (address) {
    // The name by a pointer to the question's, A, IN, 60 s, 4 bytes.
    const Bytes record = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1};
    answer.insert(answer.end(), record.begin(), record.end());
  }
  return answer;
}

}  // namespace

NameServer::NameServer(std::vector<Name> names) : names_(std::move(names)) {
  std::mt19937 pick(std::random_device{}());
  for (int attempt = 0; attempt < 20 && socket_ < 0; ++attempt) {
    const std::string address = "127." + std::to_string(64 + pick() % 128) + "." +
                                std::to_string(pick() % 256) + "." +
                                std::to_string(1 + pick() % 254);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in in4{};
    in4.sin_family = AF_INET;
    in4.sin_port = htons(53);
    inet_pton(AF_INET, address.c_str(), &in4.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&in4), sizeof in4) == 0) {
      socket_ = fd;
      address_ = address;
    } else {
      close(fd);
      if (errno != EADDRINUSE) break;
    }
  }
  if (socket_ >= 0) thread_ = std::thread([this] { Serve(); });
}

NameServer::~NameServer() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) close(socket_);
}

void NameServer::Serve() {
  using Clock = std::chrono::steady_clock;
  struct Due {
    Clock::time_point at;
    Bytes answer;
    sockaddr_storage to;
    socklen_t toLength;
  };
  std::vector<Due> due;
  while (!stopping_) {
    pollfd input{socket_, POLLIN, 0};
    if (poll(&input, 1, 5) > 0) {
      uint8_t query[512];
      Due reply{};
      reply.toLength = sizeof reply.to;
      const ssize_t n = recvfrom(socket_, query, sizeof query, 0,
                                 reinterpret_cast<sockaddr*>(&reply.to), &reply.toLength);
      std::string name;
      uint16_t type = 0;
      const size_t end = n > 0 ? ReadQuestion(query, size_t(n), &name, &type) : 0;
      for (const Name& row : names_) {
        if (end == 0 || row.name != name || row.answer == Answer::kSilent) continue;
        reply.at = Clock::now() + std::chrono::milliseconds(row.delayMs);
        reply.answer = DnsAnswer(query, end, type, row.answer == Answer::kNoSuchName);
        due.push_back(reply);
      }
    }
    std::erase_if(due, [this](const Due& reply) {
      if (Clock::now() < reply.at) return false;
      sendto(socket_, reply.answer.data(), reply.answer.size(), 0,
             reinterpret_cast<const sockaddr*>(&reply.to), reply.toLength);
      return true;
    });
  }
}

std::string RunWithNameServer(const std::string& nameServer, const std::vector<std::string>& argv,
                              std::string* failure) {
  char conf[] = "/tmp/varlona-resolv.XXXXXX";
  const int file = mkstemp(conf);
  if (file < 0) {
    *failure = "mkstemp";
    return "";
  }
  const std::string text = "nameserver " + nameServer + "\noptions timeout:2 attempts:1\n";
  const bool written = write(file, text.data(), text.size()) == ssize_t(text.size());
  close(file);
  int out[2];
  if (!written || pipe(out) != 0) {
    unlink(conf);
    *failure = "resolv.conf or pipe";
    return "";
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    // The program is started afresh: no lookup state of this process, whose
    // resolver threads the child does not have, goes with it.
    const char* step = "unshare";
    if (unshare(CLONE_NEWNS) == 0 && (step = "private mounts") &&
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && (step = "bind mount") &&
        mount(conf, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0) {
      execv(args[0], args.data());
      step = "exec";
    }
    const std::string why = std::string("!") + step + ": " + std::strerror(errno) + "\n";
    _exit(write(1, why.data(), why.size()) < 0 ? 126 : 127);
  }
  close(out[1]);
  std::string result;
  char chunk[512];
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) result.append(chunk, size_t(n));
  close(out[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  unlink(conf);
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *failure = child < 0 ? "fork" : result.empty() ? "the child failed" : result;
    return "";
  }
  return result;
}

int64_t HeapInUse() {
#ifdef VARLONA_TEST_ASAN
  return int64_t(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return int64_t(info.uordblks + info.hblkhd);
#endif
}

// ---------------------------------------------------------------------------
// Child processes

ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool readFirstLine) {
  int out[2];
  if (pipe(out) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    close(out[0]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  // The first line byte by byte, so that nothing after it is swallowed.
  char c;
  while (readFirstLine && read(out[0], &c, 1) == 1 && c != '\n') firstLine_ += c;
  close(out[0]);
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}
