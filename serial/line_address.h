// What the port field names: a serial device, or a line to a device server
// or a Modbus server over the network, by TCP or by UDP.
#pragma once

#include <cstdint>
#include <string>

enum class LineKind {
  kSerial,    /* a terminal device: anything that is not one of the forms below */
  kTcp,       /* tcp://HOST:PORT, the RTU bytes through a TCP connection */
  kRfc2217,   /* rfc2217://HOST:PORT, the same with the Telnet COM port option */
  kModbusTcp, /* modbus-tcp://HOST[:PORT], MBAP frames to a Modbus TCP server */
  kUdp,       /* udp://HOST:PORT, each RTU frame in a datagram of its own */
  kModbusUdp, /* modbus-udp://HOST[:PORT], each MBAP frame in a datagram of its own */
};

// The port of Modbus over TCP and over UDP.
constexpr int kModbusTcpPort = 502;

struct LineAddress {
  LineKind kind = LineKind::kSerial;
  bool valid = true; /* false: a network form that is not well made (no host, no port) */
  std::string host;  /* a name or an address; an IPv6 address without its brackets */
  int port = 0;      /* 1..65535 */
};

// The address a port field names. A field that starts with one of the five
// schemes (in any case) is a network line, valid only as HOST:PORT with a
// port of 1 to 65535 (modbus-tcp:// and modbus-udp:// may leave it out for
// 502) and an IPv6 host in brackets; anything else is a serial device.
LineAddress ParseLineAddress(const std::string& field);
