// The bit commands through the window, against a slave on a pseudo-terminal:
// the read of coils and discrete inputs, the writes of one coil and of many,
// the log line for line, the result list, the boxes.
#include "commands/coil_commands.h"

#include <algorithm>

#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "serial/link_settings.h"
#include "tests/frame_support.h"
#include "tests/map_slave.h"
#include "tests/pty_slave.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// The two CRC bytes that close frame, as the log writes them.
std::string HexCrc(const Bytes& frame) {
  const Bytes sealed = WithCrc(frame);
  return HexBytes(sealed.data() + sealed.size() - 2, 2);
}

class CoilCommandsTest : public MapSlaveTest {
 protected:
  void Read(const char* type, const std::string& address, const std::string& count) {
    Choose(ReadTypeCombo, type);
    Type(ReadAddressField, address);
    Type(ReadCountField, count);
    Press(ReadButton);
  }
  void WriteOne(const std::string& address, const char* value) {
    Type(SingleCoilAddressField, address);
    Choose(SingleCoilValueCombo, value);
    Press(WriteSingleCoilButton);
  }
  void WriteMany(const std::string& address, const std::string& values) {
    Type(MultiCoilAddressField, address);
    Type(MultiCoilValuesField, values);
    Press(WriteMultiCoilButton);
  }
  // Fill the result list by a successful read, to see it kept afterwards.
  Lines FillResultList() {
    slave_.coils[0] = 1;
    Read("Coils (FC 01)", "0", "1");
    TkClearItems(LogView);
    return Rows(ResultList);
  }
};

TEST_F(CoilCommandsTest, DiscreteInputsUseFunction02AndWrapPastTheLastAddress) {
  slave_.inputs[65535] = 1;
  slave_.coils[0] = 1;  // not an input: read as 0
  Read("Discrete Inputs (FC 02)", "65535", "2");
  const Lines log = LogTexts();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "TX (8 B): 01 02 FF FF 00 02 " + HexCrc({1, 2, 0xFF, 0xFF, 0, 2}));
  EXPECT_EQ(log[1], "RX (6 B): 01 02 01 01 " + HexCrc({1, 2, 1, 1}));
  EXPECT_EQ(log[2], "OK: FC02 \u2013 2 Eingänge ab 0xFFFF (65535)");
  EXPECT_EQ(log[3], "    0xFFFF (65535) = 1, 0x0000 (0) = 0");
  EXPECT_EQ(Rows(ResultList), (Lines{"0xFFFF\n65535\n1\n1", "0x0000\n0\n0\n0"}));
}

TEST_F(CoilCommandsTest, TwoThousandBitsFillAHundredAndTwentyFiveLines) {
  for (uint16_t i = 0; i < 2000; ++i) slave_.coils[i] = i % 3 == 0;
  Read("Coils (FC 01)", "0", "2000");
  const Lines log = LogTexts();
  ASSERT_EQ(log.size(), 3u + 125u);
  EXPECT_EQ(log[1].substr(0, 11), "RX (255 B):");
  EXPECT_EQ(log[2], "OK: FC01 \u2013 2000 Coils ab 0x0000 (0)");
  for (size_t i = 3; i < log.size(); ++i) {
    ASSERT_EQ(std::count(log[i].begin(), log[i].end(), '='), 16) << i;
  }
  EXPECT_EQ(log.back().substr(0, 20), "    0x07C0 (1984) = ");
  // Each line made from the answer's bytes holds its own sixteen bits.
  for (size_t line = 3; line < log.size(); ++line) {
    std::string expected = "   ";
    for (int bit = 0; bit < 16; ++bit) {
      const int a = int(line - 3) * 16 + bit;
      char entry[40];
      std::snprintf(entry, sizeof entry, " 0x%04X (%d) = %d,", a, a, a % 3 == 0);
      expected += entry;
    }
    expected.pop_back();
    ASSERT_EQ(log[line], expected) << line;
  }
  const Lines rows = Rows(ResultList);
  ASSERT_EQ(rows.size(), 2000u);
  EXPECT_EQ(rows[1998], "0x07CE\n1998\n1\n1");
  EXPECT_EQ(rows[1999], "0x07CF\n1999\n0\n0");
}

// The bit limit applies to bits only: 126 bits are read, 126 registers not.
TEST_F(CoilCommandsTest, RefusedBitCountsSendAndLogNothing) {
  const Lines rows = FillResultList();
  const ShownBox badCount{"Hinweis", "Anzahl muss 1..2000 sein."};
  for (const char* type : {"Coils (FC 01)", "Discrete Inputs (FC 02)"}) {
    for (const char* count : {"0", "2001", "", "abc", "65536"}) {
      SCOPED_TRACE(std::string(type) + " " + count);
      ShownBoxes.clear();
      Read(type, "0", count);
      EXPECT_EQ(ShownBoxes, std::vector<ShownBox>{badCount});
      EXPECT_TRUE(LogTexts().empty());
      EXPECT_EQ(Rows(ResultList), rows);
    }
  }
  EXPECT_EQ(line_.Requests().size(), 1u);  // only the read that filled the list
  Read("Coils (FC 01)", "0", "126");
  EXPECT_EQ(Rows(ResultList).size(), 126u);
  ShownBoxes.clear();
  Read("Holding (FC 03)", "0", "126");
  EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Hinweis", "Anzahl muss 1..125 sein."}}));
}

TEST_F(CoilCommandsTest, AFailedBitReadIsReportedAndTheRowsStay) {
  const Lines rows = FillResultList();
  ShortenReceiveTimeout();
  line_.QueueReply(Reply{WithCrc({0x01, 0x81, 0x02})});
  line_.QueueSilence();
  Read("Coils (FC 01)", "0", "8");
  Read("Discrete Inputs (FC 02)", "0", "8");
  const std::string exception = "Modbus-Exception (FC01/02): ILLEGAL DATA ADDRESS (02)";
  const std::string timeout = "Antwort zu kurz / Timeout (FC01/02).";
  EXPECT_EQ(LogTexts(),
            (Lines{"TX (8 B): 01 01 00 00 00 08 " + HexCrc({1, 1, 0, 0, 0, 8}), "! " + exception,
                   "    Empfangen (5 B): 01 81 02 " + HexCrc({1, 0x81, 2}),
                   "TX (8 B): 01 02 00 00 00 08 " + HexCrc({1, 2, 0, 0, 0, 8}), "! " + timeout,
                   "    Hinweis: Keine Antwort \u2013 \u201EDiagnose\u201C im Tab "
                   "\u201ESuchlauf\u201C sucht die Ursache."}));
  EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Fehler", exception}, {"Fehler", timeout}}));
  EXPECT_EQ(Rows(ResultList), rows);
}

// The protocol's worked example of function 05: coil 173, at address 172,
// switched on; and off again.
TEST_F(CoilCommandsTest, WriteSingleCoilLogsRequestEchoAndSummary) {
  const Lines rows = FillResultList();
  WriteOne("172", "EIN (1)");
  WriteOne("172", "AUS (0)");
  EXPECT_EQ(
      LogTexts(),
      (Lines{"TX (8 B): 01 05 00 AC FF 00 4C 1B", "RX (8 B): 01 05 00 AC FF 00 4C 1B",
             "OK: FC05 \u2013 Coil 0x00AC (172) := EIN", "TX (8 B): 01 05 00 AC 00 00 0D EB",
             "RX (8 B): 01 05 00 AC 00 00 0D EB", "OK: FC05 \u2013 Coil 0x00AC (172) := AUS"}));
  EXPECT_EQ(line_.Requests().size(), 3u);
  EXPECT_EQ(slave_.coils[172], 0);
  EXPECT_EQ(Rows(ResultList), rows);
}

// The protocol's worked example of function 15: 10 coils from 20, at the
// addresses 19 to 28, packed as CD 01.
TEST_F(CoilCommandsTest, WriteMultipleCoilsLogsRequestAnswerSummaryAndBits) {
  const Lines rows = FillResultList();
  WriteMany("19", "1,0,1,1,0,0,1,1,1,0");
  EXPECT_EQ(LogTexts(),
            (Lines{"TX (11 B): 01 0F 00 13 00 0A 02 CD 01 72 CB",
                   "RX (8 B): 01 0F 00 13 00 0A 24 09", "OK: FC15 \u2013 10 Coils ab 0x0013 (19)",
                   "    0x0013 (19) = 1, 0x0014 (20) = 0, 0x0015 (21) = 1, 0x0016 (22) = 1, "
                   "0x0017 (23) = 0, 0x0018 (24) = 0, 0x0019 (25) = 1, 0x001A (26) = 1, 0x001B "
                   "(27) = 1, 0x001C (28) = 0"}));
  EXPECT_EQ(slave_.coils[21], 1);
  EXPECT_EQ(slave_.coils[28], 0);
  EXPECT_EQ(Rows(ResultList), rows);
}

TEST_F(CoilCommandsTest, NineteenHundredSixtyEightCoilsAreOneFrameOf255Bytes) {
  std::string values;
  for (int i = 0; i < 1968; ++i) values += i ? (i % 5 == 0 ? ",1" : ",0") : "1";
  WriteMany("65535", values);
  const Lines log = LogTexts();
  ASSERT_EQ(log.size(), 3u + 123u);
  EXPECT_EQ(log[0].substr(0, 30), "TX (255 B): 01 0F FF FF 07 B0 ");
  EXPECT_EQ(log[2], "OK: FC15 \u2013 1968 Coils ab 0xFFFF (65535)");
  EXPECT_EQ(log[3].substr(0, 44), "    0xFFFF (65535) = 1, 0x0000 (0) = 0, 0x00");
  EXPECT_EQ(slave_.coils[4], 1);  // the sixth value
  EXPECT_EQ(slave_.coils[5], 0);
  EXPECT_EQ(slave_.coils[1964], 1);  // value 1966
  EXPECT_EQ(slave_.coils[1965], 0);
}

TEST_F(CoilCommandsTest, CoilValuesTakeEveryFormOfZeroAndOne) {
  WriteMany("$10", "0x1 $0;%1\t+0 -0");
  EXPECT_TRUE(ShownBoxes.empty());
  ASSERT_EQ(line_.Requests().size(), 1u);
  EXPECT_EQ(line_.Requests()[0], WithCrc({1, 15, 0x00, 0x10, 0, 5, 1, 0x05}));
}

// Numbers that are not whole or out of range, values other than 0 and 1,
// lists without a value or with too many: a note box, nothing sent or logged.
TEST_F(CoilCommandsTest, RefusedCoilWriteInputsSendAndLogNothing) {
  std::string tooMany;
  for (int i = 0; i < 1969; ++i) tooMany += "1 ";
  const std::string address = "Adresse muss eine Zahl von 0 bis 65535 sein.";
  const std::string start = "Startadresse muss eine Zahl von 0 bis 65535 sein.";
  struct Case {
    int button;
    std::string address;
    std::string values; /* MultiCoilValuesField */
    std::string box;
  } cases[] = {
      // Addresses.
      {WriteSingleCoilButton, "65536", "", address},
      {WriteSingleCoilButton, "-1", "", address},
      {WriteSingleCoilButton, "", "", address},
      {WriteSingleCoilButton, "12abc", "", address},
      {WriteMultiCoilButton, "70000", "1", start},
      {WriteMultiCoilButton, "x", "1", start},
      // Values.
      {WriteMultiCoilButton, "0", "1,2", "Wert Nr. 2 muss 0 oder 1 sein."},
      {WriteMultiCoilButton, "0", "1,,0;-1", "Wert Nr. 3 muss 0 oder 1 sein."},
      {WriteMultiCoilButton, "0", "abc", "Wert Nr. 1 muss 0 oder 1 sein."},
      {WriteMultiCoilButton, "0", "0 1 0x", "Wert Nr. 3 muss 0 oder 1 sein."},
      {WriteMultiCoilButton, "0", "65537", "Wert Nr. 1 muss 0 oder 1 sein."},  // not 1 in 16 bits
      // Value lists.
      {WriteMultiCoilButton, "0", "", "Bitte Werte angeben (z. B. 1,0,1)."},
      {WriteMultiCoilButton, "0", "    ", "Bitte Werte angeben (z. B. 1,0,1)."},
      {WriteMultiCoilButton, "0", ",", "Anzahl Werte muss 1..1968 sein."},
      {WriteMultiCoilButton, "0", tooMany, "Anzahl Werte muss 1..1968 sein."},
      // The checks of the list come before the address.
      {WriteMultiCoilButton, "70000", "  ", "Bitte Werte angeben (z. B. 1,0,1)."},
      {WriteMultiCoilButton, "70000", "1,2", start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address + " / " + c.values);
    ShownBoxes.clear();
    if (c.button == WriteSingleCoilButton) {
      WriteOne(c.address, "EIN (1)");
    } else {
      WriteMany(c.address, c.values);
    }
    EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Hinweis", c.box}}));
    EXPECT_TRUE(LogTexts().empty());
  }
  EXPECT_TRUE(line_.Requests().empty());
}

TEST_F(CoilCommandsTest, FailedCoilWritesAreReported) {
  ShortenReceiveTimeout();
  line_.QueueReply(Reply{WithCrc({0x01, 0x85, 0x03})});
  line_.QueueReply(Reply{WithCrc({0x01, 0x0F, 0x00, 0x13, 0x00, 0x0B})});
  WriteOne("172", "EIN (1)");
  WriteMany("19", "1,0,1,1,0,0,1,1,1,0");
  const std::string exception = "Modbus-Exception (FC05): ILLEGAL DATA VALUE (03)";
  const std::string echo = "Echo passt nicht (FC15).";
  EXPECT_EQ(LogTexts(), (Lines{"TX (8 B): 01 05 00 AC FF 00 4C 1B", "! " + exception,
                               "    Empfangen (5 B): 01 85 03 02 91",
                               "TX (11 B): 01 0F 00 13 00 0A 02 CD 01 72 CB", "! " + echo,
                               "    Empfangen (8 B): 01 0F 00 13 00 0B E5 C9"}));
  EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Fehler", exception}, {"Fehler", echo}}));
  EXPECT_TRUE(PortIsOpen());
}

TEST_F(CoilCommandsTest, WithoutAPortTheBitCommandsOnlyAskForOne) {
  Press(CloseButton);
  TkClearItems(LogView);
  Choose(ReadTypeCombo, "Coils (FC 01)");
  Type(ReadCountField, "0");
  Type(SingleCoilAddressField, "x");
  Type(MultiCoilValuesField, "   ");
  for (int button : {ReadButton, WriteSingleCoilButton, WriteMultiCoilButton}) {
    SCOPED_TRACE(button);
    ShownBoxes.clear();
    Press(button);
    EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Hinweis", "Bitte zuerst den Port öffnen."}}));
  }
  EXPECT_TRUE(LogTexts().empty());
  EXPECT_TRUE(line_.Requests().empty());
}

}  // namespace
