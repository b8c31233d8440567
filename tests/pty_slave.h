// A pseudo-terminal whose far end is a scripted slave on a thread of its own.
// The tool opens Path(); the slave reads requests on the master end and
// answers them from a queue of replies or from a responder function.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// One answer: after delayMs, bytes[0, splitAt) and, pauseMs later, the rest.
// splitAt 0 sends everything at once. dripMs above 0 sends one byte every
// dripMs instead, the first after delayMs.
struct Reply {
  std::vector<uint8_t> bytes;
  int64_t delayMs = 0;
  size_t splitAt = 0;
  int64_t pauseMs = 0;
  int64_t dripMs = 0;
};

// The line settings of the device as the tool left them, read on the
// slave's own descriptor of it. Data bits and parity are missing: a
// pseudo-terminal always reports 8 bits without parity.
struct LineState {
  bool valid = false;         /* false when they could not be read */
  int64_t baudRate = 0;       /* bits per second, 0 for a rate not listed */
  int64_t stopBits = 0;       /* 1 or 2 */
  bool raw = false;           /* no echo, no line editing, no byte translation */
  bool localReceiver = false; /* CLOCAL and CREAD */
  bool hardwareFlow = false;  /* CRTSCTS */
  bool softwareFlow = false;  /* IXON or IXOFF */
  bool parityCheck = false;   /* INPCK: bytes with a parity error are dropped or marked */
  bool exclusive = false;     /* TIOCEXCL set */
};

// The tool's end of a line, opened as OpenPort opens it: LinkSettings at its
// start values but for the receive timeout and the line settings given,
// PortHandle open on the device at those settings with their timeouts. False
// when the open fails. parity: 0 none, 1 odd, 2 even.
bool OpenToolPort(const std::string& path, int64_t receiveTimeout, int64_t baudRate = 9600,
                  int64_t parity = 0, float stopBits = 1.0f);
// Close PortHandle if it is open.
void CloseToolPort();

// How a slave holding registers answers a request: reads (functions 3 and 4)
// with the value read gives for each register; writes (6, 16 and the masked
// 22) with their confirmation, each register written first handed to write
// where there is one; a read/write (23) by writing, then reading. A request shorter than its
// function implies, with a wrong CRC, or of any other function goes unanswered.
std::optional<Reply> RegisterAnswer(
    const std::vector<uint8_t>& request, const std::function<uint16_t(uint16_t address)>& read,
    const std::function<void(uint16_t address, uint16_t value)>& write = {});

// The same for a slave holding bits: reads (functions 1 and 2) with the bit
// read gives, 0 or 1, for each address; writes (5 and 15) with their
// confirmation, each coil written first handed to write where there is one.
std::optional<Reply> BitAnswer(
    const std::vector<uint8_t>& request, const std::function<uint8_t(uint16_t address)>& read,
    const std::function<void(uint16_t address, uint8_t bit)>& write = {});

class PtySlave {
 public:
  using Responder = std::function<std::optional<Reply>(const std::vector<uint8_t>& request)>;

  // Opens the pseudo-terminal in raw mode and starts the slave. Ok() tells
  // whether that worked.
  PtySlave();
  // Stops the slave and closes both ends.
  ~PtySlave();
  PtySlave(const PtySlave&) = delete;
  PtySlave& operator=(const PtySlave&) = delete;

  bool Ok() const { return opened_; }
  // The device name the tool opens, /dev/pts/N.
  const std::string& Path() const { return path_; }

  // The answer to the next request not yet answered; one per request in
  // order. QueueSilence lets one request go unanswered.
  void QueueReply(Reply reply);
  void QueueSilence();
  // Answers requests once the queue is empty; nullopt stays silent.
  void SetResponder(Responder responder);

  // Every request received so far, split off the byte stream by Modbus RTU
  // length: functions 1 to 6 take 8 bytes, 15 and 16 take 9 + the byte
  // count at offset 6; any other function, or a request cut short, ends
  // after 20 ms without a byte.
  std::vector<std::vector<uint8_t>> Requests() const;
  // Wait until at least count requests have come in; false after timeoutMs.
  bool WaitForRequests(size_t count, int64_t timeoutMs) const;

  // Send bytes unprompted and return once they are waiting at the device.
  void SendNow(const std::vector<uint8_t>& bytes);
  // Send fill bytes without pause until StopStreaming, as a device that
  // never falls silent.
  void StartStreaming(uint8_t fill);
  void StopStreaming();
  // Stop taking bytes from the line, so that the tool's writes back up, and
  // take them again. Each returns once the slave's thread has taken the
  // change: a thread that a busy machine holds up would otherwise still be
  // reading when the tool writes.
  void StopReading();
  void ResumeReading();

  // Close the master end, as a device that vanishes: now (returning once it
  // is closed) or afterMs from now.
  void CloseFarEnd();
  void CloseFarEndAfter(int64_t afterMs);

  LineState Line() const;

 private:
  struct Outgoing {
    std::chrono::steady_clock::time_point due;
    std::vector<uint8_t> bytes;
    uint64_t id;
  };

  void Run();
  // Change, under the lock, what the slave thread acts on, and wake it to
  // act on it.
  void Change(const std::function<void()>& change);
  void ChangeReading(bool reading);
  void Wake();
  void Schedule(std::vector<uint8_t> bytes, std::chrono::steady_clock::time_point due, uint64_t id);
  void TakeRequests(bool quiet);
  void Answer(const std::vector<uint8_t>& request);
  void WriteDue();
  void Stream();
  void ReadLine();

  bool opened_ = false;
  // The master end, used by the slave thread only once it runs.
  int master_ = -1;
  // The slave's own descriptor of the device, held for the whole life of the
  // fixture: the line is never hung up by the tool's close, its settings can
  // be read, and the device never has to be opened again by name (which
  // the tool's exclusive mode would refuse).
  int slave_ = -1;
  int wake_ = -1;
  std::string path_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stop_ = false;
  bool streaming_ = false;
  uint8_t streamFill_ = 0;
  bool reading_ = true;
  uint64_t turns_ = 0; /* of the slave's thread, each counted as it takes the changes */
  bool masterClosed_ = false;
  std::optional<std::chrono::steady_clock::time_point> closeAt_;
  std::deque<std::optional<Reply>> script_;
  Responder responder_;
  std::vector<std::vector<uint8_t>> requests_;
  std::deque<Outgoing> outgoing_;
  uint64_t nextId_ = 1;

  // Touched by the slave thread only.
  std::vector<uint8_t> pending_;
  std::chrono::steady_clock::time_point lastByte_;
  std::chrono::steady_clock::time_point masterIdleUntil_;

  std::thread thread_;
};
