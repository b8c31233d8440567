// Start-up of the real binary to its first wait for an event, and its
// resident memory once idle. The program runs offscreen with a runtime folder
// of its own. Its main thread is watched through /proc: the first wait for an
// event is the moment from which the thread sleeps in poll (state S, wait
// channel of the poll family) and uses no more CPU time for 100 ms on end;
// the window is built by then, since the event loop is only entered after
// it. Sampled every 100 us, so the figure is good to about 0.1 ms.
// Prints one "key value" line per figure.
//
// usage: startup_bench BINARY [RUNS]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kIdleStretch = std::chrono::milliseconds(100);
constexpr auto kGiveUp = std::chrono::seconds(20);

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ThreadState {
  bool alive = false;
  char state = '?';
  long long cpuTicks = 0; /* utime + stime */
  bool inPoll = false;
};

ThreadState MainThread(pid_t pid) {
  ThreadState s;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
  const std::string stat = ReadFile(dir + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return s;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  std::vector<std::string> rest;
  while (fields >> field) rest.push_back(field);
  // After the name: state is field 3, utime 14 and stime 15 of stat.
  if (rest.size() < 13) return s;
  s.alive = true;
  s.state = rest[0][0];
  s.cpuTicks = std::atoll(rest[11].c_str()) + std::atoll(rest[12].c_str());
  const std::string wchan = ReadFile(dir + "/wchan");
  s.inPoll = wchan.find("poll") != std::string::npos;
  return s;
}

long long RssKb(pid_t pid) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return -1;
}

struct Run {
  double startupMs = -1;
  double rssMb = -1;
};

Run StartOnce(const std::string& binary, const std::string& runtimeDir) {
  Run run;
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    if (!freopen("/dev/null", "w", stderr)) _exit(127);
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Clock::time_point idleSince{};
  long long idleTicks = -1;
  while (Clock::now() - start < kGiveUp) {
    const Clock::time_point now = Clock::now();
    const ThreadState s = MainThread(pid);
    if (!s.alive) break;
    const bool waiting = s.state == 'S' && s.inPoll;
    if (!waiting || (idleTicks >= 0 && s.cpuTicks != idleTicks)) {
      idleTicks = -1;
    } else if (idleTicks < 0) {
      idleTicks = s.cpuTicks;
      idleSince = now;
    } else if (now - idleSince >= kIdleStretch) {
      run.startupMs = std::chrono::duration<double, std::milli>(idleSince - start).count();
      break;
    }
    usleep(100);
  }
  if (run.startupMs >= 0) {
    usleep(500000);
    run.rssMb = double(RssKb(pid)) / 1024.0;
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup_bench BINARY [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  char folder[] = "/tmp/varlona-startup-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  // One run first that only warms the page cache.
  StartOnce(argv[1], folder);
  std::vector<double> startup, rss;
  for (int i = 0; i < runs; ++i) {
    const Run run = StartOnce(argv[1], folder);
    if (run.startupMs < 0) {
      std::fprintf(stderr, "the program never waited for an event\n");
      rmdir(folder);
      return 1;
    }
    startup.push_back(run.startupMs);
    rss.push_back(run.rssMb);
  }
  rmdir(folder);
  std::printf("startup.runs %d\n", runs);
  std::printf("startup.median_ms %.1f\n", Median(startup));
  std::printf("startup.min_ms %.1f\n", *std::min_element(startup.begin(), startup.end()));
  std::printf("startup.max_ms %.1f\n", *std::max_element(startup.begin(), startup.end()));
  std::printf("idle_rss.median_mb %.1f\n", Median(rss));
  return 0;
}
