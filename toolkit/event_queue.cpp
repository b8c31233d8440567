// The queue of the tool's events: what the widgets, the timers and the
// signals report, taken one at a time by the event loop.
#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>

#include "toolkit/toolkit.h"
#include "toolkit/toolkit_records.h"

using namespace tk;

std::deque<TkEvent> tk::queue;

namespace {

// A timer of TkStartTimer: a timer descriptor of the system, watched by the
// event loop. Qt's own timers come up to a millisecond late, since the wait
// for events counts in whole milliseconds, rounded up, and a cyclic read's
// period would run long with them; the descriptor wakes the wait at its
// time to the microsecond.
struct Timer {
  int fd = -1;
  QSocketNotifier* notifier = nullptr;
  // A timer of 0 ms is due at the next turn of the loop: a call posted to
  // the loop queues its event, so that no descriptor is set and woken for
  // it. The call is the one of this number; a timer stopped or started
  // anew makes any other one a dead letter.
  uint64_t turn = 0;
};
std::map<int, Timer> timers; /* by timer id, owned here */
uint64_t lastTurn = 0;
// The watches of TkWatchInput, by id; each notifier is turned off once it
// has queued its event, so that a descriptor that stays readable queues
// one event until it is watched again.
std::map<int, QSocketNotifier*> watches;

void Arm(int fd, int64_t nanoseconds) {
  itimerspec when{};
  when.it_value = {static_cast<time_t>(nanoseconds / 1000000000),
                   static_cast<long>(nanoseconds % 1000000000)};
  timerfd_settime(fd, 0, &when, nullptr);
}

// ---- Signals ------------------------------------------------------------

// The self-pipe: the signal handler writes a byte, the event loop watches
// the other end. Made once and kept to the end of the process, so that a
// signal during shutdown still finds an open pipe.
int signalPipe[2] = {-1, -1};
int signalWindow;                /* the window whose close a signal asks for */
QSocketNotifier* signalNotifier; /* lives as long as the application object */

void NoteSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
  errno = saved;
}

// The signals whose default ends the process, and which a handler may
// catch. Those of the first list come from outside (kill, the terminal, a
// timer, a pipe); those of the second are raised by a fault of the process
// itself, which cannot go on to its event loop.
constexpr int kEndingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,
                                  SIGUSR2,   SIGPIPE, SIGALRM, SIGXCPU, SIGXFSZ,
                                  SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
void (*faultCleanUp)();               /* what a fault signal runs before the process ends */
struct sigaction faultPrevious[NSIG]; /* the actions found, run after it */

// Run the clean-up once, then the action that was there before (the
// default, or a sanitizer's report), for the same signal.
void NoteFault(int signal) {
  static volatile sig_atomic_t cleaned = 0;
  if (!cleaned) {
    cleaned = 1;
    if (faultCleanUp) faultCleanUp();
  }
  sigaction(signal, &faultPrevious[signal], nullptr);
  raise(signal);
}

void TakeSignals() {
  char bytes[64];
  while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
  }
  // A message box holds the command that showed it; ended, it lets the
  // command finish and the loop reach the close.
  if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->reject();
  Queue({TkEventKind::Close, signalWindow, 0, 0});
}

}  // namespace

void tk::Queue(TkEvent event) {
  // Only the newest place of a dragged split handle counts, as the newest size.
  const Control* c = event.kind == TkEventKind::Control ? Find(event.id) : nullptr;
  if (event.kind == TkEventKind::Size || (c && c->kind == Kind::Split)) {
    std::erase_if(queue, [&](const TkEvent& e) {
      return e.kind == event.kind && e.window == event.window && e.id == event.id;
    });
  }
  queue.push_back(event);
}

TkEvent TkWaitEvent() {
  while (queue.empty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  TkEvent event = queue.front();
  queue.pop_front();
  return event;
}

bool TkPollEvent(TkEvent& event) {
  QCoreApplication::processEvents();
  if (queue.empty()) return false;
  event = queue.front();
  queue.pop_front();
  return true;
}

void TkStartTimer(int id, int ms) {
  Timer& timer = timers[id];
  timer.turn = 0;
  std::erase_if(queue,
                [&](const TkEvent& e) { return e.kind == TkEventKind::Timer && e.id == id; });
  if (ms <= 0) {
    if (timer.fd >= 0) Arm(timer.fd, 0);
    const uint64_t turn = timer.turn = ++lastTurn;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [id, turn] {
          auto it = timers.find(id);
          if (it == timers.end() || it->second.turn != turn) return;
          it->second.turn = 0;
          Queue({TkEventKind::Timer, 0, id, 0});
        },
        Qt::QueuedConnection);
    return;
  }
  if (timer.fd < 0) {
    timer.fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer.fd < 0) return;
    timer.notifier = new QSocketNotifier(timer.fd, QSocketNotifier::Read);
    QObject::connect(timer.notifier, &QSocketNotifier::activated, [id] {
      // A timer started anew after it came, before this turn, reads nothing.
      uint64_t expired = 0;
      if (read(timers[id].fd, &expired, sizeof expired) == sizeof expired) {
        Queue({TkEventKind::Timer, 0, id, 0});
      }
    });
  }
  Arm(timer.fd, int64_t(ms) * 1000000);
}

void TkStopTimer(int id) {
  auto it = timers.find(id);
  if (it != timers.end()) it->second.turn = 0;
  if (it != timers.end() && it->second.fd >= 0) Arm(it->second.fd, 0);
  std::erase_if(queue,
                [&](const TkEvent& e) { return e.kind == TkEventKind::Timer && e.id == id; });
}

void TkWatchInput(int id, int fd) {
  QSocketNotifier*& watch = watches[id];
  if (watch == nullptr || watch->socket() != fd) {
    delete watch;
    watch = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(watch, &QSocketNotifier::activated, [id] {
      watches[id]->setEnabled(false);
      Queue({TkEventKind::Input, 0, id, 0});
    });
  }
  watch->setEnabled(true);
}

void TkStopWatch(int id) {
  auto it = watches.find(id);
  if (it != watches.end()) {
    delete it->second;
    watches.erase(it);
  }
  std::erase_if(queue,
                [&](const TkEvent& e) { return e.kind == TkEventKind::Input && e.id == id; });
}

bool TkTimerRunning(int id) {
  auto it = timers.find(id);
  if (it == timers.end()) return false;
  if (it->second.turn != 0) return true;
  itimerspec left{};
  return it->second.fd >= 0 && timerfd_gettime(it->second.fd, &left) == 0 &&
         (left.it_value.tv_sec != 0 || left.it_value.tv_nsec != 0);
}

void TkCloseOnSignals(int window) {
  signalWindow = window;
  if (signalPipe[0] < 0) {
    if (pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
    struct sigaction action = {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kEndingSignals) sigaction(signal, &action, nullptr);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaction(signal, &action, nullptr);
  }
  delete signalNotifier;
  signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(signalNotifier, &QSocketNotifier::activated, TakeSignals);
}

void TkCleanUpOnFaults(void (*cleanUp)()) {
  faultCleanUp = cleanUp;
  struct sigaction action = {};
  action.sa_handler = NoteFault;
  sigemptyset(&action.sa_mask);
  for (int signal : kFaultSignals) sigaction(signal, &action, &faultPrevious[signal]);
}

void tk::StopEvents() {
  delete signalNotifier;
  signalNotifier = nullptr;
  for (auto& [id, timer] : timers) {
    delete timer.notifier;
    if (timer.fd >= 0) close(timer.fd);
  }
  timers.clear();
  for (auto& [id, watch] : watches) delete watch;
  watches.clear();
  queue.clear();
}
