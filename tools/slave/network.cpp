// The network roles: a TCP port that one client at a time takes over, as a
// device server (plain, or with the Telnet COM port option, whose line
// settings the client sends) or as a Modbus TCP server; a UDP port whose
// datagrams are requests in RTU or MBAP, each answered to its sender.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "serial/telnet.h"
#include "tools/slave/framing.h"
#include "tools/slave/line.h"
#include "tools/slave/options.h"

namespace {

// The line settings an rfc2217 client sent, taken as the line's: written
// as they come, read by the line check instead of a pseudo-terminal's.
struct ClientLineRecord {
  bool set = false; /* a client sent settings since the start */
  int64_t baud = 9600;
  int64_t parity = kParityNone;
  int dataBits = 8;
  int stopBits = 1;
} ClientLine;

TelnetReader Telnet;  // where the client's stream stands; anew for each client

// A socket of type on Opt.bind and Opt.tcpPort, listening for a TCP one,
// and the address to type into the port field; -1 when it cannot be bound.
int Listen(int type, std::string& address) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = type;
  hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  if (getaddrinfo(Opt.bind.c_str(), std::to_string(Opt.tcpPort).c_str(), &hints, &found) != 0) {
    errno = EADDRNOTAVAIL;
    return -1;
  }
  const int fd = socket(found->ai_family, type | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (fd < 0 || bind(fd, found->ai_addr, found->ai_addrlen) != 0 ||
      (type == SOCK_STREAM && listen(fd, 4) != 0)) {
    freeaddrinfo(found);
    return -1;
  }
  freeaddrinfo(found);
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  char host[INET6_ADDRSTRLEN] = "";
  int port = 0;
  const bool v6 = bound.ss_family == AF_INET6;
  if (v6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&bound);
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    port = ntohs(in6->sin6_port);
  } else {
    const auto* in4 = reinterpret_cast<const sockaddr_in*>(&bound);
    inet_ntop(AF_INET, &in4->sin_addr, host, sizeof host);
    port = ntohs(in4->sin_port);
  }
  address = Opt.role->scheme;
  address.append(v6 ? "[" : "").append(host).append(v6 ? "]:" : ":").append(std::to_string(port));
  return fd;
}

bool CannotBind() {
  std::fprintf(stderr, "varlona-slave: %s port %d: %s\n", Opt.bind.c_str(), Opt.tcpPort,
               std::strerror(errno));
  return false;
}

bool OpenListener() {
  // A client gone mid-answer is no reason to stop.
  signal(SIGPIPE, SIG_IGN);
  return (Line.listener = Listen(SOCK_STREAM, Line.name)) >= 0 || CannotBind();
}

// The datagrams come to the line's own socket; there is no client to take.
bool OpenDatagramPort() {
  return (Line.fd = Listen(SOCK_DGRAM, Line.name)) >= 0 || CannotBind();
}

// Before a client sent settings, the line is taken to be set as the options say.
LineFit FitOfClientLine() {
  if (!ClientLine.set) return LineFit::Match;
  if (ClientLine.baud != (Opt.baud > 0 ? Opt.baud : 9600)) return LineFit::OtherSpeed;
  const bool fits = ClientLine.parity == Opt.parity && ClientLine.dataBits == Opt.dataBits &&
                    ClientLine.stopBits == Opt.stopBits;
  return fits ? LineFit::Match : LineFit::OtherFraming;
}

// A COM port command of the client taken as this line's setting when it is
// one the simulator knows; the value the line now has, as the answer.
std::vector<uint8_t> TakeComPortSetting(uint8_t command, const std::vector<uint8_t>& value) {
  const bool one = value.size() == 1;
  switch (command) {
    case kComSetBaudRate:
      if (value.size() == 4) {
        const int64_t baud = int64_t(value[0]) << 24 | value[1] << 16 | value[2] << 8 | value[3];
        if (OptionIndex(kBaudOptions, baud) >= 0) ClientLine.baud = baud;
      }
      ClientLine.set = true;
      return BaudRateValue(ClientLine.baud);
    case kComSetDataSize:
      if (one && (value[0] == 7 || value[0] == 8)) ClientLine.dataBits = value[0];
      return {static_cast<uint8_t>(ClientLine.dataBits)};
    case kComSetParity:
      if (one && ParityFromComPort(value[0]) >= 0) ClientLine.parity = ParityFromComPort(value[0]);
      return {ComPortParity(ClientLine.parity)};
    case kComSetStopSize:
      if (one && (value[0] == 1 || value[0] == 2)) ClientLine.stopBits = value[0];
      return {static_cast<uint8_t>(ClientLine.stopBits)};
    default:
      return value;
  }
}

// The server's side of Telnet: binary both ways and the COM port option
// taken, every other option refused, each COM port command confirmed.
void AnswerTelnet(const TelnetEvent& event) {
  std::vector<uint8_t> reply;
  const uint8_t option = event.option;
  if (event.command == kTelnetSb) {
    if (option != kOptionComPort || event.data.empty()) return;
    const std::vector<uint8_t> value(event.data.begin() + 1, event.data.end());
    const uint8_t command = event.data[0];
    reply = ComPortCommand(command + kComPortServer, TakeComPortSetting(command, value));
    if (Opt.verbose && command == kComSetStopSize) {
      std::fprintf(stderr, "line settings from the client: %lld %d%s%d\n",
                   static_cast<long long>(ClientLine.baud), ClientLine.dataBits,
                   OptionWithCode(kParityOptions, ClientLine.parity)->letter, ClientLine.stopBits);
    }
  } else if (event.command == kTelnetWill) {
    const bool take = option == kOptionBinary || option == kOptionComPort;
    reply = TelnetNegotiation(take ? kTelnetDo : kTelnetDont, option);
  } else if (event.command == kTelnetDo) {
    reply = TelnetNegotiation(option == kOptionBinary ? kTelnetWill : kTelnetWont, option);
  } else {
    return;
  }
  // Telnet's own bytes, not data: not doubled.
  if (write(Line.fd, reply.data(), reply.size()) < 0) return;
}

}  // namespace

const LineRole kNetworkRoles[5] = {
    {"--tcp", "tcp://", false, false, &kRtuFraming, OpenListener, nullptr},
    {"--rfc2217", "rfc2217://", true, false, &kRtuFraming, OpenListener, FitOfClientLine},
    {"--modbus-tcp", "modbus-tcp://", false, false, &kMbapFraming, OpenListener, nullptr},
    {"--udp", "udp://", false, true, &kRtuFraming, OpenDatagramPort, nullptr},
    {"--modbus-udp", "modbus-udp://", false, true, &kMbapFraming, OpenDatagramPort, nullptr},
};

const LineRole* RoleOfOption(const char* option) {
  for (const LineRole& role : kNetworkRoles) {
    if (std::strcmp(role.option, option) == 0) return &role;
  }
  return nullptr;
}

bool TakeNextClient() {
  const int client = accept4(Line.listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return false;
  if (Line.fd >= 0) close(Line.fd);
  Line.fd = client;
  const int on = 1;
  setsockopt(Line.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  Telnet = TelnetReader{};
  return true;
}

void TakeTelnet(const uint8_t* bytes, size_t n, std::vector<uint8_t>& data) {
  std::vector<TelnetEvent> events;
  TelnetRead(Telnet, bytes, n, data, events);
  for (const TelnetEvent& event : events) AnswerTelnet(event);
}
