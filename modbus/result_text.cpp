// The German texts of result codes and Modbus exception codes. Nothing else
// in the tool spells them.
#include "modbus/result_text.h"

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
  if (code >= -511 && code <= -256) return "Modbus-Exception: " + ExceptionName(-256 - code);
  if (code >= -767 && code <= -512) return "Modbus-Exception (FC06): " + ExceptionName(-512 - code);
  if (code >= -1023 && code <= -768)
    return "Modbus-Exception (FC16): " + ExceptionName(-768 - code);
  switch (code) {
    case -10:
      return "Ungültige Anzahl Register (1..125).";
    case -20:
      return "Antwort zu kurz / Timeout (FC03/04).";
    case -21:
      return "CRC-Fehler (FC03/04).";
    case -22:
      return "Unerwartete Länge (FC03/04).";
    case -23:
      return "ByteCount passt nicht.";
    case -30:
      return "Antwort zu kurz / Timeout (FC06).";
    case -31:
      return "CRC-Fehler (FC06).";
    case -32:
      return "Unerwartete Länge (FC06).";
    case -40:
      return "Ungültige Anzahl Register (1..123).";
    case -41:
      return "Antwort zu kurz / Timeout (FC16).";
    case -42:
      return "CRC-Fehler (FC16).";
    case -43:
      return "Unerwartete Länge (FC16).";
    default:
      return "Fehler " + std::to_string(code);
  }
}
