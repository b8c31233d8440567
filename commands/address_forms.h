// The addresses of data points as manuals give them: an offset (decimal, or
// hexadecimal with "$"), a six-digit PLC number whose first digit names the
// table (400001 is holding register 0), or the table written out (4x0001).
// Pure functions.
#pragma once

#include <cstdint>
#include <string>

// The tables a data point lies in, in the order of "Bereich:".
struct PointArea {
  const char* caption;  /* the entry of "Bereich:", "Holding (FC 03)" */
  const char* fileName; /* the cell of the list file, "Holding" */
  uint8_t function;     /* that reads it */
  char plcDigit;        /* that leads its PLC numbers: '4' for 400001 */
};
inline constexpr PointArea kPointAreas[] = {
    {"Holding (FC 03)", "Holding", 3, '4'},
    {"Input (FC 04)", "Input", 4, '3'},
    {"Coils (FC 01)", "Coils", 1, '0'},
    {"Discrete Inputs (FC 02)", "Discrete", 2, '1'},
};
constexpr int kHoldingArea = 0, kInputArea = 1, kCoilArea = 2, kDiscreteArea = 3;

// True for the tables of bits: coils and discrete inputs.
bool IsBitArea(int area);

// What an address text names: an offset, and the table when the text names
// one (a PLC number), else -1.
struct AddressForm {
  int area = -1;
  uint16_t offset = 0;
};

// Reads text, blanks and tabs around it aside, into form; "" when it is an
// address, else why not, naming it as `what` ("Adresse 70000 liegt
// außerhalb 0–65535"). A plain number from 0 to 65535 is an offset, six
// digits a PLC number; in a vendor's "Register" column (plcColumn) five
// digits led by 0, 1, 3 or 4 are a PLC number too (40001).
std::string ReadAddress(const std::string& text, const std::string& what, bool plcColumn,
                        AddressForm& form);

// The six-digit PLC number of offset in area: "400001" for holding 0.
std::string PlcNumber(int area, uint16_t offset);
