// Lines over the network: a TCP connection to a device server, plain or with
// the Telnet COM port option, or to a Modbus TCP server, and a UDP socket
// connected to a device or a gateway; their rows of the table of line kinds. Of the product code
// only network_line.cpp includes the socket headers.
#pragma once

#include "serial/line_backend.h"

// tcp://: the RTU bytes through the connection as they are.
extern const LineBackend kTcpLine;
// rfc2217://: the same with Telnet's framing, and the line settings handed
// to the server at the open and at a change, which it must confirm within
// the open's timeout.
extern const LineBackend kRfc2217Line;
// modbus-tcp://: MBAP frames, as the stream carries them.
extern const LineBackend kModbusTcpLine;
// udp:// and modbus-udp://: RTU or MBAP frames, one in each datagram, and
// only the datagrams from the address named.
extern const LineBackend kUdpLine;
extern const LineBackend kModbusUdpLine;
