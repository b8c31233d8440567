// Numbers with a decimal comma.
#include "toolkit/number_text.h"

#include <cmath>
#include <cstdio>

std::string WithDecimalComma(std::string number) {
  for (char& c : number) {
    if (c == '.') c = ',';
  }
  return number;
}

std::string RealText(double value, int digits) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Unendlich" : "-Unendlich";
  char text[48];
  std::snprintf(text, sizeof text, "%.*G", digits, value);
  return WithDecimalComma(text);
}
