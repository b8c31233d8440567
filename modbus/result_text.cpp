// The German texts of result codes and Modbus exception codes, and of the
// reasons a port does not open. Nothing else in the tool spells them.
#include "modbus/result_text.h"

#include <cstring>

#include "modbus/frame.h"
#include "modbus/transactions.h"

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

std::string ResultText(int64_t code) {
  // Exception answers: one range per transaction, the exception code below its base.
  static const struct {
    int base;
    const char* prefix;
  } kExceptionRanges[] = {
      {ReadExceptionBase, "Modbus-Exception: "},
      {WriteSingleExceptionBase, "Modbus-Exception (FC06): "},
      {WriteMultiExceptionBase, "Modbus-Exception (FC16): "},
      {ReadBitsExceptionBase, "Modbus-Exception (FC01/02): "},
      {WriteCoilExceptionBase, "Modbus-Exception (FC05): "},
      {WriteCoilsExceptionBase, "Modbus-Exception (FC15): "},
  };
  for (const auto& range : kExceptionRanges) {
    if (code >= range.base - 255 && code <= range.base) {
      return range.prefix + ExceptionName(range.base - code);
    }
  }
  // A vanished adapter reads the same in every family.
  if (code == int(code) && MeansPortGone(int(code))) return "Port getrennt (Gerät entfernt?).";
  switch (code) {
    case ReadBadCount:
      return "Ungültige Anzahl Register (1.." + std::to_string(kMaxReadCount) + ").";
    case ReadTooShort:
      return "Antwort zu kurz / Timeout (FC03/04).";
    case ReadCrcError:
      return "CRC-Fehler (FC03/04).";
    case ReadBadLength:
      return "Unerwartete Länge (FC03/04).";
    case ReadBadByteCount:
      return "ByteCount passt nicht.";
    case ReadOtherSlave:
      return "Antwort von anderem Slave (FC03/04).";
    case ReadOtherFunction:
      return "Antwort auf andere Funktion (FC03/04).";
    case WriteSingleTooShort:
      return "Antwort zu kurz / Timeout (FC06).";
    case WriteSingleCrcError:
      return "CRC-Fehler (FC06).";
    case WriteSingleBadLength:
      return "Unerwartete Länge (FC06).";
    case WriteSingleOtherSlave:
      return "Antwort von anderem Slave (FC06).";
    case WriteSingleOtherFunction:
      return "Antwort auf andere Funktion (FC06).";
    case WriteSingleBadEcho:
      return "Echo passt nicht (FC06).";
    case WriteMultiBadCount:
      return "Ungültige Anzahl Register (1.." + std::to_string(kMaxWriteCount) + ").";
    case WriteMultiTooShort:
      return "Antwort zu kurz / Timeout (FC16).";
    case WriteMultiCrcError:
      return "CRC-Fehler (FC16).";
    case WriteMultiBadLength:
      return "Unerwartete Länge (FC16).";
    case WriteMultiOtherSlave:
      return "Antwort von anderem Slave (FC16).";
    case WriteMultiOtherFunction:
      return "Antwort auf andere Funktion (FC16).";
    case WriteMultiBadEcho:
      return "Echo passt nicht (FC16).";
    case ReadBitsBadCount:
      return "Ungültige Anzahl Bits (1.." + std::to_string(kMaxReadBits) + ").";
    case ReadBitsTooShort:
      return "Antwort zu kurz / Timeout (FC01/02).";
    case ReadBitsCrcError:
      return "CRC-Fehler (FC01/02).";
    case ReadBitsBadLength:
      return "Unerwartete Länge (FC01/02).";
    case ReadBitsBadByteCount:
      return "ByteCount passt nicht (FC01/02).";
    case ReadBitsOtherSlave:
      return "Antwort von anderem Slave (FC01/02).";
    case ReadBitsOtherFunction:
      return "Antwort auf andere Funktion (FC01/02).";
    case WriteCoilTooShort:
      return "Antwort zu kurz / Timeout (FC05).";
    case WriteCoilCrcError:
      return "CRC-Fehler (FC05).";
    case WriteCoilBadLength:
      return "Unerwartete Länge (FC05).";
    case WriteCoilOtherSlave:
      return "Antwort von anderem Slave (FC05).";
    case WriteCoilOtherFunction:
      return "Antwort auf andere Funktion (FC05).";
    case WriteCoilBadEcho:
      return "Echo passt nicht (FC05).";
    case WriteCoilsBadCount:
      return "Ungültige Anzahl Coils (1.." + std::to_string(kMaxWriteBits) + ").";
    case WriteCoilsTooShort:
      return "Antwort zu kurz / Timeout (FC15).";
    case WriteCoilsCrcError:
      return "CRC-Fehler (FC15).";
    case WriteCoilsBadLength:
      return "Unerwartete Länge (FC15).";
    case WriteCoilsOtherSlave:
      return "Antwort von anderem Slave (FC15).";
    case WriteCoilsOtherFunction:
      return "Antwort auf andere Funktion (FC15).";
    case WriteCoilsBadEcho:
      return "Echo passt nicht (FC15).";
    case RequestEchoBad:
      return "Echo der Anfrage fehlt oder ist verfälscht.";
    default:
      return "Fehler " + std::to_string(code);
  }
}

// ---------------------------------------------------------------------------
// Hints drawn from the bytes of a failed answer

enum class AnswerHint { kEcho, kLineSettings, kOtherDevice };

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
};

static std::string HintText(AnswerHint hint) {
  for (const auto& entry : kHintTexts) {
    if (entry.hint == hint) return entry.text;
  }
  return "";
}

static bool IsCrcFailure(int64_t code) {
  switch (code) {
    case ReadCrcError:
    case WriteSingleCrcError:
    case WriteMultiCrcError:
    case ReadBitsCrcError:
    case WriteCoilCrcError:
    case WriteCoilsCrcError:
      return true;
    default:
      return false;
  }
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

// ---------------------------------------------------------------------------
// Why a port does not open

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
    case SerialOpenError::kOther:
      break;
  }
  const char* name = failure.systemError != 0 ? strerrorname_np(failure.systemError) : nullptr;
  return std::string("Systemfehler") + (name ? std::string(" ") + name : std::string()) + ": " +
         std::strerror(failure.systemError) + ".";
}
