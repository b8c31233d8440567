// The command line read by the table of options, and the usage text made
// from the same table.
#include "tools/slave/options.h"

#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tools/slave/line.h"

Options Opt;

namespace {

// Every line of the usage text stays shorter than this many characters.
constexpr size_t kUsageColumns = 80;

size_t Characters(std::string_view utf8) {
  return size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string Quoted(const std::string& text) {
  return "„" + text + "“";
}

// "-v, --verbose" or "--device PFAD", as the usage shows a row.
std::string Label(const OptionRow& row) {
  std::string label;
  if (row.shortName) label.append(row.shortName).append(", ");
  label += row.name;
  if (row.value) label.append(" ").append(row.value);
  return label;
}

const OptionRow* FindOption(const std::string& arg) {
  for (const OptionRow& row : kOptionRows) {
    if (arg == row.name || (row.shortName && arg == row.shortName)) return &row;
  }
  return nullptr;
}

}  // namespace

// The first line of help goes after the label at column; after a label
// that reaches it, two blanks on, or on a line of its own where that line
// would grow too long.
void UsageEntry(std::string& text, const std::string& label, const char* help, size_t column) {
  std::string line = "  ";
  line += label;
  const std::string_view lines = help;
  const std::string_view first = lines.substr(0, lines.find('\n'));
  if (Characters(line) < column) {
    line.append(column - Characters(line), ' ');
  } else if (Characters(line) + 2 + Characters(first) < kUsageColumns) {
    line += "  ";
  } else {
    line += '\n';
    line.append(column, ' ');
  }
  text += line;
  for (size_t start = 0;;) {
    const size_t end = lines.find('\n', start);
    text += lines.substr(start, end - start);
    text += '\n';
    if (end == std::string_view::npos) break;
    text.append(column, ' ');
    start = end + 1;
  }
}

void PrintUsage() {
  std::string text = kUsageHead;
  for (int s = 0; s <= kExampleSection; ++s) {
    const UsageTexts& section = kUsageSections[s];
    text.append("\n").append(section.heading).append("\n").append(section.before);
    for (const OptionRow& row : kOptionRows) {
      if (row.section != s) continue;
      if (row.usage) {
        row.usage(text);
      } else {
        UsageEntry(text, Label(row), row.help, row.column);
      }
    }
    text += section.after;
  }
  text.append("\n").append(kUsageTail);
  std::fputs(text.c_str(), stdout);
}

void BadOption(const std::string& message) {
  std::fprintf(stderr, "varlona-slave: %s\n„varlona-slave --help“ liefert weitere Informationen.\n",
               message.c_str());
  std::exit(2);
}

bool WholeNumber(const std::string& text, int64_t& value) {
  char* end = nullptr;
  errno = 0;
  const long long number = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0) return false;
  value = number;
  return true;
}

int64_t NumberIn(const std::string& text, int64_t low, int64_t high, const std::string& what) {
  int64_t value = 0;
  if (!WholeNumber(text, value) || value < low || value > high) {
    std::string message = what;
    message.append(" muss eine Zahl von ").append(std::to_string(low));
    message.append(" bis ").append(std::to_string(high));
    BadOption(message.append(" sein, nicht ").append(Quoted(text)));
  }
  return value;
}

void NotOneOf(const std::string& what, const std::vector<std::string>& choices,
              const std::string& text) {
  std::string message = what + " muss ";
  for (size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) message += i + 1 < choices.size() ? ", " : " oder ";
    message += choices[i];
  }
  BadOption(message.append(" sein, nicht ").append(Quoted(text)));
}

// --name=value or --name value; a switch takes none.
void ParseOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    const size_t equals = arg.find('=');
    const bool inlineValue = arg.starts_with("--") && equals != std::string::npos;
    if (inlineValue) {
      value = arg.substr(equals + 1);
      arg.resize(equals);
    }
    const OptionRow* row = FindOption(arg);
    if (!row) BadOption("unbekannte Option " + Quoted(arg));
    if (!row->value && inlineValue) BadOption("die Option " + arg + " nimmt keinen Wert");
    if (row->value && !inlineValue) {
      if (i + 1 >= argc) BadOption("die Option " + arg + " braucht einen Wert");
      value = argv[++i];
    }
    row->take(row->name, value);
  }
  // UDP carries RTU frames, or MBAP ones.
  if (Opt.ascii && Opt.role->datagrams) BadOption("--ascii gilt nicht über UDP");
}
