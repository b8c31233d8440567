// The line settings the tool offers: baud rates, parities, data bits and stop
// bits, each a table in the order of its combo box in the main window. The
// window shows the captions, RefreshLinkSettings turns the selected row into
// the code that LinkSettings and SerialOpen take, the status line shows the
// parity letters, and terminal_line.cpp maps each code onto the terminal
// interface.
#pragma once

#include <array>
#include <cstdint>
#include <span>

// Parity codes of LinkSettings and SerialOpen.
constexpr int64_t kParityNone = 0;
constexpr int64_t kParityOdd = 1;
constexpr int64_t kParityEven = 2;

struct LineOption {
  const char* caption;     /* the item of its combo box */
  int64_t code;            /* bits per second, parity code, data bits, or stop bits (1 or 2) */
  const char* letter = ""; /* parity only: its letter in the status line, the N of 8N1 */
};

inline constexpr std::array<LineOption, 8> kBaudOptions = {{
    {"1200", 1200},
    {"2400", 2400},
    {"4800", 4800},
    {"9600", 9600},
    {"19200", 19200},
    {"38400", 38400},
    {"57600", 57600},
    {"115200", 115200},
}};

inline constexpr std::array<LineOption, 3> kParityOptions = {{
    {"None", kParityNone, "N"},
    {"Even", kParityEven, "E"},
    {"Odd", kParityOdd, "O"},
}};

inline constexpr std::array<LineOption, 2> kDataBitsOptions = {{
    {"7", 7},
    {"8", 8},
}};

inline constexpr std::array<LineOption, 2> kStopBitsOptions = {{
    {"1", 1},
    {"2", 2},
}};

// The row at a combo index; nullptr for an index outside the table, such as
// -1 when nothing is selected.
constexpr const LineOption* OptionAt(std::span<const LineOption> options, int index) {
  return index >= 0 && size_t(index) < options.size() ? &options[size_t(index)] : nullptr;
}

// The combo index of the row with a code; -1 when no row has it.
constexpr int OptionIndex(std::span<const LineOption> options, int64_t code) {
  for (size_t i = 0; i < options.size(); ++i) {
    if (options[i].code == code) return int(i);
  }
  return -1;
}

// The row with a code; nullptr when no row has it.
constexpr const LineOption* OptionWithCode(std::span<const LineOption> options, int64_t code) {
  return OptionAt(options, OptionIndex(options, code));
}
