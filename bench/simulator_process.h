// varlona-slave as a process of its own for the benchmarks, on a
// pseudo-terminal whose path it prints as its first line on stdout.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

struct SimulatorProcess {
  pid_t pid = -1;
  std::string path; /* the device it serves */
};

// Start program with arguments; false when it did not start or named no device.
inline bool StartSimulator(const std::string& program, const std::vector<std::string>& arguments,
                           SimulatorProcess* simulator) {
  int out[2];
  if (pipe(out) != 0) return false;
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  simulator->pid = fork();
  if (simulator->pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') simulator->path += c;
  close(out[0]);
  return simulator->pid > 0 && !simulator->path.empty();
}

inline void StopSimulator(SimulatorProcess* simulator) {
  if (simulator->pid <= 0) return;
  kill(simulator->pid, SIGTERM);
  waitpid(simulator->pid, nullptr, 0);
  simulator->pid = -1;
}
