// A data point of the tab "Datenpunkte": a named value of one slave, its
// table, offset, format, factor and unit; and the checks that every point
// passes, typed into the fields or read from a list file.
#pragma once

#include <cstdint>
#include <string>

#include "commands/address_forms.h"
#include "commands/value_formats.h"

constexpr int kMaxPointName = 40; /* characters */
constexpr int kMaxPointUnit = 12;
constexpr int kLowestSlave = 1, kHighestSlave = 247;

struct DataPoint {
  std::string name;
  uint8_t slave = 1;
  int area = kHoldingArea;                      /* an index into kPointAreas */
  uint16_t address = 0;                         /* the offset */
  ValueFormat format = ValueFormat::HexDecimal; /* bits have none: HexDecimal */
  double factor = 1;
  std::string unit;
  bool operator==(const DataPoint&) const = default;
};

// The registers a text point reads: 16 characters, a NUL ending it earlier.
constexpr int kTextPointRegisters = 8;
// The registers or bits one value of the point takes.
int PointWidth(const DataPoint& point);
// "Holding (FC 03)" without its function: "Holding", "Discrete Inputs".
std::string AreaName(int area);

// A point as it was typed: into the fields, or as the cells of a row of a
// list file.
struct PointEntry {
  std::string name;
  int64_t slave = 1;
  int area = kHoldingArea; /* the table chosen, or named by the file */
  bool areaNamed = false;  /* a file's column named it: a PLC number of another table is refused */
  std::string address;
  std::string addressName = "Adresse"; /* what the notes call the address */
  bool plcColumn = false;              /* a vendor's "Register" column (ReadAddress) */
  ValueFormat format = ValueFormat::HexDecimal;
  bool formatNamed = false; /* a format other than none was named, which bits refuse */
  std::string factor = "1";
  std::string unit;
};

// The point of entry into point: "" when every part is as the fields take
// it, else the reason of the first that is not ("Adresse 70000 liegt
// außerhalb 0–65535"). A PLC number sets the table.
std::string CheckPoint(const PointEntry& entry, DataPoint& point);
