// Serial ports over POSIX termios: the terminal's row of the table of line
// kinds, and the seam to the driver that tests put a double in. Of the
// product code only terminal_line.cpp includes <termios.h>; the slave side
// of the line in tools/ and tests/ sets up its own end with it.
#pragma once

#include <string>

#include "serial/line_backend.h"

// A terminal device, as SerialOpen in serial_port.h tells it.
extern const LineBackend kTerminalLine;

// Where the latency timers of USB-serial converters are found:
// <root>/<kernel name>/latency_timer, in ms. Tests point it at a folder.
extern std::string UsbSerialSysRoot;
// The latency timer of the USB-serial converter behind a device name, in
// ms, as it stands now; 0 when it has none.
int TerminalLatencyTimerMs(const std::string& name);
// Every request of the open and the close to the driver goes through this:
// the line settings (TCGETS and TCSETS, with the C library's termios, so
// that they reach tcgetattr and tcsetattr), the modem lines (TIOCMBIC), the
// serial structures (TIOCGSERIAL, TIOCSSERIAL, TIOCGRS485, TIOCSRS485), the
// line's error counters (TIOCGICOUNT) and, after a write, the bytes still in
// the driver's output queue (TIOCOUTQ). It is ioctl, and tests put a
// double of a driver in its place. It returns ioctl's result.
using SerialDriverCall = int (*)(int fd, unsigned long request, void* data);
extern SerialDriverCall SerialDriverIoctl;
int SystemIoctl(int fd, unsigned long request, void* data);
