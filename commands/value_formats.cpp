// The "Wert" column's texts and the write lists' values: register values
// read as the format table says, and typed values put into registers.
#include "commands/value_formats.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "commands/value_parsing.h"
#include "toolkit/number_text.h"

// The captions are shown and matched exactly; the first nine are the
// entries the combo has always had, in their order.
const FormatRow kValueFormats[kValueFormatCount] = {
    {"Hex / Dezimal", NumberKind::Raw, 1, false, false},
    {"Vorzeichenbehaftet (16 Bit)", NumberKind::Signed, 1, false, false},
    {"32 Bit ganzzahlig (ABCD)", NumberKind::Signed, 2, false, false},
    {"32 Bit ganzzahlig (CDAB)", NumberKind::Signed, 2, true, false},
    {"32 Bit Gleitkomma (ABCD)", NumberKind::Float, 2, false, false},
    {"32 Bit Gleitkomma (CDAB)", NumberKind::Float, 2, true, false},
    {"32 Bit Gleitkomma (BADC)", NumberKind::Float, 2, false, true},
    {"32 Bit Gleitkomma (DCBA)", NumberKind::Float, 2, true, true},
    {"Binär", NumberKind::Binary, 1, false, false},
    {"32 Bit ganzzahlig (BADC)", NumberKind::Signed, 2, false, true},
    {"32 Bit ganzzahlig (DCBA)", NumberKind::Signed, 2, true, true},
    {"32 Bit ohne Vorzeichen (ABCD)", NumberKind::Unsigned, 2, false, false},
    {"32 Bit ohne Vorzeichen (CDAB)", NumberKind::Unsigned, 2, true, false},
    {"32 Bit ohne Vorzeichen (BADC)", NumberKind::Unsigned, 2, false, true},
    {"32 Bit ohne Vorzeichen (DCBA)", NumberKind::Unsigned, 2, true, true},
    {"64 Bit ganzzahlig (ABCDEFGH)", NumberKind::Signed, 4, false, false},
    {"64 Bit ganzzahlig (GHEFCDAB)", NumberKind::Signed, 4, true, false},
    {"64 Bit ganzzahlig (BADCFEHG)", NumberKind::Signed, 4, false, true},
    {"64 Bit ganzzahlig (HGFEDCBA)", NumberKind::Signed, 4, true, true},
    {"64 Bit ohne Vorzeichen (ABCDEFGH)", NumberKind::Unsigned, 4, false, false},
    {"64 Bit ohne Vorzeichen (GHEFCDAB)", NumberKind::Unsigned, 4, true, false},
    {"64 Bit ohne Vorzeichen (BADCFEHG)", NumberKind::Unsigned, 4, false, true},
    {"64 Bit ohne Vorzeichen (HGFEDCBA)", NumberKind::Unsigned, 4, true, true},
    {"64 Bit Gleitkomma (ABCDEFGH)", NumberKind::Float, 4, false, false},
    {"64 Bit Gleitkomma (GHEFCDAB)", NumberKind::Float, 4, true, false},
    {"64 Bit Gleitkomma (BADCFEHG)", NumberKind::Float, 4, false, true},
    {"64 Bit Gleitkomma (HGFEDCBA)", NumberKind::Float, 4, true, true},
    {"Text", NumberKind::Text, 1, false, false},
    {"Text (Bytes getauscht)", NumberKind::Text, 1, false, true},
    {"BCD", NumberKind::Bcd, 1, false, false},
};

namespace {
// The cell of a register after the first of its value, and of the first
// register of a value the block ends inside.
const char* const kRestOfValue = "";
const char* const kCutValue = "\u2014";

uint16_t SwapBytes(uint16_t value) {
  return uint16_t(value << 8 | value >> 8);
}

// The register at place i of a value of n registers, as the big-endian
// order would have it: each byte order is its own reverse.
uint16_t InOrder(const FormatRow& row, const uint16_t* registers, int i) {
  const uint16_t value = registers[row.wordsReversed ? row.registers - 1 - i : i];
  return row.bytesSwapped ? SwapBytes(value) : value;
}

int Bits(const FormatRow& row) {
  return 16 * row.registers;
}

// The signed reading of the low n bits.
int64_t SignExtended(uint64_t bits, int n) {
  return n == 64 ? int64_t(bits) : int64_t(bits << (64 - n)) >> (64 - n);
}

double FloatOf(const FormatRow& row, uint64_t bits) {
  return row.registers == 2 ? double(std::bit_cast<float>(uint32_t(bits)))
                            : std::bit_cast<double>(bits);
}

// The decimal value of a BCD register; false with a nibble above 9.
bool BcdValue(uint16_t value, int& decimal) {
  decimal = 0;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const int digit = (value >> shift) & 0xF;
    if (digit > 9) return false;
    decimal = decimal * 10 + digit;
  }
  return true;
}

uint16_t BcdRegister(int decimal) {
  uint16_t value = 0;
  for (int shift = 0; shift < 16; shift += 4, decimal /= 10)
    value |= uint16_t(decimal % 10 << shift);
  return value;
}

std::vector<uint16_t> RegistersOf(ValueFormat format, uint64_t bits) {
  std::vector<uint16_t> registers(size_t(FormatRowOf(format).registers));
  SplitRegisters(format, bits, registers.data());
  return registers;
}

void Append(std::vector<uint16_t>& registers, const std::vector<uint16_t>& more) {
  registers.insert(registers.end(), more.begin(), more.end());
}

// The bits of a whole number in format, the negative ones in two's
// complement; false when it lies outside the range typed values may take,
// where a signed format takes its bits typed as unsigned too, as the
// register fields take -32768 to 65535.
bool WholeBits(ValueFormat format, bool negative, uint64_t magnitude, uint64_t& bits) {
  const FormatRow& row = FormatRowOf(format);
  const int n = Bits(row);
  const uint64_t all = n == 64 ? UINT64_MAX : (uint64_t(1) << n) - 1;
  if (row.kind == NumberKind::Bcd) {
    if (negative || magnitude > 9999) return false;
    bits = BcdRegister(int(magnitude));
    return true;
  }
  if (negative) {
    // Down to -2^(n-1) in a signed format; -0 is 0 everywhere.
    const uint64_t lowest = uint64_t(1) << (n - 1);
    if (magnitude != 0 && (row.kind != NumberKind::Signed || magnitude > lowest)) return false;
    bits = (0 - magnitude) & all;
    return true;
  }
  if (magnitude > all) return false;
  bits = magnitude;
  return true;
}

// The Latin-1 bytes of typed, read as UTF-8 with "\xNN" for a byte; false
// with the character that Latin-1 lacks, or the bytes that are no UTF-8.
bool Latin1Bytes(const std::string& typed, std::string& bytes, std::string& lacking) {
  bytes.clear();
  for (size_t i = 0; i < typed.size();) {
    const unsigned char c = typed[i];
    if (c == '\\' && i + 3 < typed.size() && typed[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(typed[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(typed[i + 3]))) {
      bytes += char(std::stoi(typed.substr(i + 2, 2), nullptr, 16));
      i += 4;
      continue;
    }
    const int length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (length == 0 || i + size_t(length) > typed.size()) {
      lacking = typed.substr(i, 1);
      return false;
    }
    if (length > 2 || (length == 2 && c > 0xC3)) {
      lacking = typed.substr(i, size_t(length));
      return false;
    }
    bytes += length == 1 ? char(c) : char((c & 0x03) << 6 | (typed[i + 1] & 0x3F));
    i += size_t(length);
  }
  return true;
}
}  // namespace

ValueFormat ValueFormatAt(int index) {
  if (index < 0 || index >= kValueFormatCount) return ValueFormat::HexDecimal;
  return ValueFormat(index);
}

bool IsWriteFormat(ValueFormat format) {
  return format != ValueFormat::Binary;
}

ValueFormat WriteFormatAt(int index) {
  for (int i = 0; i < kValueFormatCount; ++i) {
    if (IsWriteFormat(ValueFormat(i)) && index-- == 0) return ValueFormat(i);
  }
  return ValueFormat::HexDecimal;
}

uint64_t JoinRegisters(ValueFormat format, const uint16_t* registers) {
  const FormatRow& row = FormatRowOf(format);
  uint64_t bits = 0;
  for (int i = 0; i < row.registers; ++i) bits = bits << 16 | InOrder(row, registers, i);
  return bits;
}

void SplitRegisters(ValueFormat format, uint64_t bits, uint16_t* registers) {
  const FormatRow& row = FormatRowOf(format);
  uint16_t inOrder[4];
  for (int i = row.registers - 1; i >= 0; --i, bits >>= 16) inOrder[i] = uint16_t(bits);
  for (int i = 0; i < row.registers; ++i) registers[i] = InOrder(row, inOrder, i);
}

bool IsFloatFormat(ValueFormat format) {
  return FormatRowOf(format).kind == NumberKind::Float;
}

bool IsTextFormat(ValueFormat format) {
  return FormatRowOf(format).kind == NumberKind::Text;
}

bool IsTypedListFormat(ValueFormat format) {
  return FormatRowOf(format).registers > 1 || FormatRowOf(format).kind == NumberKind::Bcd;
}

int FormatRegisters(ValueFormat format) {
  return FormatRowOf(format).registers;
}

double FormatNumber(ValueFormat format, const uint16_t* registers) {
  const FormatRow& row = FormatRowOf(format);
  const uint64_t bits = JoinRegisters(format, registers);
  switch (row.kind) {
    case NumberKind::Signed:
      return double(FormatSigned(format, registers));
    case NumberKind::Float:
      return FloatOf(row, bits);
    case NumberKind::Bcd: {
      int decimal;
      return BcdValue(uint16_t(bits), decimal) ? decimal : NAN;
    }
    case NumberKind::Text:
      return NAN;
    default:
      return double(bits);
  }
}

int64_t FormatSigned(ValueFormat format, const uint16_t* registers) {
  return SignExtended(JoinRegisters(format, registers), Bits(FormatRowOf(format)));
}

WholeRange FormatWholeRange(ValueFormat format) {
  const FormatRow& row = FormatRowOf(format);
  const int n = Bits(row);
  switch (row.kind) {
    case NumberKind::Signed:
      return {n == 64 ? INT64_MIN : -(int64_t(1) << (n - 1)), (uint64_t(1) << (n - 1)) - 1};
    case NumberKind::Unsigned:
    case NumberKind::Raw:
    case NumberKind::Binary:
      return {0, n == 64 ? UINT64_MAX : (uint64_t(1) << n) - 1};
    case NumberKind::Bcd:
      return {0, 9999};
    default:
      return {1, 0};
  }
}

bool EncodeNumber(ValueFormat format, double value, std::vector<uint16_t>& registers) {
  const FormatRow& row = FormatRowOf(format);
  if (!std::isfinite(value)) return false;
  if (row.kind == NumberKind::Float) {
    if (row.registers == 2) {
      if (std::fabs(value) > double(std::numeric_limits<float>::max())) return false;
      registers = RegistersOf(format, std::bit_cast<uint32_t>(float(value)));
    } else {
      registers = RegistersOf(format, std::bit_cast<uint64_t>(value));
    }
    return true;
  }
  const WholeRange range = FormatWholeRange(format);
  const double rounded = std::round(value);
  // 2^n as a double is exact, where the highest value of n bits may not be.
  const double above = std::ldexp(double(range.highest / 2 + 1), 1);
  const bool none = range.lowest > 0 && uint64_t(range.lowest) > range.highest;
  if (none || rounded < double(range.lowest) || rounded >= above) {
    return false;
  }
  uint64_t bits;
  const bool negative = rounded < 0;
  const uint64_t magnitude = uint64_t(negative ? -rounded : rounded);
  if (!WholeBits(format, negative, magnitude, bits)) return false;
  registers = RegistersOf(format, bits);
  return true;
}

std::string FormatKind(ValueFormat format) {
  const std::string caption = FormatCaption(format);
  return caption.substr(0, caption.find(" ("));
}

std::string FormatLogName(ValueFormat format) {
  std::string caption = FormatCaption(format);
  const size_t bracket = caption.find(" (");
  if (bracket == std::string::npos) return caption;
  return caption.substr(0, bracket) + ", " +
         caption.substr(bracket + 2, caption.size() - bracket - 3);
}

bool EncodeTypedValue(const std::string& piece, ValueFormat format,
                      std::vector<uint16_t>& registers) {
  const FormatRow& row = FormatRowOf(format);
  uint64_t bits;
  if (row.kind == NumberKind::Float) {
    if (row.registers == 2) {
      float value;
      if (!ParseFloat32(piece, value)) return false;
      bits = std::bit_cast<uint32_t>(value);
    } else {
      double value;
      if (!ParseDecimal(piece, value)) return false;
      bits = std::bit_cast<uint64_t>(value);
    }
  } else {
    bool negative;
    uint64_t magnitude;
    if (!ParseWholeMagnitude(piece, negative, magnitude) ||
        !WholeBits(format, negative, magnitude, bits)) {
      return false;
    }
  }
  Append(registers, RegistersOf(format, bits));
  return true;
}

int EncodeTypedValues(const std::vector<std::string>& pieces, ValueFormat format, int maxRegisters,
                      std::vector<uint16_t>& registers) {
  registers.clear();
  const int width = FormatRegisters(format);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (int(registers.size()) + width > maxRegisters ||
        !EncodeTypedValue(pieces[i], format, registers)) {
      return int(i) + 1;
    }
  }
  return 0;
}

std::string EncodeText(const std::string& typed, ValueFormat format, int maxRegisters,
                       std::vector<uint16_t>& registers) {
  std::string bytes, lacking;
  if (!Latin1Bytes(typed, bytes, lacking)) {
    return "Das Zeichen \u201E" + lacking + "\u201C gibt es in Latin-1 nicht";
  }
  if (bytes.size() > size_t(2 * maxRegisters)) {
    return "Der Text hat " + std::to_string(bytes.size()) + " Zeichen, " +
           std::to_string(2 * maxRegisters) + " passen";
  }
  const bool swapped = FormatRowOf(format).bytesSwapped;
  registers.assign((bytes.size() + 1) / 2, 0);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const bool high = (i % 2 == 0) != swapped;
    registers[i / 2] |= uint16_t(uint8_t(bytes[i]) << (high ? 8 : 0));
  }
  return "";
}

std::string MillisecondsText(int64_t micros) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", double(micros) / 1000.0);
  return WithDecimalComma(text);
}

std::string FloatText(float value) {
  return RealText(double(value));
}

std::string DoubleText(double value) {
  return RealText(value, 15);
}

std::string BinaryText(uint16_t value) {
  std::string text;
  for (int bit = 15; bit >= 0; --bit) {
    text += (value >> bit) & 1 ? '1' : '0';
    // A blank follows bits 12, 8 and 4, so 0x03E8 reads "0000 0011 1110 1000".
    if (bit % 4 == 0 && bit > 0) text += ' ';
  }
  return text;
}

std::string BcdText(uint16_t value) {
  int decimal;
  if (BcdValue(value, decimal)) return std::to_string(decimal);
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const int digit = (value >> shift) & 0xF;
    text += digit > 9 ? '?' : char('0' + digit);
  }
  return text;
}

std::string RegisterText(const std::vector<uint16_t>& values, int count, bool swapped) {
  std::string text;
  for (int i = 0; i < 2 * count; ++i) {
    const uint16_t value = values[size_t(i / 2)];
    const bool high = (i % 2 == 0) != swapped;
    const unsigned char c = uint8_t(high ? value >> 8 : value);
    if (c == 0) break;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    } else if (c < 0x80) {
      text += char(c);
    } else {
      text += char(0xC0 | c >> 6);
      text += char(0x80 | (c & 0x3F));
    }
  }
  return text;
}

// The "Wert" cell of a value of row at registers, whole in the block.
static std::string ValueCell(ValueFormat format, const uint16_t* registers) {
  const FormatRow& row = FormatRowOf(format);
  const uint64_t bits = JoinRegisters(format, registers);
  switch (row.kind) {
    case NumberKind::Signed:
      return std::to_string(FormatSigned(format, registers));
    case NumberKind::Float:
      return row.registers == 2 ? FloatText(std::bit_cast<float>(uint32_t(bits)))
                                : DoubleText(std::bit_cast<double>(bits));
    case NumberKind::Binary:
      return BinaryText(uint16_t(bits));
    case NumberKind::Bcd:
      return BcdText(uint16_t(bits));
    default:
      return std::to_string(bits);
  }
}

std::vector<std::string> FormatValues(ValueFormat format, const std::vector<uint16_t>& values,
                                      int count) {
  std::vector<std::string> cells;
  if (format == ValueFormat::HexDecimal) return cells;
  if (IsTextFormat(format)) {
    cells.assign(size_t(count), kRestOfValue);
    if (count > 0) cells[0] = RegisterText(values, count, FormatRowOf(format).bytesSwapped);
    return cells;
  }
  const int width = FormatRegisters(format);
  for (int i = 0; i < count; i += width) {
    const bool whole = i + width <= count;
    cells.push_back(whole ? ValueCell(format, values.data() + i) : kCutValue);
    for (int rest = i + 1; rest < i + width && rest < count; ++rest) cells.push_back(kRestOfValue);
  }
  return cells;
}
