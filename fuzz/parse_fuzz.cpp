// Fuzz target: the reading of typed numbers against a plain reference of its
// rules, for any text. ParseInteger, ParseU16 and ParseValueList, and the
// strict ParseWholeNumber of the write commands.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/value_parsing.h"

namespace {

void Check(bool ok, const char* what, const std::string& text) {
  if (ok) return;
  std::fprintf(stderr, "parse_fuzz: %s for a text of %zu bytes\n", what, text.size());
  std::abort();
}

// The value of c as a digit of base, or -1.
int Digit(char c, int base) {
  static const std::string lower = "0123456789abcdef";
  static const std::string upper = "0123456789ABCDEF";
  size_t at = lower.find(c);
  if (at == std::string::npos) at = upper.find(c);
  if (at == std::string::npos || static_cast<int>(at) >= base) return -1;
  return static_cast<int>(at);
}

// The rules read off step by step. end receives the index after the last
// digit, digits how many there were.
uint64_t ReferenceInteger(const std::string& s, size_t* end = nullptr, size_t* digits = nullptr) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool minus = false;
  if (i < s.size() && s[i] == '-') {
    minus = true;
    ++i;
  } else if (i < s.size() && s[i] == '+') {
    ++i;
  }
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i < s.size() && s[i] == '%') {
    base = 2;
    ++i;
  }
  uint64_t value = 0;
  size_t count = 0;
  while (i < s.size() && Digit(s[i], base) >= 0) {
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(Digit(s[i], base));
    ++i;
    ++count;
  }
  if (end) *end = i;
  if (digits) *digits = count;
  return minus ? ~value + 1 : value;
}

std::string DollarForHexPrefix(const std::string& s) {
  if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0) return "$" + s.substr(2);
  return s;
}

std::string TrimBlanks(std::string s) {
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const uint64_t integer = ReferenceInteger(text);
  Check(static_cast<uint64_t>(ParseInteger(text)) == integer, "ParseInteger differs", text);

  const std::string field = DollarForHexPrefix(TrimBlanks(text));
  Check(ParseU16(text) == static_cast<uint16_t>(ReferenceInteger(field)), "ParseU16 differs", text);

  // ParseValueList: one array element per piece, the values first.
  std::string spaced = text;
  for (char& c : spaced) {
    if (c == '\t' || c == ';' || c == ',') c = ' ';
  }
  std::vector<std::string> pieces(1);
  for (char c : spaced) {
    if (c == ' ') {
      pieces.push_back("");
    } else {
      pieces.back().push_back(c);
    }
  }
  std::vector<uint16_t> wanted(pieces.size(), 0);
  size_t count = 0;
  for (const std::string& piece : pieces) {
    if (!piece.empty()) {
      wanted[count++] = static_cast<uint16_t>(ReferenceInteger(DollarForHexPrefix(piece)));
    }
  }
  std::vector<uint16_t> values = {1, 2, 3};
  Check(ParseValueList(text, values) == static_cast<int64_t>(count), "ParseValueList count differs",
        text);
  Check(values == wanted, "ParseValueList values differ", text);
  Check(SplitValueList(text) == pieces, "SplitValueList differs", text);

  // ParseWholeNumber: the whole field read, at least one digit.
  size_t end = 0;
  size_t digits = 0;
  ReferenceInteger(field, &end, &digits);
  const bool whole = digits > 0 && end == field.size();
  int64_t number = 0;
  Check(ParseWholeNumber(text, number) == whole, "ParseWholeNumber accepts differently", text);
  if (whole) {
    // Exact where it matters: up to 2^32 in magnitude, the number itself.
    const uint64_t magnitude =
        number < 0 ? static_cast<uint64_t>(-number) : static_cast<uint64_t>(number);
    const uint64_t wraps = ReferenceInteger(field);
    if (magnitude < (uint64_t{1} << 32)) {
      Check(static_cast<uint64_t>(number) == wraps, "ParseWholeNumber value differs", text);
    } else {
      Check(magnitude == (uint64_t{1} << 32), "ParseWholeNumber holds no large value", text);
    }
  }
  return 0;
}
