// The register values as the device means them: signed, 32-bit integers and
// floats over two registers in four byte orders, binary. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The entries of FormatCombo, in its order. A, B, C, D are the bytes of a
// pair of registers: A the high byte of the first, D the low byte of the
// second, so ABCD is the big-endian order of the Modbus protocol.
enum class ValueFormat {
  HexDecimal, /* the raw columns only, no "Wert" */
  Signed16,
  Int32ABCD,
  Int32CDAB,
  Float32ABCD,
  Float32CDAB,
  Float32BADC,
  Float32DCBA,
  Binary,
};

// The captions of FormatCombo, one per ValueFormat in its order.
extern const char* const kValueFormatCaptions[9];

// The format of a FormatCombo index; HexDecimal outside the entries.
ValueFormat ValueFormatAt(int index);

// The 32 bits of a pair of registers in a byte order of the 32-bit formats.
uint32_t JoinRegisters(uint16_t first, uint16_t second, ValueFormat format);
// The two registers that hold the 32 bits of a value in a byte order of the
// 32-bit formats: the reverse of JoinRegisters.
void SplitRegisters(uint32_t bits, ValueFormat format, uint16_t& first, uint16_t& second);
// True for the formats that give a value two registers.
bool IsWideFormat(ValueFormat format);
bool IsFloatFormat(ValueFormat format);
// The registers one value of format takes.
int FormatRegisters(ValueFormat format);
// The value that the first FormatRegisters(format) registers hold in format,
// as a number: unsigned for "Hex / Dezimal" and "Binär".
double FormatNumber(ValueFormat format, const uint16_t* registers);
// The whole numbers an integer format holds, as the "Wert" column reads
// them; a float format holds none (lowest above highest).
struct WholeRange {
  int64_t lowest, highest;
};
WholeRange FormatWholeRange(ValueFormat format);
// The registers of a value in format: a whole number within its range, or
// a float for a float format.
std::vector<uint16_t> EncodeWhole(ValueFormat format, int64_t value);
std::vector<uint16_t> EncodeFloat(ValueFormat format, float value);
// The kind of number a format reads, as a refusal names it: "32 Bit
// Gleitkomma", "32 Bit ganzzahlig"; and the format as the log names it
// after the values: "32 Bit Gleitkomma, ABCD".
std::string FormatKind(ValueFormat format);
std::string FormatLogName(ValueFormat format);

// The registers of the pieces of a value list typed in a 32-bit format, two
// per value in its byte order, into registers: an integer from -2147483648
// to 4294967295 in the forms of the value fields, or a float with "," or "."
// as its decimal sign that is finite in 32 bits. Returns 0 when all fit in
// at most maxRegisters, else the place (from 1) of the first value that
// does not fit its format or no longer fits the registers.
int EncodeWideValues(const std::vector<std::string>& pieces, ValueFormat format, int maxRegisters,
                     std::vector<uint16_t>& registers);

// Microseconds as milliseconds with one decimal and a decimal comma: "12,5".
std::string MillisecondsText(int64_t micros);
// A float as RealText writes it.
std::string FloatText(float value);
// 16 binary digits in groups of four: "0100 0000 0100 1001".
std::string BinaryText(uint16_t value);

// The "Wert" cell of each of the first count registers. A 32-bit value
// stands on the first register of its pair and the second's cell is empty;
// an odd last register reads "—". HexDecimal gives no cells.
std::vector<std::string> FormatValues(ValueFormat format, const std::vector<uint16_t>& values,
                                      int count);
