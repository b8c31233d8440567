// The "Wert" column's texts: register values read as signed, 32-bit, float or
// binary numbers.
#include "commands/value_formats.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "commands/value_parsing.h"
#include "toolkit/number_text.h"

const char* const kValueFormatCaptions[9] = {
    "Hex / Dezimal",
    "Vorzeichenbehaftet (16 Bit)",
    "32 Bit ganzzahlig (ABCD)",
    "32 Bit ganzzahlig (CDAB)",
    "32 Bit Gleitkomma (ABCD)",
    "32 Bit Gleitkomma (CDAB)",
    "32 Bit Gleitkomma (BADC)",
    "32 Bit Gleitkomma (DCBA)",
    "Binär",
};

namespace {
// The cell of the second register of a pair, and of a register without one.
const char* const kSecondOfPair = "";
const char* const kNoPair = "\u2014";

uint32_t Swap16(uint32_t bits) {
  return ((bits & 0x00FF00FFu) << 8) | ((bits >> 8) & 0x00FF00FFu);
}
}  // namespace

ValueFormat ValueFormatAt(int index) {
  if (index < 0 || index > int(ValueFormat::Binary)) return ValueFormat::HexDecimal;
  return ValueFormat(index);
}

uint32_t JoinRegisters(uint16_t first, uint16_t second, ValueFormat format) {
  const uint32_t abcd = uint32_t(first) << 16 | second;
  const uint32_t cdab = uint32_t(second) << 16 | first;
  switch (format) {
    case ValueFormat::Int32CDAB:
    case ValueFormat::Float32CDAB:
      return cdab;
    case ValueFormat::Float32BADC:
      return Swap16(abcd);
    case ValueFormat::Float32DCBA:
      return Swap16(cdab);
    default:
      return abcd;
  }
}

// Each byte order is its own reverse: swapping the words or the bytes in
// each word twice gives back what was there.
void SplitRegisters(uint32_t bits, ValueFormat format, uint16_t& first, uint16_t& second) {
  const uint32_t abcd = JoinRegisters(uint16_t(bits >> 16), uint16_t(bits & 0xFFFF), format);
  first = uint16_t(abcd >> 16);
  second = uint16_t(abcd & 0xFFFF);
}

bool IsWideFormat(ValueFormat format) {
  return format >= ValueFormat::Int32ABCD && format <= ValueFormat::Float32DCBA;
}

bool IsFloatFormat(ValueFormat format) {
  return format >= ValueFormat::Float32ABCD && format <= ValueFormat::Float32DCBA;
}

int FormatRegisters(ValueFormat format) {
  return IsWideFormat(format) ? 2 : 1;
}

double FormatNumber(ValueFormat format, const uint16_t* registers) {
  if (!IsWideFormat(format)) {
    return format == ValueFormat::Signed16 ? double(int16_t(registers[0])) : double(registers[0]);
  }
  const uint32_t bits = JoinRegisters(registers[0], registers[1], format);
  return IsFloatFormat(format) ? double(std::bit_cast<float>(bits)) : double(int32_t(bits));
}

WholeRange FormatWholeRange(ValueFormat format) {
  if (IsFloatFormat(format)) return {1, 0};
  if (IsWideFormat(format)) return {INT32_MIN, INT32_MAX};
  if (format == ValueFormat::Signed16) return {INT16_MIN, INT16_MAX};
  return {0, UINT16_MAX};
}

static std::vector<uint16_t> EncodeBits(ValueFormat format, uint32_t bits) {
  if (!IsWideFormat(format)) return {uint16_t(bits)};
  uint16_t first, second;
  SplitRegisters(bits, format, first, second);
  return {first, second};
}

std::vector<uint16_t> EncodeWhole(ValueFormat format, int64_t value) {
  return EncodeBits(format, uint32_t(value));
}

std::vector<uint16_t> EncodeFloat(ValueFormat format, float value) {
  return EncodeBits(format, std::bit_cast<uint32_t>(value));
}

std::string FormatKind(ValueFormat format) {
  const std::string caption = kValueFormatCaptions[int(format)];
  return caption.substr(0, caption.find(" ("));
}

std::string FormatLogName(ValueFormat format) {
  std::string caption = kValueFormatCaptions[int(format)];
  const size_t bracket = caption.find(" (");
  if (bracket == std::string::npos) return caption;
  return caption.substr(0, bracket) + ", " +
         caption.substr(bracket + 2, caption.size() - bracket - 3);
}

// The 32 bits of a value typed in a wide format; false when it does not fit.
static bool WideValueBits(const std::string& piece, ValueFormat format, uint32_t& bits) {
  if (IsFloatFormat(format)) {
    float value;
    if (!ParseFloat32(piece, value)) return false;
    bits = std::bit_cast<uint32_t>(value);
    return true;
  }
  int64_t value;
  if (!ParseWholeNumber(piece, value) || value < INT32_MIN || value > int64_t(UINT32_MAX)) {
    return false;
  }
  bits = uint32_t(value);
  return true;
}

int EncodeWideValues(const std::vector<std::string>& pieces, ValueFormat format, int maxRegisters,
                     std::vector<uint16_t>& registers) {
  registers.clear();
  for (size_t i = 0; i < pieces.size(); ++i) {
    uint32_t bits;
    if (!WideValueBits(pieces[i], format, bits) || int(registers.size()) + 2 > maxRegisters) {
      return int(i) + 1;
    }
    uint16_t first, second;
    SplitRegisters(bits, format, first, second);
    registers.push_back(first);
    registers.push_back(second);
  }
  return 0;
}

std::string MillisecondsText(int64_t micros) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", double(micros) / 1000.0);
  return WithDecimalComma(text);
}

std::string FloatText(float value) {
  return RealText(double(value));
}

std::string BinaryText(uint16_t value) {
  std::string text;
  for (int bit = 15; bit >= 0; --bit) {
    text += (value >> bit) & 1 ? '1' : '0';
    if (bit % 4 == 0 && bit > 0) text += ' ';
  }
  return text;
}

std::vector<std::string> FormatValues(ValueFormat format, const std::vector<uint16_t>& values,
                                      int count) {
  std::vector<std::string> cells;
  if (format == ValueFormat::HexDecimal) return cells;
  const bool wide = IsWideFormat(format);
  const bool isFloat = IsFloatFormat(format);
  for (int i = 0; i < count; ++i) {
    const uint16_t value = values[size_t(i)];
    if (format == ValueFormat::Signed16) {
      cells.push_back(std::to_string(int16_t(value)));
    } else if (format == ValueFormat::Binary) {
      cells.push_back(BinaryText(value));
    } else if (wide && i + 1 >= count) {
      cells.push_back(kNoPair);
    } else {
      const uint32_t bits = JoinRegisters(value, values[size_t(i) + 1], format);
      cells.push_back(isFloat ? FloatText(std::bit_cast<float>(bits))
                              : std::to_string(int32_t(bits)));
      cells.push_back(kSecondOfPair);
      ++i;
    }
  }
  return cells;
}
