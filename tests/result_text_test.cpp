// Every text of the result and exception codes, as the operator reads it:
// the sentence for each fault a transaction meets, and the exception texts.
#include "modbus/result_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

#include "modbus/transactions.h"
#include "serial/link_settings.h"
#include "tests/frame_support.h"
#include "tests/pty_slave.h"

namespace {

struct TextCase {
  int64_t code;
  const char* text;
};

// What the operator reads after each kind of failure: the transaction meets
// the fault, and its code turns into the sentence for it.
class FailureText : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(slave_.Ok());
    // Every answer here is judged as it arrives or falls short, so a short
    // receive timeout serves.
    ASSERT_TRUE(OpenToolPort(slave_.Path(), 50));
  }
  void TearDown() override { CloseToolPort(); }

  PtySlave slave_;
};

TEST_F(FailureText, EachFaultOfEachTransactionReadsAsItsSentence) {
  using Bytes = std::vector<uint8_t>;
  std::vector<uint16_t> values;
  const std::vector<uint16_t> two = {10, 20};
  std::vector<uint8_t> bits;
  const std::vector<uint8_t> onOff = {1, 0};
  auto BadCrc = [](Bytes frame) {
    frame.back() ^= 0x01;
    return frame;
  };
  const std::optional<Bytes> unsent, silence = Bytes{};
  struct Fault {
    const char* what;
    std::optional<Bytes> answer; /* empty: no answer; nullopt: nothing is sent */
    std::function<int()> run;
    const char* text;
  } faults[] = {
      // Reads of two registers from slave 1.
      {"read of 126 registers", unsent, [&] { return ReadRegisters(3, 0, 126, values); },
       "Ungültige Anzahl Register (1..125)."},
      {"no answer to a read", silence, [&] { return ReadRegisters(3, 0, 2, values); },
       "Antwort zu kurz / Timeout (FC03/04)."},
      {"read answer with a bad CRC", Bytes{0x01, 0x83, 0x02, 0xC0, 0xF2},
       [&] { return ReadRegisters(3, 0, 2, values); }, "CRC-Fehler (FC03/04)."},
      {"read answer one register short", WithCrc({0x01, 0x03, 0x04, 0x12, 0x34}),
       [&] { return ReadRegisters(3, 0, 2, values); }, "Unerwartete Länge (FC03/04)."},
      {"read answer counting 3 bytes", WithCrc({0x01, 0x03, 0x03, 0x12, 0x34, 0xAB, 0xCD}),
       [&] { return ReadRegisters(3, 0, 2, values); }, "ByteCount passt nicht."},
      {"read answer from slave 2", WithCrc({0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x01}),
       [&] { return ReadRegisters(3, 0, 2, values); }, "Antwort von anderem Slave (FC03/04)."},
      {"FC04 answer to an FC03 read", WithCrc({0x01, 0x04, 0x04, 0x00, 0x00, 0x00, 0x01}),
       [&] { return ReadRegisters(3, 0, 2, values); }, "Antwort auf andere Funktion (FC03/04)."},
      // Single writes.
      {"no answer to a single write", silence, [] { return WriteSingleRegister(1, 3); },
       "Antwort zu kurz / Timeout (FC06)."},
      {"single write answer with a bad CRC", Bytes{0x01, 0x06, 0x00, 0x01, 0x00, 0x03, 0x98, 0x0C},
       [] { return WriteSingleRegister(1, 3); }, "CRC-Fehler (FC06)."},
      {"single write answer of 7 bytes", WithCrc({0x01, 0x06, 0x00, 0x01, 0x00}),
       [] { return WriteSingleRegister(1, 3); }, "Unerwartete Länge (FC06)."},
      {"single write answer from slave 2", WithCrc({0x02, 0x06, 0x00, 0x01, 0x00, 0x03}),
       [] { return WriteSingleRegister(1, 3); }, "Antwort von anderem Slave (FC06)."},
      {"FC16 answer to a single write", WithCrc({0x01, 0x10, 0x00, 0x01, 0x00, 0x03}),
       [] { return WriteSingleRegister(1, 3); }, "Antwort auf andere Funktion (FC06)."},
      {"single write echoing register 2", WithCrc({0x01, 0x06, 0x00, 0x02, 0x00, 0x03}),
       [] { return WriteSingleRegister(1, 3); }, "Echo passt nicht (FC06)."},
      // Multiple writes.
      {"multiple write of 124 registers", unsent,
       [] { return WriteMultipleRegisters(0, std::vector<uint16_t>(124, 1), 124); },
       "Ungültige Anzahl Register (1..123)."},
      {"no answer to a multiple write", silence, [&] { return WriteMultipleRegisters(1, two, 2); },
       "Antwort zu kurz / Timeout (FC16)."},
      {"multiple write answer with a bad CRC", Bytes{0x01, 0x90, 0x02, 0xCD, 0xC0},
       [&] { return WriteMultipleRegisters(1, two, 2); }, "CRC-Fehler (FC16)."},
      {"multiple write answer of 6 bytes", WithCrc({0x01, 0x10, 0x00, 0x01}),
       [&] { return WriteMultipleRegisters(1, two, 2); }, "Unerwartete Länge (FC16)."},
      {"multiple write answer from slave 2", WithCrc({0x02, 0x10, 0x00, 0x01, 0x00, 0x02}),
       [&] { return WriteMultipleRegisters(1, two, 2); }, "Antwort von anderem Slave (FC16)."},
      {"FC06 answer to a multiple write", WithCrc({0x01, 0x06, 0x00, 0x01, 0x00, 0x02}),
       [&] { return WriteMultipleRegisters(1, two, 2); }, "Antwort auf andere Funktion (FC16)."},
      {"multiple write echoing a count of 3", WithCrc({0x01, 0x10, 0x00, 0x01, 0x00, 0x03}),
       [&] { return WriteMultipleRegisters(1, two, 2); }, "Echo passt nicht (FC16)."},
      // Reads of 9 coils or discrete inputs from slave 1; normal answers are 7 bytes.
      {"read of 2001 coils", unsent, [&] { return ReadBits(1, 0, 2001, bits); },
       "Ungültige Anzahl Bits (1..2000)."},
      {"no answer to a coil read", silence, [&] { return ReadBits(1, 0, 9, bits); },
       "Antwort zu kurz / Timeout (FC01/02)."},
      {"coil read answer with a bad CRC", Bytes{0x01, 0x01, 0x02, 0xFF, 0x01, 0x00, 0x00},
       [&] { return ReadBits(1, 0, 9, bits); }, "CRC-Fehler (FC01/02)."},
      {"input read answer one byte short", WithCrc({0x01, 0x02, 0x01, 0xFF}),
       [&] { return ReadBits(2, 0, 9, bits); }, "Unerwartete Länge (FC01/02)."},
      {"coil read answer counting 1 byte", WithCrc({0x01, 0x01, 0x01, 0xFF, 0x01}),
       [&] { return ReadBits(1, 0, 9, bits); }, "ByteCount passt nicht (FC01/02)."},
      {"coil read answer from slave 2", WithCrc({0x02, 0x01, 0x02, 0xFF, 0x01}),
       [&] { return ReadBits(1, 0, 9, bits); }, "Antwort von anderem Slave (FC01/02)."},
      {"FC01 answer to an FC02 read", WithCrc({0x01, 0x01, 0x02, 0xFF, 0x01}),
       [&] { return ReadBits(2, 0, 9, bits); }, "Antwort auf andere Funktion (FC01/02)."},
      // Single coil writes.
      {"no answer to a coil write", silence, [] { return WriteSingleCoil(1, true); },
       "Antwort zu kurz / Timeout (FC05)."},
      {"coil write answer with a bad CRC", Bytes{0x01, 0x05, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x00},
       [] { return WriteSingleCoil(1, true); }, "CRC-Fehler (FC05)."},
      {"coil write answer of 7 bytes", WithCrc({0x01, 0x05, 0x00, 0x01, 0xFF}),
       [] { return WriteSingleCoil(1, true); }, "Unerwartete Länge (FC05)."},
      {"coil write answer from slave 2", WithCrc({0x02, 0x05, 0x00, 0x01, 0xFF, 0x00}),
       [] { return WriteSingleCoil(1, true); }, "Antwort von anderem Slave (FC05)."},
      {"FC06 answer to a coil write", WithCrc({0x01, 0x06, 0x00, 0x01, 0xFF, 0x00}),
       [] { return WriteSingleCoil(1, true); }, "Antwort auf andere Funktion (FC05)."},
      {"coil write echoing off", WithCrc({0x01, 0x05, 0x00, 0x01, 0x00, 0x00}),
       [] { return WriteSingleCoil(1, true); }, "Echo passt nicht (FC05)."},
      // Multiple coil writes.
      {"coil write of 1969", unsent,
       [] { return WriteMultipleCoils(0, std::vector<uint8_t>(1969, 1), 1969); },
       "Ungültige Anzahl Coils (1..1968)."},
      {"no answer to a multiple coil write", silence,
       [&] { return WriteMultipleCoils(1, onOff, 2); }, "Antwort zu kurz / Timeout (FC15)."},
      {"multiple coil write answer with a bad CRC", BadCrc(WithCrc({0x01, 0x8F, 0x02})),
       [&] { return WriteMultipleCoils(1, onOff, 2); }, "CRC-Fehler (FC15)."},
      {"multiple coil write answer of 6 bytes", WithCrc({0x01, 0x0F, 0x00, 0x01}),
       [&] { return WriteMultipleCoils(1, onOff, 2); }, "Unerwartete Länge (FC15)."},
      {"multiple coil write answer from slave 2", WithCrc({0x02, 0x0F, 0x00, 0x01, 0x00, 0x02}),
       [&] { return WriteMultipleCoils(1, onOff, 2); }, "Antwort von anderem Slave (FC15)."},
      {"FC16 answer to a multiple coil write", WithCrc({0x01, 0x10, 0x00, 0x01, 0x00, 0x02}),
       [&] { return WriteMultipleCoils(1, onOff, 2); }, "Antwort auf andere Funktion (FC15)."},
      {"multiple coil write echoing a count of 3", WithCrc({0x01, 0x0F, 0x00, 0x01, 0x00, 0x03}),
       [&] { return WriteMultipleCoils(1, onOff, 2); }, "Echo passt nicht (FC15)."},
      // The device queries: identification, server id, diagnostics.
      {"no answer to a device id request", silence,
       [] {
         DeviceIdPage page;
         return ReadDeviceIdentification(kDeviceIdBasic, 0, page);
       },
       "Antwort zu kurz / Timeout (FC43/14)."},
      {"device id answer of MEI type 0D", WithCrc({0x01, 0x2B, 0x0D, 0x01, 0x01, 0, 0, 0}),
       [] {
         DeviceIdPage page;
         return ReadDeviceIdentification(kDeviceIdBasic, 0, page);
       },
       "Falscher MEI-Typ in der Antwort (FC43/14)."},
      {"device id object longer than the frame",
       WithCrc({0x01, 0x2B, 0x0E, 0x01, 0x01, 0, 0, 1, 0x00, 0x09, 'A'}),
       [] {
         DeviceIdPage page;
         return ReadDeviceIdentification(kDeviceIdBasic, 0, page);
       },
       "Objektlänge reicht über das Ende der Antwort (FC43/14)."},
      {"device id list cut short",
       WithCrc({0x01, 0x2B, 0x0E, 0x01, 0x01, 0, 0, 2, 0x00, 0x01, 'A'}),
       [] {
         DeviceIdPage page;
         return ReadDeviceIdentification(kDeviceIdBasic, 0, page);
       },
       "Objektliste endet vor der angegebenen Anzahl (FC43/14)."},
      {"device id exception 01", WithCrc({0x01, 0xAB, 0x01}),
       [] {
         DeviceIdPage page;
         return ReadDeviceIdentification(kDeviceIdBasic, 0, page);
       },
       "Modbus-Exception (FC43/14): ILLEGAL FUNCTION (01)"},
      {"server id answer of another slave", WithCrc({0x02, 0x11, 0x02, 0x02, 0xFF}),
       [] {
         std::vector<uint8_t> data;
         return ReportServerId(data);
       },
       "Antwort von anderem Slave (FC17)."},
      {"diagnostic echo with other data", WithCrc({0x01, 0x08, 0x00, 0x00, 0x12, 0x35}),
       [] {
         uint16_t value;
         return Diagnostic(0, 0x1234, value);
       },
       "Echo passt nicht (FC08)."},
      {"restart asked of the diagnostics", unsent,
       [] {
         uint16_t value;
         return Diagnostic(1, 0, value);
       },
       "Unterfunktion wird nicht gesendet (FC08)."},
      // Masked writes of register 4.
      {"no answer to a masked write", silence, [] { return MaskWriteRegister(4, 0xF2, 0x25); },
       "Antwort zu kurz / Timeout (FC22)."},
      {"masked write answer with a bad CRC", BadCrc(WithCrc({0x01, 0x96, 0x02})),
       [] { return MaskWriteRegister(4, 0xF2, 0x25); }, "CRC-Fehler (FC22)."},
      {"masked write answer of 8 bytes", WithCrc({0x01, 0x16, 0x00, 0x04, 0x00, 0xF2}),
       [] { return MaskWriteRegister(4, 0xF2, 0x25); }, "Unerwartete Länge (FC22)."},
      {"masked write answer from slave 2",
       WithCrc({0x02, 0x16, 0x00, 0x04, 0x00, 0xF2, 0x00, 0x25}),
       [] { return MaskWriteRegister(4, 0xF2, 0x25); }, "Antwort von anderem Slave (FC22)."},
      {"FC06 answer to a masked write", WithCrc({0x01, 0x06, 0x00, 0x04, 0x00, 0xF2, 0x00, 0x25}),
       [] { return MaskWriteRegister(4, 0xF2, 0x25); }, "Antwort auf andere Funktion (FC22)."},
      {"masked write echoing another OR mask",
       WithCrc({0x01, 0x16, 0x00, 0x04, 0x00, 0xF2, 0x00, 0x24}),
       [] { return MaskWriteRegister(4, 0xF2, 0x25); }, "Echo passt nicht (FC22)."},
      // Reads of two registers with a write of two.
      {"read/write reading 126", unsent,
       [&] { return ReadWriteRegisters(0, 126, 0, two, 2, values); },
       "Ungültige Anzahl zu lesender Register (1..125)."},
      {"read/write writing 122", unsent,
       [&] { return ReadWriteRegisters(0, 2, 0, std::vector<uint16_t>(122, 1), 122, values); },
       "Ungültige Anzahl zu schreibender Register (1..121)."},
      {"no answer to a read/write", silence,
       [&] { return ReadWriteRegisters(0, 2, 0, two, 2, values); },
       "Antwort zu kurz / Timeout (FC23)."},
      {"read/write answer with a bad CRC", BadCrc(WithCrc({0x01, 0x17, 0x04, 0, 1, 0, 2})),
       [&] { return ReadWriteRegisters(0, 2, 0, two, 2, values); }, "CRC-Fehler (FC23)."},
      {"read/write answer one register short", WithCrc({0x01, 0x17, 0x04, 0, 1}),
       [&] { return ReadWriteRegisters(0, 2, 0, two, 2, values); }, "Unerwartete Länge (FC23)."},
      {"read/write answer counting 3 bytes", WithCrc({0x01, 0x17, 0x03, 0, 1, 0, 2}),
       [&] { return ReadWriteRegisters(0, 2, 0, two, 2, values); },
       "ByteCount passt nicht (FC23)."},
      {"read/write answer from slave 2", WithCrc({0x02, 0x17, 0x04, 0, 1, 0, 2}),
       [&] { return ReadWriteRegisters(0, 2, 0, two, 2, values); },
       "Antwort von anderem Slave (FC23)."},
      {"FC03 answer to a read/write", WithCrc({0x01, 0x03, 0x04, 0, 1, 0, 2}),
       [&] { return ReadWriteRegisters(0, 2, 0, two, 2, values); },
       "Antwort auf andere Funktion (FC23)."},
      // An adapter's echo awaited in vain, the same for every transaction.
      {"read whose request is not echoed", silence,
       [&] {
         OpenPortSkipsEcho = true;
         const int code = ReadRegisters(3, 0, 2, values);
         OpenPortSkipsEcho = false;
         return code;
       },
       "Echo der Anfrage fehlt oder ist verfälscht."},
      {"coil write whose request is not echoed", silence,
       [] {
         OpenPortSkipsEcho = true;
         const int code = WriteSingleCoil(1, true);
         OpenPortSkipsEcho = false;
         return code;
       },
       "Echo der Anfrage fehlt oder ist verfälscht."},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    if (fault.answer && fault.answer->empty()) slave_.QueueSilence();
    if (fault.answer && !fault.answer->empty()) slave_.QueueReply(Reply{*fault.answer});
    const int code = fault.run();
    ASSERT_LT(code, 0);
    EXPECT_EQ(ResultText(code), fault.text);
  }
}

TEST(ResultText, ExceptionRangesAndEverythingElse) {
  const TextCase cases[] = {
      // Read exceptions, -256 - e.
      {ReadExceptionBase, "Modbus-Exception: EXC 0"},
      {ReadExceptionBase - 2, "Modbus-Exception: ILLEGAL DATA ADDRESS (02)"},
      {ReadExceptionBase - 255, "Modbus-Exception: EXC 255"},
      // Single write exceptions, -512 - e.
      {WriteSingleExceptionBase, "Modbus-Exception (FC06): EXC 0"},
      {WriteSingleExceptionBase - 2, "Modbus-Exception (FC06): ILLEGAL DATA ADDRESS (02)"},
      {WriteSingleExceptionBase - 255, "Modbus-Exception (FC06): EXC 255"},
      // Multiple write exceptions, -768 - e.
      {WriteMultiExceptionBase, "Modbus-Exception (FC16): EXC 0"},
      {WriteMultiExceptionBase - 2, "Modbus-Exception (FC16): ILLEGAL DATA ADDRESS (02)"},
      {WriteMultiExceptionBase - 7, "Modbus-Exception (FC16): EXC 7"},
      {WriteMultiExceptionBase - 255, "Modbus-Exception (FC16): EXC 255"},
      // Bit exceptions, one range for reads and one for each write.
      {ReadBitsExceptionBase, "Modbus-Exception (FC01/02): EXC 0"},
      {ReadBitsExceptionBase - 2, "Modbus-Exception (FC01/02): ILLEGAL DATA ADDRESS (02)"},
      {ReadBitsExceptionBase - 255, "Modbus-Exception (FC01/02): EXC 255"},
      {WriteCoilExceptionBase, "Modbus-Exception (FC05): EXC 0"},
      {WriteCoilExceptionBase - 3, "Modbus-Exception (FC05): ILLEGAL DATA VALUE (03)"},
      {WriteCoilExceptionBase - 255, "Modbus-Exception (FC05): EXC 255"},
      {WriteCoilsExceptionBase, "Modbus-Exception (FC15): EXC 0"},
      {WriteCoilsExceptionBase - 4, "Modbus-Exception (FC15): SLAVE DEVICE FAILURE (04)"},
      {WriteCoilsExceptionBase - 255, "Modbus-Exception (FC15): EXC 255"},
      // The device queries' exceptions.
      {DeviceIdExceptionBase - 255, "Modbus-Exception (FC43/14): EXC 255"},
      {ServerIdExceptionBase - 1, "Modbus-Exception (FC17): ILLEGAL FUNCTION (01)"},
      {DiagnosticExceptionBase, "Modbus-Exception (FC08): EXC 0"},
      {DiagnosticExceptionBase - 255, "Modbus-Exception (FC08): EXC 255"},
      // Masked write and read/write exceptions.
      {MaskWriteExceptionBase, "Modbus-Exception (FC22): EXC 0"},
      {MaskWriteExceptionBase - 2, "Modbus-Exception (FC22): ILLEGAL DATA ADDRESS (02)"},
      {MaskWriteExceptionBase - 255, "Modbus-Exception (FC22): EXC 255"},
      {ReadWriteExceptionBase, "Modbus-Exception (FC23): EXC 0"},
      {ReadWriteExceptionBase - 1, "Modbus-Exception (FC23): ILLEGAL FUNCTION (01)"},
      {ReadWriteExceptionBase - 255, "Modbus-Exception (FC23): EXC 255"},
      // A vanished port, the same in every family.
      {ReadPortGone, "Port getrennt (Gerät entfernt?)."},
      {WriteSinglePortGone, "Port getrennt (Gerät entfernt?)."},
      {WriteMultiPortGone, "Port getrennt (Gerät entfernt?)."},
      {ReadBitsPortGone, "Port getrennt (Gerät entfernt?)."},
      {WriteCoilPortGone, "Port getrennt (Gerät entfernt?)."},
      {WriteCoilsPortGone, "Port getrennt (Gerät entfernt?)."},
      {DeviceIdPortGone, "Port getrennt (Gerät entfernt?)."},
      {ServerIdPortGone, "Port getrennt (Gerät entfernt?)."},
      {DiagnosticPortGone, "Port getrennt (Gerät entfernt?)."},
      {MaskWritePortGone, "Port getrennt (Gerät entfernt?)."},
      {ReadWritePortGone, "Port getrennt (Gerät entfernt?)."},
      // Everything else, in decimal: next to the ranges and far off.
      {-255, "Fehler -255"},
      {-1024, "Fehler -1024"},
      {-1279, "Fehler -1279"},
      {-5120, "Fehler -5120"},
      {-9999, "Fehler -9999"},
      {-109, "Fehler -109"},
      {-129, "Fehler -129"},
      {-49, "Fehler -49"},
      {-58, "Fehler -58"},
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

// A network line that failed neither by its server's close nor by its
// reset, as a host gone from the network does: its name and the system's
// error, in every family; the loss of a device after it reads as ever.
TEST(ResultText, ANetworkLineLostOtherwiseNamesTheError) {
  LastLineLoss = {.cause = LineLoss::kNetworkError,
                  .name = "modbus-tcp://gateway",
                  .systemError = EHOSTUNREACH};
  const std::string text =
      "Port getrennt: modbus-tcp://gateway \u2013 der Rechner ist nicht erreichbar "
      "(EHOSTUNREACH).";
  EXPECT_EQ(ResultText(ReadPortGone), text);
  EXPECT_EQ(ResultText(DiagnosticPortGone), text);
  LastLineLoss = {.cause = LineLoss::kDevice, .name = "/dev/ttyUSB0"};
  EXPECT_EQ(ResultText(ReadPortGone), "Port getrennt (Gerät entfernt?).");
  LastLineLoss = {};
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

// A function's code in decimal, as the log, the search's rows, the
// diagnosis and the recording write it: 43 is "FC43", never "FC2B".
TEST(FunctionText, TwoDecimalDigits) {
  const TextCase cases[] = {{1, "FC01"},  {3, "FC03"},  {8, "FC08"},   {16, "FC16"},
                            {23, "FC23"}, {43, "FC43"}, {255, "FC255"}};
  for (const TextCase& c : cases) EXPECT_EQ(FunctionText(uint8_t(c.code)), c.text) << c.code;
}

}  // namespace

// The reasons whose wording depends on what the open found beside the
// reason itself; the others are read as SerialOpen keeps them in the serial
// tests.
TEST(OpenFailureReason, DetailsThatChangeTheWording) {
  const std::string noFix =
      "keine Berechtigung \u2013 dieser Benutzer darf das Gerät nicht öffnen (Zugriffsrechte mit "
      "ls -l prüfen).";
  const struct Case {
    const char* what;
    SerialOpenFailure failure;
    std::string reason;
  } cases[] = {
      {"group that may open it",
       {SerialOpenError::kNoPermission, EACCES, "uucp", true, 0, ""},
       "keine Berechtigung \u2013 Zugriff hat die Gruppe \u201Euucp\u201C: sudo usermod -aG uucp "
       "$USER ausführen, dann ab- und wieder anmelden."},
      {"group without rights",
       {SerialOpenError::kNoPermission, EACCES, "dialout", false, 0, ""},
       noFix},
      {"group root", {SerialOpenError::kNoPermission, EACCES, "root", true, 0, ""}, noFix},
      {"group unknown", {SerialOpenError::kNoPermission, EPERM, "", false, 0, ""}, noFix},
      {"holder without a name",
       {SerialOpenError::kBusy, EWOULDBLOCK, "", false, 77, ""},
       "belegt \u2013 Prozess 77 hält den Port gesperrt."},
      // German for the errors a port meets, the number for any other.
      {"system error",
       {SerialOpenError::kOther, EIO, "", false, 0, ""},
       "Ein-/Ausgabefehler (EIO)."},
      {"name too long",
       {SerialOpenError::kOther, ENAMETOOLONG, "", false, 0, ""},
       "Der Name ist zu lang (ENAMETOOLONG)."},
      {"an error no port meets",
       {SerialOpenError::kOther, EDOM, "", false, 0, ""},
       "Systemfehler 33 (EDOM)."},
      {"no failure", {SerialOpenError::kNone, 0, "", false, 0, ""}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenFailureReason(c.failure), c.reason) << c.what;
}

// The hints of the write families, whose checks run in another order than
// a read's: an echo is told before a CRC failure it causes.
TEST(AnswerHints, DrawnFromTheBytesOfAFailedWrite) {
  using Bytes = std::vector<uint8_t>;
  const Bytes single = WithCrc({0x01, 0x06, 0x00, 0x0A, 0x03, 0xE8});
  const Bytes multi = WithCrc({0x01, 0x10, 0x00, 0x0A, 0x00, 0x01, 0x02, 0x00, 0x07});
  Bytes multiEcho = multi;
  multiEcho.push_back(0x01);
  const std::string echo =
      "Echo der Anfrage empfangen (Zweidraht-RS-485-Adapter?): im Menü \u201EEcho der Anfrage "
      "überspringen\u201C wählen oder das Echo am Adapter abschalten.";
  const std::string settings =
      "Baudrate, Parität oder Stoppbits passen vielleicht nicht zum Slave.";
  const std::string otherDevice = "Ein anderes Gerät antwortet (Slave-ID oder Funktion weicht ab).";
  const struct Case {
    const char* what;
    int code;
    Bytes request, answer;
    std::vector<std::string> hints;
  } cases[] = {
      {"echo of a multiple write", WriteMultiCrcError, multi, multi, {echo}},
      {"echo and more", WriteMultiCrcError, multi, multiEcho, {echo}},
      {"bad CRC",
       WriteSingleCrcError,
       single,
       {0x01, 0x06, 0x00, 0x0A, 0x03, 0xE8, 0x00, 0x00},
       {settings}},
      {"another function",
       WriteSingleOtherFunction,
       single,
       WithCrc({0x01, 0x10, 0x00, 0x0A, 0x00, 0x01}),
       {otherDevice}},
      {"exception from another slave",
       WriteMultiOtherSlave,
       multi,
       WithCrc({0x07, 0x90, 0x02}),
       {otherDevice}},
      {"bad echo", WriteSingleBadEcho, single, WithCrc({0x01, 0x06, 0x00, 0x0B, 0x03, 0xE8}), {}},
      {"a part of the echo",
       WriteSingleTooShort,
       single,
       Bytes(single.begin(), single.begin() + 4),
       {}},
      {"nothing", WriteSingleTooShort, single, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnswerHints(c.code, c.request.data(), int64_t(c.request.size()), c.answer.data(),
                          int64_t(c.answer.size())),
              c.hints)
        << c.what;
  }
}
