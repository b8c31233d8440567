// The lenient reading of numbers typed by the operator. Parsing never fails:
// text without a number gives 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Decimal, "$" hexadecimal or "%" binary, with an optional sign; wraps in 64 bits.
int64_t ParseInteger(const std::string& text);
// As ParseInteger after trimming spaces and reading "0x" as "$"; low 16 bits.
uint16_t ParseU16(const std::string& text);
// Values separated by spaces, tabs, ";" or ","; values is replaced and its
// first count elements hold the values read. Returns count.
int64_t ParseValueList(const std::string& text, std::vector<uint16_t>& values);
