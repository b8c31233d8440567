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
    return DecimalText(PointNumber(point, values),
                       IsFloatFormat(point.format) ? kFloatDigits : kWholeDigits);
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
  return IsBitArea(point.area) || (point.factor == 1 && !IsFloatFormat(point.format));
}

std::string EncodePointValue(const DataPoint& point, const std::string& typed,
                             std::vector<uint16_t>& values) {
  if (point.area == kInputArea) return "Input-Register lassen sich nicht schreiben";
  if (point.area == kDiscreteArea) return "Discrete Inputs lassen sich nicht schreiben";
  const std::string text(Unpadded(typed));
  const std::string named = "Neuer Wert " + text;
  int64_t whole;
  double number;
  const bool isWhole = ParseWholeNumber(text, whole);
  if (text.empty()) return "Neuer Wert fehlt";
  if (isWhole) {
    number = double(whole);
  } else if (!ParseDecimal(text, number)) {
    return "Neuer Wert \u201E" + text + "\u201C ist keine Zahl";
  }
  if (IsBitArea(point.area)) {
    if (!isWhole || (whole != 0 && whole != 1)) return named + ": eine Coil ist 0 oder 1";
    values = {uint16_t(whole)};
    return "";
  }
  const double raw = number / point.factor;
  const std::string kind = kValueFormatCaptions[int(point.format)];
  const std::string scaled = point.factor == 1
                                 ? named
                                 : named + " ergibt mit Faktor " + FactorText(point.factor) +
                                       " den Rohwert " + DecimalText(raw, kWholeDigits);
  if (IsFloatFormat(point.format)) {
    if (std::fabs(raw) > std::numeric_limits<float>::max()) {
      return scaled + ", zu groß für " + kind;
    }
    values = EncodeFloat(point.format, float(raw));
    return "";
  }
  const WholeRange range = FormatWholeRange(point.format);
  const double rounded = std::round(raw);
  if (!(rounded >= double(range.lowest) && rounded <= double(range.highest))) {
    return scaled + ", außerhalb " + RangeText(range) + " (" + kind + ")";
  }
  values = EncodeWhole(point.format, int64_t(rounded));
  return "";
}
