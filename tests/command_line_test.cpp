// The program's command line as a desktop user meets it: --help and --version
// answered without any display, a missing display told in one line with exit
// code 1 instead of Qt's abort, and everything else left to Qt.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Finished {
  int code = -1; /* exit code, or minus the signal that ended it */
  std::string out, err;
};

std::string Slurp(FILE* file) {
  std::string text;
  std::rewind(file);
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
  std::fclose(file);
  return text;
}

// The real program with these arguments, in an environment without any
// display or Qt platform unless extra names one.
Finished RunVarlona(const std::vector<std::string>& args,
                    const std::vector<std::string>& extra = {}) {
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  const pid_t pid = fork();
  if (pid == 0) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
    for (const std::string& pair : extra) putenv(const_cast<char*>(pair.c_str()));
    std::vector<char*> argv = {const_cast<char*>(VARLONA_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Finished done;
  done.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  done.out = Slurp(out);
  done.err = Slurp(err);
  return done;
}

TEST(CommandLine, HelpIsAGermanUsageAndNeedsNoDisplay) {
  for (const char* option : {"--help", "-h"}) {
    // Among Qt's options too: the answer comes before Qt sees any of them.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{option}, {"-style", "fusion", option}}) {
      Finished run = RunVarlona(args);
      EXPECT_EQ(run.code, 0) << option << run.err;
      EXPECT_EQ(run.err, "") << option;
      for (const char* part : {"Aufruf: varlona [QT-OPTION]... [PORT]\n", "Modbus-RTU-Master",
                               "PORT  ", "-h, --help", "-v, --version", "-platform NAME",
                               "-style STIL", "man varlona", "varlona-slave --help"}) {
        EXPECT_NE(run.out.find(part), std::string::npos) << option << ": " << part;
      }
    }
  }
}

TEST(CommandLine, VersionIsTheBuildsVersionAlone) {
  for (const char* option : {"--version", "-v"}) {
    Finished run = RunVarlona({option});
    EXPECT_EQ(run.code, 0) << option;
    EXPECT_EQ(run.out, "Varlona " VARLONA_VERSION "\n") << option;
    EXPECT_EQ(run.err, "") << option;
  }
}

TEST(CommandLine, WithoutADisplayOneLineAndExitCode1) {
  // Arguments that are not the tool's own change nothing here.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-reverse"}, {"--port", "/dev/ttyUSB0"}}) {
    Finished run = RunVarlona(args);
    EXPECT_EQ(run.code, 1) << "no core dump, no signal";
    EXPECT_EQ(run.err,
              "Keine grafische Oberfläche gefunden (DISPLAY/WAYLAND_DISPLAY nicht gesetzt).\n");
    EXPECT_EQ(run.out, "");
  }
}

// A display number of this machine that no X server listens on, looked for
// from 97 up: other tests, and other programs, run servers of their own.
std::string UnusedDisplay() {
  for (int number = 97;; ++number) {
    const std::string socketPath = "/tmp/.X11-unix/X" + std::to_string(number);
    bool listening = false;
    // Xlib tries the abstract socket, then the file.
    for (const std::string& name : {std::string(1, '\0') + socketPath, socketPath}) {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path, name.data(), name.size());
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      listening =
          listening || connect(fd, reinterpret_cast<sockaddr*>(&address),
                               socklen_t(offsetof(sockaddr_un, sun_path) + name.size())) == 0;
      close(fd);
    }
    if (!listening) return std::string(":").append(std::to_string(number));
  }
}

TEST(CommandLine, ADisplayThatCannotBeReachedEndsWithOneLineNotAnAbort) {
  const std::string display = UnusedDisplay();
  Finished run = RunVarlona({}, {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"});
  EXPECT_EQ(run.code, 1);
  // One line, naming what went wrong: Qt's own messages are held back.
  const std::string line = "Die grafische Oberfläche ließ sich nicht starten: ";
  EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
  EXPECT_NE(run.err.find(display), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

}  // namespace
