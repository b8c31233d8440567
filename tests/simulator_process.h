// The slave simulator as a process of its own, for the tests that talk to it
// or run it to its end. VARLONA_SLAVE names the binary.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

inline std::string ReadAll(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
  return text;
}

inline int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

inline pid_t Spawn(const std::vector<std::string>& args, int outFd, int errFd) {
  std::vector<char*> argv;
  std::string program = VARLONA_SLAVE;
  argv.push_back(program.data());
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(outFd, 1);
    dup2(errFd, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The simulator running in the background with its device path read from the
// first line of its stdout; stderr goes to a file.
class Simulator {
 public:
  explicit Simulator(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    std::strcpy(errName_, "/tmp/varlona-slave-err.XXXXXX");
    int err = mkstemp(errName_);
    pid_ = Spawn(args, pipeFds[1], err);
    close(pipeFds[1]);
    close(err);
    // The first line, byte by byte, so that nothing after it is swallowed.
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') path_ += c;
    close(pipeFds[0]);
  }
  ~Simulator() {
    if (pid_ > 0) Stop(SIGKILL);
    unlink(errName_);
  }
  const std::string& Path() const { return path_; }
  pid_t Pid() const { return pid_; }
  // Send signal and return the exit code.
  int Stop(int signal) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return ExitCode(status);
  }
  std::string Stderr() const {
    int fd = open(errName_, O_RDONLY);
    std::string text = ReadAll(fd);
    close(fd);
    return text;
  }

 private:
  pid_t pid_ = -1;
  std::string path_;
  char errName_[64] = "";
};
