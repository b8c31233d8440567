// The reading of numbers typed by the operator: the lenient reading, in
// which text without a number reads as 0 and the commands judge the value,
// and the strict reading of what is written to a device, which can refuse.
#include "commands/value_parsing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The value of a hexadecimal digit, 16 for any other character.
unsigned DigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return 16;
}

// What comes before the digits of a number: blanks and tabs, a sign, "$" for
// hexadecimal or "%" for binary. Returns the index of the first digit.
size_t ReadPrefix(const std::string& text, bool& negative, unsigned& base) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i < text.size() && text[i] == '%') {
    base = 2;
    ++i;
  }
  return i;
}

}  // namespace

int64_t ParseInteger(const std::string& text) {
  bool negative;
  unsigned base;
  size_t i = ReadPrefix(text, negative, base);
  // Unsigned so that overflow wraps modulo 2^64 instead of being undefined.
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const unsigned digit = DigitValue(text[i]);
    if (digit >= base) break;
    value = value * base + digit;
  }
  if (negative) value = 0 - value;
  return static_cast<int64_t>(value);
}

std::string_view Unpadded(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A leading "0x" or "0X" reads as "$".
static std::string HexPrefixToDollar(const std::string& text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return std::string("$").append(text, 2);
  }
  return text;
}

// The text without blanks around it and "0x" read as "$", as ParseU16 and
// ParseWholeNumber take it. Only blanks are trimmed: a tab before "0x" stays
// and defeats the prefix.
static std::string TrimmedWithDollar(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return HexPrefixToDollar(text.substr(first, last - first + 1));
}

uint16_t ParseU16(const std::string& text) {
  return static_cast<uint16_t>(ParseInteger(TrimmedWithDollar(text)));
}

// text as one whole number: its sign, and its size, held at 2^64 - 1 with
// overflow set past it. False when text is not one number.
static bool ReadWholeNumber(const std::string& text, bool& negative, uint64_t& magnitude,
                            bool& overflow) {
  const std::string number = TrimmedWithDollar(text);
  unsigned base;
  size_t i = ReadPrefix(number, negative, base);
  const size_t firstDigit = i;
  overflow = false;
  magnitude = 0;
  for (; i < number.size() && DigitValue(number[i]) < base; ++i) {
    const unsigned digit = DigitValue(number[i]);
    overflow = overflow || magnitude > (UINT64_MAX - digit) / base;
    magnitude = overflow ? UINT64_MAX : magnitude * base + digit;
  }
  return i != firstDigit && i == number.size();
}

bool ParseWholeNumber(const std::string& text, int64_t& value) {
  constexpr uint64_t kHeld = uint64_t{1} << 32;
  bool negative, overflow;
  uint64_t magnitude;
  if (!ReadWholeNumber(text, negative, magnitude, overflow)) return false;
  const int64_t held = int64_t(std::min(magnitude, kHeld));
  value = negative ? -held : held;
  return true;
}

bool ParseWholeMagnitude(const std::string& text, bool& negative, uint64_t& magnitude) {
  bool overflow;
  return ReadWholeNumber(text, negative, magnitude, overflow) && !overflow;
}

std::vector<std::string> SplitValueList(const std::string& text) {
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ';' || c == ',') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

int64_t ParseValueList(const std::string& text, std::vector<uint16_t>& values) {
  // Empty pieces hold a place in the array but no value.
  const std::vector<std::string> pieces = SplitValueList(text);
  values.assign(pieces.size(), 0);
  int64_t count = 0;
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    values[count++] = static_cast<uint16_t>(ParseInteger(HexPrefixToDollar(piece)));
  }
  return count;
}

std::vector<std::string> SplitWideValueList(const std::string& text) {
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ';') {
      if (!pieces.back().empty()) pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  if (pieces.back().empty()) pieces.pop_back();
  return pieces;
}

// text as one decimal number into value, of float or double.
template <class Number>
static bool ParseDecimalNumber(const std::string& text, Number& value) {
  std::string number = text;
  std::replace(number.begin(), number.end(), ',', '.');
  // from_chars takes a minus sign only.
  if (number.size() > 1 && number[0] == '+' && number[1] != '-') number.erase(0, 1);
  const char* end = number.data() + number.size();
  // Out of range (1e40 for a float) is an error; "inf" and "nan" read, and
  // are refused.
  const auto [stop, error] = std::from_chars(number.data(), end, value);
  if (error == std::errc::result_out_of_range && stop == end) {
    // Out of range is also what a subnormal number gives ("4,9e-324"),
    // which the wider type holds; an overflow stays too large for Number.
    long double wide = 0;
    if (std::from_chars(number.data(), end, wide).ec != std::errc() ||
        std::fabs(wide) > std::numeric_limits<Number>::max()) {
      return false;
    }
    value = Number(wide);
    return true;
  }
  return error == std::errc() && stop == end && std::isfinite(value);
}

bool ParseFloat32(const std::string& text, float& value) {
  return ParseDecimalNumber(text, value);
}

bool ParseDecimal(const std::string& text, double& value) {
  return ParseDecimalNumber(text, value);
}

bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::string digits;
  auto take = [&]() {
    if (!digits.empty()) bytes.push_back(static_cast<uint8_t>(std::stoi(digits, nullptr, 16)));
    digits.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ',' || c == ':' || c == ';') {
      take();
    } else if (DigitValue(c) < 16) {
      digits += c;
      if (digits.size() == 2) take();
    } else {
      return false;
    }
  }
  take();
  return true;
}
