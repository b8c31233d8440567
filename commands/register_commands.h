// The operator's read and write commands, and the log texts they share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void ReadCommand();
void WriteSingleCommand();
void WriteMultiCommand();

// An address as "0x000A (10)", a value as "$03E8 (1000)".
std::string AddressText(uint16_t address);
std::string ValueText(uint16_t value);
// "OK: FC03 – 8 Register ab 0x0064 (100)", the summary of a block of registers.
std::string BlockSummary(const char* function, int count, uint16_t start);
// The first count values as log lines of up to six entries
// "0xAAAA (a) = $VVVV (v)", addresses counting on from start past 65535 to 0.
void LogRegisterLines(uint16_t start, const std::vector<uint16_t>& values, int count);
// The result list refilled with the first count values, a row per register:
// address in hex and decimal, value in hex and decimal.
void FillResultList(uint16_t start, const std::vector<uint16_t>& values, int count);
// The request of length bytes in TxFrame as the "TX" line, painted at once so
// that it is seen while the answer is awaited.
void LogRequest(int64_t length);
// "! " and the text of a failed transaction in the log, then the same text in a box.
void ReportFailure(int code);
// The note box shown instead of a command when no port is open; true when shown.
bool RefuseWithoutPort();
