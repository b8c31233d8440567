// The scripted TCP server and the child processes of the network tests.
#include "tests/network_support.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define VARLONA_TEST_ASAN 1
#endif
#endif

namespace {

// A socket on host at port (0: a free one), and the port it got.
int BoundSocket(const char* host, int port, int* bound) {
  const bool v6 = std::strchr(host, ':') != nullptr;
  const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
      close(client);
      return;
    }
  }
  while (open && !stopping_) take(20);
  close(client);
}

int FreePort() {
  int port = 0;
  const int fd = BoundSocket("127.0.0.1", 0, &port);
  close(fd);
  return port;
}

int64_t HeapInUse() {
#ifdef VARLONA_TEST_ASAN
  return int64_t(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return int64_t(info.uordblks + info.hblkhd);
#endif
}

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
