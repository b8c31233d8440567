// The operator's read and write commands, for registers and for bits, and
// the log texts they share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void ReadCommand();
void WriteSingleCommand();
void WriteMultiCommand();
void WriteSingleCoilCommand();
void WriteMultiCoilCommand();
// The part of ReadCommand that reads bits with function 01 or 02, once the
// port is open, the settings are refreshed and the count is checked: the
// bits read into the log and the result list.
void ReadBitBlock(uint8_t function, uint16_t start, uint16_t count);
// The answer of a good bit read in the log: the "RX" line, the summary and
// the bit lines.
void LogBitAnswer(uint8_t function, uint16_t start, const std::vector<uint8_t>& bits, int count);

// Four upper-case hexadecimal digits with leading zeros: "03E8".
std::string Hex4(uint16_t value);
// An address as "0x000A (10)", a value as "$03E8 (1000)".
std::string AddressText(uint16_t address);
std::string ValueText(uint16_t value);
// "OK: FC03 – 8 Register ab 0x0064 (100)", the summary of a block of
// registers, or with another unit ("Coils") of a block of bits.
std::string BlockSummary(const char* function, int count, uint16_t start,
                         const char* unit = "Register");
// The first count values as log lines of up to six entries
// "0xAAAA (a) = $VVVV (v)", addresses counting on from start past 65535 to 0.
void LogRegisterLines(uint16_t start, const std::vector<uint16_t>& values, int count);
// The result list emptied and filled with the first count values, a row per
// register: address in hex and decimal, value in hex and decimal, and the
// "Wert" column when FormatCombo asks for it.
void FillResultList(uint16_t start, const std::vector<uint16_t>& values, int count);
// The same for the first count bits, 0 or 1 each: lines of up to sixteen
// entries "0xAAAA (a) = b", and rows with the bit in both value columns.
void LogBitLines(uint16_t start, const std::vector<uint8_t>& bits, int count);
void FillResultListWithBits(uint16_t start, const std::vector<uint8_t>& bits, int count);
// The request of length bytes in TxFrame as the "TX" line, with the bytes
// dropped before it (LastDiscarded) on a line of their own.
void LogRequestLines(int64_t length);
// LogRequestLines, painted at once so that the request is seen while the
// answer is awaited.
void LogRequest(int64_t length);
// "! " and the text of a failed transaction in the log, then the bytes
// sent of a request that did not go out whole, the bytes received, if any,
// with the hints they give.
void LogFailure(int code);
// LogFailure, then the text in a box. A port that is gone is then closed as
// by the close button.
void ReportFailure(int code);
// The answer of a good read in the log: the "RX" line, the summary and the
// register lines.
void LogReadAnswer(uint8_t function, uint16_t start, const std::vector<uint16_t>& values,
                   int count);
// The note box shown instead of a command when no port is open; true when shown.
bool RefuseWithoutPort();
// The highest register or coil address.
constexpr int64_t kHighestAddress = 65535;
// A number is sent to a device only as the operator plainly typed it: a
// whole number from lowest to highest. Otherwise shows the note that names
// what the text should be and returns true.
bool RefuseNumber(const std::string& text, const std::string& name, int64_t lowest,
                  int64_t highest);
