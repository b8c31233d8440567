// The address forms of data points: offsets, PLC numbers and the tables
// written out, with the reason for each text that is none of them.
#include "commands/address_forms.h"

#include <string_view>

#include "commands/value_parsing.h"

namespace {

constexpr int64_t kHighestOffset = 65535;
// The highest number after the table's digit: six digits reach every
// register (465536), five of a vendor's "Register" column the first 9999.
constexpr int64_t kHighestSixDigit = 65536;
constexpr int64_t kHighestFiveDigit = 9999;

bool IsDigits(std::string_view text, bool hex = false) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (!digit && !(hex && letter)) return false;
  }
  return true;
}

// The value of digits in base, held at limit + 1 when it is larger, so that
// no text overflows.
int64_t ValueOf(std::string_view digits, int base, int64_t limit) {
  int64_t value = 0;
  for (char c : digits) {
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * base + digit;
    if (value > limit) return limit + 1;
  }
  return value;
}

// The table whose PLC numbers begin with digit, -1 for none.
int AreaOfDigit(char digit) {
  for (int area = 0; area < int(std::size(kPointAreas)); ++area) {
    if (kPointAreas[area].plcDigit == digit) return area;
  }
  return -1;
}

std::string OutOfOffsets(const std::string& named) {
  return named + " liegt außerhalb 0\u201365535";
}

// A PLC number of the table led by lead, numbered from 1 to highest after
// it; first and last as the form writes them ("400001", "4x0001").
std::string TakePlcNumber(const std::string& named, char lead, std::string_view digits,
                          int64_t highest, const std::string& first, const std::string& last,
                          AddressForm& form) {
  const int area = AreaOfDigit(lead);
  if (area < 0) return named + ": eine SPS-Nummer beginnt mit 0, 1, 3 oder 4";
  const int64_t number = ValueOf(digits, 10, highest);
  if (number == 0) return named + ": SPS-Nummern zählen ab 1 (" + first + "\u2013" + last + ")";
  if (number > highest) return named + " liegt außerhalb " + first + "\u2013" + last;
  form = {area, uint16_t(number - 1)};
  return "";
}

}  // namespace

bool IsBitArea(int area) {
  return area == kCoilArea || area == kDiscreteArea;
}

std::string ReadAddress(const std::string& text, const std::string& what, bool plcColumn,
                        AddressForm& form) {
  const std::string_view typed = Unpadded(text);
  if (typed.empty()) return what + " fehlt";
  const std::string named = what + " " + std::string(typed);
  const std::string quoted = what + " \u201E" + std::string(typed) + "\u201C";
  if (typed[0] == '$') {
    const std::string_view digits = typed.substr(1);
    if (!IsDigits(digits, true)) return quoted + " ist keine Zahl";
    const int64_t offset = ValueOf(digits, 16, kHighestOffset);
    if (offset > kHighestOffset) return OutOfOffsets(named);
    form = {-1, uint16_t(offset)};
    return "";
  }
  // The table written out: "4x0001".
  if (typed.size() > 2 && (typed[1] == 'x' || typed[1] == 'X') && IsDigits(typed.substr(0, 1))) {
    const std::string_view digits = typed.substr(2);
    const std::string table = std::string(typed.substr(0, 2));
    if (IsDigits(digits)) {
      return TakePlcNumber(named, typed[0], digits, kHighestSixDigit, table + "0001",
                           table + "65536", form);
    }
    if (typed[0] == '0' && IsDigits(digits, true)) {
      return named + ": 0x\u2026 ist die SPS-Schreibweise der Coils, hexadezimal bitte mit $ ($" +
             std::string(digits) + ")";
    }
    return quoted + " ist keine Adresse";
  }
  if (typed[0] == '-' && IsDigits(typed.substr(1))) return OutOfOffsets(named);
  if (!IsDigits(typed)) return quoted + " ist keine Adresse";
  const char lead = typed[0];
  if (typed.size() == 6) {
    const std::string table(1, lead);
    return TakePlcNumber(named, lead, typed.substr(1), kHighestSixDigit, table + "00001",
                         table + "65536", form);
  }
  if (plcColumn && typed.size() == 5 && AreaOfDigit(lead) >= 0) {
    const std::string table(1, lead);
    return TakePlcNumber(named, lead, typed.substr(1), kHighestFiveDigit, table + "0001",
                         table + "9999", form);
  }
  const int64_t offset = ValueOf(typed, 10, kHighestOffset);
  if (offset > kHighestOffset) return OutOfOffsets(named);
  form = {-1, uint16_t(offset)};
  return "";
}

std::string PlcNumber(int area, uint16_t offset) {
  const std::string number = std::to_string(int(offset) + 1);
  return kPointAreas[area].plcDigit + std::string(5 - number.size(), '0') + number;
}
