// Numbers as the German interface writes them, with a decimal comma: the
// read tab's values, the log's times and the plot's values and ticks alike.
// Pure functions.
#pragma once

#include <string>

// A number as printf writes it, with a decimal comma for its point.
std::string WithDecimalComma(std::string number);
// A real number with up to 7 significant digits (or digits) and a decimal
// comma ("3,141593", "-0,5", "1,5E+10"); "NaN", "+Unendlich", "-Unendlich"
// by name.
std::string RealText(double value, int digits = 7);
