// The one table of the simulator's options, in the order of the usage text,
// with the words of that text around them, in the terms of the German
// manual page.
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tools/slave/answers.h"
#include "tools/slave/faults.h"
#include "tools/slave/line.h"
#include "tools/slave/options.h"

namespace {

// The rates the tool offers, and this one beyond them, for a fast line.
constexpr int64_t kFastRate = 230400;

void TakeBaud(const char* name, const std::string& value) {
  std::vector<std::string> rates;
  for (const LineOption& rate : kBaudOptions) rates.push_back(rate.caption);
  rates.push_back(std::to_string(kFastRate));
  int64_t baud = 0;
  const bool offered =
      WholeNumber(value, baud) && (baud == kFastRate || OptionIndex(kBaudOptions, baud) >= 0);
  if (!offered) NotOneOf(name, rates, value);
  Opt.baud = baud;
}

void TakeParity(const char* name, const std::string& value) {
  static const std::map<std::string, int64_t> names = {{"none", kParityNone}, {"N", kParityNone},
                                                       {"odd", kParityOdd},   {"O", kParityOdd},
                                                       {"even", kParityEven}, {"E", kParityEven}};
  auto it = names.find(value);
  if (it == names.end()) NotOneOf(name, {"none", "odd", "even"}, value);
  Opt.parity = it->second;
}

// "1-10,17,247": ids and ranges of ids.
void TakeIds(const char* name, const std::string& value) {
  Opt.ids.clear();
  std::stringstream list(value);
  for (std::string item; std::getline(list, item, ',');) {
    const size_t dash = item.find('-');
    const int first = static_cast<int>(NumberIn(item.substr(0, dash), 1, 247, name));
    const int last = dash == std::string::npos
                         ? first
                         : static_cast<int>(NumberIn(item.substr(dash + 1), first, 247, name));
    for (int id = first; id <= last; ++id) Opt.ids.insert(id);
  }
  if (Opt.ids.empty()) BadOption(std::string(name) + " braucht mindestens eine ID");
}

// "ADR" or "ADR-ADR", the addresses from the first to the last.
std::pair<int, int> AddressesIn(const std::string& value, const std::string& what) {
  const size_t dash = value.find('-');
  const int first = static_cast<int>(NumberIn(value.substr(0, dash), 0, 65535, what));
  const int last = dash == std::string::npos
                       ? first
                       : static_cast<int>(NumberIn(value.substr(dash + 1), first, 65535, what));
  return {first, last};
}

// "ADR", "ADR-ADR", either with ":CODE", the code 2 unless named.
void TakeExceptionAt(const char* name, const std::string& value) {
  const size_t colon = value.find(':');
  const std::string what = name;
  const auto [first, last] = AddressesIn(value.substr(0, colon), what + " ADR");
  const int code =
      colon == std::string::npos
          ? 2
          : static_cast<int>(NumberIn(value.substr(colon + 1), 1, 255, what + " CODE"));
  for (int address = first; address <= last; ++address) Opt.exceptionAt[address] = code;
}

void TakeNetworkRole(const char* name, const std::string& value) {
  Opt.role = RoleOfOption(name);
  Opt.tcpPort = static_cast<int>(NumberIn(value, 0, 65535, name));
}

}  // namespace

const char kUsageHead[] =
    "Aufruf: varlona-slave [OPTION]...\n"
    "\n"
    "Ein Modbus-Slave, RTU oder ASCII. Ohne Optionen öffnet er ein Pseudo-Terminal,\n"
    "gibt als erste Zeile der Standardausgabe dessen Gerätepfad aus, der ins Feld\n"
    "„Port“ des Werkzeugs gehört, und beantwortet die Funktionen\n"
    "01, 02, 03, 04, 05, 06, 07, 08, 11, 12, 15, 16, 17, 20, 21, 22, 23, 24 und\n"
    "43/14, bis SIGINT (Strg-C) oder SIGTERM kommt. Ein Schreiben an die Slave-ID 0\n"
    "(Broadcast: 05, 06, 15, 16, 22) übernimmt jeder Slave, ohne zu antworten.\n";

const UsageTexts kUsageSections[kExampleSection + 1] = {
    {"Leitung und Gerät:", "", ""},
    {"Netzwerk, statt eines Geräts (ein Client zur Zeit; ein neuer übernimmt):", "", ""},
    {"Register und Bits (Adressen 0 bis 65535):",
     "  Holding-Register (03 lesen, 06, 16 und 22 schreiben,\n"
     "                    23 schreiben, dann lesen)   Startwert = Adresse\n"
     "  Input-Register   (04 lesen)                   Wert = 65535 - Adresse\n"
     "  Coils            (01 lesen, 05 und 15 schreiben)\n"
     "                                                Start: an, wo Adresse ungerade\n"
     "  Discrete Inputs  (02 lesen)                   an, wo Adresse mod 3 gleich 0\n"
     "  Ausnahmestatus   (07 lesen)                   Coils 0 bis 7, Coil 0 als Bit 0\n"
     "  FIFO an Adresse A (24 lesen)                  Anzahl = Holding-Register A,\n"
     "                                                die Werte in denen danach\n"
     "  Dateien 1..10    (20 lesen, 21 schreiben)     Datensätze 0..9999, Startwert\n"
     "                                                von Datensatz R der Datei D\n"
     "                                                = 1000 D + R\n",
     ""},
    {"Geräteidentität und Diagnose:",
     "  08  Diagnose: 00 gibt ihre Daten zurück; 01 startet die Kommunikation neu\n"
     "      (FF00 leert auch das Ereignisprotokoll) und beendet den Nur-Hören-Modus;\n"
     "      02 das Diagnoseregister (0); 04 der Nur-Hören-Modus: keine Antwort mehr\n"
     "      bis zu 01; 0A löscht die Zähler; 0B bis 12 die Zähler seit dem Start\n"
     "      (Busnachrichten, CRC-Fehler, Ausnahmen, Nachrichten an diesen Slave,\n"
     "      keine Antworten, NAKs, besetzt, Überläufe); jede andere Unterfunktion\n"
     "      Ausnahme 01\n"
     "  11  Ereigniszähler: Status 0000 und die Antworten ohne Ausnahme (außer 11)\n"
     "  12  Ereignisprotokoll: Status, Ereigniszähler, Busnachrichten und bis zu 64\n"
     "      Ereignisse, das neueste zuerst: 80 empfangen (+40 Broadcast, +20 im\n"
     "      Nur-Hören-Modus), 40 gesendet (+01 Ausnahme 1..3, +02 4, +04 5..6, +08 7,\n"
     "      +20 im Nur-Hören-Modus), 04 Nur-Hören-Modus begonnen, 00 Neustart\n"
     "  17  Server-ID melden: die Slave-ID, FF (läuft), Hersteller und Produkt\n"
     "  43/14  Geräteidentifikation lesen, grundlegende und reguläre Objekte; eine\n"
     "      Antwort, die länger ist, als ein Frame fasst, geht mit „weitere folgen“\n"
     "      weiter\n",
     ""},
    {"Ausnahmen:",
     "  01  jede andere Funktion\n"
     "  02  ein Block, der über 65535 hinausreicht oder eine Adresse berührt, die\n"
     "      --exception-at nennt; eine Datei oder ein Datensatz, die es nicht gibt,\n"
     "      eine Referenzart außer 6, eine Länge von 0; ein FIFO über 65535 hinaus\n"
     "  03  eine Anzahl außerhalb von 1..125 (03, 04, das Lesen von 23), 1..123\n"
     "      (16), 1..121 (das Schreiben von 23), 1..2000 (01, 02) oder 1..1968 (15),\n"
     "      eine falsche Byte-Anzahl oder ein Wert für 05 außer FF00 und 0000;\n"
     "      ein FIFO mit mehr als 31 Werten; ein Lesen von Dateien, dessen Antwort\n"
     "      mehr als 245 Bytes hätte\n",
     "Anfragen an andere Slave-IDs und Frames mit falscher CRC (in ASCII: LRC)\n"
     "bekommen keine Antwort.\n"},
    {"Fehler, um die Fehlerpfade des Masters zu prüfen:", "", ""},
    {"Ausgabe:", "", ""},
    {"Beispiele:",
     "  varlona-slave                            Pseudo-Terminal, antwortet sofort\n"
     "  varlona-slave --baud 9600 -v             im Takt einer Leitung mit 9600 8N1\n"
     "  varlona-slave --link /tmp/modbus --slave-id 17\n"
     "  varlona-slave --exception-at 100 --exception-at 200-209:4\n"
     "  varlona-slave --ids 1-3 --own-maps --count-up 0-3\n"
     "  varlona-slave --fault bad-crc --fault-every 3\n"
     "  varlona-slave --echo --fault echo-cut\n"
     "  varlona-slave --device /dev/ttyUSB1 --baud 19200 --parity even\n"
     "  varlona-slave --line-check --baud 19200 --parity even --ids 17,42\n"
     "  varlona-slave --link /tmp/modbus --bus /tmp/bus --bus-latency 16\n"
     "  varlona-slave --modbus-tcp 1502 --fault split=20\n"
     "  varlona-slave --ascii --baud 9600 --parity even --data-bits 7\n"
     "  varlona-slave --modbus-udp 1502\n",
     ""},
};

const char kUsageTail[] =
    "Rückgabewert: 0 nach SIGINT oder SIGTERM, 1, wenn sich das Gerät nicht öffnen\n"
    "oder am Port nicht lauschen lässt,\n"
    "2 für eine falsche Option.\n";

// A new option is a row here: where its help goes, its words, what it sets.
const std::vector<OptionRow> kOptionRows = {
    // Line and device.
    {nullptr, "--device", "PFAD", kLineSection,
     "ein serielles Gerät bedienen statt eines\n"
     "Pseudo-Terminals, mit den Leitungseinstellungen unten\n"
     "(sonst 9600 8N1)",
     [](const char*, const std::string& value) { Opt.device = value; }},
    {nullptr, "--link", "PFAD", kLineSection,
     "einen symbolischen Link PFAD auf das Gerät anlegen (am\n"
     "Ende entfernt)",
     [](const char*, const std::string& value) { Opt.link = value; }},
    {nullptr, "--slave-id", "N", kLineSection, "als Slave N antworten, 1..247 (sonst 1)",
     [](const char* name, const std::string& value) {
       Opt.ids = {static_cast<int>(NumberIn(value, 1, 247, name))};
     }},
    {nullptr, "--ids", "LISTE", kLineSection,
     "als jeder Slave der LISTE antworten, mehrere an einer\n"
     "Leitung: IDs und Bereiche, etwa 1-10,17,247 (an\n"
     "Stelle von --slave-id)",
     TakeIds},
    {nullptr, "--baud", "N", kLineSection,
     "jede Antwort in der Leitungszeit von N Baud geben:\n"
     "1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200\n"
     "oder 230400. Die Antwort beginnt 3,5 Zeichen nach dem\n"
     "Ende der Anfrage (1750 µs über 19200 Baud); auf einem\n"
     "Pseudo-Terminal gilt die Anfrage als zu Ende, wenn ihre\n"
     "Bytes auf einer echten Leitung angekommen wären. Ohne\n"
     "--baud antwortet ein Pseudo-Terminal sofort.",
     TakeBaud},
    {nullptr, "--parity", "none|odd|even", kLineSection,
     "(sonst none)  in der Zeichenzeit mitgezählt", TakeParity, 27},
    {nullptr, "--data-bits", "7|8", kLineSection, "(sonst 8)",
     [](const char* name, const std::string& value) {
       Opt.dataBits = static_cast<int>(NumberIn(value, 7, 8, name));
     },
     27},
    {nullptr, "--stop-bits", "1|2", kLineSection, "(sonst 1)",
     [](const char* name, const std::string& value) {
       Opt.stopBits = static_cast<int>(NumberIn(value, 1, 2, name));
     },
     27},
    {nullptr, "--line-check", nullptr, kLineSection,
     "auf einem Pseudo-Terminal nur antworten, wenn die\n"
     "Leitung, wie der Master sie gesetzt hat, zu --baud\n"
     "(ohne es 9600), --parity und --stop-bits passt, soweit\n"
     "ein Pseudo-Terminal sie behält: die Geschwindigkeit,\n"
     "ungerade Parität und zwei Stoppbits (es verliert das\n"
     "Bit, das die Parität einschaltet, so dass gerade\n"
     "Parität und keine Parität mit einem Stoppbit gleich\n"
     "aussehen). Bei einer anderen Geschwindigkeit kommt die\n"
     "Antwort, wie ein UART mit falscher Geschwindigkeit sie\n"
     "macht: als Bytes, deren CRC nicht stimmt; bei der\n"
     "richtigen Geschwindigkeit mit anderem Rahmen keine",
     [](const char*, const std::string&) { Opt.lineCheck = true; }},
    {nullptr, "--ascii", nullptr, kLineSection,
     "Modbus ASCII statt RTU: „:“, Slave-ID, PDU und LRC als\n"
     "Hex-Ziffern, CR LF; Anfragen in Groß- oder\n"
     "Kleinbuchstaben, Antworten in Großbuchstaben; auch über\n"
     "--tcp und --rfc2217",
     [](const char*, const std::string&) { Opt.ascii = true; }},
    {nullptr, "--bus", "PFAD", kLineSection,
     "ein zweites Pseudo-Terminal, verlinkt unter PFAD, das\n"
     "beide Richtungen der Leitung hört, die Anfragen des\n"
     "Masters und die Antworten der Slaves, wie ein\n"
     "mithörender Adapter am RS-485-Paar; sein Gerätepfad ist\n"
     "die zweite Zeile der Standardausgabe. Mit --line-check\n"
     "hört ein Zuhörer bei anderer Geschwindigkeit verfälschte\n"
     "Bytes, bei anderem Rahmen keine",
     [](const char*, const std::string& value) { Opt.busLink = value; }},
    {nullptr, "--bus-latency", "MS", kLineSection,
     "das Gehörte in Stücken alle MS Millisekunden\n"
     "weitergeben, wie ein USB-Adapter mit seinem\n"
     "Latenz-Timer (FTDI: 16), 1..1000",
     [](const char* name, const std::string& value) {
       Opt.busLatencyMs = NumberIn(value, 1, 1000, name);
     }},
    {nullptr, "--bus-drop-mismatch", nullptr, kLineSection,
     "mit --line-check hört ein Zuhörer auch bei anderer\n"
     "Geschwindigkeit keine Bytes, wie ein UART, der dort\n"
     "jedes mit Rahmenfehler verwirft",
     [](const char*, const std::string&) { Opt.busDropMismatch = true; }},
    {nullptr, "--echo", nullptr, kLineSection,
     "jede Anfrage vor ihrer Antwort zurückschreiben, wie ein\n"
     "Zweidraht-RS-485-Adapter, dessen Empfänger den eigenen\n"
     "Sender hört; auch Anfragen ohne Antwort",
     [](const char*, const std::string&) { Opt.echo = true; }},

    // Network, instead of a device.
    {nullptr, "--tcp", "PORT", kNetworkSection,
     "ein Geräteserver: die RTU-Bytes durch eine\n"
     "TCP-Verbindung",
     TakeNetworkRole},
    {nullptr, "--rfc2217", "PORT", kNetworkSection,
     "dasselbe mit der Telnet-Option COM-Port-Steuerung: 0xFF\n"
     "in beide Richtungen verdoppelt, und die\n"
     "Leitungseinstellungen, die der Client sendet, gelten als\n"
     "die dieser Leitung und werden bestätigt; --line-check\n"
     "vergleicht sie dann mit --baud, --parity, --data-bits\n"
     "und --stop-bits",
     TakeNetworkRole},
    {nullptr, "--modbus-tcp", "PORT", kNetworkSection,
     "ein Modbus-TCP-Server: MBAP-Frames, die Unit-ID als\n"
     "Slave-ID; eine andere Unit-ID bekommt Ausnahme 0B\n"
     "(Gateway-Ziel antwortet nicht)",
     TakeNetworkRole},
    {nullptr, "--udp", "PORT", kNetworkSection,
     "RTU-Frames in UDP-Datagrammen: jedes Datagramm eine\n"
     "Anfrage, jede Antwort ein Datagramm an seinen Absender",
     TakeNetworkRole},
    {nullptr, "--modbus-udp", "PORT", kNetworkSection,
     "ein Modbus-UDP-Server: MBAP-Frames in Datagrammen, sonst\n"
     "wie --modbus-tcp",
     TakeNetworkRole},
    {nullptr, "--bind", "ADRESSE", kNetworkSection,
     "auf ADRESSE lauschen (sonst 127.0.0.1; ::1 für IPv6)\n"
     "PORT 0 nimmt einen freien Port. Die erste Zeile der\n"
     "Standardausgabe ist dann die Adresse, die ins Feld\n"
     "„Port“ gehört, etwa tcp://127.0.0.1:40123.",
     [](const char*, const std::string& value) { Opt.bind = value; }},

    // Registers and bits.
    {nullptr, "--count-up", "ADR[-ADR]", kMapSection,
     "das Holding-Register ADR (jedes von ADR bis ADR) zählt\n"
     "nach jedem Lesen um eins hoch, ein Wert, der sich beim\n"
     "zyklischen Lesen beobachten lässt; darf mehrmals stehen",
     [](const char* name, const std::string& value) {
       const auto [first, last] = AddressesIn(value, name);
       for (int address = first; address <= last; ++address) Opt.countUp.insert(address);
     }},
    {nullptr, "--own-maps", nullptr, kMapSection,
     "mit --ids: jede ID hat ihre eigenen Register und Bits,\n"
     "ihre Holding- und Input-Register um 1000 je ID\n"
     "versetzt (Holding-Register N der ID 3 beginnt mit\n"
     "2000 + N), so dass sich die Slaves an ihren Werten\n"
     "unterscheiden und ein Schreiben nur seinen Slave ändert",
     [](const char*, const std::string&) { Opt.ownMaps = true; }},
    {nullptr, "--files", "N", kMapSection, "die Dateien 1..N für 20 und 21, 1..50 (sonst 10)",
     [](const char* name, const std::string& value) {
       Opt.files = static_cast<int>(NumberIn(value, 1, 50, name));
     }},
    {nullptr, "--file-records", "N", kMapSection,
     "die Datensätze 0..N-1 jeder Datei, 1..10000 (sonst\n"
     "10000); ein geschriebener Datensatz behält seinen Wert",
     [](const char* name, const std::string& value) {
       Opt.fileRecords = static_cast<int>(NumberIn(value, 1, 10000, name));
     }},

    // Device identity and diagnostics.
    {nullptr, "--identity", "\"HERSTELLER;PRODUKT;REVISION[;URL;NAME;MODELL;ANWENDUNG]\"",
     kIdentitySection,
     "die Objekte 00 bis 06 (sonst\n"
     "\"Varlona;varlona-slave;<Version>\")",
     TakeIdentity},
    {nullptr, "--no-device-id", nullptr, kIdentitySection,
     "Funktion 43 mit der Ausnahme 01 beantworten, wie ein\n"
     "Gerät, das nur Funktion 17 kennt",
     [](const char*, const std::string&) { Opt.noDeviceId = true; }},
    {nullptr, "--only-input-registers", nullptr, kIdentitySection,
     "Funktion 03 mit der Ausnahme 01 beantworten",
     [](const char*, const std::string&) { Opt.onlyInputRegisters = true; }},

    // Exceptions.
    {nullptr, "--exception-at", "ADR[-ADR][:CODE]", kExceptionSection,
     "mit der Ausnahme CODE (sonst 2) auf jede Anfrage\n"
     "antworten, die Register oder Bit ADR berührt (oder\n"
     "eines von ADR bis ADR: eine Lücke, die das Gerät nicht\n"
     "hat); darf mehrmals stehen",
     TakeExceptionAt},

    // Faults: each of --fault's values has its line, from the table of faults.
    {nullptr, "--fault", "FEHLER", kFaultSection, nullptr, TakeFault, 23, FaultUsage},
    {nullptr, "--fault-every", "N", kFaultSection,
     "nur jede N-te Antwort stören (sonst 1: jede Antwort)",
     [](const char* name, const std::string& value) {
       Opt.faultEvery = NumberIn(value, 1, 1000000, name);
     }},

    // Output.
    {"-v", "--verbose", nullptr, kOutputSection,
     "jede Anfrage und Antwort hexadezimal auf der\n"
     "Standardfehlerausgabe zeigen",
     [](const char*, const std::string&) { Opt.verbose = true; }},
    {nullptr, "--log", "DATEI", kOutputSection,
     "jede empfangene Anfrage als eine Zeile Hex anhängen",
     [](const char*, const std::string& value) { Opt.logPath = value; }},
    {"-h", "--help", nullptr, kOutputSection, "diese Hilfe zeigen",
     [](const char*, const std::string&) {
       PrintUsage();
       std::exit(0);
     }},
    {nullptr, "--version", nullptr, kOutputSection, "die Version des Simulators zeigen",
     [](const char*, const std::string&) {
       std::puts("varlona-slave " VARLONA_VERSION);
       std::exit(0);
     }},
};
