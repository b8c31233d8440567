// The program's own options, answered before any window system is needed:
// --help, --version and the check for a display.
#include "app/command_line.h"

#include <cstdio>
#include <string_view>

#include "toolkit/toolkit.h"

namespace {

const char kUsage[] =
    "Aufruf: varlona [QT-OPTION]... [PORT]\n"
    "\n"
    "Varlona ist ein Modbus-RTU-Master für eine serielle Leitung: Port und\n"
    "Leitungseinstellungen wählen, den Port öffnen, dann\n"
    "  Holding- und Input-Register lesen (FC 03, FC 04),\n"
    "  Coils und Discrete Inputs lesen (FC 01, FC 02),\n"
    "  ein Register oder mehrere Register schreiben (FC 06, FC 16), mehrere auch\n"
    "  in jedem Format unten,\n"
    "  ein Register maskiert schreiben (FC 22),\n"
    "  Register in einer Anfrage schreiben und lesen (FC 23),\n"
    "  eine Coil oder mehrere Coils schreiben (FC 05, FC 15),\n"
    "die Werte in jedem Format unten zeigen, zyklisch lesen, und jeden gesendeten\n"
    "und empfangenen Frame hexadezimal im Log mit Zeitstempel verfolgen; Log und\n"
    "Ergebnisse lassen sich kopieren und speichern.\n"
    "RS-485, das Echo eines Zweidraht-Adapters und „Modbus ASCII“ (statt RTU: „:“,\n"
    "Hex-Ziffern, LRC, CR LF; auch über tcp:// und rfc2217://) wählt das Menü\n"
    "„Menü“, jedes ab dem nächsten „Öffnen“. Der Reiter „Verlauf“ zeichnet die\n"
    "gelesenen Werte über der Zeit, eigene Kurven je Port und Slave, und gibt jeden\n"
    "Wert in Tooltip und CSV-Datei genau so an wie „Wert“; „Aufzeichnen...“\n"
    "schreibt jedes Lesen mit seiner Zeit in eine CSV-Datei. Der\n"
    "Reiter „Suchlauf“ sucht den Bus nach Slave-IDs ab, auf Wunsch bei allen\n"
    "Baudraten und Paritäten, und fragt jedes gefundene Gerät nach Hersteller,\n"
    "Produkt und Version (FC 43/14, sonst FC 17); „Übernehmen“ stellt einen Fund\n"
    "ein, und „Diagnose“ findet Schritt für Schritt, warum ein Slave schweigt:\n"
    "Timeout, Echo, Funktion, Adresse, ID oder Einstellungen. Der Reiter\n"
    "„Datenpunkte“ hält eine Liste benannter Werte mehrerer Slaves mit Format,\n"
    "Faktor und Einheit, die Adressen auch als SPS-Nummern (400001, 4x0001); er\n"
    "liest alle in so wenigen Anfragen wie die Leitung erlaubt, einmal oder\n"
    "zyklisch, schreibt den neuen Wert einer Zeile (FC 06, FC 16, FC 05) und\n"
    "öffnet und speichert die Liste als CSV-Datei, auch die Registerliste eines\n"
    "Herstellers; „Verlauf“ zeichnet ihre Zeilen nach Namen. Der Reiter\n"
    "„Mithören“ hört einen Bus mit, den ein anderer Master treibt, und sendet\n"
    "nie: er schneidet die Rahmen nach ihrem Inhalt, paart Anfragen und\n"
    "Antworten, misst die Antwortzeiten, findet mit „Einstellungen erkennen“\n"
    "Baudrate und Parität aus dem Verkehr und speichert das Gehörte für\n"
    "Wireshark als pcap-Datei; tshark liest sie mit\n"
    "  -o mbrtu.udp.port:502 -o mbrtu.crc_verification:TRUE\n"
    "Der Timeout zählt ab dem letzten gesendeten Bit; nach einer\n"
    "Antwort, die ausblieb oder nicht stimmte, geht die nächste Anfrage erst auf\n"
    "eine ruhige Leitung, so dass eine verspätete Antwort nie als die nächste gilt.\n"
    "\n"
    "Der Reiter „Gerät“ liest Ausnahmestatus (FC 07), Ereigniszähler (FC 11) und\n"
    "Ereignisprotokoll (FC 12), sendet die Diagnose-Unterfunktionen eines Masters\n"
    "(FC 08: Daten zurückgeben, Kommunikation neu starten, Diagnoseregister,\n"
    "Nur-Hören-Modus nach Rückfrage, Zähler löschen und lesen) und eine eigene\n"
    "Anfrage: „PDU (hex):“ nimmt Funktionscode und Daten (1 bis 253 Bytes,\n"
    "Funktionscode 1 bis 127, etwa 41 00 01), die Antwort endet mit der Pause der\n"
    "Leitung (oder der MBAP-Länge) und steht ganz im Log, CRC geprüft, eine\n"
    "Exception benannt. Der Reiter „Dateien“ liest und schreibt Datensätze von\n"
    "Dateien (FC 20, FC 21, mehrere in einer Anfrage) und liest eine\n"
    "FIFO-Warteschlange (FC 24, bis zu 31 Werte). Slave-ID 0 schreibt an alle\n"
    "Slaves (Broadcast mit FC 05, FC 06, FC 15, FC 16, FC 22), ohne Antwort; die\n"
    "nächste Anfrage wartet danach die „Wartezeit nach Broadcast:“ im Menü\n"
    "(anfangs 100 ms).\n"
    "\n"
    "Die Formate („Format:“ beim Lesen, beim Schreiben mehrerer Register und bei\n"
    "den Datenpunkten): Hex / Dezimal, Vorzeichenbehaftet (16 Bit), Binär,\n"
    "32 Bit ganzzahlig, 32 Bit ohne Vorzeichen und 32 Bit Gleitkomma in den\n"
    "Byte-Reihenfolgen ABCD, CDAB, BADC und DCBA; 64 Bit ganzzahlig, 64 Bit ohne\n"
    "Vorzeichen und 64 Bit Gleitkomma in ABCDEFGH, GHEFCDAB, BADCFEHG und\n"
    "HGFEDCBA (A ist das höchste Byte des Werts, ABCD die Reihenfolge des\n"
    "Protokolls); Text, zwei Latin-1-Zeichen je Register, das hohe Byte zuerst,\n"
    "bis zum ersten NUL, und Text (Bytes getauscht), das niedrige zuerst (beim\n"
    "Schreiben mit NUL auf ganze Register aufgefüllt); BCD, vier Ziffern je\n"
    "Register. Ein Wert aus mehreren Registern steht in der Zeile des ersten.\n"
    "\n"
    "Über das Netz nimmt das Feld „Port“ auch:\n"
    "  tcp://HOST:PORT            einen Geräteserver, der die RTU-Bytes durchreicht\n"
    "  rfc2217://HOST:PORT        einen Geräteserver mit RFC 2217: er bekommt\n"
    "                             Baudrate, Datenbits, Parität und Stoppbits\n"
    "  modbus-tcp://HOST[:PORT]   einen Modbus-TCP-Server oder ein Gateway\n"
    "                             (Port 502, Unit-ID = Slave-ID)\n"
    "  udp://HOST:PORT            ein Gerät, das RTU-Frames über UDP nimmt,\n"
    "                             je Datagramm einen\n"
    "  modbus-udp://HOST[:PORT]   einen Modbus-UDP-Server oder ein Gateway\n"
    "                             (MBAP je Datagramm, Port 502)\n"
    "HOST ist ein Name, eine IPv4-Adresse oder eine IPv6-Adresse in [ ].\n"
    "\n"
    "Datenpunkte: „Adresse:“ nimmt einen Offset (0 bis 65535, hexadezimal mit $)\n"
    "oder eine SPS-Nummer, ab 1 gezählt: 400001 bis 465536 Holding, 300001 bis\n"
    "365536 Input, 000001 bis 065536 Coils, 100001 bis 165536 Discrete Inputs,\n"
    "oder 4x0001, 3x0001, 0x0001, 1x0001. Die Listendatei ist CSV in UTF-8 mit „;“\n"
    "und der Kopfzeile Name;Slave-ID;Bereich;Adresse;Format;Faktor;Einheit;\n"
    "geöffnet werden auch Listen mit „,“ oder Tabulator und den Spalten\n"
    "Bezeichnung, Register (auch 40001), Typ, Type, Unit, Scale.\n"
    "\n"
    "  PORT                steht beim Start im Feld „Port“, zum Beispiel\n"
    "                      /dev/ttyUSB0 oder modbus-tcp://192.168.1.20\n"
    "                      (geöffnet wird er erst mit „Öffnen“)\n"
    "\n"
    "Optionen:\n"
    "  -h, --help          diese Hilfe zeigen\n"
    "  -v, --version       die Version zeigen\n"
    "\n"
    "Alle anderen Argumente gehen an Qt, zum Beispiel:\n"
    "  -platform NAME      das Fenstersystem: xcb, wayland, offscreen\n"
    "  -display ANZEIGE    der X-Server, an Stelle von DISPLAY\n"
    "  -style STIL         der Stil der Bedienelemente, etwa Fusion oder Windows\n"
    "  -reverse            die Oberfläche von rechts nach links\n"
    "\n"
    "Das Handbuch: man varlona. Der Slave-Simulator zum Ausprobieren ohne\n"
    "Hardware: varlona-slave --help.\n";

}  // namespace

int TakeCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "-v" || arg == "--version") {
      std::puts("Varlona " VARLONA_VERSION);
      return 0;
    }
  }
  if (!TkDisplayGiven(argc, argv)) {
    std::fputs("Keine grafische Oberfläche gefunden (DISPLAY/WAYLAND_DISPLAY nicht gesetzt).\n",
               stderr);
    return 1;
  }
  return -1;
}

std::string PortArgument(const std::vector<std::string>& arguments) {
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (!arguments[i].empty() && arguments[i][0] != '-') return arguments[i];
  }
  return {};
}
