// The scaling of data points: factors, the "Wert" cell, and typed values
// turned into what is written.
#include "commands/point_scaling.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "commands/command_texts.h"
#include "commands/value_parsing.h"
#include "toolkit/number_text.h"

namespace {

// A number with up to digits significant digits and a decimal comma; -0 as 0.
std::string DecimalText(double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*G", digits, value + 0.0);
  return WithDecimalComma(text);
}

// A float holds about seven significant digits, so its scaled value shows
// no more than that.
constexpr int kFloatDigits = 7;
constexpr int kWholeDigits = 15;

std::string RangeText(const WholeRange& range) {
  return std::to_string(range.lowest) + "\u2013" + std::to_string(range.highest);
}

}  // namespace

std::string ReadFactor(const std::string& text, double& factor) {
  const std::string typed(Unpadded(text));
  if (typed.empty()) {
    factor = 1;
    return "";
  }
  double value;
  if (!ParseDecimal(typed, value)) return "Faktor \u201E" + typed + "\u201C ist keine Zahl";
  if (value == 0) return "Faktor 0 macht jeden Wert zu 0";
  factor = value;
  return "";
}

// Past this many characters the shortest fixed form gives way to the
// exponent form: 0,00001 stays, 1,5E-12 does not take 14 digits.
constexpr size_t kLongestFixedFactor = 12;

std::string FactorText(double factor) {
  char text[400];
  std::to_chars_result done =
      std::to_chars(text, text + sizeof text, factor, std::chars_format::fixed);
  if (done.ec != std::errc() || size_t(done.ptr - text) > kLongestFixedFactor) {
    done = std::to_chars(text, text + sizeof text, factor);
  }
  std::string written(text, done.ec == std::errc() ? done.ptr : text);
  for (char& c : written) {
    if (c == 'e') c = 'E';
  }
  return WithDecimalComma(written);
}

double PointNumber(const DataPoint& point, const uint16_t* values) {
  if (IsBitArea(point.area)) return values[0];
  return FormatNumber(point.format, values) * point.factor;
}

std::string PointNumberText(const DataPoint& point, const uint16_t* values) {
  if (IsBitArea(point.area) || (point.factor == 1 && point.format == ValueFormat::HexDecimal)) {
    return std::to_string(values[0]);
  }
  if (point.factor != 1) {
    const bool single = IsFloatFormat(point.format) && FormatRegisters(point.format) == 2;
    return DecimalText(PointNumber(point, values), single ? kFloatDigits : kWholeDigits);
  }
  const std::vector<uint16_t> registers(values, values + PointWidth(point));
  return FormatValues(point.format, registers, int(registers.size())).front();
}

std::string PointValueText(const DataPoint& point, const uint16_t* values) {
  if (!IsBitArea(point.area) && point.factor == 1 && point.format == ValueFormat::HexDecimal) {
    return ValueText(values[0]);
  }
  return PointNumberText(point, values);
}

bool PointIsWhole(const DataPoint& point) {
  if (IsBitArea(point.area)) return true;
  const FormatRow& row = FormatRowOf(point.format);
  const bool whole = row.kind == NumberKind::Raw || row.kind == NumberKind::Signed ||
                     row.kind == NumberKind::Binary ||
                     (row.kind == NumberKind::Unsigned && row.registers < 4);
  return point.factor == 1 && whole;
}

int64_t PointWhole(const DataPoint& point, const uint16_t* values) {
  if (IsBitArea(point.area)) return values[0];
  if (FormatRowOf(point.format).kind == NumberKind::Signed) {
    return FormatSigned(point.format, values);
  }
  return int64_t(JoinRegisters(point.format, values));
}

std::string EncodePointValue(const DataPoint& point, const std::string& typed,
                             std::vector<uint16_t>& values) {
  if (point.area == kInputArea) return "Input-Register lassen sich nicht schreiben";
  if (point.area == kDiscreteArea) return "Discrete Inputs lassen sich nicht schreiben";
  const std::string text(Unpadded(typed));
  const std::string named = "Neuer Wert " + text;
  if (text.empty()) return "Neuer Wert fehlt";
  if (!IsBitArea(point.area) && IsTextFormat(point.format)) {
    // The whole text as typed, padded with NUL to the point's registers.
    if (std::string note = EncodeText(typed, point.format, kTextPointRegisters, values);
        !note.empty()) {
      return note;
    }
    values.resize(kTextPointRegisters);
    return "";
  }
  bool negative;
  uint64_t magnitude;
  double number;
  const bool isWhole = ParseWholeMagnitude(text, negative, magnitude);
  if (isWhole) {
    number = negative ? -double(magnitude) : double(magnitude);
  } else if (!ParseDecimal(text, number)) {
    return "Neuer Wert \u201E" + text + "\u201C ist keine Zahl";
  }
  if (IsBitArea(point.area)) {
    if (!isWhole || magnitude > 1 || (negative && magnitude != 0)) {
      return named + ": eine Coil ist 0 oder 1";
    }
    values = {uint16_t(magnitude)};
    return "";
  }
  const double raw = number / point.factor;
  const std::string kind = FormatCaption(point.format);
  const std::string scaled = point.factor == 1
                                 ? named
                                 : named + " ergibt mit Faktor " + FactorText(point.factor) +
                                       " den Rohwert " + DecimalText(raw, kWholeDigits);
  if (IsFloatFormat(point.format)) {
    if (!EncodeNumber(point.format, raw, values)) return scaled + ", zu groß für " + kind;
    return "";
  }
  // A whole number typed without a factor is written exactly, as a double
  // past 2^53 is not; in the range of the format, not of its bits.
  const WholeRange range = FormatWholeRange(point.format);
  const bool inRange =
      negative ? magnitude <= uint64_t(0) - uint64_t(range.lowest) : magnitude <= range.highest;
  std::vector<uint16_t> exact;
  if (isWhole && point.factor == 1 && inRange && EncodeTypedValue(text, point.format, exact)) {
    values = exact;
    return "";
  }
  if ((isWhole && point.factor == 1) || !EncodeNumber(point.format, raw, values)) {
    return scaled + ", außerhalb " + RangeText(range) + " (" + kind + ")";
  }
  return "";
}
