// The listener's pseudo-terminal of the bus.
#include "tools/slave/bus.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/slave/line.h"
#include "tools/slave/options.h"
#include "tools/slave/pacing.h"

BusRecord Bus;

namespace {

// The pieces of a latency timer: what was heard since the last one, and the
// thread that hands it on.
std::mutex Heard;
std::vector<uint8_t> Pending;
std::thread Timer;

void Deliver(const uint8_t* bytes, size_t n) {
  // Bytes that do not fit are lost, as in an adapter nobody reads.
  while (n > 0) {
    const ssize_t w = write(Bus.fd, bytes, n);
    if (w <= 0) return;
    bytes += w;
    n -= size_t(w);
  }
}

void HandOnPieces() {
  const auto period = std::chrono::milliseconds(Opt.busLatencyMs);
  auto next = std::chrono::steady_clock::now() + period;
  while (!Stopping) {
    std::this_thread::sleep_until(next);
    next += period;
    std::vector<uint8_t> piece;
    {
      std::lock_guard<std::mutex> lock(Heard);
      piece.swap(Pending);
    }
    Deliver(piece.data(), piece.size());
  }
}

}  // namespace

bool OpenBus() {
  if (!OpenRawPty(Bus.fd, Bus.farEnd, Bus.name)) return false;
  fcntl(Bus.fd, F_SETFL, fcntl(Bus.fd, F_GETFL) | O_NONBLOCK);
  if (!LinkTo(Bus.name, Opt.busLink)) return false;
  if (Opt.busLatencyMs > 0) Timer = std::thread(HandOnPieces);
  return true;
}

void HearOnBus(const uint8_t* bytes, size_t n) {
  if (Bus.fd < 0 || n == 0) return;
  std::vector<uint8_t> heard(bytes, bytes + n);
  const LineFit fit = Opt.lineCheck ? FitOfFarEnd(Bus.farEnd) : LineFit::Match;
  if (fit == LineFit::OtherFraming || (fit == LineFit::OtherSpeed && Opt.busDropMismatch)) return;
  if (fit == LineFit::OtherSpeed) {
    for (uint8_t& byte : heard) byte = static_cast<uint8_t>(byte ^ 0x5A);
  }
  if (Opt.busLatencyMs > 0) {
    std::lock_guard<std::mutex> lock(Heard);
    Pending.insert(Pending.end(), heard.begin(), heard.end());
    return;
  }
  Deliver(heard.data(), heard.size());
}

void CloseBus() {
  if (Timer.joinable()) Timer.join();
  unlink(Opt.busLink.c_str());
  for (int* fd : {&Bus.farEnd, &Bus.fd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}
