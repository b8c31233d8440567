// The reading of numbers typed by the operator. The lenient functions never
// fail (text without a number gives 0); ParseWholeNumber refuses what is not
// plainly one number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text without the blanks and tabs around it, as the cells and fields
// of data points are read.
std::string_view Unpadded(std::string_view text);

// Decimal, "$" hexadecimal or "%" binary, with an optional sign; wraps in 64 bits.
int64_t ParseInteger(const std::string& text);
// As ParseInteger after trimming spaces and reading "0x" as "$"; low 16 bits.
uint16_t ParseU16(const std::string& text);
// Values separated by spaces, tabs, ";" or ","; values is replaced and its
// first count elements hold the values read. Returns count.
int64_t ParseValueList(const std::string& text, std::vector<uint16_t>& values);

// The pieces of a value list as ParseValueList splits it: tabs, ";" and ","
// read as spaces, one piece per space plus one, empty pieces included.
std::vector<std::string> SplitValueList(const std::string& text);
// The pieces of a value list typed in a 32-bit format, where "," is a
// decimal sign: separated by ";", blanks and tabs; empty pieces dropped.
std::vector<std::string> SplitWideValueList(const std::string& text);
// The strict reading of a float typed for a device: true when text is one
// decimal number, "," or "." as its decimal sign, with an optional sign and
// exponent, whose nearest 32-bit float is finite.
bool ParseFloat32(const std::string& text, float& value);
// The same for a double: "0,1", "-2.5", "1e-3".
bool ParseDecimal(const std::string& text, double& value);

// The strict reading of a number that is written to a device: true when
// text, spaces around it aside and "0x" read as "$" as in ParseU16, is one
// number by the rules of ParseInteger with nothing left over. value is then
// the number unwrapped (magnitudes beyond 2^32 are held at 2^32).
bool ParseWholeNumber(const std::string& text, int64_t& value);
// The same without the hold, for 64-bit values: the sign and the size of
// the number; false also when the size exceeds 2^64 - 1.
bool ParseWholeMagnitude(const std::string& text, bool& negative, uint64_t& magnitude);
// Bytes typed in hexadecimal, "41 00 01" or "410001": pairs of digits, or a
// single digit between blanks, commas, colons or semicolons. False for any
// other character.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes);
