// Lines over TCP and UDP: the connection, the bytes received kept per line
// (each datagram apart over UDP), Telnet's framing and negotiation for the
// COM port option, and a far end that closes or resets told as a port gone,
// with which of the two it did. The rows of tcp://, rfc2217://,
// modbus-tcp://, udp:// and modbus-udp:// in the table of line kinds.
#include "serial/network_line.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "serial/clock.h"
#include "serial/system_error.h"
#include "serial/telnet.h"

namespace {

// ---------------------------------------------------------------------------
// The table of open network lines

struct NetworkLineRecord;
// How the bytes received become data: as they are, or Telnet's read.
using TakeReceived = void (*)(NetworkLineRecord& line, const uint8_t* bytes, size_t n);
// What the socket holds taken without waiting: PullStream or PullDatagrams.
using PullReceived = void (*)(NetworkLineRecord& line);

struct NetworkLineRecord {
  int fd;                         /* the connected socket, also the handle */
  TakeReceived take;              /* TakeData, or TakeTelnet for rfc2217:// */
  PullReceived pull;              /* PullStream, or PullDatagrams over UDP */
  std::string name;               /* the name it was opened by */
  std::vector<uint8_t> input{};   /* data received and not yet read, Telnet's own taken out */
  std::deque<size_t> datagrams{}; /* over UDP: the sizes of the datagrams in input, in the order
                                     they came; each is read whole or dropped */
  TelnetReader telnet{};          /* kRfc2217: where the stream's framing stands */
  // kRfc2217: the server's latest COM port subnegotiation of each command,
  // by its first byte: the answers to the settings sent, the line and the
  // modem state it notifies, at most one of each however many come.
  std::vector<TelnetEvent> comPort{};
  int comPortAgreed = 0;                         /* kRfc2217: 1 once the server said DO, -1 DONT */
  std::array<bool, 256> saidHere{};              /* WILL or WONT sent for the option */
  std::array<bool, 256> saidToServer{};          /* DO or DONT sent for the option */
  int64_t writeConstant = kDefaultWriteConstant; /* ms */
  int64_t writeMultiplier = kDefaultWriteMultiplier; /* ms per byte */
  SerialLine line{0, 0, 0.0f};   /* kRfc2217: the settings the server confirmed */
  int64_t settingsTimeoutMs = 0; /* kRfc2217: the time the server has to confirm */
  bool gone = false;             /* the far end closed or reset the connection; for good */
  bool sentSinceLook = false;    /* a write came after the last look or wait */
};

std::vector<NetworkLineRecord> Lines;
// errno of the last read or write on a network line, 0 when it worked.
int LastNetworkError = 0;

NetworkLineRecord* FindLine(SerialHandle line) {
  if (line == kNoPort) return nullptr;
  for (NetworkLineRecord& record : Lines) {
    if (record.fd == line) return &record;
  }
  return nullptr;
}

SerialHandle FailOpen(SerialOpenError error, int systemError = 0) {
  LastOpenFailure.error = error;
  LastOpenFailure.systemError = systemError;
  return kNoPort;
}

int PollMs(int64_t micros) {
  return static_cast<int>(std::clamp<int64_t>((micros + 999) / 1000, 0, 1 << 30));
}

// ---------------------------------------------------------------------------
// A connection that fails

// The connection is gone for good, the line lost last, with its cause:
// the far end's close (the end of the stream, or a refusal after it), its
// reset, or another failure with its errno.
void Lose(NetworkLineRecord& line, SystemError error, int systemError) {
  if (line.gone) return;
  line.gone = true;
  const LineLoss cause = error == SystemError::kClosed  ? LineLoss::kServerClosed
                         : error == SystemError::kReset ? LineLoss::kServerReset
                                                        : LineLoss::kNetworkError;
  LastLineLoss = {.cause = cause,
                  .name = line.name,
                  .systemError = cause == LineLoss::kNetworkError ? systemError : 0};
}

// ---------------------------------------------------------------------------
// Sending and receiving

// Send n bytes before end (microseconds on the monotonic clock); the count
// sent, and in *error why fewer went (EIO for a connection gone before,
// ETIMEDOUT for the end passed). Any error but a full buffer means the
// connection is gone.
int64_t SendAll(NetworkLineRecord& line, const uint8_t* bytes, int64_t n, int64_t end, int* error) {
  int64_t sent = 0;
  *error = line.gone && n > 0 ? EIO : 0;
  while (sent < n && !line.gone) {
    const ssize_t put =
        send(line.fd, bytes + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put > 0) {
      sent += put;
      continue;
    }
    if (put < 0) {
      const SystemError failure = LastSystemError();
      if (failure == SystemError::kInterrupted) continue;
      if (failure != SystemError::kWouldBlock) {
        *error = LastErrorNumber();
        Lose(line, failure, *error);
        break;
      }
    }
    const int64_t left = end - ElapsedMicroseconds();
    if (left <= 0) {
      *error = ETIMEDOUT;
      break;
    }
    pollfd room{line.fd, POLLOUT, 0};
    poll(&room, 1, PollMs(left));
  }
  return sent;
}

void SendBytes(NetworkLineRecord& line, const std::vector<uint8_t>& bytes) {
  int error;
  SendAll(line, bytes.data(), int64_t(bytes.size()),
          ElapsedMicroseconds() + line.writeConstant * 1000, &error);
}

// The options this side takes: binary both ways and no go-ahead, and the
// COM port option on its own side.
bool TakenFromServer(uint8_t option) {
  return option == kOptionBinary || option == kOptionSuppressGoAhead;
}
bool TakenHere(uint8_t option) {
  return TakenFromServer(option) || option == kOptionComPort;
}

void SayHere(NetworkLineRecord& line, uint8_t command, uint8_t option) {
  line.saidHere[option] = true;
  SendBytes(line, TelnetNegotiation(command, option));
}
void SayToServer(NetworkLineRecord& line, uint8_t command, uint8_t option) {
  line.saidToServer[option] = true;
  SendBytes(line, TelnetNegotiation(command, option));
}

// A COM port subnegotiation of the server in place of the one of the same
// command before it: a server that notifies its line or modem state at
// every change, between the answers, would else fill the memory.
void KeepComPort(NetworkLineRecord& line, const TelnetEvent& event) {
  if (event.data.empty()) return;
  for (TelnetEvent& kept : line.comPort) {
    if (kept.data[0] == event.data[0]) {
      kept = event;
      return;
    }
  }
  line.comPort.push_back(event);
}

// Each question of the server is answered once per option and side, so
// that an answer is never taken for a question and two sides cannot loop.
void Negotiate(NetworkLineRecord& line, const TelnetEvent& event) {
  const uint8_t option = event.option;
  switch (event.command) {
    case kTelnetSb:
      if (option == kOptionComPort) KeepComPort(line, event);
      return;
    case kTelnetWill:
    case kTelnetWont:
      if (!line.saidToServer[option]) {
        const bool take = event.command == kTelnetWill && TakenFromServer(option);
        SayToServer(line, take ? kTelnetDo : kTelnetDont, option);
      }
      return;
    default:
      if (option == kOptionComPort) line.comPortAgreed = event.command == kTelnetDo ? 1 : -1;
      if (!line.saidHere[option]) {
        const bool take = event.command == kTelnetDo && TakenHere(option);
        SayHere(line, take ? kTelnetWill : kTelnetWont, option);
      }
      return;
  }
}

void TakeData(NetworkLineRecord& line, const uint8_t* bytes, size_t n) {
  line.input.insert(line.input.end(), bytes, bytes + n);
}

void TakeTelnet(NetworkLineRecord& line, const uint8_t* bytes, size_t n) {
  std::vector<TelnetEvent> events;
  TelnetRead(line.telnet, bytes, n, line.input, events);
  for (const TelnetEvent& event : events) Negotiate(line, event);
}

// What the socket holds, without waiting: up to a read that does not fill
// the chunk, which leaves the rest of a stream still coming to the next
// look. The end of the stream or an error means the far end closed or reset
// the connection.
void PullStream(NetworkLineRecord& line) {
  line.sentSinceLook = false;
  uint8_t chunk[4096];
  while (!line.gone) {
    const ssize_t got = recv(line.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) {
      line.take(line, chunk, size_t(got));
      if (size_t(got) < sizeof chunk) return;
      continue;
    }
    if (got == 0) {
      Lose(line, SystemError::kClosed, 0);
      return;
    }
    const SystemError failure = LastSystemError();
    if (failure == SystemError::kInterrupted) continue;
    if (failure != SystemError::kWouldBlock) Lose(line, failure, LastErrorNumber());
    return;
  }
}

// The most datagrams one look takes: a sender that never stops cannot hold
// it, and the next look takes the rest.
constexpr int kDatagramsPerLook = 64;
// Larger than any Modbus frame by far: a datagram cut at this size is still
// seen to be too long.
constexpr size_t kLongestDatagram = 1024;

// The datagrams the socket holds, without waiting, each kept with its size.
// An empty one carries nothing and is dropped. A failure ends the look and
// never the line, which has no connection to lose: the port unreachable
// that an earlier datagram brought back, the network's errors, come and go
// with the far end, which may answer the next request.
void PullDatagrams(NetworkLineRecord& line) {
  line.sentSinceLook = false;
  uint8_t datagram[kLongestDatagram];
  for (int taken = 0; taken < kDatagramsPerLook; ++taken) {
    const ssize_t got = recv(line.fd, datagram, sizeof datagram, MSG_DONTWAIT);
    if (got < 0 && LastSystemError() == SystemError::kInterrupted) continue;
    if (got < 0) return;
    if (got == 0) continue;
    line.input.insert(line.input.end(), datagram, datagram + got);
    line.datagrams.push_back(size_t(got));
  }
}

// Wait for the socket to have something (data, Telnet's own bytes or its
// end) until end, and take it; false when end came first.
bool PullBefore(NetworkLineRecord& line, int64_t end) {
  for (;;) {
    if (line.gone) return false;
    const int64_t left = end - ElapsedMicroseconds();
    if (left <= 0) return false;
    pollfd input{line.fd, POLLIN, 0};
    const timespec bound{static_cast<time_t>(left / 1000000),
                         static_cast<long>(left % 1000000) * 1000};
    const int ready = ppoll(&input, 1, &bound, nullptr);
    if (ready < 0 && LastSystemError() == SystemError::kInterrupted) continue;
    if (ready <= 0) return false;
    line.pull(line);
    return true;
  }
}

// ---------------------------------------------------------------------------
// Connecting

// A name looked up in the C library's own thread, so that a resolver that
// does not answer cannot hold the open past its deadline.
struct Lookup {
  std::string host, service;
  addrinfo hints{};
  gaicb request{};
};

// The lookups given up on at their deadline: the C library still writes
// into them, so each is kept until it has ended, then freed.
std::vector<std::unique_ptr<Lookup>> Abandoned;

void FreeEndedLookups() {
  std::erase_if(Abandoned, [](const std::unique_ptr<Lookup>& lookup) {
    if (gai_error(&lookup->request) == EAI_INPROGRESS) return false;
    if (lookup->request.ar_result) freeaddrinfo(lookup->request.ar_result);
    return true;
  });
}

// The addresses of the host for sockets of type before end, into *found: 0,
// or getaddrinfo's error: EAI_AGAIN when end came first, as when the
// resolver gave up waiting for its name servers before it.
int Resolve(const LineAddress& address, int type, int64_t end, addrinfo** found) {
  FreeEndedLookups();
  auto lookup = std::make_unique<Lookup>();
  lookup->host = address.host;
  lookup->service = std::to_string(address.port);
  lookup->hints.ai_family = AF_UNSPEC;
  lookup->hints.ai_socktype = type;
  lookup->hints.ai_flags = AI_NUMERICSERV;
  lookup->request.ar_name = lookup->host.c_str();
  lookup->request.ar_service = lookup->service.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* requests[] = {&lookup->request};
  if (const int error = getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr); error != 0) return error;
  int error = EAI_INPROGRESS;
  for (int64_t left; (left = end - ElapsedMicroseconds()) > 0;) {
    const timespec bound{static_cast<time_t>(left / 1000000),
                         static_cast<long>(left % 1000000) * 1000};
    gai_suspend(requests, 1, &bound);
    if ((error = gai_error(&lookup->request)) != EAI_INPROGRESS) break;
  }
  if (error == EAI_INPROGRESS && gai_cancel(&lookup->request) != EAI_CANCELED) {
    Abandoned.push_back(std::move(lookup));
    return EAI_AGAIN;
  }
  *found = error == 0 ? lookup->request.ar_result : nullptr;
  if (error != 0 && lookup->request.ar_result) freeaddrinfo(lookup->request.ar_result);
  return error == EAI_INPROGRESS ? EAI_AGAIN : error;
}

// A connection to one address before end: the socket, or -1 with *error
// the errno of its failure (ETIMEDOUT when end came first). A UDP socket's
// connection is made at once: it sends to that address, and the system
// hands it only the datagrams that come from there.
int Connect(const addrinfo& address, int64_t end, int* error) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                        address.ai_protocol);
  if (fd < 0) {
    *error = LastErrorNumber();
    return -1;
  }
  *error = 0;
  if (connect(fd, address.ai_addr, address.ai_addrlen) == 0) return fd;
  if (LastSystemError() != SystemError::kInProgress) {
    *error = LastErrorNumber();
  } else {
    for (;;) {
      const int64_t left = end - ElapsedMicroseconds();
      if (left <= 0) {
        *error = ETIMEDOUT;
        break;
      }
      pollfd out{fd, POLLOUT, 0};
      const int ready = poll(&out, 1, PollMs(left));
      if (ready < 0 && LastSystemError() != SystemError::kInterrupted) {
        *error = LastErrorNumber();
        break;
      }
      if (ready <= 0) continue;
      socklen_t length = sizeof *error;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, error, &length) != 0) *error = LastErrorNumber();
      if (*error == 0) return fd;
      break;
    }
  }
  close(fd);
  return -1;
}

// ---------------------------------------------------------------------------
// The COM port option

struct ComSetting {
  uint8_t command;
  std::vector<uint8_t> value;
  LineSetting which; /* as a refusal names it, with the value asked */
  int64_t asked;
};

// The server's answer to a command, or nullptr while none has come.
const TelnetEvent* AnswerTo(const NetworkLineRecord& line, uint8_t command) {
  for (const TelnetEvent& answer : line.comPort) {
    if (!answer.data.empty() && answer.data[0] == command + kComPortServer) return &answer;
  }
  return nullptr;
}

// Send the line settings and have the server confirm each before end: the
// rate, the data bits, the parity and the stop bits. No flow control is
// asked for too, unconfirmed: a server in front of a terminal without modem
// lines may leave that one unanswered.
bool SendLineSettings(NetworkLineRecord& line, int64_t baudRate, int64_t parity, int64_t dataBits,
                      float stopBits, int64_t end) {
  const int64_t stops = stopBits >= 2.0f ? 2 : 1;
  const ComSetting settings[] = {
      {kComSetBaudRate, BaudRateValue(baudRate), LineSetting::kBaudRate, baudRate},
      {kComSetDataSize, {uint8_t(dataBits)}, LineSetting::kDataBits, dataBits},
      {kComSetParity, {ComPortParity(parity)}, LineSetting::kParity, parity},
      {kComSetStopSize, {uint8_t(stops)}, LineSetting::kStopBits, stops},
  };
  line.comPort.clear();
  for (const ComSetting& setting : settings) {
    SendBytes(line, ComPortCommand(setting.command, setting.value));
  }
  SendBytes(line, ComPortCommand(kComSetControl, {1}));
  for (const ComSetting& setting : settings) {
    const TelnetEvent* answer;
    while ((answer = AnswerTo(line, setting.command)) == nullptr) {
      if (!PullBefore(line, end)) {
        FailOpen(SerialOpenError::kNoRfc2217);
        return false;
      }
    }
    if (!std::equal(setting.value.begin(), setting.value.end(), answer->data.begin() + 1,
                    answer->data.end())) {
      FailOpen(SerialOpenError::kSettingRefused);
      LastOpenFailure.refusedSetting = setting.which;
      LastOpenFailure.refusedValue = setting.asked;
      return false;
    }
  }
  return true;
}

// Binary both ways, the COM port option offered; once the server takes it,
// the line settings.
bool StartComPort(NetworkLineRecord& line, int64_t baudRate, int64_t parity, int64_t dataBits,
                  float stopBits, int64_t end) {
  SayHere(line, kTelnetWill, kOptionBinary);
  SayToServer(line, kTelnetDo, kOptionBinary);
  SayHere(line, kTelnetWill, kOptionComPort);
  while (line.comPortAgreed == 0 && PullBefore(line, end)) {
  }
  if (line.comPortAgreed != 1) {
    FailOpen(SerialOpenError::kNoRfc2217);
    return false;
  }
  return SendLineSettings(line, baudRate, parity, dataBits, stopBits, end);
}

// ---------------------------------------------------------------------------
// Opening

// A connection to the address within settings.connectTimeoutMs (the host
// name's lookup included), over TCP (SOCK_STREAM, its bytes taken by take)
// or UDP (SOCK_DGRAM, its datagrams kept apart), and the end of the open's
// time in *end; kNoPort with LastOpenFailure saying why.
SerialHandle Connected(const std::string& name, const LineAddress& address,
                       const LineOpenSettings& settings, int type, TakeReceived take,
                       int64_t* end) {
  if (!address.valid) return FailOpen(SerialOpenError::kBadAddress);
  // The transmitter of a device server's line is the server's to switch.
  if (settings.rs485) return FailOpen(SerialOpenError::kRs485Network);
  *end = ElapsedMicroseconds() + std::max<int64_t>(settings.connectTimeoutMs, 0) * 1000;
  addrinfo* found = nullptr;
  const int resolved = Resolve(address, type, *end, &found);
  if (resolved == EAI_SYSTEM) return FailOpen(SerialOpenError::kOther, LastErrorNumber());
  // A lookup that did not end says nothing of whether the name exists.
  if (resolved == EAI_AGAIN) return FailOpen(SerialOpenError::kNameTimeout);
  if (resolved != 0) return FailOpen(SerialOpenError::kNameNotFound);
  // Each address of the name in turn, as a name may have an IPv6 and an
  // IPv4 address and the server listen on one of them.
  int fd = -1, error = ETIMEDOUT;
  for (const addrinfo* each = found; each != nullptr && fd < 0; each = each->ai_next) {
    fd = Connect(*each, *end, &error);
  }
  freeaddrinfo(found);
  if (fd < 0) return FailOpen(ConnectionError(error), error);
  if (type == SOCK_DGRAM) {
    Lines.push_back({.fd = fd, .take = TakeData, .pull = PullDatagrams, .name = name});
    return fd;
  }
  // A request is one small segment: sent at once, not held for more.
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  Lines.push_back({.fd = fd, .take = take, .pull = PullStream, .name = name});
  return fd;
}

SerialHandle OpenStream(const std::string& name, const LineAddress& address,
                        const LineOpenSettings& settings) {
  int64_t end;
  return Connected(name, address, settings, SOCK_STREAM, TakeData, &end);
}

SerialHandle OpenDatagrams(const std::string& name, const LineAddress& address,
                           const LineOpenSettings& settings) {
  int64_t end;
  return Connected(name, address, settings, SOCK_DGRAM, TakeData, &end);
}

void CloseLine(SerialHandle line) {
  NetworkLineRecord* record = FindLine(line);
  if (record == nullptr) return;
  close(record->fd);
  Lines.erase(Lines.begin() + (record - Lines.data()));
}

// The connection, then the COM port option with the line settings, which
// the server must confirm within the same time, as it must at a change of
// them later.
SerialHandle OpenComPort(const std::string& name, const LineAddress& address,
                         const LineOpenSettings& settings) {
  int64_t end;
  const SerialHandle fd = Connected(name, address, settings, SOCK_STREAM, TakeTelnet, &end);
  if (fd == kNoPort) return kNoPort;
  NetworkLineRecord& line = Lines.back();
  if (!StartComPort(line, settings.baudRate, settings.parity, settings.dataBits, settings.stopBits,
                    end)) {
    CloseLine(fd);
    return kNoPort;
  }
  line.line = {settings.baudRate, settings.parity, settings.stopBits, settings.dataBits};
  line.settingsTimeoutMs = std::max<int64_t>(settings.connectTimeoutMs, 0);
  return fd;
}

// ---------------------------------------------------------------------------
// The rows' calls

void SetWriteTimeout(SerialHandle line, int64_t writeConstant, int64_t writeMultiplier) {
  if (NetworkLineRecord* record = FindLine(line)) {
    record->writeConstant = writeConstant;
    record->writeMultiplier = writeMultiplier;
  }
}

int64_t BytesWaiting(SerialHandle line) {
  NetworkLineRecord* record = FindLine(line);
  if (record == nullptr) return 0;
  // Bytes taken already are read first; the socket is looked at once they
  // are gone, and not between a request and the wait for its answer, whose
  // look at the socket finds what came.
  if (record->input.empty() && !record->sentSinceLook) record->pull(*record);
  // Over UDP the next datagram's.
  return int64_t(record->datagrams.empty() ? record->input.size() : record->datagrams.front());
}

bool WaitInput(SerialHandle line, int64_t timeoutMicros) {
  NetworkLineRecord* record = FindLine(line);
  if (record == nullptr) return false;
  // Once waited, whatever comes is looked for again.
  record->sentSinceLook = false;
  if (!record->input.empty()) return true;
  // No time to wait: one look.
  if (timeoutMicros <= 0) record->pull(*record);
  const int64_t end = ElapsedMicroseconds() + timeoutMicros;
  // Telnet's own bytes are no input: the wait goes on past them.
  while (record->input.empty() && PullBefore(*record, end)) {
  }
  return !record->input.empty();
}

bool LineGone(SerialHandle line) {
  const NetworkLineRecord* record = FindLine(line);
  return record != nullptr && record->gone;
}

int64_t Read(SerialHandle line, uint8_t* buffer, int64_t n) {
  NetworkLineRecord* record = FindLine(line);
  LastNetworkError = record == nullptr ? EBADF : 0;
  if (record == nullptr || n <= 0) return 0;
  // Over UDP one datagram, taken whole: what does not fit is dropped with it.
  const bool datagram = !record->datagrams.empty();
  const size_t available = datagram ? record->datagrams.front() : record->input.size();
  const size_t count = std::min(size_t(n), available);
  std::copy_n(record->input.begin(), count, buffer);
  record->input.erase(record->input.begin(),
                      record->input.begin() + long(datagram ? available : count));
  if (datagram) record->datagrams.pop_front();
  return int64_t(count);
}

// The line that a write of n bytes goes to, with the end of its time in
// *end; nullptr when there is nothing to send, with EBADF in
// LastNetworkError for a handle that is no line.
NetworkLineRecord* StartWrite(SerialHandle line, int64_t n, int64_t* end) {
  NetworkLineRecord* record = FindLine(line);
  LastNetworkError = record == nullptr ? EBADF : 0;
  if (record == nullptr || n <= 0) return nullptr;
  *end = ElapsedMicroseconds() + (record->writeConstant + record->writeMultiplier * n) * 1000;
  record->sentSinceLook = true;
  return record;
}

int64_t WriteData(SerialHandle line, const uint8_t* buffer, int64_t n) {
  int64_t end;
  NetworkLineRecord* record = StartWrite(line, n, &end);
  return record ? SendAll(*record, buffer, n, end, &LastNetworkError) : 0;
}

// One datagram of the n bytes, or none: the count sent is n or 0. A port
// unreachable that an earlier datagram brought back is told at this send,
// before this datagram went: it is sent again once.
int64_t WriteDatagram(SerialHandle line, const uint8_t* buffer, int64_t n) {
  int64_t end;
  NetworkLineRecord* record = StartWrite(line, n, &end);
  if (record == nullptr) return 0;
  for (bool refusalTaken = false;;) {
    if (send(record->fd, buffer, size_t(n), MSG_NOSIGNAL | MSG_DONTWAIT) == n) return n;
    const SystemError failure = LastSystemError();
    if (failure == SystemError::kInterrupted) continue;
    if (failure == SystemError::kRefused && !refusalTaken) {
      refusalTaken = true;
      continue;
    }
    if (failure != SystemError::kWouldBlock) {
      LastNetworkError = LastErrorNumber();
      return 0;
    }
    const int64_t left = end - ElapsedMicroseconds();
    if (left <= 0) {
      LastNetworkError = ETIMEDOUT;
      return 0;
    }
    pollfd room{record->fd, POLLOUT, 0};
    poll(&room, 1, PollMs(left));
  }
}

// Each data byte 0xFF doubled on the way out; the count is of data bytes.
int64_t WriteTelnet(SerialHandle line, const uint8_t* buffer, int64_t n) {
  int64_t end;
  NetworkLineRecord* record = StartWrite(line, n, &end);
  if (record == nullptr) return 0;
  std::vector<uint8_t> escaped;
  TelnetEscape(buffer, size_t(n), escaped);
  const int64_t sent =
      SendAll(*record, escaped.data(), int64_t(escaped.size()), end, &LastNetworkError);
  if (sent == int64_t(escaped.size())) return n;
  // The data bytes whose escaped form went out whole.
  int64_t whole = 0;
  for (int64_t i = 0, at = 0; i < n; ++i) {
    at += buffer[i] == kTelnetIac ? 2 : 1;
    if (at <= sent) whole = i + 1;
  }
  return whole;
}

int LastError() {
  return LastNetworkError;
}

SerialLine LineOf(SerialHandle line) {
  const NetworkLineRecord* record = FindLine(line);
  return record ? record->line : SerialLine{0, 0, 0.0f};
}

bool SetComPortLine(SerialHandle line, const SerialLine& settings) {
  NetworkLineRecord* record = FindLine(line);
  if (record == nullptr || record->gone) return false;
  LastOpenFailure = {};
  const int64_t dataBits = settings.dataBits != 0 ? settings.dataBits : record->line.dataBits;
  if (!SendLineSettings(*record, settings.baudRate, settings.parity, dataBits, settings.stopBits,
                        ElapsedMicroseconds() + record->settingsTimeoutMs * 1000)) {
    return false;
  }
  record->line = settings;
  record->line.dataBits = dataBits;
  // What came before the change was received at the old settings.
  record->input.clear();
  return true;
}

// A row for each kind: what tells them apart is the open, the write and the
// change of the line. A plain stream carries no line settings; the network
// brings the bytes as it does, with no wire time of ours; the kernel closes
// a socket with the process, and a server keeps nothing of ours to be put
// back.
constexpr LineBackend StreamRow(LineKind kind) {
  return {
      .kind = kind,
      .datagrams = false,
      .open = OpenStream,
      .close = CloseLine,
      .release = NothingToRelease,
      .setWriteTimeout = SetWriteTimeout,
      .write = WriteData,
      .bytesWaiting = BytesWaiting,
      .wait = WaitInput,
      .read = Read,
      .lastError = LastError,
      .lineOf = LineOf,
      .setLine = NoLineToSet,
      .gone = LineGone,
      .wireTimeMicros = NoWireTime,
      .lineErrors = NoErrorCounts,
  };
}

constexpr LineBackend ComPortRow() {
  LineBackend row = StreamRow(LineKind::kRfc2217);
  row.open = OpenComPort;
  row.write = WriteTelnet;
  row.setLine = SetComPortLine;
  return row;
}

// A datagram line is a stream's row but for the open and the write, each
// write one datagram, and it is never gone: there is no connection to lose.
constexpr LineBackend DatagramRow(LineKind kind) {
  LineBackend row = StreamRow(kind);
  row.datagrams = true;
  row.open = OpenDatagrams;
  row.write = WriteDatagram;
  return row;
}

}  // namespace

constinit const LineBackend kTcpLine = StreamRow(LineKind::kTcp);
constinit const LineBackend kRfc2217Line = ComPortRow();
constinit const LineBackend kModbusTcpLine = StreamRow(LineKind::kModbusTcp);
constinit const LineBackend kUdpLine = DatagramRow(LineKind::kUdp);
constinit const LineBackend kModbusUdpLine = DatagramRow(LineKind::kModbusUdp);
