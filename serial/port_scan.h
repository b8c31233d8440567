// Port discovery: the serial devices of the system, found in sysfs without
// opening any of them, and what sysfs says of each.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Where the scan looks: the tty class in sysfs, and the device folder the
// names are opened in (its serial/by-id holds the stable names). Tests point
// them at folders of their own.
extern std::string PortScanSysRoot;
extern std::string PortScanDevRoot;

// What sysfs says of a port; each "" (or empty) where it says nothing.
struct PortFacts {
  std::string product;                  /* a USB device's manufacturer and product */
  std::string serialNumber;             /* a USB device's serial number */
  std::string usbId;                    /* a USB device's vendor and product id, "0403:6001" */
  std::string driver;                   /* the kernel driver: "ftdi_sio", "cdc_acm", "serial8250" */
  std::vector<std::string> stableNames; /* the links under serial/by-id that lead to it */
};

struct FoundPort {
  std::string name; /* the path to open, under its kernel name: /dev/ttyUSB0 */
  PortFacts facts;  /* what sysfs says of it (DescribePort) */
};

// The candidates with a real device behind them, in natural order of their
// names (ttyS2 before ttyS10); at most 64 candidates are looked at. A
// candidate is a tty with a device node and a device in sysfs: a USB-serial
// converter, a CDC-ACM device, or a UART whose type is known (the ports a
// UART driver only reserves are dropped before the bound). One whose
// device node another program holds a lock on is left out, as is one for
// which skip is true (the caller lists it already). Nothing is opened: an
// open raises DTR and RTS, and that resets many boards.
std::vector<FoundPort> FindSerialPorts(const std::function<bool(const std::string&)>& skip);
// What sysfs says of the device a path names (a by-id link or a kernel
// name); nothing when it knows nothing of it, as of a pseudo-terminal.
PortFacts DescribePort(const std::string& path);
// True when both paths name one character device, by its device number,
// whatever names or links lead to it.
bool SameDevice(const std::string& a, const std::string& b);
