// varlona-slave: a Modbus RTU slave simulator on a pseudo-terminal, a serial
// device or a TCP port (as a device server, plain or with the Telnet COM port
// option, or as a Modbus TCP server), with wire-time pacing and fault
// injection, for trying the tool without hardware and for its end-to-end
// tests.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "serial/line_options.h"
#include "serial/telnet.h"
#include "serial/wire_time.h"
#include "tools/request_length.h"

static const char kUsage[] =
    "Aufruf: varlona-slave [OPTION]...\n"
    "\n"
    "Ein Modbus-RTU-Slave. Ohne Optionen öffnet er ein Pseudo-Terminal, gibt als\n"
    "erste Zeile der Standardausgabe dessen Gerätepfad aus, der ins Feld „Port“\n"
    "des Werkzeugs gehört, und beantwortet die Funktionen\n"
    "01, 02, 03, 04, 05, 06, 08, 15, 16, 17, 22, 23 und 43/14, bis SIGINT (Strg-C)\n"
    "oder SIGTERM kommt.\n"
    "\n"
    "Leitung und Gerät:\n"
    "  --device PFAD        ein serielles Gerät bedienen statt eines\n"
    "                       Pseudo-Terminals, mit den Leitungseinstellungen unten\n"
    "                       (sonst 9600 8N1)\n"
    "  --link PFAD          einen symbolischen Link PFAD auf das Gerät anlegen (am\n"
    "                       Ende entfernt)\n"
    "  --slave-id N         als Slave N antworten, 1..247 (sonst 1)\n"
    "  --ids LISTE          als jeder Slave der LISTE antworten, mehrere an einer\n"
    "                       Leitung: IDs und Bereiche, etwa 1-10,17,247 (an\n"
    "                       Stelle von --slave-id)\n"
    "  --baud N             jede Antwort in der Leitungszeit von N Baud geben:\n"
    "                       1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200\n"
    "                       oder 230400. Die Antwort beginnt 3,5 Zeichen nach dem\n"
    "                       Ende der Anfrage (1750 µs über 19200 Baud); auf einem\n"
    "                       Pseudo-Terminal gilt die Anfrage als zu Ende, wenn ihre\n"
    "                       Bytes auf einer echten Leitung angekommen wären. Ohne\n"
    "                       --baud antwortet ein Pseudo-Terminal sofort.\n"
    "  --parity none|odd|even   (sonst none)  in der Zeichenzeit mitgezählt\n"
    "  --data-bits 7|8          (sonst 8)\n"
    "  --stop-bits 1|2          (sonst 1)\n"
    "  --line-check         auf einem Pseudo-Terminal nur antworten, wenn die\n"
    "                       Leitung, wie der Master sie gesetzt hat, zu --baud\n"
    "                       (ohne es 9600), --parity und --stop-bits passt, soweit\n"
    "                       ein Pseudo-Terminal sie behält: die Geschwindigkeit,\n"
    "                       ungerade Parität und zwei Stoppbits (es verliert das\n"
    "                       Bit, das die Parität einschaltet, so dass gerade\n"
    "                       Parität und keine Parität mit einem Stoppbit gleich\n"
    "                       aussehen). Bei einer anderen Geschwindigkeit kommt die\n"
    "                       Antwort, wie ein UART mit falscher Geschwindigkeit sie\n"
    "                       macht: als Bytes, deren CRC nicht stimmt; bei der\n"
    "                       richtigen Geschwindigkeit mit anderem Rahmen keine\n"
    "  --echo               jede Anfrage vor ihrer Antwort zurückschreiben, wie ein\n"
    "                       Zweidraht-RS-485-Adapter, dessen Empfänger den eigenen\n"
    "                       Sender hört; auch Anfragen ohne Antwort\n"
    "\n"
    "Netzwerk, statt eines Geräts (ein Client zur Zeit; ein neuer übernimmt):\n"
    "  --tcp PORT           ein Geräteserver: die RTU-Bytes durch eine\n"
    "                       TCP-Verbindung\n"
    "  --rfc2217 PORT       dasselbe mit der Telnet-Option COM-Port-Steuerung: 0xFF\n"
    "                       in beide Richtungen verdoppelt, und die\n"
    "                       Leitungseinstellungen, die der Client sendet, gelten als\n"
    "                       die dieser Leitung und werden bestätigt; --line-check\n"
    "                       vergleicht sie dann mit --baud, --parity, --data-bits\n"
    "                       und --stop-bits\n"
    "  --modbus-tcp PORT    ein Modbus-TCP-Server: MBAP-Frames, die Unit-ID als\n"
    "                       Slave-ID; eine andere Unit-ID bekommt Ausnahme 0B\n"
    "                       (Gateway-Ziel antwortet nicht)\n"
    "  --bind ADRESSE       auf ADRESSE lauschen (sonst 127.0.0.1; ::1 für IPv6)\n"
    "                       PORT 0 nimmt einen freien Port. Die erste Zeile der\n"
    "                       Standardausgabe ist dann die Adresse, die ins Feld\n"
    "                       „Port“ gehört, etwa tcp://127.0.0.1:40123.\n"
    "\n"
    "Register und Bits (Adressen 0 bis 65535):\n"
    "  Holding-Register (03 lesen, 06, 16 und 22 schreiben,\n"
    "                    23 schreiben, dann lesen)   Startwert = Adresse\n"
    "  Input-Register   (04 lesen)                   Wert = 65535 - Adresse\n"
    "  Coils            (01 lesen, 05 und 15 schreiben)\n"
    "                                                Start: an, wo Adresse ungerade\n"
    "  Discrete Inputs  (02 lesen)                   an, wo Adresse mod 3 gleich 0\n"
    "  --count-up ADR       das Holding-Register ADR zählt nach jedem Lesen um eins\n"
    "                       hoch, ein Wert, der sich beim zyklischen Lesen\n"
    "                       beobachten lässt; darf mehrmals stehen\n"
    "\n"
    "Geräteidentität und Diagnose:\n"
    "  08  Diagnose: 00 gibt ihre Daten zurück; 0B bis 12 die Zähler seit dem Start\n"
    "      (Busnachrichten, CRC-Fehler, Ausnahmen, Nachrichten an diesen Slave,\n"
    "      keine Antworten, NAKs, besetzt, Überläufe); jede andere Unterfunktion\n"
    "      Ausnahme 01\n"
    "  17  Server-ID melden: die Slave-ID, FF (läuft), Hersteller und Produkt\n"
    "  43/14  Geräteidentifikation lesen, grundlegende und reguläre Objekte; eine\n"
    "      Antwort, die länger ist, als ein Frame fasst, geht mit „weitere folgen“\n"
    "      weiter\n"
    "  --identity \"HERSTELLER;PRODUKT;REVISION[;URL;NAME;MODELL;ANWENDUNG]\"\n"
    "                       die Objekte 00 bis 06 (sonst\n"
    "                       \"Varlona;varlona-slave;<Version>\")\n"
    "  --no-device-id       Funktion 43 mit der Ausnahme 01 beantworten, wie ein\n"
    "                       Gerät, das nur Funktion 17 kennt\n"
    "  --only-input-registers  Funktion 03 mit der Ausnahme 01 beantworten\n"
    "\n"
    "Ausnahmen:\n"
    "  01  jede andere Funktion\n"
    "  02  ein Block, der über 65535 hinausreicht oder eine Adresse berührt, die\n"
    "      --exception-at nennt\n"
    "  03  eine Anzahl außerhalb von 1..125 (03, 04, das Lesen von 23), 1..123\n"
    "      (16), 1..121 (das Schreiben von 23), 1..2000 (01, 02) oder 1..1968 (15),\n"
    "      eine falsche Byte-Anzahl oder ein Wert für 05 außer FF00 und 0000\n"
    "  --exception-at ADR[:CODE]  mit der Ausnahme CODE (sonst 2) auf jede Anfrage\n"
    "                       antworten, die Register oder Bit ADR berührt; darf\n"
    "                       mehrmals stehen\n"
    "Anfragen an andere Slave-IDs und Frames mit falscher CRC bekommen keine\n"
    "Antwort.\n"
    "\n"
    "Fehler, um die Fehlerpfade des Masters zu prüfen:\n"
    "  --fault silent       keine Antwort\n"
    "  --fault bad-crc      die CRC der Antwort ist falsch\n"
    "  --fault extra-byte   ein Byte mehr nach der CRC\n"
    "  --fault short        die Antwort ohne ihr letztes Byte\n"
    "  --fault late=MS      die Antwort beginnt MS Millisekunden später\n"
    "  --fault drip=MS      MS Millisekunden zwischen den Bytes der Antwort\n"
    "  --fault split=MS     die Antwort in drei Stücken (ihr erstes Byte, bis zu\n"
    "                       ihrer Mitte, der Rest), MS Millisekunden auseinander\n"
    "  --fault echo-cut     mit --echo: das Echo ohne sein letztes Byte\n"
    "  --fault echo-altered mit --echo: das letzte Byte des Echos verändert\n"
    "  --fault-every N      nur jede N-te Antwort stören (sonst 1: jede Antwort)\n"
    "\n"
    "Ausgabe:\n"
    "  -v, --verbose        jede Anfrage und Antwort hexadezimal auf der\n"
    "                       Standardfehlerausgabe zeigen\n"
    "  --log DATEI          jede empfangene Anfrage als eine Zeile Hex anhängen\n"
    "  -h, --help           diese Hilfe zeigen\n"
    "  --version            die Version des Simulators zeigen\n"
    "\n"
    "Beispiele:\n"
    "  varlona-slave                            Pseudo-Terminal, antwortet sofort\n"
    "  varlona-slave --baud 9600 -v             im Takt einer Leitung mit 9600 8N1\n"
    "  varlona-slave --link /tmp/modbus --slave-id 17\n"
    "  varlona-slave --exception-at 100 --exception-at 200:4\n"
    "  varlona-slave --fault bad-crc --fault-every 3\n"
    "  varlona-slave --echo --fault echo-cut\n"
    "  varlona-slave --device /dev/ttyUSB1 --baud 19200 --parity even\n"
    "  varlona-slave --line-check --baud 19200 --parity even --ids 17,42\n"
    "  varlona-slave --modbus-tcp 1502 --fault split=20\n"
    "\n"
    "Rückgabewert: 0 nach SIGINT oder SIGTERM, 1, wenn sich das Gerät nicht öffnen\n"
    "oder am Port nicht lauschen lässt,\n"
    "2 für eine falsche Option.\n";

namespace {

// A partial frame older than this is dropped: the master has given up on it.
// A frame of a function without a length of its own ends the same way.
constexpr int kStaleFragmentMs = 100;
constexpr int kRegisterCount = 65536;

enum class Fault {
  None,
  Silent,
  BadCrc,
  ExtraByte,
  Short,
  Late,
  Drip,
  Split,
  EchoCut,
  EchoAltered
};

// What the line is: a terminal, or a TCP port with its framing.
enum class Serving { Terminal, Tcp, Rfc2217, ModbusTcp };

// The options, set once by ParseOptions.
struct Options {
  std::string device;             /* empty: a pseudo-terminal */
  std::string link;               /* symlink to the device, or empty */
  std::string logPath;            /* request log, or empty */
  std::set<int> ids = {1};        /* the slave ids answered, each 1..247 */
  int64_t baud = 0;               /* 0: no pacing */
  int64_t parity = kParityNone;   /* kParityNone, kParityOdd or kParityEven */
  int dataBits = 8;               /* 7 or 8 */
  int stopBits = 1;               /* 1 or 2 */
  std::map<int, int> exceptionAt; /* register address -> exception code */
  std::set<int> countUp;          /* holding registers that count up when read */
  Fault fault = Fault::None;      /* fault applied to answers */
  int64_t faultMs = 0;            /* late=, drip= and split= milliseconds */
  int64_t faultEvery = 1;         /* every Nth answer is faulted */
  bool verbose = false;           /* hex of requests and answers on stderr */
  bool echo = false;              /* every request written back before its answer */
  bool lineCheck = false;         /* answer only at the line settings above */
  std::vector<std::string> identity = {"Varlona", "varlona-slave", VARLONA_VERSION};
  bool noDeviceId = false;         /* function 43 answered with exception 01 */
  bool onlyInputRegisters = false; /* function 03 answered with exception 01 */
  Serving serving = Serving::Terminal;
  int tcpPort = 0;                /* the port listened on; 0 a free one */
  std::string bind = "127.0.0.1"; /* the address listened on */
} Opt;

// The counters of function 08, 0B to 12, since the start.
struct BusCounters {
  uint16_t busMessages;          /* 0B: frames with a good CRC seen on the line */
  uint16_t crcErrors;            /* 0C: frames with a bad CRC */
  uint16_t exceptions;           /* 0D: exception answers sent */
  uint16_t ownMessages;          /* 0E: frames addressed to a slave answered here */
  uint16_t noAnswers;            /* 0F: of them, left unanswered */
  uint16_t naks, busy, overruns; /* 10, 11, 12: never happen here */
} Counters;

uint16_t Holding[kRegisterCount];
uint16_t Input[kRegisterCount];
uint8_t Coils[kRegisterCount];    /* 0 or 1 */
uint8_t Discrete[kRegisterCount]; /* 0 or 1 */
volatile sig_atomic_t Stopping = 0;
int LineFd = -1;  // the pseudo-terminal's far end, whose settings the master set; -1 for a device
int64_t AnswerCount = 0;  // answers sent or withheld, for --fault-every
// The line settings an rfc2217 client sent, taken as the line's: written
// as they come, read by the line check instead of a pseudo-terminal's.
struct ClientLineRecord {
  bool set = false; /* a client sent settings since the start */
  int64_t baud = 9600;
  int64_t parity = kParityNone;
  int dataBits = 8;
  int stopBits = 1;
} ClientLine;

void OnSignal(int) {
  Stopping = 1;
}

// ---- Options ------------------------------------------------------------

[[noreturn]] void BadOption(const std::string& message) {
  std::fprintf(stderr, "varlona-slave: %s\n„varlona-slave --help“ liefert weitere Informationen.\n",
               message.c_str());
  std::exit(2);
}

// A whole decimal number in [low, high], or a bad option naming what.
int64_t NumberIn(const std::string& text, int64_t low, int64_t high, const std::string& what) {
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
    BadOption(what + " must be a number from " + std::to_string(low) + " to " +
              std::to_string(high) + ", not '" + text + "'");
  }
  return value;
}

// The terminal interface's code of the simulator's rate, 9600 without one:
// the C library takes a rate in baud as well as its B constant.
speed_t OwnSpeed() {
  termios scratch{};
  cfsetspeed(&scratch, speed_t(Opt.baud > 0 ? Opt.baud : 9600));
  return cfgetospeed(&scratch);
}

// The rates the tool offers, and 230400 beyond them, for a fast line.
bool RateOffered(int64_t baud) {
  return baud == 230400 || std::any_of(kBaudOptions.begin(), kBaudOptions.end(),
                                       [baud](const LineOption& o) { return o.code == baud; });
}

void ParseFault(const std::string& text) {
  static const std::map<std::string, Fault> plain = {
      {"silent", Fault::Silent},        {"bad-crc", Fault::BadCrc},
      {"extra-byte", Fault::ExtraByte}, {"short", Fault::Short},
      {"echo-cut", Fault::EchoCut},     {"echo-altered", Fault::EchoAltered}};
  if (auto it = plain.find(text); it != plain.end()) {
    Opt.fault = it->second;
    return;
  }
  for (auto [prefix, fault] : {std::pair{"late=", Fault::Late}, std::pair{"drip=", Fault::Drip},
                               std::pair{"split=", Fault::Split}}) {
    std::string p = prefix;
    if (text.rfind(p, 0) == 0) {
      Opt.fault = fault;
      Opt.faultMs = NumberIn(text.substr(p.size()), 0, 60000, "--fault " + p + "MS");
      return;
    }
  }
  BadOption("unknown fault '" + text +
            "' (silent, bad-crc, extra-byte, short, late=MS, drip=MS, split=MS, echo-cut, "
            "echo-altered)");
}

void ParseExceptionAt(const std::string& text) {
  size_t colon = text.find(':');
  int address = static_cast<int>(NumberIn(text.substr(0, colon), 0, 65535, "--exception-at ADDR"));
  int code =
      colon == std::string::npos
          ? 2
          : static_cast<int>(NumberIn(text.substr(colon + 1), 1, 255, "--exception-at CODE"));
  Opt.exceptionAt[address] = code;
}

// "1-10,17,247": ids and ranges of ids.
void ParseIds(const std::string& text) {
  Opt.ids.clear();
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) {
    const size_t dash = item.find('-');
    const int first = static_cast<int>(NumberIn(item.substr(0, dash), 1, 247, "--ids"));
    const int last = dash == std::string::npos
                         ? first
                         : static_cast<int>(NumberIn(item.substr(dash + 1), first, 247, "--ids"));
    for (int id = first; id <= last; ++id) Opt.ids.insert(id);
  }
  if (Opt.ids.empty()) BadOption("--ids needs at least one id");
}

// The objects 00 to 06, separated by ';'; the first three are needed.
void ParseIdentity(const std::string& text) {
  Opt.identity.clear();
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ';');) Opt.identity.push_back(item);
  if (Opt.identity.size() < 3 || Opt.identity.size() > 7) {
    BadOption("--identity takes VENDOR;PRODUCT;REVISION and up to four more objects");
  }
  for (const std::string& object : Opt.identity) {
    if (object.size() > 200) BadOption("--identity: an object may have up to 200 characters");
  }
}

void ParseOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (arg == "--version") {
      std::puts("varlona-slave " VARLONA_VERSION);
      std::exit(0);
    }
    if (arg == "-v" || arg == "--verbose") {
      Opt.verbose = true;
      continue;
    }
    if (arg == "--echo") {
      Opt.echo = true;
      continue;
    }
    if (arg == "--line-check" || arg == "--no-device-id" || arg == "--only-input-registers") {
      (arg == "--line-check"     ? Opt.lineCheck
       : arg == "--no-device-id" ? Opt.noDeviceId
                                 : Opt.onlyInputRegisters) = true;
      continue;
    }
    // --name=value or --name value.
    size_t equals = arg.find('=');
    bool inlineValue = arg.rfind("--", 0) == 0 && equals != std::string::npos;
    if (inlineValue) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
    }
    static const char* const kTakesValue[] = {
        "--device",    "--link",      "--log",   "--slave-id",    "--baud",         "--parity",
        "--data-bits", "--stop-bits", "--fault", "--fault-every", "--exception-at", "--count-up",
        "--ids",       "--identity",  "--tcp",   "--rfc2217",     "--modbus-tcp",   "--bind"};
    bool known = false;
    for (const char* name : kTakesValue) known = known || arg == name;
    if (!known) BadOption("unknown option '" + arg + "'");
    if (!inlineValue) {
      if (i + 1 >= argc) BadOption("option " + arg + " needs a value");
      value = argv[++i];
    }
    if (arg == "--device") {
      Opt.device = value;
    } else if (arg == "--link") {
      Opt.link = value;
    } else if (arg == "--log") {
      Opt.logPath = value;
    } else if (arg == "--slave-id") {
      Opt.ids = {static_cast<int>(NumberIn(value, 1, 247, "--slave-id"))};
    } else if (arg == "--ids") {
      ParseIds(value);
    } else if (arg == "--identity") {
      ParseIdentity(value);
    } else if (arg == "--baud") {
      Opt.baud = NumberIn(value, 1, 230400, "--baud");
      if (!RateOffered(Opt.baud)) {
        BadOption("--baud must be 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200 or 230400");
      }
    } else if (arg == "--parity") {
      static const std::map<std::string, int64_t> names = {
          {"none", kParityNone}, {"N", kParityNone},    {"odd", kParityOdd},
          {"O", kParityOdd},     {"even", kParityEven}, {"E", kParityEven}};
      auto it = names.find(value);
      if (it == names.end()) BadOption("--parity must be none, odd or even, not '" + value + "'");
      Opt.parity = it->second;
    } else if (arg == "--data-bits") {
      Opt.dataBits = static_cast<int>(NumberIn(value, 7, 8, "--data-bits"));
    } else if (arg == "--stop-bits") {
      Opt.stopBits = static_cast<int>(NumberIn(value, 1, 2, "--stop-bits"));
    } else if (arg == "--fault") {
      ParseFault(value);
    } else if (arg == "--fault-every") {
      Opt.faultEvery = NumberIn(value, 1, 1000000, "--fault-every");
    } else if (arg == "--tcp" || arg == "--rfc2217" || arg == "--modbus-tcp") {
      Opt.serving = arg == "--tcp"       ? Serving::Tcp
                    : arg == "--rfc2217" ? Serving::Rfc2217
                                         : Serving::ModbusTcp;
      Opt.tcpPort = static_cast<int>(NumberIn(value, 0, 65535, arg));
    } else if (arg == "--bind") {
      Opt.bind = value;
    } else if (arg == "--count-up") {
      Opt.countUp.insert(static_cast<int>(NumberIn(value, 0, 65535, "--count-up")));
    } else {
      ParseExceptionAt(value);
    }
  }
}

// ---- Time ---------------------------------------------------------------

int64_t NowMicros() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

// Sleep until the monotonic clock reaches at (microseconds); false when a
// stop signal came first.
bool SleepUntil(int64_t at) {
  timespec deadline = {static_cast<time_t>(at / 1000000), static_cast<long>(at % 1000000) * 1000};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    if (Stopping) return false;
  }
  return true;
}

int64_t WireMicros(int64_t characters) {
  return WireTimeMicros(characters, Opt.baud, Opt.dataBits, Opt.parity, float(Opt.stopBits));
}

// ---- Answers ------------------------------------------------------------

void AppendU16(std::vector<uint8_t>& out, uint16_t value) {
  out.resize(out.size() + 2);
  PutU16(out.data() + out.size() - 2, value);
}

std::vector<uint8_t> Exception(const uint8_t* req, int code) {
  return {req[0], static_cast<uint8_t>(req[1] | 0x80), static_cast<uint8_t>(code)};
}

// The exception code named by --exception-at for a register in
// [address, address + count), or 0.
int NamedException(int address, int count) {
  auto it = Opt.exceptionAt.lower_bound(address);
  return it != Opt.exceptionAt.end() && it->first < address + count ? it->second : 0;
}

// The answer to a bit function (01, 02, 05, 15) without its CRC, checked
// as the registers are.
std::vector<uint8_t> BitAnswer(const uint8_t* req, size_t n, int address, int second) {
  const uint8_t function = req[1];
  if (function == 1 || function == 2) {
    if (second < 1 || second > kMaxReadBits) return Exception(req, 3);
    if (address + second > kRegisterCount) return Exception(req, 2);
    if (int code = NamedException(address, second)) return Exception(req, code);
    std::vector<uint8_t> out(req, req + 2);
    out.push_back(static_cast<uint8_t>(BitBytes(second)));
    out.resize(out.size() + static_cast<size_t>(BitBytes(second)));
    PackBits((function == 1 ? Coils : Discrete) + address, second, out.data() + 3);
    return out;
  }
  if (function == 5) {
    if (second != 0xFF00 && second != 0x0000) return Exception(req, 3);
    if (int code = NamedException(address, 1)) return Exception(req, code);
    Coils[address] = second != 0;
    return {req, req + 6};
  }
  if (second < 1 || second > kMaxWriteBits || req[6] != BitBytes(second) ||
      n != 9 + size_t{req[6]}) {
    return Exception(req, 3);
  }
  if (address + second > kRegisterCount) return Exception(req, 2);
  if (int code = NamedException(address, second)) return Exception(req, code);
  UnpackBits(req + 7, second, Coils + address);
  return {req, req + 6};
}

// Function 08: 00 echoes its data, 0B to 12 give a counter.
std::vector<uint8_t> DiagnosticAnswer(const uint8_t* req, size_t n) {
  if (n != 8) return Exception(req, 3);
  const int sub = GetU16(req + 2);
  const uint16_t counters[] = {Counters.busMessages, Counters.crcErrors, Counters.exceptions,
                               Counters.ownMessages, Counters.noAnswers, Counters.naks,
                               Counters.busy,        Counters.overruns};
  std::vector<uint8_t> out(req, req + 4);
  if (sub == 0) {
    out.insert(out.end(), req + 4, req + 6);
  } else if (sub >= 0x0B && sub <= 0x12) {
    AppendU16(out, counters[sub - 0x0B]);
  } else {
    return Exception(req, 1);
  }
  return out;
}

// Function 17: byte count, the slave id, FF for running, and the vendor and
// product as text.
std::vector<uint8_t> ServerIdAnswer(const uint8_t* req) {
  const std::string text = Opt.identity[0] + " " + Opt.identity[1];
  std::vector<uint8_t> out = {req[0], req[1], static_cast<uint8_t>(2 + text.size()), req[0], 0xFF};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// Function 43 / MEI 14, read codes 1 (basic), 2 (regular) and 4 (one object).
// A stream whose objects do not fit one frame goes on with "more follows".
std::vector<uint8_t> DeviceIdAnswer(const uint8_t* req, size_t n) {
  if (Opt.noDeviceId) return Exception(req, 1);
  if (n != 7 || req[2] != kMeiDeviceId) return Exception(req, 3);
  const int readCode = req[3], first = req[4];
  const int objects = static_cast<int>(Opt.identity.size());
  if (readCode != 1 && readCode != 2 && readCode != 4) return Exception(req, 3);
  if (readCode == 4 && first >= objects) return Exception(req, 2);
  const int last = readCode == 4 ? first : readCode == 1 ? 2 : objects - 1;
  const uint8_t conformity = objects > 3 ? 0x82 : 0x81;
  std::vector<uint8_t> out = {req[0], req[1], kMeiDeviceId, req[3], conformity, 0, 0, 0};
  // The answer's PDU may take 253 bytes: function, 7 header bytes, objects.
  constexpr size_t kMaxFrame = 1 + 253;
  // An object the stream does not hold starts it from the beginning.
  int object = first <= last ? first : 0;
  for (; object <= last; ++object) {
    const std::string& value = Opt.identity[static_cast<size_t>(object)];
    if (out[7] > 0 && out.size() + 2 + value.size() > kMaxFrame) break;
    out.push_back(static_cast<uint8_t>(object));
    out.push_back(static_cast<uint8_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    ++out[7];
  }
  if (object <= last) {
    out[5] = 0xFF;
    out[6] = static_cast<uint8_t>(object);
  }
  return out;
}

// The answer to a read of count registers of map from address, without its
// CRC; a read of holding registers counts up those named by --count-up.
std::vector<uint8_t> ReadAnswer(const uint8_t* req, const uint16_t* map, int address, int count) {
  std::vector<uint8_t> out(req, req + 2);
  out.push_back(static_cast<uint8_t>(2 * count));
  for (int i = 0; i < count; ++i) AppendU16(out, map[address + i]);
  if (map == Holding) {
    for (auto it = Opt.countUp.lower_bound(address);
         it != Opt.countUp.end() && *it < address + count; ++it) {
      ++Holding[*it];
    }
  }
  return out;
}

// Function 23: the write first, then the read, both of holding registers,
// each checked as the write and the read of their own functions are.
std::vector<uint8_t> ReadWriteAnswer(const uint8_t* req, size_t n, int address, int count) {
  const int writeAddress = GetU16(req + 6);
  const int writeCount = GetU16(req + 8);
  if (count < 1 || count > kMaxReadCount || writeCount < 1 ||
      writeCount > kMaxReadWriteWriteCount || req[10] != 2 * writeCount ||
      n != 13 + 2u * writeCount) {
    return Exception(req, 3);
  }
  if (address + count > kRegisterCount || writeAddress + writeCount > kRegisterCount) {
    return Exception(req, 2);
  }
  if (int code = NamedException(writeAddress, writeCount)) return Exception(req, code);
  if (int code = NamedException(address, count)) return Exception(req, code);
  for (int i = 0; i < writeCount; ++i) Holding[writeAddress + i] = GetU16(req + 11 + 2 * i);
  return ReadAnswer(req, Holding, address, count);
}

// The answer without its CRC. The checks follow the order of the Modbus
// application protocol: function, then count, then address.
std::vector<uint8_t> Answer(const uint8_t* req, size_t n) {
  uint8_t function = req[1];
  if (function == 8) return DiagnosticAnswer(req, n);
  if (function == 17) return ServerIdAnswer(req);
  if (function == 43) return DeviceIdAnswer(req, n);
  if (function == 3 && Opt.onlyInputRegisters) return Exception(req, 1);
  const bool bits = function == 1 || function == 2 || function == 5 || function == 15;
  if (!bits && function != 3 && function != 4 && function != 6 && function != 16 &&
      function != 22 && function != 23) {
    return Exception(req, 1);
  }
  // A fragment ended by silence can still carry a valid CRC.
  const size_t least = function == 23 ? 13 : function == 15 || function == 16 ? 9 : 0;
  if (least ? n < least : n != (function == 22 ? 10u : 8u)) return Exception(req, 3);
  int address = GetU16(req + 2);
  int second = GetU16(req + 4);  // count, the value of 05 and 06, the AND mask of 22
  if (bits) return BitAnswer(req, n, address, second);
  if (function == 3 || function == 4) {
    if (second < 1 || second > kMaxReadCount) return Exception(req, 3);
    if (address + second > kRegisterCount) return Exception(req, 2);
    if (int code = NamedException(address, second)) return Exception(req, code);
    return ReadAnswer(req, function == 3 ? Holding : Input, address, second);
  }
  if (function == 22) {
    if (int code = NamedException(address, 1)) return Exception(req, code);
    const int orMask = GetU16(req + 6);
    Holding[address] = static_cast<uint16_t>((Holding[address] & second) | (orMask & ~second));
    return {req, req + 8};
  }
  if (function == 23) return ReadWriteAnswer(req, n, address, second);
  if (function == 6) {
    if (int code = NamedException(address, 1)) return Exception(req, code);
    Holding[address] = static_cast<uint16_t>(second);
    return {req, req + 6};
  }
  if (second < 1 || second > kMaxWriteCount || req[6] != 2 * second || n != 9 + 2u * second) {
    return Exception(req, 3);
  }
  if (address + second > kRegisterCount) return Exception(req, 2);
  if (int code = NamedException(address, second)) return Exception(req, code);
  for (int i = 0; i < second; ++i) Holding[address + i] = GetU16(req + 7 + 2 * i);
  return {req, req + 6};
}

void PrintHex(FILE* to, const char* prefix, const uint8_t* bytes, size_t n, const char* note) {
  std::fputs(prefix, to);
  for (size_t i = 0; i < n; ++i) std::fprintf(to, i ? " %02X" : "%02X", bytes[i]);
  std::fputs(note, to);
  std::fputc('\n', to);
  std::fflush(to);
}

// Write n bytes whole; false when the line failed. Telnet's 0xFF is doubled.
bool WriteOut(int fd, const uint8_t* bytes, size_t n) {
  std::vector<uint8_t> escaped;
  if (Opt.serving == Serving::Rfc2217) {
    TelnetEscape(bytes, n, escaped);
    bytes = escaped.data();
    n = escaped.size();
  }
  for (size_t done = 0; done < n;) {
    const ssize_t w = write(fd, bytes + done, n - done);
    if (w < 0 && errno == EAGAIN) {
      pollfd room = {fd, POLLOUT, 0};
      poll(&room, 1, 100);
      continue;
    }
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

// Write bytes[i] once the clock has passed due[i]; bytes already due go out
// together, so a late wake-up costs no time in the total.
void WritePaced(int fd, const std::vector<uint8_t>& bytes, const std::vector<int64_t>& due) {
  for (size_t i = 0; i < bytes.size() && !Stopping;) {
    if (!SleepUntil(due[i])) return;
    int64_t now = NowMicros();
    size_t end = i + 1;
    while (end < bytes.size() && due[end] <= now) ++end;
    if (!WriteOut(fd, bytes.data() + i, end - i)) return;
    i = end;
  }
}

// The piece of an n-byte answer that byte i goes in with --fault split: its
// first byte, then up to its middle, then the rest.
int64_t SplitPiece(size_t i, size_t n) {
  return i < 1 ? 0 : i < std::max<size_t>(2, n / 2) ? 1 : 2;
}

// The request as a two-wire adapter hands it back: at once, as its bytes
// went out on the line, before any answer.
void WriteEcho(int fd, const uint8_t* req, size_t n, Fault fault) {
  std::vector<uint8_t> echo(req, req + n);
  if (fault == Fault::EchoCut) echo.pop_back();
  if (fault == Fault::EchoAltered) echo.back() ^= 0xFF;
  WritePaced(fd, echo, std::vector<int64_t>(echo.size(), 0));
  if (Opt.verbose) {
    PrintHex(stderr, "< ", echo.data(), echo.size(),
             fault == Fault::None ? " (echo)" : " (echo, fault)");
  }
}

// How the line as the master set it meets this slave's settings.
enum class LineFit { Match, OtherSpeed, OtherFraming };

// A pseudo-terminal keeps the speed, PARODD and CSTOPB that the master set,
// not PARENB. Even parity does not read two stop bits (the second would be
// taken for the parity bit); two stop bits of its own want two from the
// master; odd parity wants odd.
LineFit FitOfLine() {
  if (Opt.lineCheck && Opt.serving == Serving::Rfc2217) {
    if (!ClientLine.set) return LineFit::Match;
    if (ClientLine.baud != (Opt.baud > 0 ? Opt.baud : 9600)) return LineFit::OtherSpeed;
    const bool fits = ClientLine.parity == Opt.parity && ClientLine.dataBits == Opt.dataBits &&
                      ClientLine.stopBits == Opt.stopBits;
    return fits ? LineFit::Match : LineFit::OtherFraming;
  }
  termios line;
  if (!Opt.lineCheck || LineFd < 0 || tcgetattr(LineFd, &line) != 0) return LineFit::Match;
  if (cfgetispeed(&line) != OwnSpeed()) return LineFit::OtherSpeed;
  const bool odd = (line.c_cflag & PARODD) != 0, twoStops = (line.c_cflag & CSTOPB) != 0;
  const bool fits = odd == (Opt.parity == kParityOdd) && !(Opt.parity == kParityEven && twoStops) &&
                    !(Opt.stopBits == 2 && !twoStops);
  return fits ? LineFit::Match : LineFit::OtherFraming;
}

// What a UART at another speed makes of the answer: other bytes, whose CRC
// no longer holds.
void Garble(std::vector<uint8_t>& out) {
  for (uint8_t& byte : out) byte = static_cast<uint8_t>(byte ^ 0x5A);
  if (CrcMatches(out.data(), static_cast<int64_t>(out.size()))) out.back() ^= 0x01;
}

// The counters of function 08 after a request: seen on the line, to this
// slave, answered or not.
void CountRequest(bool goodCrc, bool own) {
  ++(goodCrc ? Counters.busMessages : Counters.crcErrors);
  if (own) ++Counters.ownMessages;
}

// Answer a request whose first byte arrived at firstMicros and whose last
// arrived at lastMicros. A Modbus TCP request comes as the RTU frame of its
// unit id and PDU, with mbap its header; its answer goes out under the same
// transaction id, without CRC.
void Serve(const uint8_t* req, size_t n, int fd, FILE* log, int64_t firstMicros, int64_t lastMicros,
           const uint8_t* mbap = nullptr) {
  if (log) PrintHex(log, "", req, n, "");
  const bool goodCrc = n >= 4 && CrcMatches(req, static_cast<int64_t>(n));
  const bool own = goodCrc && Opt.ids.count(req[0]) > 0;
  const LineFit fit = FitOfLine();
  CountRequest(goodCrc, own && fit == LineFit::Match);
  // A gateway answers for every unit id: for one it has no slave of, that
  // its target failed to answer.
  const char* ignored = !goodCrc                       ? " (bad CRC, ignored)"
                        : !own && !mbap                ? " (other slave, ignored)"
                        : fit == LineFit::OtherFraming ? " (other framing, ignored)"
                                                       : nullptr;
  if (Opt.verbose) PrintHex(stderr, "> ", req, n, ignored ? ignored : "");
  if (ignored) {
    if (Opt.echo) WriteEcho(fd, req, n, Fault::None);
    return;
  }

  std::vector<uint8_t> out = own ? Answer(req, n) : Exception(req, 0x0B);
  if (fit == LineFit::Match && (out[1] & 0x80) != 0) ++Counters.exceptions;
  if (mbap) {
    uint8_t header[kMbapHeaderLength];
    PutU16(header, GetU16(mbap));
    PutU16(header + 2, 0);
    PutU16(header + 4, static_cast<uint16_t>(out.size()));
    out.insert(out.begin(), header, header + sizeof header);
  } else {
    uint16_t crc = Crc16(out.data(), static_cast<int64_t>(out.size()));
    out.push_back(static_cast<uint8_t>(crc & 0xFF));
    out.push_back(static_cast<uint8_t>(crc >> 8));
  }
  if (fit == LineFit::OtherSpeed) Garble(out);

  bool faulted = Opt.fault != Fault::None && ++AnswerCount % Opt.faultEvery == 0;
  Fault fault = faulted ? Opt.fault : Fault::None;
  if (Opt.echo) WriteEcho(fd, req, n, fault);
  if (fault == Fault::Silent) {
    if (fit == LineFit::Match) ++Counters.noAnswers;
    if (Opt.verbose) std::fputs("< (silent)\n", stderr);
    return;
  }
  if (fault == Fault::BadCrc) out.back() ^= 0xFF;
  if (fault == Fault::ExtraByte) out.push_back(0x00);
  if (fault == Fault::Short) out.pop_back();

  // On a real line the request ends after its own wire time; a
  // pseudo-terminal or a socket delivers it at once, so its end is counted
  // from the first byte. A serial device paces the bytes itself.
  bool pty = Opt.device.empty();
  int64_t start = lastMicros;
  if (Opt.baud > 0) {
    int64_t requestEnd = pty ? std::max(lastMicros, firstMicros + WireMicros(n)) : lastMicros;
    start =
        requestEnd + FrameSilenceMicros(Opt.baud, Opt.dataBits, Opt.parity, float(Opt.stopBits));
  }
  if (fault == Fault::Late) start += Opt.faultMs * 1000;
  int64_t drip = fault == Fault::Drip ? Opt.faultMs * 1000 : 0;
  int64_t split = fault == Fault::Split ? Opt.faultMs * 1000 : 0;
  std::vector<int64_t> due(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    // Each byte goes out when it would have arrived whole.
    int64_t wire = Opt.baud > 0 && pty ? WireMicros(static_cast<int64_t>(i) + 1) : 0;
    due[i] = start + wire + static_cast<int64_t>(i) * drip + SplitPiece(i, out.size()) * split;
  }
  WritePaced(fd, out, due);
  if (Opt.verbose) PrintHex(stderr, "< ", out.data(), out.size(), faulted ? " (fault)" : "");
}

// ---- Network ------------------------------------------------------------

// A listening TCP socket on Opt.bind and Opt.tcpPort, and the address to
// type into the port field; -1 when it cannot listen.
int Listen(std::string& address) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  if (getaddrinfo(Opt.bind.c_str(), std::to_string(Opt.tcpPort).c_str(), &hints, &found) != 0) {
    errno = EADDRNOTAVAIL;
    return -1;
  }
  const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (fd < 0 || bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 4) != 0) {
    freeaddrinfo(found);
    return -1;
  }
  freeaddrinfo(found);
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  char host[INET6_ADDRSTRLEN] = "";
  int port = 0;
  if (bound.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&bound);
    inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
    port = ntohs(v6->sin6_port);
  } else {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&bound);
    inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    port = ntohs(v4->sin_port);
  }
  const char* scheme = Opt.serving == Serving::Tcp       ? "tcp://"
                       : Opt.serving == Serving::Rfc2217 ? "rfc2217://"
                                                         : "modbus-tcp://";
  const bool v6 = bound.ss_family == AF_INET6;
  address = std::string(scheme) + (v6 ? "[" : "") + host + (v6 ? "]:" : ":") + std::to_string(port);
  return fd;
}

// A COM port command of the client taken as this line's setting when it is
// one the simulator knows; the value the line now has, as the answer.
std::vector<uint8_t> TakeComPortSetting(uint8_t command, const std::vector<uint8_t>& value) {
  const bool one = value.size() == 1;
  switch (command) {
    case kComSetBaudRate:
      if (value.size() == 4) {
        const int64_t baud = int64_t(value[0]) << 24 | value[1] << 16 | value[2] << 8 | value[3];
        if (OptionIndex(kBaudOptions, baud) >= 0) ClientLine.baud = baud;
      }
      ClientLine.set = true;
      return BaudRateValue(ClientLine.baud);
    case kComSetDataSize:
      if (one && (value[0] == 7 || value[0] == 8)) ClientLine.dataBits = value[0];
      return {static_cast<uint8_t>(ClientLine.dataBits)};
    case kComSetParity:
      if (one && ParityFromComPort(value[0]) >= 0) ClientLine.parity = ParityFromComPort(value[0]);
      return {ComPortParity(ClientLine.parity)};
    case kComSetStopSize:
      if (one && (value[0] == 1 || value[0] == 2)) ClientLine.stopBits = value[0];
      return {static_cast<uint8_t>(ClientLine.stopBits)};
    default:
      return value;
  }
}

// The server's side of Telnet: binary both ways and the COM port option
// taken, every other option refused, each COM port command confirmed.
void AnswerTelnet(int fd, const TelnetEvent& event) {
  std::vector<uint8_t> reply;
  const uint8_t option = event.option;
  if (event.command == kTelnetSb) {
    if (option != kOptionComPort || event.data.empty()) return;
    const std::vector<uint8_t> value(event.data.begin() + 1, event.data.end());
    const uint8_t command = event.data[0];
    reply = ComPortCommand(command + kComPortServer, TakeComPortSetting(command, value));
    if (Opt.verbose && command == kComSetStopSize) {
      std::fprintf(stderr, "line settings from the client: %lld %d%s%d\n",
                   static_cast<long long>(ClientLine.baud), ClientLine.dataBits,
                   OptionWithCode(kParityOptions, ClientLine.parity)->letter, ClientLine.stopBits);
    }
  } else if (event.command == kTelnetWill) {
    const bool take = option == kOptionBinary || option == kOptionComPort;
    reply = TelnetNegotiation(take ? kTelnetDo : kTelnetDont, option);
  } else if (event.command == kTelnetDo) {
    reply = TelnetNegotiation(option == kOptionBinary ? kTelnetWill : kTelnetWont, option);
  } else {
    return;
  }
  // Telnet's own bytes, not data: not doubled.
  if (write(fd, reply.data(), reply.size()) < 0) return;
}

// The length of the Modbus TCP request that starts bytes, by its header; 0
// while the header is incomplete. A length no request has drops the bytes.
size_t MbapRequestLength(std::vector<uint8_t>& bytes) {
  if (bytes.size() < size_t(kMbapHeaderLength)) return 0;
  const size_t length = GetU16(bytes.data() + 4);
  if (length < 2 || length > 254) {
    bytes.clear();
    return 0;
  }
  return size_t(kMbapHeaderLength) + length;
}

// The Modbus TCP request of length bytes as the RTU frame of its unit id
// and PDU, answered under its header.
void ServeMbap(const uint8_t* request, size_t length, int fd, FILE* log, int64_t firstMicros,
               int64_t lastMicros) {
  std::vector<uint8_t> rtu(request + kMbapHeaderLength, request + length);
  const uint16_t crc = Crc16(rtu.data(), static_cast<int64_t>(rtu.size()));
  rtu.push_back(static_cast<uint8_t>(crc & 0xFF));
  rtu.push_back(static_cast<uint8_t>(crc >> 8));
  Serve(rtu.data(), rtu.size(), fd, log, firstMicros, lastMicros, request);
}

// ---- Device -------------------------------------------------------------

// A serial device in raw mode with the line settings of the options.
int OpenDevice(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  termios tio;
  if (tcgetattr(fd, &tio) != 0) {
    close(fd);
    return -1;
  }
  cfmakeraw(&tio);
  cfsetispeed(&tio, OwnSpeed());
  cfsetospeed(&tio, OwnSpeed());
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= CLOCAL | CREAD | (Opt.dataBits == 7 ? CS7 : CS8);
  if (Opt.parity != kParityNone) tio.c_cflag |= PARENB | (Opt.parity == kParityOdd ? PARODD : 0);
  if (Opt.stopBits == 2) tio.c_cflag |= CSTOPB;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    close(fd);
    return -1;
  }
  tcflush(fd, TCIOFLUSH);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  ParseOptions(argc, argv);
  // Caught from the start, so that a stop right after the path is printed
  // still removes the link.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;  // no SA_RESTART: poll and sleeps return on the signal
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  for (int i = 0; i < kRegisterCount; ++i) {
    Holding[i] = static_cast<uint16_t>(i);
    Input[i] = static_cast<uint16_t>(65535 - i);
    Coils[i] = i % 2;
    Discrete[i] = i % 3 == 0;
  }

  FILE* log = nullptr;
  if (!Opt.logPath.empty() && !(log = std::fopen(Opt.logPath.c_str(), "a"))) {
    std::perror(Opt.logPath.c_str());
    return 1;
  }
  int fd = -1, ptySlave = -1, listener = -1;
  std::string name = Opt.device;
  if (Opt.serving != Serving::Terminal) {
    // A client gone mid-answer is no reason to stop.
    signal(SIGPIPE, SIG_IGN);
    if ((listener = Listen(name)) < 0) {
      std::fprintf(stderr, "varlona-slave: %s port %d: %s\n", Opt.bind.c_str(), Opt.tcpPort,
                   std::strerror(errno));
      return 1;
    }
  } else if (name.empty()) {
    // Raw from the start, so that nothing is echoed or translated before the
    // master sets its own line settings.
    termios raw;
    std::memset(&raw, 0, sizeof raw);
    cfmakeraw(&raw);
    char path[256];
    if (openpty(&fd, &ptySlave, path, &raw, nullptr) != 0) {
      std::perror("varlona-slave: openpty");
      return 1;
    }
    // The slave end stays open here too, so the master side never reads a
    // hang-up between two opens of the device by the tool.
    name = path;
    LineFd = ptySlave;
  } else if ((fd = OpenDevice(name)) < 0) {
    std::fprintf(stderr, "varlona-slave: %s: %s\n", name.c_str(), std::strerror(errno));
    return 1;
  }
  if (!Opt.link.empty()) {
    unlink(Opt.link.c_str());
    if (symlink(name.c_str(), Opt.link.c_str()) != 0) {
      std::fprintf(stderr, "varlona-slave: %s: %s\n", Opt.link.c_str(), std::strerror(errno));
      return 1;
    }
  }
  std::printf("%s\n", name.c_str());
  std::fflush(stdout);

  std::vector<uint8_t> buf;
  TelnetReader telnet;
  int64_t firstMicros = 0, lastMicros = 0;
  while (!Stopping) {
    struct pollfd pfd[2] = {{fd, POLLIN, 0}, {listener, POLLIN, 0}};
    int ready = poll(pfd, listener >= 0 ? 2 : 1, buf.empty() ? 500 : kStaleFragmentMs);
    if (ready < 0) continue;  // a signal; the loop test decides
    if (listener >= 0 && (pfd[1].revents & POLLIN) != 0) {
      // A new client takes the line over from the one before.
      const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        if (fd >= 0) close(fd);
        fd = client;
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        buf.clear();
        telnet = TelnetReader{};
      }
      continue;
    }
    if (ready == 0) {
      // Silence: what is left is a fragment or a request of unknown length.
      if (!buf.empty() && Opt.serving != Serving::ModbusTcp) {
        Serve(buf.data(), buf.size(), fd, log, firstMicros, lastMicros);
      }
      buf.clear();
      continue;
    }
    if (fd < 0) continue;
    uint8_t chunk[512];
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0 && listener >= 0) {
      // The client closed or reset the connection: wait for the next.
      close(fd);
      fd = -1;
      buf.clear();
      continue;
    }
    if (got <= 0) {
      usleep(10000);
      continue;
    }
    lastMicros = NowMicros();
    if (buf.empty()) firstMicros = lastMicros;
    if (Opt.serving == Serving::Rfc2217) {
      std::vector<TelnetEvent> events;
      TelnetRead(telnet, chunk, static_cast<size_t>(got), buf, events);
      for (const TelnetEvent& event : events) AnswerTelnet(fd, event);
    } else {
      buf.insert(buf.end(), chunk, chunk + got);
    }
    const bool mbap = Opt.serving == Serving::ModbusTcp;
    for (size_t length; (length = mbap ? MbapRequestLength(buf) : RequestLength(buf)) != 0 &&
                        buf.size() >= length;) {
      if (mbap) {
        ServeMbap(buf.data(), length, fd, log, firstMicros, lastMicros);
      } else {
        Serve(buf.data(), length, fd, log, firstMicros, lastMicros);
      }
      buf.erase(buf.begin(), buf.begin() + static_cast<long>(length));
      firstMicros = lastMicros = NowMicros();
    }
  }
  if (listener >= 0) close(listener);
  if (!Opt.link.empty()) unlink(Opt.link.c_str());
  if (ptySlave >= 0) close(ptySlave);
  if (fd >= 0) close(fd);
  if (log) std::fclose(log);
  return 0;
}
