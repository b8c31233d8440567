// What the read and write commands share: the address and value texts, the
// summaries and value lines of the log, the request line, the failure
// report, and the refusals of what the operator typed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An address as "0x000A (10)", a value as "$03E8 (1000)".
std::string AddressText(uint16_t address);
std::string ValueText(uint16_t value);
// "OK: FC03 – 8 Register ab 0x0064 (100)", the summary of a block of
// registers, or with another unit ("Coils") of a block of bits.
std::string BlockSummary(const char* function, int count, uint16_t start,
                         const char* unit = "Register");
// The summaries of the single writes: "OK: FC06 – Reg 0x000A (10) :=
// $03E8 (1000)", "OK: FC05 – Coil 0x0003 (3) := EIN".
std::string RegisterWriteSummary(uint16_t address, uint16_t value);
std::string CoilWriteSummary(uint16_t address, bool on);
// What they wrote, after the dash: "Reg 0x000A (10) := $03E8 (1000)".
std::string RegisterWritten(uint16_t address, uint16_t value);
std::string CoilWritten(uint16_t address, bool on);
// "Reg 10 UND $00F2 ODER $0025": a masked write of FC 22.
std::string MaskWritten(uint16_t address, uint16_t andMask, uint16_t orMask);
// The first count values as log lines, addresses counting on from start past
// 65535 to 0: registers six to a line as "0xAAAA (a) = $VVVV (v)", bits (0
// or 1) sixteen to a line as "0xAAAA (a) = b".
void LogValueLines(uint16_t start, const std::vector<uint16_t>& values, int count, bool bits);
// The same lines, not logged.
std::vector<std::string> ValueLines(uint16_t start, const std::vector<uint16_t>& values, int count,
                                    bool bits);
// The values on one of those lines, and their number.
int ValuesPerLine(bool bits);
int ValueLineCount(int count, bool bits);
// One of those lines: the n values from start, at most ValuesPerLine.
std::string ValueLine(uint16_t start, const uint16_t* values, int n, bool bits);
// The request of length bytes in TxFrame as the "TX" line, with the bytes
// dropped before it (LastDiscarded) on a line of their own.
void LogRequestLines(int64_t length);
// LogRequestLines, painted at once so that the request is seen while the
// answer is awaited.
void LogRequest(int64_t length);
// "! " and the text of a failed transaction in the log, then the bytes
// sent of a request that did not go out whole, the bytes received, if any,
// with the hints they give. Where pointToCause, a request that got no answer
// at all adds the hint that leads to the diagnosis; true when it did.
bool LogFailure(int code, bool pointToCause = false);
// From now on each answer dropped because it answered an earlier request
// gets its line in the log, "Verspätete Antwort verworfen (Transaktion N).";
// called once at start-up.
void LogLateAnswers();
// LogFailure pointing to the cause, then ShowFailure.
void ReportFailure(int code);
// The text of a failed transaction in a box. A port that is gone is closed
// first, as by the close button. For a command that logs its own end
// between LogFailure and this.
void ShowFailure(int code);
// The note box shown instead of a command when no port is open; true when shown.
bool RefuseWithoutPort();
// After RefreshLinkSettings: the note box shown instead of a command that
// is no write when "Slave-ID" is 0, the broadcast id; true when shown.
bool RefuseBroadcast();
// After a successful write: for a broadcast (slave id 0) the log's
// "OK: FC16 an alle Slaves (Broadcast), keine Antwort erwartet" and the
// bytes that came in the turnaround as an answer that answers nothing, and
// true; false for a write to one slave, which logs its answer itself.
bool LogBroadcast(const std::string& function);
// The highest register or coil address.
constexpr int64_t kHighestAddress = 65535;
// A number is sent to a device only as the operator plainly typed it: a
// whole number from lowest to highest. Otherwise shows the note that names
// what the text should be and returns true.
bool RefuseNumber(const std::string& text, const std::string& name, int64_t lowest,
                  int64_t highest);
// Each value of a typed list, numbered from 1 as ParseValueList counts them,
// checked by refusePiece, which shows its note and returns true for a value
// it refuses; true at the first refused.
bool RefuseList(const std::string& text,
                bool (*refusePiece)(const std::string& piece, int position));
