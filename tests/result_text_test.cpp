// Every text of the result and exception codes, as the operator reads it.
#include "modbus/result_text.h"

#include <gtest/gtest.h>

#include "modbus/transactions.h"

namespace {

struct TextCase {
  int64_t code;
  const char* text;
};

TEST(ResultText, EveryCode) {
  const TextCase cases[] = {
      // The twelve single codes.
      {-10, "Ungültige Anzahl Register (1..125)."},
      {-20, "Antwort zu kurz / Timeout (FC03/04)."},
      {-21, "CRC-Fehler (FC03/04)."},
      {-22, "Unerwartete Länge (FC03/04)."},
      {-23, "ByteCount passt nicht."},
      {-30, "Antwort zu kurz / Timeout (FC06)."},
      {-31, "CRC-Fehler (FC06)."},
      {-32, "Unerwartete Länge (FC06)."},
      {-40, "Ungültige Anzahl Register (1..123)."},
      {-41, "Antwort zu kurz / Timeout (FC16)."},
      {-42, "CRC-Fehler (FC16)."},
      {-43, "Unerwartete Länge (FC16)."},
      // Answers from another slave, for another function, with another echo.
      {ReadOtherSlave, "Antwort von anderem Slave (FC03/04)."},
      {ReadOtherFunction, "Antwort auf andere Funktion (FC03/04)."},
      {WriteSingleOtherSlave, "Antwort von anderem Slave (FC06)."},
      {WriteSingleOtherFunction, "Antwort auf andere Funktion (FC06)."},
      {WriteSingleBadEcho, "Echo passt nicht (FC06)."},
      {WriteMultiOtherSlave, "Antwort von anderem Slave (FC16)."},
      {WriteMultiOtherFunction, "Antwort auf andere Funktion (FC16)."},
      {WriteMultiBadEcho, "Echo passt nicht (FC16)."},
      // Read exceptions, -256 - e.
      {-256, "Modbus-Exception: EXC 0"},
      {-258, "Modbus-Exception: ILLEGAL DATA ADDRESS (02)"},
      {-511, "Modbus-Exception: EXC 255"},
      // Single write exceptions, -512 - e.
      {-512, "Modbus-Exception (FC06): EXC 0"},
      {-514, "Modbus-Exception (FC06): ILLEGAL DATA ADDRESS (02)"},
      {-767, "Modbus-Exception (FC06): EXC 255"},
      // Multiple write exceptions, -768 - e.
      {-768, "Modbus-Exception (FC16): EXC 0"},
      {-770, "Modbus-Exception (FC16): ILLEGAL DATA ADDRESS (02)"},
      {-775, "Modbus-Exception (FC16): EXC 7"},
      {-1023, "Modbus-Exception (FC16): EXC 255"},
      // Everything else, in decimal.
      {-255, "Fehler -255"},
      {-1024, "Fehler -1024"},
      {-3, "Fehler -3"},
      {-1, "Fehler -1"},
      {-2, "Fehler -2"},
      {-11, "Fehler -11"},
      {0, "Fehler 0"},
      {5, "Fehler 5"},
      {INT64_MIN, "Fehler -9223372036854775808"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(ResultText(c.code), c.text) << c.code;
}

TEST(ExceptionName, NamedAndGenericCodes) {
  const TextCase cases[] = {
      // Named.
      {1, "ILLEGAL FUNCTION (01)"},
      {2, "ILLEGAL DATA ADDRESS (02)"},
      {3, "ILLEGAL DATA VALUE (03)"},
      {4, "SLAVE DEVICE FAILURE (04)"},
      {5, "ACKNOWLEDGE (05)"},
      {6, "SLAVE DEVICE BUSY (06)"},
      {8, "MEMORY PARITY ERROR (08)"},
      {10, "GATEWAY PATH UNAVAILABLE (0A)"},
      {11, "GATEWAY TARGET FAILED (0B)"},
      // Generic, 7 and 9 included.
      {0, "EXC 0"},
      {7, "EXC 7"},
      {9, "EXC 9"},
      {12, "EXC 12"},
      {255, "EXC 255"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(ExceptionName(c.code), c.text) << c.code;
}

}  // namespace
