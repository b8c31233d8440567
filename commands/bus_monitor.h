// The tab "Mithören": listening to a bus that another master drives, on
// the port in "Port" at the top row's settings, opened by the tab itself
// and never written to. What the port brings is read in turns of the event
// loop, cut into frames, paired into transactions and timed; each
// transaction becomes a row of MonitorList and its lines in the log. The
// line's settings can be found from the traffic alone, and what was heard
// saved as a capture file for Wireshark.
#pragma once

#include <functional>
#include <string>

bool MonitorRunning();
// The handler of MonitorButton: listening started, or ended.
void MonitorCommand();
// End the listening or the search of the settings, with what is left of
// the bytes heard; nothing when neither runs.
void StopMonitor();
// The handlers of the port's input and of the monitor's timer.
void MonitorInputCommand();
void MonitorTimerCommand();
// The handler of DetectSettingsButton: the search of the settings started,
// or ended.
void DetectSettingsCommand();
// The handlers of "Als pcap speichern..." and "Liste leeren".
void SaveCaptureCommand();
void ClearMonitorCommand();
// Selecting a row of MonitorList selects its lines in the log: alone when
// the row is selected alone, added to the lines selected when it is added
// to other rows.
void MonitorRowCommand();
// Selecting a line of a transaction heard in the log (its BUS lines and the
// decoded ones below them) selects its row of MonitorList.
void MonitorLogLineCommand();
// The note box shown instead of a command that would use the line while
// the tab listens; true when shown.
bool RefuseWhileListening();
// The frames of MonitorList's rows as a pcap file, a piece at a time for
// TkSaveFile: the header, then the frames of some thousand rows at each
// call, so that a day of them is never held twice.
std::function<bool(std::string& piece)> CapturePieces();
