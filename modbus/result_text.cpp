// The German texts of result codes and Modbus exception codes, and of the
// reasons a port does not open. Nothing else in the tool spells them.
#include "modbus/result_text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "modbus/frame.h"
#include "modbus/transaction_families.h"
#include "serial/serial_port.h"

std::string ExceptionName(int64_t exceptionCode) {
  switch (exceptionCode) {
    case 1:
      return "ILLEGAL FUNCTION (01)";
    case 2:
      return "ILLEGAL DATA ADDRESS (02)";
    case 3:
      return "ILLEGAL DATA VALUE (03)";
    case 4:
      return "SLAVE DEVICE FAILURE (04)";
    case 5:
      return "ACKNOWLEDGE (05)";
    case 6:
      return "SLAVE DEVICE BUSY (06)";
    case 8:
      return "MEMORY PARITY ERROR (08)";
    case 10:
      return "GATEWAY PATH UNAVAILABLE (0A)";
    case 11:
      return "GATEWAY TARGET FAILED (0B)";
    default:
      return "EXC " + std::to_string(exceptionCode);
  }
}

std::string CommEventText(uint8_t event) {
  if (event == 0x00) return "Kommunikation neu gestartet";
  if (event == 0x04) return "Nur-Hören-Modus begonnen";
  // A receive event has bit 7 set, a send event bit 6 alone of the two.
  static const struct {
    uint8_t bit;
    const char* text;
  } kReceived[] = {{0x02, "Kommunikationsfehler"},
                   {0x10, "Zeichenüberlauf"},
                   {0x20, "im Nur-Hören-Modus"},
                   {0x40, "Broadcast empfangen"}},
    kSent[] = {{0x01, "Lese-Exception (01\u201303)"},
               {0x02, "Abbruch-Exception (04)"},
               {0x04, "Beschäftigt-Exception (05\u201306)"},
               {0x08, "NAK-Exception (07)"},
               {0x10, "Schreib-Timeout"},
               {0x20, "im Nur-Hören-Modus"}};
  std::string text;
  auto bits = [&](const auto& table) {
    for (const auto& entry : table) {
      if ((event & entry.bit) != 0) text += ", " + std::string(entry.text);
    }
  };
  if ((event & 0x80) != 0) {
    text = "Empfangen";
    bits(kReceived);
  } else if ((event & 0x40) != 0) {
    text = "Gesendet";
    bits(kSent);
  } else {
    text = "Unbekanntes Ereignis";
  }
  return text;
}

std::string FunctionText(uint8_t function) {
  char text[8];
  std::snprintf(text, sizeof text, "FC%02u", unsigned(function));
  return text;
}

// ---------------------------------------------------------------------------
// The texts of the result codes, from the family table

// What each fault of a family says, before the family's label in brackets.
constexpr struct {
  int TransactionFamily::*code;
  const char* text;
} kFaultTexts[] = {
    {&TransactionFamily::tooShort, "Antwort zu kurz / Timeout"},
    {&TransactionFamily::crcError, "CRC-Fehler"},
    {&TransactionFamily::badLength, "Unerwartete Länge"},
    {&TransactionFamily::otherSlave, "Antwort von anderem Slave"},
    {&TransactionFamily::otherFunction, "Antwort auf andere Funktion"},
};

// What each fault of an ASCII answer's characters says.
constexpr struct {
  int fault;
  const char* text;
} kAsciiFaultTexts[] = {
    {kAsciiNoStart, "Antwort ohne \u201E:\u201C am Anfang"},
    {kAsciiNoEnd, "Antwort ohne CR LF am Ende"},
    {kAsciiNotHex, "Zeichen in der Antwort ist keine Hex-Ziffer"},
    {kAsciiOddDigits, "Ungerade Anzahl Hex-Ziffern in der Antwort"},
    {kAsciiLrc, "LRC-Fehler"},
};

// The last check of each layout of answer.
constexpr struct {
  AnswerShape shape;
  const char* text;
} kContentTexts[] = {
    {AnswerShape::kByteCount, "ByteCount passt nicht"},
    {AnswerShape::kEcho, "Echo passt nicht"},
    {AnswerShape::kDeviceId, "Falscher MEI-Typ in der Antwort"},
    {AnswerShape::kSubFunction, "Echo passt nicht"},
    {AnswerShape::kFifo, "ByteCount passt nicht zur FIFO-Anzahl"},
};

static std::string Labelled(const char* text, const TransactionFamily& family) {
  return std::string(text) + " (" + family.label + ").";
}

static std::string ContentText(const TransactionFamily& family) {
  for (const auto& entry : kContentTexts) {
    if (entry.shape != family.shape) continue;
    return family.unlabelledTexts ? std::string(entry.text) + "." : Labelled(entry.text, family);
  }
  return "";
}

// A line that went away: an adapter pulled out, or a network line by its
// name with what its far end did.
static std::string PortGoneText() {
  std::string reason;
  switch (LastLineLoss.cause) {
    case LineLoss::kNone:
    case LineLoss::kDevice:
      return "Port getrennt (Gerät entfernt?).";
    case LineLoss::kServerClosed:
      reason = "Verbindung vom Server geschlossen";
      break;
    case LineLoss::kServerReset:
      reason = "Verbindung vom Server zurückgesetzt";
      break;
    case LineLoss::kNetworkError:
      reason = SystemErrorText(LastLineLoss.systemError);
      break;
  }
  return "Port getrennt: " + LastLineLoss.name + " \u2013 " + reason + ".";
}

static std::string CountText(const char* noun, int most) {
  return std::string("Ungültige Anzahl ") + noun + " (1.." + std::to_string(most) + ").";
}

static std::string FamilyText(int64_t code, const TransactionFamily& family) {
  if (IsExceptionOf(family, code)) {
    const std::string prefix = family.unlabelledTexts
                                   ? std::string("Modbus-Exception: ")
                                   : std::string("Modbus-Exception (") + family.label + "): ";
    return prefix + ExceptionName(family.exceptionBase - code);
  }
  if (IsAsciiFaultOf(family, code)) {
    for (const auto& fault : kAsciiFaultTexts) {
      if (family.asciiFault - code == fault.fault) return Labelled(fault.text, family);
    }
  }
  // A vanished line reads the same in every family.
  if (code == family.portGone) return PortGoneText();
  if (code == family.badCount) return CountText(family.countNoun, family.maxCount);
  if (code == family.badWriteCount) return CountText(family.writeCountNoun, family.maxWriteCount);
  if (code == family.badContent) return ContentText(family);
  for (const auto& fault : kFaultTexts) {
    if (code == family.*fault.code) return Labelled(fault.text, family);
  }
  return "";
}

std::string ResultText(int64_t code) {
  if (const TransactionFamily* family = FamilyOfCode(code)) return FamilyText(code, *family);
  switch (code) {
    case RequestEchoBad:
      return "Echo der Anfrage fehlt oder ist verfälscht.";
    case RequestNotSent:
      // Without a port the write had no handle to go to.
      return "Anfrage nicht gesendet: " +
             (SerialLastError() == EBADF ? std::string("kein Port offen")
                                         : SystemErrorText(SerialLastError())) +
             ".";
    // The objects of a device id answer, checked after its row's checks.
    case DeviceIdBadReadCode:
      return "Antwort auf anderen Lesecode (FC43/14).";
    case DeviceIdObjectOverrun:
      return "Objektlänge reicht über das Ende der Antwort (FC43/14).";
    case DeviceIdListShort:
      return "Objektliste endet vor der angegebenen Anzahl (FC43/14).";
    case DeviceIdNoProgress:
      return "Nächste Objekt-ID führt nicht weiter (FC43/14).";
    case DiagnosticBadSubFunction:
      return "Unterfunktion wird nicht gesendet (FC08).";
    case BroadcastRefused:
      return "Slave-ID 0 (Broadcast) gilt nur für Schreibfunktionen: nichts gesendet.";
    // The sub-responses of a file record answer, checked after its row's checks.
    case ReadFileBadSubLength:
      return "Länge einer Teilantwort passt nicht zum Datensatz (FC20).";
    case ReadFileBadReference:
      return "Referenztyp einer Teilantwort ist nicht 6 (FC20).";
    case ReadFileTooLong:
      return "Die Datensätze passen nicht in eine Antwort (höchstens 245 Bytes, FC20).";
    case ReadFifoTooMany:
      return "FIFO-Anzahl über 31 (FC24).";
    case OwnRequestBadPdu:
      return "Ungültige PDU: 1 bis 253 Bytes, Funktionscode 1 bis 127 (Eigene Anfrage).";
    case MbapOtherTransaction:
      return "Antwort auf eine andere Transaktion (MBAP-Kopf).";
    case MbapBadProtocol:
      return "Protokollkennung im MBAP-Kopf ist nicht 0.";
    case MbapBadLength:
      return "Länge im MBAP-Kopf passt nicht zur Antwort.";
    default:
      return "Fehler " + std::to_string(code);
  }
}

// ---------------------------------------------------------------------------
// System errors

// The errors that a port, an exchange or a save meets, as the operator
// reads them; the symbolic name stays for whoever looks it up.
constexpr struct {
  int error;
  const char* text;
} kSystemErrorTexts[] = {
    {EACCES, "keine Berechtigung"},
    {EPERM, "nicht erlaubt"},
    {ENOENT, "nicht vorhanden"},
    {ENOTDIR, "ein Teil des Pfads ist kein Ordner"},
    {EISDIR, "ist ein Ordner"},
    {ENAMETOOLONG, "der Name ist zu lang"},
    {ELOOP, "zu viele symbolische Verknüpfungen im Pfad"},
    {EROFS, "der Datenträger ist schreibgeschützt"},
    {ENOSPC, "der Datenträger ist voll"},
    {EDQUOT, "das Speicherkontingent ist erschöpft"},
    {EFBIG, "die Datei ist zu groß"},
    {EIO, "Ein-/Ausgabefehler"},
    {ENXIO, "das Gerät ist nicht vorhanden"},
    {ENODEV, "das Gerät ist nicht vorhanden"},
    {EBUSY, "das Gerät ist belegt"},
    {EAGAIN, "vorübergehend nicht verfügbar"},
    {ETIMEDOUT, "Zeitüberschreitung, das Gerät nimmt keine Daten an"},
    {EHOSTUNREACH, "der Rechner ist nicht erreichbar"},
    {ENETUNREACH, "das Netz ist nicht erreichbar"},
    {EINTR, "durch ein Signal unterbrochen"},
    {EINVAL, "ungültiger Wert"},
    {ENOTTY, "vom Gerät nicht unterstützt"},
    {EBADF, "ungültiger Dateideskriptor"},
    {EMFILE, "zu viele offene Dateien"},
    {ENFILE, "zu viele offene Dateien im System"},
    {ENOMEM, "nicht genug Speicher"},
    {EEXIST, "existiert bereits"},
    {EXDEV, "liegt auf einem anderen Datenträger"},
    {ETXTBSY, "die Datei ist in Benutzung"},
};

std::string SystemErrorText(int error) {
  const char* name = error != 0 ? strerrorname_np(error) : nullptr;
  const std::string symbol = name ? std::string(name) : std::to_string(error);
  for (const auto& entry : kSystemErrorTexts) {
    if (entry.error == error) return std::string(entry.text) + " (" + symbol + ")";
  }
  return "Systemfehler " + std::to_string(error) + (name ? " (" + symbol + ")" : std::string());
}

// ---------------------------------------------------------------------------
// Hints drawn from the bytes of a failed answer

enum class AnswerHint { kEcho, kLineSettings, kOtherDevice, kNoAnswer };

constexpr struct {
  AnswerHint hint;
  const char* text;
} kHintTexts[] = {
    {AnswerHint::kEcho,
     "Echo der Anfrage empfangen (Zweidraht-RS-485-Adapter?): im Menü \u201EEcho der Anfrage "
     "überspringen\u201C wählen oder das Echo am Adapter abschalten."},
    {AnswerHint::kLineSettings,
     "Baudrate, Parität oder Stoppbits passen vielleicht nicht zum Slave."},
    {AnswerHint::kOtherDevice, "Ein anderes Gerät antwortet (Slave-ID oder Funktion weicht ab)."},
    {AnswerHint::kNoAnswer,
     "Keine Antwort \u2013 \u201EDiagnose\u201C im Tab \u201ESuchlauf\u201C sucht die Ursache."},
};

static std::string HintText(AnswerHint hint) {
  for (const auto& entry : kHintTexts) {
    if (entry.hint == hint) return entry.text;
  }
  return "";
}

std::vector<std::string> AnswerHints(int64_t code, const uint8_t* request, int64_t requestLength,
                                     const uint8_t* answer, int64_t n) {
  // A receiver that hears its own transmitter gets the request back first.
  if (requestLength > 0 && n >= requestLength &&
      std::memcmp(answer, request, size_t(requestLength)) == 0) {
    return {HintText(AnswerHint::kEcho)};
  }
  if (IsCrcFailure(code)) return {HintText(AnswerHint::kLineSettings)};
  // A whole frame, by its CRC, that another id or function sent.
  if (n >= 5 && requestLength >= 2 && CrcMatches(answer, n) &&
      (answer[0] != request[0] || (answer[1] & 0x7F) != request[1])) {
    return {HintText(AnswerHint::kOtherDevice)};
  }
  return {};
}

std::string NoAnswerHint(int64_t code, int64_t n) {
  const TransactionFamily* family = FamilyOfCode(code);
  return n == 0 && family && code == family->tooShort ? HintText(AnswerHint::kNoAnswer) : "";
}

// ---------------------------------------------------------------------------
// Why a port does not open

std::string LineSettingText(LineSetting setting, int64_t value) {
  static const char* const kParityNames[] = {"keine", "ungerade", "gerade"};
  switch (setting) {
    case LineSetting::kNone:
      break;
    case LineSetting::kBaudRate:
      return "Baudrate " + std::to_string(value);
    case LineSetting::kDataBits:
      return std::to_string(value) + " Datenbits";
    case LineSetting::kParity:
      return std::string("Parität ") + kParityNames[value >= 0 && value <= 2 ? value : 0];
    case LineSetting::kStopBits:
      return std::to_string(value) + (value == 1 ? " Stoppbit" : " Stoppbits");
  }
  return "";
}

std::string OpenFailureReason(const SerialOpenFailure& failure) {
  switch (failure.error) {
    case SerialOpenError::kNone:
      return "";
    case SerialOpenError::kNotFound:
      return "nicht vorhanden \u2013 kein Gerät unter diesem Namen (Adapter eingesteckt? Unter "
             "Linux z. B. /dev/ttyUSB0).";
    case SerialOpenError::kNoPermission:
      // Membership of root's group would be no fix to hand out.
      if (!failure.group.empty() && failure.group != "root" && failure.groupMayOpen) {
        return "keine Berechtigung \u2013 Zugriff hat die Gruppe \u201E" + failure.group +
               "\u201C: sudo usermod -aG " + failure.group +
               " $USER ausführen, dann ab- und wieder anmelden.";
      }
      return "keine Berechtigung \u2013 dieser Benutzer darf das Gerät nicht öffnen "
             "(Zugriffsrechte mit ls -l prüfen).";
    case SerialOpenError::kBusy:
      if (failure.holderPid > 0) {
        return "belegt \u2013 Prozess " + std::to_string(failure.holderPid) +
               (failure.holderName.empty() ? "" : " (" + failure.holderName + ")") +
               " hält den Port gesperrt.";
      }
      return "belegt \u2013 ein anderes Programm hat den Port geöffnet.";
    case SerialOpenError::kNotSerial:
      return "keine serielle Schnittstelle \u2013 der Name bezeichnet eine Datei, einen Ordner, "
             "eine Pipe oder ein anderes Gerät.";
    case SerialOpenError::kBadSettings:
      return "Einstellungen abgelehnt \u2013 das Gerät nimmt Baudrate, Datenbits, Parität oder "
             "Stoppbits nicht an.";
    case SerialOpenError::kNoRs485:
      return "RS-485-Modus wird von diesem Gerät nicht unterstützt.";
    case SerialOpenError::kBadAddress:
      return "Adresse ungültig \u2013 tcp://HOST:PORT, rfc2217://HOST:PORT, "
             "modbus-tcp://HOST[:PORT], udp://HOST:PORT oder modbus-udp://HOST[:PORT], eine "
             "IPv6-Adresse in eckigen Klammern.";
    case SerialOpenError::kNameNotFound:
      return "Name nicht gefunden \u2013 der Rechnername lässt sich nicht auflösen.";
    case SerialOpenError::kNameTimeout:
      return "Namensauflösung nicht rechtzeitig beendet \u2013 Timeout erhöhen oder die "
             "IP-Adresse eingeben";
    case SerialOpenError::kRefused:
      return "Verbindung abgelehnt \u2013 unter dieser Adresse und diesem Port nimmt kein "
             "Server Verbindungen an.";
    case SerialOpenError::kNoAnswer:
      return "keine Antwort vom Server \u2013 die Verbindung kam innerhalb des Timeouts "
             "nicht zustande.";
    case SerialOpenError::kNoRfc2217:
      return "Der Server unterstützt RFC 2217 nicht \u2013 er nimmt die Einstellungen der "
             "Leitung nicht an (mit tcp:// verbinden?).";
    case SerialOpenError::kSettingRefused:
      return "Einstellungen abgelehnt \u2013 der Server nimmt " +
             LineSettingText(failure.refusedSetting, failure.refusedValue) + " nicht an.";
    case SerialOpenError::kRs485Network:
      return "RS-485-Modus gilt nur für lokale Ports \u2013 für einen Netzwerkport im Menü "
             "abschalten.";
    case SerialOpenError::kListenNetwork:
      return "Mithören geht nur an einer seriellen Schnittstelle \u2013 über das Netz kommen "
             "die Rahmen nicht mit ihren Pausen an.";
    case SerialOpenError::kOther:
      break;
  }
  std::string text = SystemErrorText(failure.systemError);
  text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
  return text + ".";
}
