// The register values as the device means them: signed and unsigned
// integers and floats of 16, 32 and 64 bits in every byte order, binary,
// BCD and text. The format table and pure functions over it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The entries of FormatCombo, in its order. A, B, C, D ... are the bytes of
// a value from its highest on, so ABCD and ABCDEFGH are the big-endian
// order of the Modbus protocol: A the high byte of the first register.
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
  Int32BADC,
  Int32DCBA,
  UInt32ABCD,
  UInt32CDAB,
  UInt32BADC,
  UInt32DCBA,
  Int64ABCDEFGH,
  Int64GHEFCDAB,
  Int64BADCFEHG,
  Int64HGFEDCBA,
  UInt64ABCDEFGH,
  UInt64GHEFCDAB,
  UInt64BADCFEHG,
  UInt64HGFEDCBA,
  Float64ABCDEFGH,
  Float64GHEFCDAB,
  Float64BADCFEHG,
  Float64HGFEDCBA,
  Text,
  TextSwapped,
  Bcd,
};

// What the bits of a value mean.
enum class NumberKind : uint8_t {
  Raw,      /* the register as it is, unsigned */
  Signed,   /* two's complement */
  Unsigned, /* binary, no sign */
  Float,    /* IEEE 754, single or double precision */
  Binary,   /* the register's 16 bits as digits */
  Bcd,      /* four decimal digits, one per nibble */
  Text,     /* two Latin-1 characters per register, the whole block one text */
};

// One entry of FormatCombo.
struct FormatRow {
  const char* caption;
  NumberKind kind;
  int registers;      /* per value: 1, 2 or 4; a text takes every register of the block */
  bool wordsReversed; /* the last register holds the highest bytes: CDAB, GHEFCDAB */
  bool bytesSwapped;  /* each register holds its two bytes low first: BADC, "Bytes getauscht" */
};
constexpr int kValueFormatCount = int(ValueFormat::Bcd) + 1;
extern const FormatRow kValueFormats[kValueFormatCount];

inline const FormatRow& FormatRowOf(ValueFormat format) {
  return kValueFormats[int(format)];
}
inline const char* FormatCaption(ValueFormat format) {
  return FormatRowOf(format).caption;
}

// The format of a FormatCombo index; HexDecimal outside the entries.
ValueFormat ValueFormatAt(int index);

// The formats of the list write's WriteFormatCombo: every one but "Binär",
// whose digits the raw format takes after "%"; and the format of its index.
bool IsWriteFormat(ValueFormat format);
ValueFormat WriteFormatAt(int index);

// The bits of the value that the first FormatRegisters(format) registers
// hold in the byte order of format, the highest byte of the value highest.
uint64_t JoinRegisters(ValueFormat format, const uint16_t* registers);
// The registers that hold bits in the byte order of format: the reverse of
// JoinRegisters.
void SplitRegisters(ValueFormat format, uint64_t bits, uint16_t* registers);
bool IsFloatFormat(ValueFormat format);
bool IsTextFormat(ValueFormat format);
// True for the formats whose write list takes typed numbers ("3,5" a float,
// "4294967295" an unsigned 32-bit integer), separated by ";" and blanks: every
// format of more than one register, and BCD.
bool IsTypedListFormat(ValueFormat format);
// The registers one value of format takes; 1 for a text, as many as
// there are registers.
int FormatRegisters(ValueFormat format);
// The value that the first FormatRegisters(format) registers hold in format,
// as a number: unsigned for "Hex / Dezimal" and "Binär", NaN for a BCD with
// a nibble above 9 and for a text.
double FormatNumber(ValueFormat format, const uint16_t* registers);
// The same exactly for a signed format, to 64 bits.
int64_t FormatSigned(ValueFormat format, const uint16_t* registers);
// The whole numbers an integer format holds, as the "Wert" column reads
// them; a float or text format holds none (lowest above highest).
struct WholeRange {
  int64_t lowest;
  uint64_t highest;
};
WholeRange FormatWholeRange(ValueFormat format);
// The registers of a value in format: a number rounded to a whole number
// within FormatWholeRange, or any finite number in a float format (a
// double rounded to its nearest float in 32 bits). False when it does not
// fit; registers is then left as it was.
bool EncodeNumber(ValueFormat format, double value, std::vector<uint16_t>& registers);
// The kind of number a format reads, as a refusal names it: "32 Bit
// Gleitkomma", "64 Bit ohne Vorzeichen"; and the format as the log names it
// after the values: "32 Bit Gleitkomma, ABCD".
std::string FormatKind(ValueFormat format);
std::string FormatLogName(ValueFormat format);

// The registers of one value typed in a typed-list format, appended to
// registers: a whole number in the forms of the value fields within the
// format's range (a signed format also takes its bits typed as unsigned,
// -1 or 4294967295 in 32 bits), a decimal number with "," or "." as its
// decimal sign that is finite in the format's precision, or the value of
// four decimal digits of BCD. False when it does not fit.
bool EncodeTypedValue(const std::string& piece, ValueFormat format,
                      std::vector<uint16_t>& registers);
// The registers of the pieces of a typed value list: 0 when all fit in at
// most maxRegisters, else the place (from 1) of the first value that does
// not fit its format or no longer fits the registers.
int EncodeTypedValues(const std::vector<std::string>& pieces, ValueFormat format, int maxRegisters,
                      std::vector<uint16_t>& registers);
// The registers of a text typed in a text format: its characters in
// Latin-1, "\xNN" for the byte NN, two per register, the last padded with
// NUL. "" when it fits in maxRegisters, else why not.
std::string EncodeText(const std::string& typed, ValueFormat format, int maxRegisters,
                       std::vector<uint16_t>& registers);

// Microseconds as milliseconds with one decimal and a decimal comma: "12,5".
std::string MillisecondsText(int64_t micros);
// A float as RealText writes it, a double with up to 15 significant
// digits: "3,14159265358979".
std::string FloatText(float value);
std::string DoubleText(double value);
// 16 binary digits in groups of four: "0100 0000 0100 1001".
std::string BinaryText(uint16_t value);
// The four digits of a BCD register as a decimal number ("1234", "7"), or,
// with a nibble above 9, its four places with "?" for each such nibble.
std::string BcdText(uint16_t value);
// The text that count registers hold, high byte first or swapped: Latin-1
// as UTF-8 up to the first NUL, every other byte below 32 or from 127 to
// 159 as "\xNN".
std::string RegisterText(const std::vector<uint16_t>& values, int count, bool swapped);

// The "Wert" cell of each of the first count registers. A value of several
// registers stands on its first and the cells of the others are empty; a
// value the block ends inside reads "—" on its first register. A text
// stands on the first register for the whole block. HexDecimal gives no
// cells.
std::vector<std::string> FormatValues(ValueFormat format, const std::vector<uint16_t>& values,
                                      int count);
