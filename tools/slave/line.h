// The line the simulator serves: the terminal (a pseudo-terminal or a
// serial device), a TCP port whose clients speak RTU (or ASCII), RTU in
// Telnet or Modbus TCP, or a UDP port whose datagrams carry RTU or MBAP
// frames. Each kind is one row, with how it opens and how its settings are
// checked.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RequestFraming;

// How the line as the master set it meets this slave's settings.
enum class LineFit { Match, OtherSpeed, OtherFraming };

struct LineRole {
  const char* option; /* the option that picks it with a port, "--tcp"; nullptr: the terminal */
  const char* scheme; /* the address's scheme in the port field, "tcp://" */
  bool telnet;        /* the data in Telnet, with the COM port option */
  bool datagrams;     /* UDP: each datagram one request, each answer one datagram */
  const RequestFraming* framing;
  bool (*open)(); /* open Line; false after saying why on stderr */
  // How the line's settings meet the options', for --line-check; nullptr:
  // the line has none of its own.
  LineFit (*fit)();
};
extern const LineRole kTerminalRole;
extern const LineRole kNetworkRoles[5];

// The network role an option names, nullptr for none.
const LineRole* RoleOfOption(const char* option);

// The descriptors of the line, written by its role's open and by ServeLine.
struct LineRecord {
  int fd = -1;             /* requests in, answers out: the pseudo-terminal's master end, the
                              device or the client's connection; -1 while there is none */
  int listener = -1;       /* a network role's listening socket */
  int farEnd = -1;         /* the pseudo-terminal's other end, whose settings the master set,
                              kept open so that the master never reads a hang-up between two
                              opens of the device by the tool */
  std::string name;        /* the device or the address, for the port field */
  sockaddr_storage peer{}; /* a datagram role's last client, whom the answers go to */
  socklen_t peerLength = 0;
};
extern LineRecord Line;

// Open the line of Opt.role; false after saying why on stderr.
bool OpenLine();
// How the requests and answers of the line are framed: the role's, and with
// --ascii ASCII where the role's is RTU.
const RequestFraming& LineFraming();
// Take requests off the line and serve each, until a stop signal.
void ServeLine();
// Write n bytes to the line whole, Telnet's 0xFF doubled; false when it failed.
bool WriteLine(const uint8_t* bytes, size_t n);
void CloseLine();
// How the line fits under --line-check; Match without it.
LineFit FitOfLine();
// The terminal interface's code of the simulator's rate, 9600 without one.
unsigned OwnSpeed();
// How the settings that the program on a pseudo-terminal's other end set,
// read on that end's descriptor, meet the options'.
LineFit FitOfFarEnd(int farEnd);
// A pseudo-terminal, raw from the start so that nothing is echoed or
// translated before the master sets its own line settings: its two ends and
// the name of the far one; false, told, when there is none.
bool OpenRawPty(int& fd, int& farEnd, std::string& name);
// A symbolic link at link to target, one there before replaced; false,
// told, when it cannot be made.
bool LinkTo(const std::string& target, const std::string& link);

// network.cpp, for ServeLine: a new client takes the line over from the
// one before (true when one came); the bytes of a Telnet stream, the data
// appended to data and the negotiations answered.
bool TakeNextClient();
void TakeTelnet(const uint8_t* bytes, size_t n, std::vector<uint8_t>& data);
