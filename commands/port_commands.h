// The port buttons: taking the line settings from the controls, opening and
// closing the port with its status line, and the port scan into PortCombo.
#pragma once

#include <string>

// Every setting of the controls into LinkSettings.
void RefreshLinkSettings();
// Only those that a transaction on the open port reads: the slave id and the
// timeout. The line's own settings take effect at the next open.
void RefreshExchangeSettings();
// The state of the port; for an open one the line as it is now, and whether
// the top row shows other settings, which the next open takes.
void UpdateStatusLine();
void OpenPortCommand();
void ClosePortCommand();

// PortCombo refilled: the open port first, then the ports found, no two
// alike; a log line with the count. The field keeps its text.
void ScanPorts();
// The scan, then, in a field that holds no name, the first port found
// selected and taken as portName.
void ScanAndSelectPorts();
// The handler of ScanButton: ScanAndSelectPorts and a log line.
void ScanPortsCommand();
// A name as it is opened and as the port list compares names: blanks, tabs
// and line breaks around it dropped, its case kept, as Linux keeps it.
std::string NormalizePortName(const std::string& name);
bool PortListContains(const std::string& name);
