// Ending the tool by a signal: a process that runs the tool's own start-up,
// event loop and shutdown with a port open on a pseudo-terminal is sent
// SIGTERM, SIGINT, SIGHUP, SIGQUIT or another signal whose default ends a
// process, and must exit with 0 and leave the port as it found it; one
// ended by a fault's signal still leaves the port as it found it.
//
// The process is this test program again, started with --tool PORT MODE; it
// does what main() does, with the port opened through OpenButton first.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/event_loop.h"
#include "commands/control_ids.h"
#include "serial/link_settings.h"
#include "serial/port_scan.h"
#include "serial/serial_port.h"
#include "tests/driver_double.h"
#include "tests/offscreen_qt.h"
#include "tests/pty_slave.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

// The tool tells the test on this descriptor that it is ready for the signal.
constexpr int kReadyFd = 3;

void TellReady() {
  const char byte = 'r';
  [[maybe_unused]] const ssize_t written = write(kReadyFd, &byte, 1);
}

// The tool's side. MODE "loop": ready once the port is open, before the loop
// runs; "box": ready while a message box is open inside a command;
// "driver": as "loop", on a double of a driver that takes low latency and
// RS-485, and exits with 4 unless both are put back at the end.
int RunTool(const std::string& port, const std::string& mode) {
  PortScanSysRoot = NoPortsFolder();
  DriverDouble driver(mode != "driver");
  if (mode == "driver") driver.LatencyTimer(port, 16);
  StartUp();
  TkSetText(PortCombo, port);
  TkSetMenuItemChecked(Rs485MenuItem, mode == "driver");
  DispatchEvent({TkEventKind::Control, MainWindow, OpenButton, 0});
  if (!PortIsOpen()) return 3;
  const bool driverSet =
      Driver.serialFlags == ASYNC_LOW_LATENCY && (Driver.rs485.flags & SER_RS485_ENABLED) != 0;
  if (mode == "driver" && !driverSet) return 5;
  QTimer watch;
  if (mode == "box") {
    // A count of 0 makes the read command show its note box.
    TkSetText(ReadCountField, "0");
    qobject_cast<QAbstractButton*>(TkWidget(ReadButton))->click();
    QObject::connect(&watch, &QTimer::timeout, [&watch] {
      if (QApplication::activeModalWidget() == nullptr) return;
      watch.stop();
      TellReady();
    });
    watch.start(5);
  } else {
    TellReady();
  }
  RunEventLoop();
  ShutDown();
  if (mode == "driver" && (Driver.serialFlags != 0 || Driver.rs485.flags != 0)) return 4;
  return 0;
}

using Clock = std::chrono::steady_clock;

struct Ended {
  bool exited = false;
  int code = -1;
  int signal = 0;
};

// Wait for the child to end, at most limitMs; kill it past that.
Ended WaitForEnd(pid_t pid, int64_t limitMs) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMs);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Ended ended;
  ended.exited = WIFEXITED(status);
  ended.code = ended.exited ? WEXITSTATUS(status) : -1;
  ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return ended;
}

TEST(Signals, EndTheToolAsClosingItsWindowDoes) {
  struct Case {
    int signal;
    const char* mode;
    bool fault = false; /* a fault of the process: it ends by the signal, the port put back */
  } cases[] = {
      {SIGTERM, "loop"},   {SIGINT, "loop"},        {SIGHUP, "loop"},   {SIGQUIT, "loop"},
      {SIGUSR1, "loop"},   {SIGPIPE, "loop"},       {SIGRTMIN, "loop"}, {SIGTERM, "box"},
      {SIGQUIT, "box"},    {SIGTERM, "driver"},     {SIGHUP, "driver"}, {SIGQUIT, "driver"},
      {SIGALRM, "driver"}, {SIGABRT, "loop", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << strsignal(c.signal) << " in " << c.mode);
    PtySlave slave;
    ASSERT_TRUE(slave.Ok());
    const LineState before = slave.Line();
    ASSERT_FALSE(before.exclusive);

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const char* argv[] = {self.c_str(), "--tool", slave.Path().c_str(), c.mode, nullptr};
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A fault's default action writes no core file here.
      const rlimit noCore = {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      dup2(ready[1], kReadyFd);
      execv(argv[0], const_cast<char* const*>(argv));
      _exit(127);
    }
    close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char byte = 0;
    const bool isReady = poll(&wait, 1, 20000) == 1 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!isReady) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      FAIL() << "the tool did not get ready";
    }
    // Open as the tool leaves a port while it runs.
    const LineState open = slave.Line();
    EXPECT_TRUE(open.exclusive);
    EXPECT_EQ(open.baudRate, 9600);

    ASSERT_EQ(kill(pid, c.signal), 0);
    const Ended ended = WaitForEnd(pid, 10000);
    if (c.fault) {
      EXPECT_EQ(ended.signal, c.signal);
    } else {
      EXPECT_TRUE(ended.exited) << "ended by signal " << ended.signal;
      EXPECT_EQ(ended.code, 0);
    }

    const LineState after = slave.Line();
    EXPECT_FALSE(after.exclusive);
    EXPECT_EQ(after.baudRate, before.baudRate);
    EXPECT_EQ(after.raw, before.raw);
    const SerialHandle again = SerialOpen(slave.Path(), 9600, 0, 8, 1.0f, 0, 4096, 4096);
    EXPECT_NE(again, kNoPort) << "the port could not be opened again";
    SerialClose(again);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The tool's process inherits the home and the screen made by the test
  // process: one of its own would be left behind, since a signal ends it.
  if (argc == 4 && std::string(argv[1]) == "--tool") return RunTool(argv[2], argv[3]);
  const OffscreenQt qt;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
