// The tabs "Gerät" and "Dateien" and broadcast writes through the window,
// against a scripted slave on a pseudo-terminal: each function by the worked
// example of the Modbus application protocol, its request on the line and
// its answer decoded into the log; what the fields refuse unsent; the
// broadcast's log line and the wait after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "tests/frame_support.h"
#include "tests/pty_slave.h"
#include "tests/simulator_process.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

std::string HexText(const Bytes& bytes) {
  return HexBytes(bytes.data(), int64_t(bytes.size()));
}

Bytes BadCrc(Bytes frame) {
  frame.back() ^= 0xFF;
  return frame;
}

class LineCommandsTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ASSERT_TRUE(line_.Ok());
    OpenPortThroughWindow(line_.Path());
    TkClearItems(LogView);
  }
  PtySlave line_;
};

struct FieldText {
  int field;
  const char* text;
};

// The frames' commands by the specification's examples (slave 1 in place
// of its 0x11).
TEST_F(LineCommandsTest, EachFrameSendsItsRequestAndLogsTheAnswerDecoded) {
  const struct Case {
    const char* what;
    std::vector<FieldText> fields;
    int diagnostic; /* "Unterfunktion:", -1 to leave it */
    int button;
    Bytes request, answer; /* without the CRC */
    Lines log;             /* after the TX and RX lines */
  } cases[] = {
      {"07",
       {},
       -1,
       ExceptionStatusButton,
       {0x01, 0x07},
       {0x01, 0x07, 0x6D},
       {"OK: FC07 \u2013 Ausnahmestatus $6D",
        "    Bit 0 = 1, Bit 1 = 0, Bit 2 = 1, Bit 3 = 1, Bit 4 = 0, Bit 5 = 1, Bit 6 = 1, Bit 7 = "
        "0"}},
      {"11",
       {},
       -1,
       EventCounterButton,
       {0x01, 0x0B},
       {0x01, 0x0B, 0xFF, 0xFF, 0x01, 0x08},
       {"OK: FC11 \u2013 Status $FFFF (beschäftigt), Ereigniszähler 264"}},
      {"12",
       {},
       -1,
       EventLogButton,
       {0x01, 0x0C},
       {0x01, 0x0C, 0x08, 0x00, 0x00, 0x01, 0x08, 0x01, 0x21, 0x20, 0x00},
       {"OK: FC12 \u2013 Status $0000 (bereit), Ereigniszähler 264, Nachrichten 289, 2 "
        "Ereignisse",
        "    Ereignis 1: $20 \u2013 Unbekanntes Ereignis",
        "    Ereignis 2: $00 \u2013 Kommunikation neu gestartet"}},
      {"08 00",
       {{DiagnosticDataField, "$A537"}},
       0,
       DiagnosticButton,
       {0x01, 0x08, 0x00, 0x00, 0xA5, 0x37},
       {0x01, 0x08, 0x00, 0x00, 0xA5, 0x37},
       {"OK: FC08 \u2013 Daten zurückgegeben: $A537 (42295)"}},
      {"08 01 with the log cleared",
       {},
       2,
       DiagnosticButton,
       {0x01, 0x08, 0x00, 0x01, 0xFF, 0x00},
       {0x01, 0x08, 0x00, 0x01, 0xFF, 0x00},
       {"OK: FC08 \u2013 Kommunikation neu gestartet, Ereignisprotokoll gelöscht"}},
      {"08 02",
       {},
       3,
       DiagnosticButton,
       {0x01, 0x08, 0x00, 0x02, 0x00, 0x00},
       {0x01, 0x08, 0x00, 0x02, 0x81, 0x01},
       {"OK: FC08 \u2013 Diagnoseregister $8101 (33025) = 1000 0001 0000 0001"}},
      {"08 0C",
       {},
       7,
       DiagnosticButton,
       {0x01, 0x08, 0x00, 0x0C, 0x00, 0x00},
       {0x01, 0x08, 0x00, 0x0C, 0x00, 0x03},
       {"OK: FC08 \u2013 CRC-Fehler am Bus: 3"}},
      {"20, two sub-requests",
       {{ReadFileNumberField, "4,3"}, {ReadFileRecordField, "1,9"}, {ReadFileLengthField, "2"}},
       -1,
       ReadFileButton,
       {0x01, 0x14, 0x0E, 0x06, 0x00, 0x04, 0x00, 0x01, 0x00, 0x02, 0x06, 0x00, 0x03, 0x00, 0x09,
        0x00, 0x02},
       {0x01, 0x14, 0x0C, 0x05, 0x06, 0x0D, 0xFE, 0x00, 0x20, 0x05, 0x06, 0x33, 0xCD, 0x00, 0x40},
       {"OK: FC20 \u2013 2 Datensätze gelesen",
        "    Datei 4, Datensatz 1 (2 Register): $0DFE (3582), $0020 (32)",
        "    Datei 3, Datensatz 9 (2 Register): $33CD (13261), $0040 (64)"}},
      {"21",
       {{WriteFileNumberField, "4"},
        {WriteFileRecordField, "7"},
        {WriteFileLengthField, ""},
        {WriteFileValuesField, "$06AF,$04BE,$100D"}},
       -1,
       WriteFileButton,
       {0x01, 0x15, 0x0D, 0x06, 0x00, 0x04, 0x00, 0x07, 0x00, 0x03, 0x06, 0xAF, 0x04, 0xBE, 0x10,
        0x0D},
       {0x01, 0x15, 0x0D, 0x06, 0x00, 0x04, 0x00, 0x07, 0x00, 0x03, 0x06, 0xAF, 0x04, 0xBE, 0x10,
        0x0D},
       {"OK: FC21 \u2013 1 Datensatz geschrieben",
        "    Datei 4, Datensatz 7 (3 Register): $06AF (1711), $04BE (1214), $100D (4109)"}},
      {"24",
       {{FifoAddressField, "1246"}},
       -1,
       ReadFifoButton,
       {0x01, 0x18, 0x04, 0xDE},
       {0x01, 0x18, 0x00, 0x06, 0x00, 0x02, 0x01, 0xB8, 0x12, 0x84},
       {"OK: FC24 \u2013 FIFO 0x04DE (1246): 2 Werte", "    $01B8 (440), $1284 (4740)"}},
      {"own request, its answer ended by the line's silence",
       {{OwnPduField, "41 00 01"}},
       -1,
       OwnRequestButton,
       {0x01, 0x41, 0x00, 0x01},
       {0x01, 0x41, 0x00, 0x01, 0x7F},
       {"OK: Eigene Anfrage FC65 \u2013 Antwort mit 3 Datenbytes: 00 01 7F"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const FieldText& f : c.fields) Type(f.field, f.text);
    if (c.diagnostic >= 0) TkSetState(DiagnosticSubCombo, c.diagnostic);
    const size_t before = line_.Requests().size();
    line_.QueueReply({WithCrc(c.answer)});
    Press(c.button);
    ASSERT_EQ(line_.Requests().size(), before + 1);
    EXPECT_EQ(line_.Requests().back(), WithCrc(c.request));
    Lines expected = {
        "TX (" + std::to_string(c.request.size() + 2) + " B): " + HexText(WithCrc(c.request)),
        "RX (" + std::to_string(c.answer.size() + 2) + " B): " + HexText(WithCrc(c.answer))};
    expected.insert(expected.end(), c.log.begin(), c.log.end());
    EXPECT_EQ(LogTexts(), expected);
    EXPECT_TRUE(ShownBoxes.empty());
    TkClearItems(LogView);
  }
}

// An exception is decoded, an answer of another slave or with a bad CRC is
// never taken for the own request's.
TEST_F(LineCommandsTest, TheOwnRequestsAnswerIsJudgedWhole) {
  TkSetState(TimeoutSpin, 200);
  const struct {
    const char* what;
    Bytes answer;
    const char* failure; /* the log's line after TX */
  } cases[] = {
      {"exception 01", WithCrc({0x01, 0xC1, 0x01}),
       "! Modbus-Exception (Eigene Anfrage): ILLEGAL FUNCTION (01)"},
      {"bad CRC", BadCrc(WithCrc({0x01, 0x41, 0x00})), "! CRC-Fehler (Eigene Anfrage)."},
      {"another slave", WithCrc({0x02, 0x41, 0x00}),
       "! Antwort von anderem Slave (Eigene Anfrage)."},
  };
  Type(OwnPduField, "41");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    line_.QueueReply({c.answer});
    Press(OwnRequestButton);
    const Lines log = LogTexts();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "TX (4 B): " + HexText(WithCrc({0x01, 0x41})));
    EXPECT_TRUE(std::none_of(log.begin(), log.end(),
                             [](const std::string& l) { return l.starts_with("OK:"); }));
    EXPECT_EQ(log[1], c.failure);
    TkClearItems(LogView);
  }
}

// Over ASCII the answer's data bytes are those its characters stand for.
TEST_F(LineCommandsTest, AnOwnRequestOverAsciiLogsTheBytesOfItsCharacters) {
  Press(CloseButton);
  ChooseMenuItem("Modbus ASCII");
  OpenPortThroughWindow(line_.Path());
  const std::string answer = ":014100017F3E\r\n";
  line_.QueueReply({Bytes(answer.begin(), answer.end())});
  Type(OwnPduField, "41 00 01");
  TkClearItems(LogView);
  Press(OwnRequestButton);
  const std::string request = ":01410001BD\r\n";
  ASSERT_EQ(line_.Requests().size(), 1u);
  EXPECT_EQ(line_.Requests()[0], Bytes(request.begin(), request.end()));
  const Lines log = LogTexts();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2], "OK: Eigene Anfrage FC65 \u2013 Antwort mit 3 Datenbytes: 00 01 7F");
}

// What the fields and the slave id refuse is never sent: a note instead.
TEST_F(LineCommandsTest, WhatTheFieldsRefuseIsNotSent) {
  std::string tooLong;
  for (int i = 0; i < 254; ++i) tooLong += "01 ";
  const struct {
    const char* what;
    std::vector<FieldText> fields;
    int slaveId;
    int button;
    const char* note; /* the start of the box's text */
  } cases[] = {
      {"no hex", {{OwnPduField, "41 zz"}}, 1, OwnRequestButton, "PDU (hex):"},
      {"function 0", {{OwnPduField, "00 01"}}, 1, OwnRequestButton, "Die PDU hat 2 Bytes"},
      {"function 128", {{OwnPduField, "80"}}, 1, OwnRequestButton, "Die PDU hat 1 Bytes"},
      {"254 bytes", {{OwnPduField, tooLong.c_str()}}, 1, OwnRequestButton, "Die PDU hat 254"},
      {"own request to every slave", {{OwnPduField, "41"}}, 0, OwnRequestButton, "Slave-ID 0"},
      {"07 to every slave", {}, 0, ExceptionStatusButton, "Slave-ID 0"},
      {"a read to every slave", {}, 0, ReadButton, "Slave-ID 0"},
      {"a file of 0", {{ReadFileNumberField, "0"}}, 1, ReadFileButton, "Datei"},
      {"records and lengths of two counts",
       {{ReadFileNumberField, "1"}, {ReadFileRecordField, "1,2"}, {ReadFileLengthField, "1,2,3"}},
       1,
       ReadFileButton,
       "Datei, Datensatz und Länge"},
      {"a record beyond 9999", {{ReadFileRecordField, "10000"}}, 1, ReadFileButton, "Datensatz"},
      {"values that part unevenly",
       {{WriteFileRecordField, "1,2"}, {WriteFileLengthField, ""}, {WriteFileValuesField, "1,2,3"}},
       1,
       WriteFileButton,
       "3 Werte lassen sich nicht"},
      {"lengths that do not add up",
       {{WriteFileRecordField, "1"}, {WriteFileLengthField, "2"}, {WriteFileValuesField, "1,2,3"}},
       1,
       WriteFileButton,
       "Die Längen ergeben 2 Register"},
      {"a FIFO beyond 65535", {{FifoAddressField, "65536"}}, 1, ReadFifoButton, "FIFO-Adresse"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const FieldText& f : c.fields) Type(f.field, f.text);
    TkSetState(SlaveIdSpin, c.slaveId);
    ShownBoxes.clear();
    Press(c.button);
    ASSERT_EQ(ShownBoxes.size(), 1u);
    EXPECT_EQ(ShownBoxes[0].title, "Hinweis");
    EXPECT_TRUE(ShownBoxes[0].text.starts_with(c.note)) << ShownBoxes[0].text;
  }
  EXPECT_TRUE(line_.Requests().empty());
}

// Force listen only asks first, then goes out with no answer awaited and
// the line left for the turnaround; answered No, nothing goes out.
TEST_F(LineCommandsTest, ListenOnlyIsConfirmedAndAwaitsNoAnswer) {
  TkSetState(DiagnosticSubCombo, 4);
  AnswerNextNo = true;
  Press(DiagnosticButton);
  ASSERT_EQ(ShownBoxes.size(), 1u);
  EXPECT_TRUE(line_.Requests().empty());
  EXPECT_TRUE(LogTexts().empty());
  ShownBoxes.clear();
  TkSetState(TurnaroundSpin, 300);
  const auto start = Clock::now();
  Press(DiagnosticButton);
  ASSERT_EQ(ShownBoxes.size(), 1u);
  EXPECT_EQ(ShownBoxes[0].title, "Nur-Hören-Modus");
  ASSERT_EQ(line_.Requests().size(), 1u);
  EXPECT_EQ(line_.Requests()[0], WithCrc({0x01, 0x08, 0x00, 0x04, 0x00, 0x00}));
  EXPECT_EQ(LogTexts(),
            (Lines{"TX (8 B): " + HexText(WithCrc({0x01, 0x08, 0x00, 0x04, 0x00, 0x00})),
                   "OK: FC08 \u2013 Nur-Hören-Modus erzwungen, keine Antwort erwartet"}));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
}

// A write to slave id 0 goes out to every slave, logs that no answer is
// awaited, and the next request waits the turnaround delay; an answer that
// comes all the same is logged as none.
TEST_F(LineCommandsTest, ABroadcastWriteIsLoggedAndTheNextRequestWaits) {
  TkSetState(SlaveIdSpin, 0);
  TkSetState(TurnaroundSpin, 250);
  const struct {
    const char* what;
    std::vector<FieldText> fields;
    int button;
    Bytes request; /* without the CRC */
    Lines log;     /* after the TX line */
  } cases[] = {
      {"FC06",
       {{SingleAddressField, "10"}, {SingleValueField, "1000"}},
       WriteSingleButton,
       {0x00, 0x06, 0x00, 0x0A, 0x03, 0xE8},
       {"OK: FC06 an alle Slaves (Broadcast), keine Antwort erwartet",
        "    Reg 0x000A (10) := $03E8 (1000)"}},
      {"FC16",
       {{MultiAddressField, "1"}, {MultiValuesField, "10,20"}},
       WriteMultiButton,
       {0x00, 0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x00, 0x14},
       {"OK: FC16 an alle Slaves (Broadcast), keine Antwort erwartet",
        "    0x0001 (1) = $000A (10), 0x0002 (2) = $0014 (20)"}},
      {"FC05",
       {{SingleCoilAddressField, "3"}},
       WriteSingleCoilButton,
       {0x00, 0x05, 0x00, 0x03, 0x00, 0x00},
       {"OK: FC05 an alle Slaves (Broadcast), keine Antwort erwartet",
        "    Coil 0x0003 (3) := AUS"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const FieldText& f : c.fields) Type(f.field, f.text);
    const size_t before = line_.Requests().size();
    const auto start = Clock::now();
    Press(c.button);
    ASSERT_EQ(line_.Requests().size(), before + 1);
    EXPECT_EQ(line_.Requests().back(), WithCrc(c.request));
    Lines expected = {"TX (" + std::to_string(c.request.size() + 2) +
                      " B): " + HexText(WithCrc(c.request))};
    expected.insert(expected.end(), c.log.begin(), c.log.end());
    EXPECT_EQ(LogTexts(), expected);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_TRUE(ShownBoxes.empty());
    TkClearItems(LogView);
  }
  // A slave that answers the broadcast all the same is not credited.
  line_.QueueReply({WithCrc({0x00, 0x06, 0x00, 0x0A, 0x03, 0xE8})});
  Press(WriteSingleButton);
  const Lines log = LogTexts();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1], "OK: FC06 an alle Slaves (Broadcast), keine Antwort erwartet");
  EXPECT_EQ(log[2], "    Unerwartete Antwort auf den Broadcast, nicht gewertet (8 B): " +
                        HexText(WithCrc({0x00, 0x06, 0x00, 0x0A, 0x03, 0xE8})));
}

// The frames against the simulator, one after the other as an operator
// goes: broadcast writes that it keeps, then its FIFO, files, counters and
// log, the diagnostics and a request of the operator's own.
TEST(LineCommandsAgainstTheSimulator, EveryFrameWorksAndABroadcastIsKept) {
  Simulator simulator({});
  ASSERT_FALSE(simulator.Path().empty());
  StartTool();
  OpenPortThroughWindow(simulator.Path());
  TkSetState(TurnaroundSpin, 20);
  const struct {
    const char* what;
    int slaveId;
    std::vector<FieldText> fields;
    int button;
    Lines from; /* the log from its line "OK: ..." */
  } steps[] = {
      {"a broadcast of the FIFO's count",
       0,
       {{SingleAddressField, "100"}, {SingleValueField, "2"}},
       WriteSingleButton,
       {"OK: FC06 an alle Slaves (Broadcast), keine Antwort erwartet",
        "    Reg 0x0064 (100) := $0002 (2)"}},
      {"a broadcast of its values",
       0,
       {{MultiAddressField, "101"}, {MultiValuesField, "440,4740"}},
       WriteMultiButton,
       {"OK: FC16 an alle Slaves (Broadcast), keine Antwort erwartet",
        "    0x0065 (101) = $01B8 (440), 0x0066 (102) = $1284 (4740)"}},
      {"the FIFO as the broadcasts left it",
       1,
       {{FifoAddressField, "100"}},
       ReadFifoButton,
       {"OK: FC24 \u2013 FIFO 0x0064 (100): 2 Werte", "    $01B8 (440), $1284 (4740)"}},
      {"two records of file 2",
       1,
       {{ReadFileNumberField, "2"}, {ReadFileRecordField, "5,9"}, {ReadFileLengthField, "1"}},
       ReadFileButton,
       {"OK: FC20 \u2013 2 Datensätze gelesen",
        "    Datei 2, Datensatz 5 (1 Register): $07D5 (2005)",
        "    Datei 2, Datensatz 9 (1 Register): $07D9 (2009)"}},
      {"a record of file 3 written",
       1,
       {{WriteFileNumberField, "3"},
        {WriteFileRecordField, "7"},
        {WriteFileLengthField, ""},
        {WriteFileValuesField, "11,22"}},
       WriteFileButton,
       {"OK: FC21 \u2013 1 Datensatz geschrieben",
        "    Datei 3, Datensatz 7 (2 Register): $000B (11), $0016 (22)"}},
      {"and read back",
       1,
       {{ReadFileNumberField, "3"}, {ReadFileRecordField, "7"}, {ReadFileLengthField, "2"}},
       ReadFileButton,
       {"OK: FC20 \u2013 1 Datensatz gelesen",
        "    Datei 3, Datensatz 7 (2 Register): $000B (11), $0016 (22)"}},
      {"coils 0 to 7 to every slave",
       0,
       {{MultiCoilAddressField, "0"}, {MultiCoilValuesField, "0,0,1,0,0,0,0,0"}},
       WriteMultiCoilButton,
       {"OK: FC15 an alle Slaves (Broadcast), keine Antwort erwartet"}},
      {"the exception status: coils 0 to 7",
       1,
       {},
       ExceptionStatusButton,
       {"OK: FC07 \u2013 Ausnahmestatus $04",
        "    Bit 0 = 0, Bit 1 = 0, Bit 2 = 1, Bit 3 = 0, Bit 4 = 0, Bit 5 = 0, Bit 6 = 0, Bit 7 = "
        "0"}},
      {"the diagnostics' echo",
       1,
       {{DiagnosticDataField, "$1234"}},
       DiagnosticButton,
       {"OK: FC08 \u2013 Daten zurückgegeben: $1234 (4660)"}},
      {"a request of the operator's own",
       1,
       {{OwnPduField, "03 00 64 00 01"}},
       OwnRequestButton,
       {"OK: Eigene Anfrage FC03 \u2013 Antwort mit 3 Datenbytes: 02 00 02"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    TkSetState(SlaveIdSpin, step.slaveId);
    for (const FieldText& f : step.fields) Type(f.field, f.text);
    TkClearItems(LogView);
    Press(step.button);
    const Lines log = LogTexts();
    const auto ok = std::find_if(log.begin(), log.end(),
                                 [](const std::string& l) { return l.starts_with("OK:"); });
    ASSERT_GE(log.end() - ok, long(step.from.size())) << log.back();
    EXPECT_EQ(Lines(ok, ok + long(step.from.size())), step.from);
  }
  // The counters and the log answer, whatever they count.
  for (int button : {EventCounterButton, EventLogButton}) {
    TkClearItems(LogView);
    Press(button);
    const Lines log = LogTexts();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
      return l.starts_with("OK: FC1");
    })) << log.back();
  }
  EXPECT_TRUE(ShownBoxes.empty());
  StopTool();
}

}  // namespace
