// Lines over the network: a TCP connection to a device server, plain or with
// the Telnet COM port option, or to a Modbus TCP server. Of the product code
// only network_line.cpp includes the socket headers; serial_port.cpp hands
// the calls of a network line's handle over to these.
#pragma once

#include <cstdint>
#include <string>

#include "serial/line_address.h"
#include "serial/line_types.h"

// Connect to the address that name gave within timeoutMs (the host name's
// lookup included) and, for the COM port option, hand the server the line
// settings and have it confirm them within the same time, which a change of
// them later has too. The handle is the socket's descriptor; kNoPort with
// LastOpenFailure saying why.
SerialHandle NetworkOpen(const std::string& name, const LineAddress& address, int64_t baudRate,
                         int64_t parity, int64_t dataBits, float stopBits, int64_t timeoutMs);
// True for a handle that NetworkOpen gave and that is not closed.
bool IsNetworkLine(SerialHandle line);
LineKind NetworkLineKind(SerialHandle line);
void NetworkSetWriteTimeout(SerialHandle line, int64_t writeConstant, int64_t writeMultiplier);
int64_t NetworkBytesWaiting(SerialHandle line);
bool NetworkWaitInput(SerialHandle line, int64_t timeoutMicros);
// True once the far end closed or reset the connection or it failed;
// LastLineLoss said why at that moment.
bool NetworkLineGone(SerialHandle line);
// Both leave in *error the errno of their failure, 0 when they worked, as
// SerialLastError tells it.
int64_t NetworkRead(SerialHandle line, uint8_t* buffer, int64_t n, int* error);
int64_t NetworkWrite(SerialHandle line, const uint8_t* buffer, int64_t n, int* error);
SerialLine NetworkLineOf(SerialHandle line);
bool NetworkSetLine(SerialHandle line, const SerialLine& settings);
void NetworkClose(SerialHandle line);
