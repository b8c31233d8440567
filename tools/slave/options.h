// The simulator's options: the record they set, and the one table of them
// from which the command line's parser and the usage text are both made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "serial/line_options.h"

struct FaultRow;
struct LineRole;
extern const LineRole kTerminalRole;

// The options, set once by ParseOptions.
struct Options {
  std::string device;              /* empty: a pseudo-terminal */
  std::string link;                /* symlink to the device, or empty */
  std::string logPath;             /* request log, or empty */
  std::set<int> ids = {1};         /* the slave ids answered, each 1..247 */
  int64_t baud = 0;                /* 0: no pacing */
  int64_t parity = kParityNone;    /* kParityNone, kParityOdd or kParityEven */
  int dataBits = 8;                /* 7 or 8 */
  int stopBits = 1;                /* 1 or 2 */
  std::map<int, int> exceptionAt;  /* register address -> exception code */
  std::set<int> countUp;           /* holding registers that count up when read */
  bool ownMaps = false;            /* each id its own map, its registers set apart by its id */
  int files = 10;                  /* files 1..files of functions 20 and 21 */
  int fileRecords = 10000;         /* records 0..fileRecords - 1 in each */
  const FaultRow* fault = nullptr; /* fault applied to answers; nullptr for none */
  int64_t faultMs = 0;             /* the milliseconds of a fault that takes them */
  int64_t faultEvery = 1;          /* every Nth answer is faulted */
  bool verbose = false;            /* hex of requests and answers on stderr */
  bool echo = false;               /* every request written back before its answer */
  bool lineCheck = false;          /* answer only at the line settings above */
  bool ascii = false;              /* Modbus ASCII in place of RTU, also over TCP */
  std::vector<std::string> identity = {"Varlona", "varlona-slave", VARLONA_VERSION}; /* 00 to 06 */
  bool noDeviceId = false;               /* function 43 answered with exception 01 */
  bool onlyInputRegisters = false;       /* function 03 answered with exception 01 */
  const LineRole* role = &kTerminalRole; /* the terminal, or a network role */
  int tcpPort = 0;                       /* the TCP or UDP port listened on; 0 a free one */
  std::string bind = "127.0.0.1";        /* the address listened on */
  std::string busLink;                   /* the listener's pseudo-terminal of the bus, or empty */
  int64_t busLatencyMs = 0;              /* the bus's bytes handed on in pieces this far apart */
  bool busDropMismatch = false; /* under lineCheck a listener at another speed hears none */
};
extern Options Opt;

// The headings of the usage text, in its order; each option belongs to one.
enum UsageSection {
  kLineSection,
  kNetworkSection,
  kMapSection,
  kIdentitySection,
  kExceptionSection,
  kFaultSection,
  kOutputSection,
  kExampleSection
};

// One option: how the command line spells it, what its help says, and
// what it sets. The usage text lists the rows of each section in order.
struct OptionRow {
  const char* shortName; /* "-v", or nullptr */
  const char* name;      /* "--verbose" */
  const char* value;     /* the value's name in the help, "PFAD"; nullptr for a switch */
  UsageSection section;
  const char* help; /* its lines, '\n' between them; nullptr where usage writes them */
  // Set Opt from the value ("" for a switch); name is the row's own.
  void (*take)(const char* name, const std::string& value);
  size_t column = 23; /* where the help's lines start */
  // The lines of an option whose values each have their own, in place of help.
  void (*usage)(std::string& text) = nullptr;
};

// The rows in the order of the usage text, and the texts around them.
struct UsageTexts {
  const char* heading; /* "Leitung und Gerät:" */
  const char* before;  /* lines before the section's options, or "" */
  const char* after;   /* lines after them, or "" */
};
extern const std::vector<OptionRow> kOptionRows;
extern const UsageTexts kUsageSections[kExampleSection + 1];
extern const char kUsageHead[]; /* before the first heading */
extern const char kUsageTail[]; /* after the last section */

// Read argv into Opt; a bad option ends the program with code 2.
void ParseOptions(int argc, char** argv);
// The usage text on stdout.
void PrintUsage();

// For the rows and the values they take.
// The usage's entry of label ("--fault silent") with its help's lines.
void UsageEntry(std::string& text, const std::string& label, const char* help, size_t column = 23);
// End the program with code 2 and message, in German, and the pointer to --help.
[[noreturn]] void BadOption(const std::string& message);
// True with value set when text is a whole decimal number.
bool WholeNumber(const std::string& text, int64_t& value);
// A whole decimal number in [low, high], or a bad option naming what.
int64_t NumberIn(const std::string& text, int64_t low, int64_t high, const std::string& what);
// "what muss a, b oder c sein, nicht „text“": a value that is none of choices.
[[noreturn]] void NotOneOf(const std::string& what, const std::vector<std::string>& choices,
                           const std::string& text);
