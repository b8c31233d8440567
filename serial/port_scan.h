// Port discovery: the serial devices of the system that open now.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Where the scan looks for candidates: the tty class in sysfs, and the device
// folder their names are opened in. Tests point both at folders of their own.
extern std::string PortScanSysRoot;
extern std::string PortScanDevRoot;

struct FoundPort {
  std::string name;        /* the path to open, e.g. /dev/ttyUSB0 */
  std::string description; /* the driver behind it (ftdi_sio, cdc_acm, serial8250); may be "" */
};

// The candidates that open, in natural order of their names (ttyS2 before
// ttyS10); at most 64 candidates are looked at. One for which skip is true
// is neither probed nor returned: the caller lists it already (the open
// port, held by this program, would not open a second time).
std::vector<FoundPort> FindSerialPorts(const std::function<bool(const std::string&)>& skip);
