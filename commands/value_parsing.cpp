// The lenient reading of numbers typed by the operator. Nothing here fails:
// text without a number reads as 0 and the commands judge the value.
#include "commands/value_parsing.h"

int64_t ParseInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i < text.size() && text[i] == '%') {
    base = 2;
    ++i;
  }
  // Unsigned so that overflow wraps modulo 2^64 instead of being undefined.
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    value = value * base + digit;
  }
  if (negative) value = 0 - value;
  return static_cast<int64_t>(value);
}

// A leading "0x" or "0X" reads as "$".
static std::string HexPrefixToDollar(const std::string& text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return "$" + text.substr(2);
  }
  return text;
}

uint16_t ParseU16(const std::string& text) {
  // Only blanks are trimmed: a tab before "0x" stays and defeats the prefix.
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return 0;
  size_t last = text.find_last_not_of(' ');
  std::string trimmed = text.substr(first, last - first + 1);
  return static_cast<uint16_t>(ParseInteger(HexPrefixToDollar(trimmed)));
}

int64_t ParseValueList(const std::string& text, std::vector<uint16_t>& values) {
  std::string spaced = text;
  for (char& c : spaced) {
    if (c == '\t' || c == ';' || c == ',') c = ' ';
  }
  // One piece per blank plus one; empty pieces hold a place in the array but no value.
  std::vector<std::string> pieces(1);
  for (char c : spaced) {
    if (c == ' ') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  values.assign(pieces.size(), 0);
  int64_t count = 0;
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    values[count++] = static_cast<uint16_t>(ParseInteger(HexPrefixToDollar(piece)));
  }
  return count;
}
