// The family table as the transactions and the texts read it: every number
// a caller or log sees means one fault of one family, and reads as its
// sentence.
#include "modbus/transaction_families.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "modbus/result_text.h"
#include "modbus/transactions.h"

namespace {

struct NumberText {
  int64_t number;
  const char* text;
};

// The numbers stay as they are: scripts and logs of earlier releases read
// them. Each is given as a number, not by its name, with its sentence.
TEST(ResultCode, EachNumberReadsAsTheFaultItHasAlwaysMeant) {
  const NumberText cases[] = {
      // Register reads, FC 03/04.
      {-10, "Ungültige Anzahl Register (1..125)."},
      {-20, "Antwort zu kurz / Timeout (FC03/04)."},
      {-21, "CRC-Fehler (FC03/04)."},
      {-22, "Unerwartete Länge (FC03/04)."},
      {-23, "ByteCount passt nicht."},
      {-24, "Antwort von anderem Slave (FC03/04)."},
      {-25, "Antwort auf andere Funktion (FC03/04)."},
      {-26, "Port getrennt (Gerät entfernt?)."},
      {-256, "Modbus-Exception: EXC 0"},
      // Single register writes, FC 06.
      {-30, "Antwort zu kurz / Timeout (FC06)."},
      {-31, "CRC-Fehler (FC06)."},
      {-32, "Unerwartete Länge (FC06)."},
      {-33, "Antwort von anderem Slave (FC06)."},
      {-34, "Antwort auf andere Funktion (FC06)."},
      {-35, "Echo passt nicht (FC06)."},
      {-36, "Port getrennt (Gerät entfernt?)."},
      {-512, "Modbus-Exception (FC06): EXC 0"},
      // Multiple register writes, FC 16.
      {-40, "Ungültige Anzahl Register (1..123)."},
      {-41, "Antwort zu kurz / Timeout (FC16)."},
      {-42, "CRC-Fehler (FC16)."},
      {-43, "Unerwartete Länge (FC16)."},
      {-44, "Antwort von anderem Slave (FC16)."},
      {-45, "Antwort auf andere Funktion (FC16)."},
      {-46, "Echo passt nicht (FC16)."},
      {-47, "Port getrennt (Gerät entfernt?)."},
      {-768, "Modbus-Exception (FC16): EXC 0"},
      // Bit reads, FC 01/02.
      {-50, "Ungültige Anzahl Bits (1..2000)."},
      {-51, "Antwort zu kurz / Timeout (FC01/02)."},
      {-52, "CRC-Fehler (FC01/02)."},
      {-53, "Unerwartete Länge (FC01/02)."},
      {-54, "ByteCount passt nicht (FC01/02)."},
      {-55, "Antwort von anderem Slave (FC01/02)."},
      {-56, "Antwort auf andere Funktion (FC01/02)."},
      {-57, "Port getrennt (Gerät entfernt?)."},
      {-1280, "Modbus-Exception (FC01/02): EXC 0"},
      // Single coil writes, FC 05.
      {-60, "Antwort zu kurz / Timeout (FC05)."},
      {-61, "CRC-Fehler (FC05)."},
      {-62, "Unerwartete Länge (FC05)."},
      {-63, "Antwort von anderem Slave (FC05)."},
      {-64, "Antwort auf andere Funktion (FC05)."},
      {-65, "Echo passt nicht (FC05)."},
      {-66, "Port getrennt (Gerät entfernt?)."},
      {-1536, "Modbus-Exception (FC05): EXC 0"},
      // Multiple coil writes, FC 15.
      {-70, "Ungültige Anzahl Coils (1..1968)."},
      {-71, "Antwort zu kurz / Timeout (FC15)."},
      {-72, "CRC-Fehler (FC15)."},
      {-73, "Unerwartete Länge (FC15)."},
      {-74, "Antwort von anderem Slave (FC15)."},
      {-75, "Antwort auf andere Funktion (FC15)."},
      {-76, "Echo passt nicht (FC15)."},
      {-77, "Port getrennt (Gerät entfernt?)."},
      {-1792, "Modbus-Exception (FC15): EXC 0"},
      // Read device identification, FC 43/14.
      {-130, "Antwort zu kurz / Timeout (FC43/14)."},
      {-131, "CRC-Fehler (FC43/14)."},
      {-132, "Unerwartete Länge (FC43/14)."},
      {-133, "Antwort von anderem Slave (FC43/14)."},
      {-134, "Antwort auf andere Funktion (FC43/14)."},
      {-135, "Port getrennt (Gerät entfernt?)."},
      {-136, "Falscher MEI-Typ in der Antwort (FC43/14)."},
      {-137, "Antwort auf anderen Lesecode (FC43/14)."},
      {-138, "Objektlänge reicht über das Ende der Antwort (FC43/14)."},
      {-139, "Objektliste endet vor der angegebenen Anzahl (FC43/14)."},
      {-140, "Nächste Objekt-ID führt nicht weiter (FC43/14)."},
      {-2560, "Modbus-Exception (FC43/14): EXC 0"},
      // Report server id, FC 17.
      {-145, "Antwort zu kurz / Timeout (FC17)."},
      {-146, "CRC-Fehler (FC17)."},
      {-147, "Unerwartete Länge (FC17)."},
      {-148, "Antwort von anderem Slave (FC17)."},
      {-149, "Antwort auf andere Funktion (FC17)."},
      {-150, "Port getrennt (Gerät entfernt?)."},
      {-151, "ByteCount passt nicht (FC17)."},
      {-2816, "Modbus-Exception (FC17): EXC 0"},
      // Diagnostics, FC 08.
      {-155, "Unterfunktion wird nicht gesendet (FC08)."},
      {-156, "Antwort zu kurz / Timeout (FC08)."},
      {-157, "CRC-Fehler (FC08)."},
      {-158, "Unerwartete Länge (FC08)."},
      {-159, "Antwort von anderem Slave (FC08)."},
      {-160, "Antwort auf andere Funktion (FC08)."},
      {-161, "Echo passt nicht (FC08)."},
      {-162, "Port getrennt (Gerät entfernt?)."},
      {-3072, "Modbus-Exception (FC08): EXC 0"},
      // Masked writes, FC 22.
      {-110, "Antwort zu kurz / Timeout (FC22)."},
      {-111, "CRC-Fehler (FC22)."},
      {-112, "Unerwartete Länge (FC22)."},
      {-113, "Antwort von anderem Slave (FC22)."},
      {-114, "Antwort auf andere Funktion (FC22)."},
      {-115, "Echo passt nicht (FC22)."},
      {-116, "Port getrennt (Gerät entfernt?)."},
      {-2048, "Modbus-Exception (FC22): EXC 0"},
      // Reads and writes in one request, FC 23.
      {-120, "Ungültige Anzahl zu lesender Register (1..125)."},
      {-121, "Ungültige Anzahl zu schreibender Register (1..121)."},
      {-122, "Antwort zu kurz / Timeout (FC23)."},
      {-123, "CRC-Fehler (FC23)."},
      {-124, "Unerwartete Länge (FC23)."},
      {-125, "ByteCount passt nicht (FC23)."},
      {-126, "Antwort von anderem Slave (FC23)."},
      {-127, "Antwort auf andere Funktion (FC23)."},
      {-128, "Port getrennt (Gerät entfernt?)."},
      {-2304, "Modbus-Exception (FC23): EXC 0"},
      // Read exception status, FC 07.
      {-180, "Antwort zu kurz / Timeout (FC07)."},
      {-181, "CRC-Fehler (FC07)."},
      {-182, "Unerwartete Länge (FC07)."},
      {-183, "Antwort von anderem Slave (FC07)."},
      {-184, "Antwort auf andere Funktion (FC07)."},
      {-185, "Port getrennt (Gerät entfernt?)."},
      {-3329, "Modbus-Exception (FC07): ILLEGAL FUNCTION (01)"},
      // Get comm event counter, FC 11.
      {-190, "Antwort zu kurz / Timeout (FC11)."},
      {-191, "CRC-Fehler (FC11)."},
      {-192, "Unerwartete Länge (FC11)."},
      {-193, "Antwort von anderem Slave (FC11)."},
      {-194, "Antwort auf andere Funktion (FC11)."},
      {-195, "Port getrennt (Gerät entfernt?)."},
      {-3584, "Modbus-Exception (FC11): EXC 0"},
      // Get comm event log, FC 12.
      {-200, "Antwort zu kurz / Timeout (FC12)."},
      {-201, "CRC-Fehler (FC12)."},
      {-202, "Unerwartete Länge (FC12)."},
      {-203, "Antwort von anderem Slave (FC12)."},
      {-204, "Antwort auf andere Funktion (FC12)."},
      {-205, "ByteCount passt nicht (FC12)."},
      {-206, "Port getrennt (Gerät entfernt?)."},
      {-3840, "Modbus-Exception (FC12): EXC 0"},
      // Read file record, FC 20.
      {-208, "Die Datensätze passen nicht in eine Antwort (höchstens 245 Bytes, FC20)."},
      {-210, "Ungültige Anzahl Teilanfragen (1..35)."},
      {-211, "Antwort zu kurz / Timeout (FC20)."},
      {-212, "CRC-Fehler (FC20)."},
      {-213, "Unerwartete Länge (FC20)."},
      {-214, "Antwort von anderem Slave (FC20)."},
      {-215, "Antwort auf andere Funktion (FC20)."},
      {-216, "ByteCount passt nicht (FC20)."},
      {-217, "Port getrennt (Gerät entfernt?)."},
      {-218, "Länge einer Teilantwort passt nicht zum Datensatz (FC20)."},
      {-219, "Referenztyp einer Teilantwort ist nicht 6 (FC20)."},
      {-4098, "Modbus-Exception (FC20): ILLEGAL DATA ADDRESS (02)"},
      // Write file record, FC 21.
      {-220, "Ungültige Anzahl Datensätze (1..35)."},
      {-221, "Antwort zu kurz / Timeout (FC21)."},
      {-222, "CRC-Fehler (FC21)."},
      {-223, "Unerwartete Länge (FC21)."},
      {-224, "Antwort von anderem Slave (FC21)."},
      {-225, "Antwort auf andere Funktion (FC21)."},
      {-226, "Echo passt nicht (FC21)."},
      {-227, "Port getrennt (Gerät entfernt?)."},
      {-4352, "Modbus-Exception (FC21): EXC 0"},
      // Read FIFO queue, FC 24.
      {-230, "Antwort zu kurz / Timeout (FC24)."},
      {-231, "CRC-Fehler (FC24)."},
      {-232, "Unerwartete Länge (FC24)."},
      {-233, "Antwort von anderem Slave (FC24)."},
      {-234, "Antwort auf andere Funktion (FC24)."},
      {-235, "ByteCount passt nicht zur FIFO-Anzahl (FC24)."},
      {-236, "Port getrennt (Gerät entfernt?)."},
      {-237, "FIFO-Anzahl über 31 (FC24)."},
      {-4611, "Modbus-Exception (FC24): ILLEGAL DATA VALUE (03)"},
      // A request of the operator's own.
      {-240, "Ungültige PDU: 1 bis 253 Bytes, Funktionscode 1 bis 127 (Eigene Anfrage)."},
      {-241, "Antwort zu kurz / Timeout (Eigene Anfrage)."},
      {-242, "CRC-Fehler (Eigene Anfrage)."},
      {-243, "Unerwartete Länge (Eigene Anfrage)."},
      {-244, "Antwort von anderem Slave (Eigene Anfrage)."},
      {-245, "Antwort auf andere Funktion (Eigene Anfrage)."},
      {-246, "Port getrennt (Gerät entfernt?)."},
      {-4865, "Modbus-Exception (Eigene Anfrage): ILLEGAL FUNCTION (01)"},
      // Shared by every family.
      {-90, "Echo der Anfrage fehlt oder ist verfälscht."},
      {-97, "Slave-ID 0 (Broadcast) gilt nur für Schreibfunktionen: nichts gesendet."},
  };
  for (const NumberText& c : cases) EXPECT_EQ(ResultText(c.number), c.text) << c.number;
}

// The questions the commands and the hints ask of a code: only a family's
// port-gone code closes the port, only its CRC code suggests the line
// settings.
TEST(ResultCode, PortGoneAndCrcFailureAreTheirFamiliesCodesOnly) {
  const std::map<int64_t, bool> portGone = {
      {-26, true},   {-36, true},   {-47, true},  {-57, true},  {-66, true},   {-77, true},
      {-135, true},  {-150, true},  {-162, true}, {-116, true}, {-128, true},  {-130, false},
      {-156, false}, {-20, false},  {-25, false}, {-90, false}, {-100, false}, {-256, false},
      {-115, false}, {-127, false}, {0, false}};
  for (const auto& [code, gone] : portGone) EXPECT_EQ(MeansPortGone(code), gone) << code;
  const std::map<int64_t, bool> crc = {{-21, true},   {-31, true},   {-42, true},   {-52, true},
                                       {-61, true},   {-72, true},   {-111, true},  {-123, true},
                                       {-112, false}, {-122, false}, {-20, false},  {-22, false},
                                       {-26, false},  {-90, false},  {-257, false}, {0, false}};
  for (const auto& [code, failure] : crc) EXPECT_EQ(IsCrcFailure(code), failure) << code;
}

// A row added with a code or range another row already uses would make
// one number mean two faults: every code is one family's, once.
TEST(TransactionFamilies, EveryCodeAndFunctionBelongsToOneRowOnly) {
  std::map<int64_t, std::string> owner;
  std::map<int, std::string> functionOwner;
  for (const TransactionFamily& family : kTransactionFamilies) {
    SCOPED_TRACE(family.label);
    for (int code :
         {family.badCount, family.tooShort, family.badLength, family.crcError, family.otherSlave,
          family.otherFunction, family.badContent, family.portGone, family.badWriteCount}) {
      if (code == 0) continue;
      EXPECT_LT(code, 0);
      EXPECT_TRUE(owner.emplace(code, family.label).second) << code << " also " << owner[code];
      EXPECT_EQ(FamilyOfCode(code), &family) << code;
      EXPECT_NE(ResultText(code).rfind("Fehler ", 0), 0u) << code;
    }
    for (int64_t code = family.exceptionBase; code >= family.exceptionBase - 255; --code) {
      EXPECT_TRUE(owner.emplace(code, family.label).second) << code << " also " << owner[code];
    }
    for (uint8_t function : family.functions) {
      if (function == 0) continue;
      EXPECT_TRUE(functionOwner.emplace(function, family.label).second) << int(function);
      EXPECT_EQ(&FamilyOf(function), &family) << int(function);
    }
  }
  // The codes outside the rows: shared by every family, or internal.
  for (int64_t code : {int64_t(RequestEchoBad), int64_t(BroadcastRefused),
                       int64_t(OwnRequestBadPdu), kAnswerPortGone}) {
    EXPECT_EQ(owner.count(code), 0u) << code;
    EXPECT_EQ(FamilyOfCode(code), nullptr) << code;
  }
}

}  // namespace
