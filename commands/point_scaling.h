// The scaling of data points, both ways: a value read, times its factor,
// as the list shows it; a value typed, divided by its factor, as the
// registers or the bit it writes. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/data_point.h"

// "Faktor:": a decimal number other than 0, with "," or "." as its decimal
// sign; the empty text is 1. "" when it is one, else why not.
std::string ReadFactor(const std::string& text, double& factor);
// The factor as the list and its file write it: the shortest text that
// reads back as the same number, with a decimal comma ("0,1", "1", "-2,5").
std::string FactorText(double factor);

// The value the registers (or the one bit, 0 or 1) of a point hold, as
// the "Wert" column shows it: with factor 1 as the read tab shows it in
// the point's format ("$03E8 (1000)" for "Hex / Dezimal"), otherwise the
// number times the factor as a German decimal number.
std::string PointValueText(const DataPoint& point, const uint16_t* values);
// The same value as a number, scaled.
double PointNumber(const DataPoint& point, const uint16_t* values);
// The same as the text of a number, as a recording's "Wert" takes it: "Hex
// / Dezimal" as its decimal value alone.
std::string PointNumberText(const DataPoint& point, const uint16_t* values);
// True when the point's values are whole numbers of 64 bits with a sign:
// bits, and the formats of integers with factor 1 but the unsigned of 64
// bits.
bool PointIsWhole(const DataPoint& point);
// The value of such a point exactly.
int64_t PointWhole(const DataPoint& point, const uint16_t* values);

// The registers (or the one bit) that writing typed to the point puts
// there: the number typed divided by the factor, in the point's format, an
// integer format taking the nearest whole number. "" when it fits, else why
// not; input registers and discrete inputs refuse every value.
std::string EncodePointValue(const DataPoint& point, const std::string& typed,
                             std::vector<uint16_t>& values);
