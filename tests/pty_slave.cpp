// The scripted slave on the master end of a pseudo-terminal.
#include "tests/pty_slave.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "serial/exchange.h"
#include "serial/link_settings.h"
#include "tests/frame_support.h"
#include "tools/request_length.h"

std::optional<Reply> RegisterAnswer(
    const std::vector<uint8_t>& request, const std::function<uint16_t(uint16_t address)>& read,
    const std::function<void(uint16_t address, uint16_t value)>& write) {
  if (request.size() < 8 || !CrcMatches(request.data(), int64_t(request.size()))) {
    return std::nullopt;
  }
  const uint8_t function = request[1];
  const uint16_t address = uint16_t(request[2] << 8 | request[3]);
  const uint16_t count = uint16_t(request[4] << 8 | request[5]);
  // A read's answer: count registers from address.
  auto registersRead = [&] {
    std::vector<uint8_t> answer{request[0], function, uint8_t(2 * count)};
    for (uint16_t i = 0; i < count; ++i) {
      const uint16_t value = read(uint16_t(address + i));
      answer.push_back(uint8_t(value >> 8));
      answer.push_back(uint8_t(value));
    }
    return Reply{WithCrc(answer)};
  };
  if (function == 3 || function == 4) return registersRead();
  if (function == 6) {
    if (write) write(address, count); /* the value, where the others have the count */
    return Reply{request};
  }
  if (function == 16 && request.size() >= 9 + 2 * size_t{count}) {
    for (uint16_t i = 0; write && i < count; ++i) {
      write(uint16_t(address + i), uint16_t(request[7 + 2 * i] << 8 | request[8 + 2 * i]));
    }
    return Reply{WithCrc(std::vector<uint8_t>(request.begin(), request.begin() + 6))};
  }
  // Function 22 changes only the bits the AND mask clears; the answer is the request.
  if (function == 22 && request.size() == 10) {
    const uint16_t andMask = count, orMask = uint16_t(request[6] << 8 | request[7]);
    if (write) write(address, uint16_t((read(address) & andMask) | (orMask & ~andMask)));
    return Reply{request};
  }
  // Function 23 writes first, then reads.
  if (function == 23 && request.size() >= 13) {
    const uint16_t writeAddress = uint16_t(request[6] << 8 | request[7]);
    const uint16_t writeCount = uint16_t(request[8] << 8 | request[9]);
    if (request.size() != 13 + 2 * size_t{writeCount}) return std::nullopt;
    for (uint16_t i = 0; write && i < writeCount; ++i) {
      write(uint16_t(writeAddress + i), uint16_t(request[11 + 2 * i] << 8 | request[12 + 2 * i]));
    }
    return registersRead();
  }
  return std::nullopt;
}

std::optional<Reply> BitAnswer(const std::vector<uint8_t>& request,
                               const std::function<uint8_t(uint16_t address)>& read,
                               const std::function<void(uint16_t address, uint8_t bit)>& write) {
  if (request.size() < 8 || !CrcMatches(request.data(), int64_t(request.size()))) {
    return std::nullopt;
  }
  const uint8_t function = request[1];
  const uint16_t address = uint16_t(request[2] << 8 | request[3]);
  const uint16_t count = uint16_t(request[4] << 8 | request[5]);
  if (function == 1 || function == 2) {
    std::vector<uint8_t> answer{request[0], function, uint8_t(BitBytes(count))};
    answer.resize(3 + size_t(BitBytes(count)));
    for (uint16_t i = 0; i < count; ++i) {
      if (read(uint16_t(address + i))) answer[3 + i / 8] |= uint8_t(1 << (i % 8));
    }
    return Reply{WithCrc(answer)};
  }
  if (function == 5) {
    if (write) write(address, count == 0xFF00); /* the value, where the others have the count */
    return Reply{request};
  }
  if (function == 15 && request.size() >= 9 + size_t(BitBytes(count))) {
    for (uint16_t i = 0; write && i < count; ++i) {
      write(uint16_t(address + i), request[7 + i / 8] >> (i % 8) & 1);
    }
    return Reply{WithCrc(std::vector<uint8_t>(request.begin(), request.begin() + 6))};
  }
  return std::nullopt;
}

bool OpenToolPort(const std::string& path, int64_t receiveTimeout, int64_t baudRate, int64_t parity,
                  float stopBits) {
  ResetLinkSettings();
  LinkSettings.receiveTimeout = receiveTimeout;
  LinkSettings.baudRate = baudRate;
  LinkSettings.parity = parity;
  LinkSettings.stopBits = stopBits;
  PortHandle =
      SerialOpen(path, LinkSettings.baudRate, LinkSettings.parity, LinkSettings.dataBits,
                 LinkSettings.stopBits, LinkSettings.flowControl, kPortQueueSize, kPortQueueSize);
  if (PortHandle == kNoPort) return false;
  SerialSetTimeouts(PortHandle, LinkSettings.readIntervalTimeout, LinkSettings.receiveTimeout,
                    LinkSettings.readTotalMultiplier, LinkSettings.writeTotalConstant,
                    LinkSettings.writeTotalMultiplier);
  DiscardInput(PortHandle);
  return true;
}

void CloseToolPort() {
  if (PortHandle != kNoPort) SerialClose(PortHandle);
  PortHandle = kNoPort;
}

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A request of a function without a known length ends after this silence.
constexpr milliseconds kQuietGap(20);
// After a hang-up on the master end, look again this much later instead of
// spinning on a descriptor that reports it at once.
constexpr milliseconds kHangupBackoff(5);
// Longest wait of the slave thread before it looks at its state again.
constexpr milliseconds kIdlePoll(50);
// Bound on every wait of the test thread for the slave thread.
constexpr milliseconds kHandOverLimit(2000);
constexpr size_t kStreamChunk = 256;

int64_t BaudOf(speed_t speed) {
  struct Rate {
    speed_t constant;
    int64_t baud;
  };
  static constexpr Rate kRates[] = {
      {B300, 300},     {B600, 600},       {B1200, 1200},     {B2400, 2400},
      {B4800, 4800},   {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
      {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
  };
  for (const Rate& rate : kRates) {
    if (rate.constant == speed) return rate.baud;
  }
  return 0;
}

int WaitingAt(int fd) {
  int waiting = 0;
  return ioctl(fd, FIONREAD, &waiting) == 0 ? waiting : 0;
}

}  // namespace

PtySlave::PtySlave() {
  char name[256] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
  path_ = name;
  // Raw at once: with the default echo the slave would hear its own bytes
  // sent before the tool opens the device.
  termios settings;
  if (tcgetattr(slave_, &settings) != 0) return;
  cfmakeraw(&settings);
  if (tcsetattr(slave_, TCSANOW, &settings) != 0) return;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_ < 0) return;
  lastByte_ = Clock::now();
  masterIdleUntil_ = lastByte_;
  opened_ = true;
  thread_ = std::thread([this] { Run(); });
}

PtySlave::~PtySlave() {
  Change([&] { stop_ = true; });
  if (thread_.joinable()) thread_.join();
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (wake_ >= 0) close(wake_);
}

void PtySlave::Change(const std::function<void()>& change) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    change();
  }
  Wake();
}

void PtySlave::Wake() {
  if (wake_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
}

// ---------------------------------------------------------------------------
// The test's side

void PtySlave::QueueReply(Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.push_back(std::move(reply));
}

void PtySlave::QueueSilence() {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.push_back(std::nullopt);
}

void PtySlave::SetResponder(Responder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  responder_ = std::move(responder);
}

std::vector<std::vector<uint8_t>> PtySlave::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool PtySlave::WaitForRequests(size_t count, int64_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, milliseconds(timeoutMs),
                           [&] { return requests_.size() >= count; });
}

void PtySlave::SendNow(const std::vector<uint8_t>& bytes) {
  if (!opened_) return;
  const int before = WaitingAt(slave_);
  uint64_t id;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    id = nextId_++;
    Schedule(bytes, Clock::now(), id);
  }
  Wake();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kHandOverLimit, [&] {
      return masterClosed_ || std::none_of(outgoing_.begin(), outgoing_.end(),
                                           [&](const Outgoing& o) { return o.id == id; });
    });
    if (masterClosed_) return;
  }
  // The pty hands bytes on to the device's input queue a little later.
  const auto end = Clock::now() + kHandOverLimit;
  while (WaitingAt(slave_) < before + static_cast<int>(bytes.size()) && Clock::now() < end) {
    std::this_thread::sleep_for(milliseconds(1));
  }
}

void PtySlave::StartStreaming(uint8_t fill) {
  Change([&] {
    streaming_ = true;
    streamFill_ = fill;
  });
}

void PtySlave::StopStreaming() {
  Change([&] { streaming_ = false; });
}

void PtySlave::StopReading() {
  ChangeReading(false);
}

void PtySlave::ResumeReading() {
  ChangeReading(true);
}

void PtySlave::ChangeReading(bool reading) {
  std::unique_lock<std::mutex> lock(mutex_);
  reading_ = reading;
  const uint64_t turn = turns_;
  lock.unlock();
  Wake();
  lock.lock();
  changed_.wait_for(lock, kHandOverLimit, [&] { return turns_ != turn; });
}

void PtySlave::CloseFarEnd() {
  CloseFarEndAfter(0);
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, kHandOverLimit, [&] { return masterClosed_; });
}

void PtySlave::CloseFarEndAfter(int64_t afterMs) {
  Change([&] { closeAt_ = Clock::now() + milliseconds(afterMs); });
}

LineState PtySlave::Line() const {
  LineState line;
  termios settings;
  if (!opened_ || tcgetattr(slave_, &settings) != 0) return line;
  line.valid = true;
  line.baudRate = BaudOf(cfgetospeed(&settings));
  line.stopBits = (settings.c_cflag & CSTOPB) != 0 ? 2 : 1;
  line.raw = (settings.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN)) == 0 &&
             (settings.c_oflag & OPOST) == 0 &&
             (settings.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | PARMRK)) == 0 &&
             settings.c_cc[VMIN] == 0 && settings.c_cc[VTIME] == 0;
  line.localReceiver = (settings.c_cflag & (CLOCAL | CREAD)) == (CLOCAL | CREAD);
  line.hardwareFlow = (settings.c_cflag & CRTSCTS) != 0;
  line.softwareFlow = (settings.c_iflag & (IXON | IXOFF)) != 0;
  line.parityCheck = (settings.c_iflag & INPCK) != 0;
  int exclusive = 0;
  line.exclusive = ioctl(slave_, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
  return line;
}

// ---------------------------------------------------------------------------
// The slave thread

// Keeps outgoing_ ordered by due time; the caller holds mutex_.
void PtySlave::Schedule(std::vector<uint8_t> bytes, Clock::time_point due, uint64_t id) {
  auto later = std::upper_bound(outgoing_.begin(), outgoing_.end(), due,
                                [](Clock::time_point t, const Outgoing& o) { return t < o.due; });
  outgoing_.insert(later, Outgoing{due, std::move(bytes), id});
}

void PtySlave::Run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
      if (!masterClosed_ && closeAt_ && Clock::now() >= *closeAt_) {
        close(master_);
        master_ = -1;
        masterClosed_ = true;
        outgoing_.clear();
        pending_.clear();
        changed_.notify_all();
      }
    }
    if (!masterClosed_) {
      WriteDue();
      TakeRequests(Clock::now() - lastByte_ >= kQuietGap);
    }

    const Clock::time_point now = Clock::now();
    Clock::time_point wakeAt = now + kIdlePoll;
    short events = 0;
    bool stream = false;
    if (!masterClosed_) {
      std::lock_guard<std::mutex> lock(mutex_);
      ++turns_;
      changed_.notify_all();
      if (closeAt_) wakeAt = std::min(wakeAt, *closeAt_);
      if (!outgoing_.empty()) wakeAt = std::min(wakeAt, outgoing_.front().due);
      if (!pending_.empty()) wakeAt = std::min(wakeAt, lastByte_ + kQuietGap);
      if (now < masterIdleUntil_) {
        wakeAt = std::min(wakeAt, masterIdleUntil_);
      } else {
        if (reading_) events |= POLLIN;
        stream = streaming_;
      }
    }
    // A stream does not wait for the line to report room: a pty reports it
    // only once the reader has all but emptied its queue, and the line would
    // fall silent meanwhile. It writes whenever there is room, spinning.
    pollfd fds[2] = {{wake_, POLLIN, 0}, {events != 0 ? master_ : -1, events, 0}};
    const auto wait = stream ? 0 : std::chrono::ceil<milliseconds>(wakeAt - now).count();
    if (poll(fds, 2, static_cast<int>(std::max<int64_t>(wait, 0))) > 0) {
      if ((fds[0].revents & POLLIN) != 0) {
        uint64_t count;
        [[maybe_unused]] const ssize_t got = read(wake_, &count, sizeof count);
      }
      if ((fds[1].revents & POLLIN) != 0) {
        ReadLine();
      } else if ((fds[1].revents & (POLLHUP | POLLERR)) != 0) {
        masterIdleUntil_ = Clock::now() + kHangupBackoff;
      }
    }
    if (stream) Stream();
  }
}

void PtySlave::ReadLine() {
  uint8_t chunk[4096];
  for (;;) {
    const ssize_t got = read(master_, chunk, sizeof chunk);
    if (got > 0) {
      pending_.insert(pending_.end(), chunk, chunk + got);
      lastByte_ = Clock::now();
      continue;
    }
    // EIO: no one holds the device open at the moment.
    if (got < 0 && errno == EIO) masterIdleUntil_ = Clock::now() + kHangupBackoff;
    return;
  }
}

void PtySlave::TakeRequests(bool quiet) {
  while (!pending_.empty()) {
    const size_t length = RequestLength(pending_);
    size_t take = 0;
    if (length > 0 && pending_.size() >= length) {
      take = length;
    } else if (quiet) {
      take = pending_.size();
    } else {
      return;
    }
    std::vector<uint8_t> request(pending_.begin(), pending_.begin() + take);
    pending_.erase(pending_.begin(), pending_.begin() + take);
    Answer(request);
  }
}

void PtySlave::Answer(const std::vector<uint8_t>& request) {
  std::optional<Reply> reply;
  Responder responder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    changed_.notify_all();
    if (!script_.empty()) {
      reply = std::move(script_.front());
      script_.pop_front();
    } else {
      responder = responder_;
    }
  }
  if (responder) reply = responder(request);
  if (!reply || reply->bytes.empty()) return;
  const Clock::time_point first = Clock::now() + milliseconds(reply->delayMs);
  const size_t split = std::min(reply->splitAt, reply->bytes.size());
  std::lock_guard<std::mutex> lock(mutex_);
  if (reply->dripMs > 0) {
    for (size_t i = 0; i < reply->bytes.size(); ++i) {
      Schedule({reply->bytes[i]}, first + milliseconds(reply->dripMs * int64_t(i)), 0);
    }
    return;
  }
  if (split == 0) {
    Schedule(reply->bytes, first, 0);
    return;
  }
  Schedule({reply->bytes.begin(), reply->bytes.begin() + split}, first, 0);
  Schedule({reply->bytes.begin() + split, reply->bytes.end()}, first + milliseconds(reply->pauseMs),
           0);
}

void PtySlave::WriteDue() {
  std::lock_guard<std::mutex> lock(mutex_);
  while (!outgoing_.empty() && outgoing_.front().due <= Clock::now()) {
    Outgoing& next = outgoing_.front();
    const ssize_t put = write(master_, next.bytes.data(), next.bytes.size());
    const bool full = put < 0 && errno == EAGAIN;
    if (put > 0) next.bytes.erase(next.bytes.begin(), next.bytes.begin() + put);
    if (full || (put > 0 && !next.bytes.empty())) {
      // The device's input is full: the rest goes out a little later.
      next.due = Clock::now() + milliseconds(1);
      return;
    }
    // Written, or refused for good.
    outgoing_.pop_front();
    changed_.notify_all();
  }
}

// Fills the room there is now.
void PtySlave::Stream() {
  std::vector<uint8_t> chunk;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!streaming_) return;
    chunk.assign(kStreamChunk, streamFill_);
  }
  while (write(master_, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size())) {
  }
}
