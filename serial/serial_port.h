// The lines to a bus, whatever their kind: serial ports over POSIX termios
// (terminal_line.cpp) and, by the port field's network forms, TCP
// connections to device servers and Modbus TCP servers and UDP sockets to
// Modbus devices and gateways (network_line.cpp).
// Each kind is a row of the table of line kinds (line_backend.h), which
// these calls hand on to by the handle; the clock comes along (clock.h).
#pragma once

#include <cstdint>
#include <string>

#include "serial/clock.h"
#include "serial/line_address.h"
#include "serial/line_types.h"

// Open a terminal device for reading and writing, exclusively (also when
// running as root, and against a second open by this program), in raw mode.
// A name that is no character device is refused before anything is opened.
// baudRate, parity (0 none, 1 odd, 2 even) and dataBits: the codes of the
// tables in line_options.h. stopBits: 1.0 or 2.0.
// flowControl: 0, no RTS/CTS (RTS held inactive) and no XON/XOFF; any other
// code is refused.
// The queue sizes are the port interface's hints to the driver and have no
// effect here: Linux sizes a terminal's buffers itself and offers no call to
// change them.
// A USB-serial converter with a latency timer above 1 ms (FTDI and
// compatibles, 16 ms unless set otherwise) is asked for low latency, which
// its driver maps to a 1 ms timer: else it holds every answer up to the
// timer. A device without the timer or the request is left as it is.
// rs485: the driver switches the transmitter itself (kernel RS-485 mode,
// RTS active while sending); a device that refuses it fails the open.
// Whatever the open changed on the driver is put back at close, and on a
// failed open before it fails.
// A name of a network form (ParseLineAddress) is a network line instead:
// connected within connectTimeoutMs, and for rfc2217:// given the line
// settings, which the server must confirm within the same time; rs485 is
// refused for it.
// Returns kNoPort when the name is no terminal device, is in use, or refuses
// a setting, or the connection fails, and says why in LastOpenFailure.
SerialHandle SerialOpen(const std::string& name, int64_t baudRate, int64_t parity, int64_t dataBits,
                        float stopBits, int64_t flowControl, int64_t inputQueueSize,
                        int64_t outputQueueSize, bool rs485 = false,
                        int64_t connectTimeoutMs = kDefaultConnectTimeout);
// Open a terminal device only to listen to a bus that another master
// drives, as SerialOpen opens it without flow control (RTS held inactive)
// and without RS-485 mode: exclusively, in raw mode, its settings put back
// at close and by SerialReleaseAllPorts; a byte that arrives with a parity
// or framing error is dropped. Every SerialWrite on the handle fails with
// EPERM before any call to the system. A network form is refused
// (kListenNetwork).
SerialHandle SerialOpenListening(const std::string& name, int64_t baudRate, int64_t parity,
                                 int64_t dataBits, float stopBits);
// The kind of line a handle is; kSerial for a terminal and for a handle
// that is not open.
LineKind SerialLineKind(SerialHandle port);
// Whether the line carries datagrams (udp://, modbus-udp://): each write is
// one, each SerialRead takes the next one whole (at most n bytes of it, the
// rest dropped), and SerialBytesWaiting counts its bytes. False for a
// stream of bytes and for a handle that is not open.
bool SerialCarriesDatagrams(SerialHandle port);
// Timeouts in ms, multipliers in ms per byte. Only the write timeout
// (writeConstant + writeMultiplier x bytes) has an effect. The three read
// timeouts have nothing to bound here, since SerialRead takes only bytes
// already waiting and never blocks; the exchange keeps its own deadline.
void SerialSetTimeouts(SerialHandle port, int64_t readInterval, int64_t readConstant,
                       int64_t readMultiplier, int64_t writeConstant, int64_t writeMultiplier);
// The calls below work alike on every kind of line. A network line's bytes
// are the data of the stream: Telnet's doubled 0xFF taken as one byte and
// its commands taken out; one whose far end closed or reset the connection
// is gone as an unplugged device is.
// Received bytes not yet read; 0 for a port that is not open or has failed.
int64_t SerialBytesWaiting(SerialHandle port);
// Wait until received bytes are waiting or timeoutMicros have passed; true
// when bytes wait. A bound of 0 or less only looks. A port that is not open
// waits out the bound, so a caller that loops on this never spins; one that
// hangs up or fails returns false at once, and is gone from then on.
bool SerialWaitInput(SerialHandle port, int64_t timeoutMicros);
// True once the port has hung up or failed as a device that is unplugged
// does (POLLHUP, POLLERR or POLLNVAL; EIO, ENXIO or ENODEV from a read, a
// write or the count of bytes waiting), or a network line whose far end
// closed or reset the connection; it stays so until closed, and
// LastLineLoss says how it went. False for a handle that is not open.
bool SerialPortGone(SerialHandle port);
// Microseconds that n characters take on the wire at the line settings the
// port was opened with; 0 for a port that is not open and for a network
// line, whose bytes come as the network brings them.
int64_t SerialWireTimeMicros(SerialHandle port, int64_t n);
// The line an open port has now; all 0 for a port that is not open and for
// a network line without line settings (tcp://, modbus-tcp://).
SerialLine SerialLineOf(SerialHandle port);
// Give an open port another line, as SerialOpen sets one, keeping its data
// bits unless line names them (above 0); what waits in the driver's buffers is dropped, as it was
// received or would go out at the old line. False, with the line as it was, when the device refuses
// it or the port is not open. An rfc2217:// server is sent the settings and must confirm each
// within the time the open had (else false, and LastOpenFailure says why, as at an open); a network
// line without settings has none to change and gives false.
bool SerialSetLine(SerialHandle port, const SerialLine& line);
// The framing and parity errors that the driver has counted on the port
// since it was opened (TIOCGICOUNT); false when it counts none (a
// pseudo-terminal, a driver without the request).
bool SerialLineErrors(SerialHandle port, int64_t* framing, int64_t* parity);
// Read up to n waiting bytes without blocking; 0 on failure.
int64_t SerialRead(SerialHandle port, uint8_t* buffer, int64_t n);
// Send n bytes within the write timeout and return once they have left: on
// a device with a serial driver, when its output queue and transmitter are
// empty and not before the bytes' wire time from the first one taken; on a
// pseudo-terminal, which has no line rate, when they are handed over. The
// count sent, less than n on failure.
int64_t SerialWrite(SerialHandle port, const uint8_t* buffer, int64_t n);
// errno of the last SerialRead or SerialWrite on any handle: 0 when it
// worked, EBADF for a handle that is no open port, ETIMEDOUT for a write not
// sent within its timeout.
int SerialLastError();
// Put back the settings found at open and close the port.
void SerialClose(SerialHandle port);
// Put back what the open changed on every open port as SerialClose does,
// and close the terminals, with only the calls a signal handler may make:
// for a process that a fault is ending, whose sockets the system closes.
// The tables of lines are left as they are.
void SerialReleaseAllPorts();

// The latency timer of the USB-serial converter behind a device name, in
// ms, as it stands now; 0 when it has none.
int SerialLatencyTimerMs(const std::string& name);
