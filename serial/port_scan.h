// Filling the port list with the serial ports that can be opened.
#pragma once

#include <string>

// Where the scan looks for candidates: the tty class in sysfs, and the device
// folder their names are opened in. Tests point both at folders of their own.
extern std::string PortScanSysRoot;
extern std::string PortScanDevRoot;

void ScanPorts();
int ProbePort(const std::string& name);
bool PortListContains(const std::string& name);
std::string NormalizePortName(const std::string& name);
// The scan, then the first port found selected and taken as portName.
void ScanAndSelectPorts();
// The handler of ScanButton: ScanAndSelectPorts and a log line.
void ScanPortsCommand();
