// Telnet as a device server with the COM port control option speaks it:
// data bytes with each 0xFF doubled, option negotiation, and the option's
// subnegotiations that carry the line settings. Pure functions over bytes,
// shared by the network line and the simulator's server side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint8_t kTelnetIac = 255; /* interpret as command; doubled, a data byte 0xFF */
constexpr uint8_t kTelnetDont = 254;
constexpr uint8_t kTelnetDo = 253;
constexpr uint8_t kTelnetWont = 252;
constexpr uint8_t kTelnetWill = 251;
constexpr uint8_t kTelnetSb = 250; /* subnegotiation begins */
constexpr uint8_t kTelnetSe = 240; /* subnegotiation ends */

constexpr uint8_t kOptionBinary = 0;
constexpr uint8_t kOptionSuppressGoAhead = 3;
constexpr uint8_t kOptionComPort = 44;

// The COM port option's commands from the client; the server answers each
// with the command plus kComPortServer and the value it now uses.
constexpr uint8_t kComSetBaudRate = 1; /* 4 bytes, big-endian bits per second */
constexpr uint8_t kComSetDataSize = 2; /* 1 byte: 5 to 8 */
constexpr uint8_t kComSetParity = 3;   /* 1 byte: 1 none, 2 odd, 3 even */
constexpr uint8_t kComSetStopSize = 4; /* 1 byte: 1 one, 2 two */
constexpr uint8_t kComSetControl = 5;  /* 1 byte: 1 no flow control */
constexpr uint8_t kComPortServer = 100;

// The longest subnegotiation a reader keeps, its option byte included. Of
// the COM port option's, SET-BAUDRATE's is the longest of fixed length (the
// option, the command and 4 bytes) and the notices have 1 byte; only
// SIGNATURE carries free text, a server's name and version. 256 bytes hold
// that many times over, and a subnegotiation whose IAC SE never comes
// (garbage, or a server gone astray) holds no more than that; its bytes are
// no data all the same, up to its end.
constexpr size_t kTelnetSubnegotiationMax = 256;

// Where a reader stands between two calls: a command or subnegotiation may
// be cut anywhere by the segments of the stream.
struct TelnetReader {
  enum class State : uint8_t { kData, kIac, kOption, kSub, kSubIac } state = State::kData;
  uint8_t command = 0;      /* kOption: the WILL, WONT, DO or DONT awaiting its option */
  std::vector<uint8_t> sub; /* kSub: the subnegotiation so far, its 0xFF bytes undoubled */
  bool overlong = false;    /* kSub: past kTelnetSubnegotiationMax; read to its end, then dropped */
};

// A negotiation or a subnegotiation received.
struct TelnetEvent {
  uint8_t command;           /* kTelnetWill, kTelnetWont, kTelnetDo, kTelnetDont or kTelnetSb */
  uint8_t option;            /* the option it names */
  std::vector<uint8_t> data; /* kTelnetSb: the bytes after the option */
};

// Read n bytes of the stream: data bytes are appended to data, negotiations
// and subnegotiations to events, any other command is dropped, and so is a
// subnegotiation longer than kTelnetSubnegotiationMax.
void TelnetRead(TelnetReader& reader, const uint8_t* bytes, size_t n, std::vector<uint8_t>& data,
                std::vector<TelnetEvent>& events);
// Append n data bytes to out with each 0xFF doubled.
void TelnetEscape(const uint8_t* bytes, size_t n, std::vector<uint8_t>& out);
// IAC command option.
std::vector<uint8_t> TelnetNegotiation(uint8_t command, uint8_t option);
// IAC SB COM-PORT command value IAC SE, the value's 0xFF bytes doubled.
std::vector<uint8_t> ComPortCommand(uint8_t command, const std::vector<uint8_t>& value);
// The value of a COM port command for a line setting: baudRate 4 bytes
// big-endian; parity code (0 none, 1 odd, 2 even) as the option's 1, 2, 3.
std::vector<uint8_t> BaudRateValue(int64_t baudRate);
uint8_t ComPortParity(int64_t parity);
// The reverse: a parity code for the option's value, -1 for one the tool
// has no code for (mark, space).
int64_t ParityFromComPort(uint8_t value);
