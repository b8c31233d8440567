// The read and write commands through the window, against a slave on a
// pseudo-terminal: the log line for line, the result list, the boxes.
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/result_list.h"
#include "commands/save_commands.h"
#include "commands/write_commands.h"
#include "serial/link_settings.h"
#include "tests/frame_support.h"
#include "tests/map_slave.h"
#include "tests/pty_slave.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

const std::string kEchoHint =
    "    Hinweis: Echo der Anfrage empfangen (Zweidraht-RS-485-Adapter?): im Menü \u201EEcho der "
    "Anfrage überspringen\u201C wählen oder das Echo am Adapter abschalten.";

const std::string kNoAnswerHint =
    "    Hinweis: Keine Antwort \u2013 \u201EDiagnose\u201C im Tab \u201ESuchlauf\u201C sucht "
    "die Ursache.";

class RegisterCommandsTest : public MapSlaveTest {
 protected:
  void Read(const std::string& address, const std::string& count) {
    Type(ReadAddressField, address);
    Type(ReadCountField, count);
    Press(ReadButton);
  }
  void WriteMulti(const std::string& address, const std::string& values) {
    Type(MultiAddressField, address);
    Type(MultiValuesField, values);
    Press(WriteMultiButton);
  }
  // Fill the result list by a successful read, to see it kept afterwards.
  Lines FillResultList() {
    slave_.registers[0] = 42;
    Read("0", "1");
    TkClearItems(LogView);
    return Rows(ResultList);
  }
};

// A read of each kind logs its request, its answer, its summary and its
// value lines, and fills the result list a row per register or bit.
TEST_F(MapSlaveTest, EachReadLogsRequestAnswerSummaryAndValueLinesAndFillsTheList) {
  const struct Case {
    const char* type;
    const char* address;
    const char* count;
    std::map<uint16_t, uint16_t> registers;
    std::map<uint16_t, uint8_t> coils;
    Lines log;
    std::map<size_t, std::string> rows; /* of the rows, by index */
    size_t rowCount;
  } cases[] = {
      {"Holding (FC 03)",
       "100",
       "8",
       {{100, 0},
        {101, 1},
        {102, 255},
        {103, 4096},
        {104, 65535},
        {105, 1000},
        {106, 18},
        {107, 7}},
       {},
       {"TX (8 B): 01 03 00 64 00 08 05 D3",
        "RX (21 B): 01 03 10 00 00 00 01 00 FF 10 00 FF FF 03 E8 00 12 00 07 15 B2",
        "OK: FC03 \u2013 8 Register ab 0x0064 (100)",
        "    0x0064 (100) = $0000 (0), 0x0065 (101) = $0001 (1), 0x0066 (102) = $00FF "
        "(255), 0x0067 (103) = $1000 (4096), 0x0068 (104) = $FFFF (65535), 0x0069 "
        "(105) = $03E8 (1000)",
        "    0x006A (106) = $0012 (18), 0x006B (107) = $0007 (7)"},
       {{0, "0x0064\n100\n$0000\n0"},
        {5, "0x0069\n105\n$03E8\n1000"},
        {7, "0x006B\n107\n$0007\n7"}},
       8},
      // The protocol's worked example of function 01: coils 20 to 38, at the
      // addresses 19 to 37, read as CD 6B 05.
      {"Coils (FC 01)",
       "19",
       "19",
       {},
       {{19, 1},
        {20, 0},
        {21, 1},
        {22, 1},
        {23, 0},
        {24, 0},
        {25, 1},
        {26, 1},
        {27, 1},
        {28, 1},
        {29, 0},
        {30, 1},
        {31, 0},
        {32, 1},
        {33, 1},
        {34, 0},
        {35, 1},
        {36, 0},
        {37, 1}},
       {"TX (8 B): 01 01 00 13 00 13 8C 02", "RX (8 B): 01 01 03 CD 6B 05 42 82",
        "OK: FC01 \u2013 19 Coils ab 0x0013 (19)",
        "    0x0013 (19) = 1, 0x0014 (20) = 0, 0x0015 (21) = 1, 0x0016 (22) = 1, "
        "0x0017 (23) = 0, 0x0018 (24) = 0, 0x0019 (25) = 1, 0x001A (26) = 1, 0x001B "
        "(27) = 1, 0x001C (28) = 1, 0x001D (29) = 0, 0x001E (30) = 1, 0x001F (31) = 0, "
        "0x0020 (32) = 1, 0x0021 (33) = 1, 0x0022 (34) = 0",
        "    0x0023 (35) = 1, 0x0024 (36) = 0, 0x0025 (37) = 1"},
       {{0, "0x0013\n19\n1\n1"}, {1, "0x0014\n20\n0\n0"}, {18, "0x0025\n37\n1\n1"}},
       19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    slave_.registers = c.registers;
    slave_.coils = c.coils;
    TkClearItems(LogView);
    Choose(ReadTypeCombo, c.type);
    Type(ReadAddressField, c.address);
    Type(ReadCountField, c.count);
    Press(ReadButton);
    EXPECT_EQ(LogTexts(), c.log);
    const Lines rows = Rows(ResultList);
    ASSERT_EQ(rows.size(), c.rowCount);
    for (const auto& [index, row] : c.rows) EXPECT_EQ(rows[index], row) << index;
    EXPECT_TRUE(ShownBoxes.empty());
  }
}

// The window is held while the answer is awaited: a timer due in the middle
// of the transaction fires only once the answer has been logged.
TEST_F(RegisterCommandsTest, NoWindowEventIsHandledWhileTheAnswerIsAwaited) {
  line_.QueueReply(Reply{WithCrc({1, 3, 2, 0, 5}), 200});
  bool fired = false;
  Lines logWhenFired;
  QTimer::singleShot(30, [&] {
    fired = true;
    logWhenFired = LogTexts();
  });
  Read("0", "1");
  for (int i = 0; i < 100 && !fired; ++i) {
    QThread::msleep(5);
    Pump();
  }
  ASSERT_TRUE(fired);
  ASSERT_GE(logWhenFired.size(), 2u);
  EXPECT_EQ(logWhenFired[1], "RX (7 B): 01 03 02 00 05 78 47");
}

// While the tool waits for an answer, the request line is already on the
// screen: a paint of the log showing it comes before the request reaches the
// slave.
class PaintRecorder : public QObject {
 public:
  struct Paint {
    std::chrono::steady_clock::time_point at;
    std::string lastLine;
  };
  std::vector<Paint> paints;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      const std::string last = TkItemText(LogView, TkItemCount(LogView) - 1);
      paints.push_back({std::chrono::steady_clock::now(), last.size() > 11 ? last.substr(11) : ""});
    }
    return false;
  }
};

TEST_F(RegisterCommandsTest, RequestLineIsPaintedBeforeTheWait) {
  std::atomic<int64_t> requestAt{0};
  line_.SetResponder([&](const std::vector<uint8_t>&) -> std::optional<Reply> {
    requestAt = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::nullopt;
  });
  TkSetState(TimeoutSpin, 300);
  Pump();
  QCoreApplication::processEvents();

  PaintRecorder recorder;
  auto* viewport = static_cast<QAbstractScrollArea*>(TkWidget(LogView))->viewport();
  viewport->installEventFilter(&recorder);
  Press(ReadButton);
  viewport->removeEventFilter(&recorder);

  ASSERT_NE(requestAt.load(), 0);
  const std::string tx = "TX (8 B): 01 03 00 00 00 02 C4 0B";
  int before = 0;
  for (const auto& paint : recorder.paints) {
    if (paint.lastLine == tx && paint.at.time_since_epoch().count() < requestAt.load()) ++before;
  }
  EXPECT_GE(before, 1);
  EXPECT_EQ(LogTexts(), (Lines{tx, "! Antwort zu kurz / Timeout (FC03/04).", kNoAnswerHint}));
}

TEST_F(RegisterCommandsTest, ReadingTwiceReplacesTheRows) {
  Read("0", "3");
  Read("0", "3");
  EXPECT_EQ(Rows(ResultList).size(), 3u);
}

TEST_F(RegisterCommandsTest, InputRegistersUseFunction04) {
  TkSetState(ReadTypeCombo, 1);
  Read("0", "1");
  const Lines log = LogTexts();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "TX (8 B): 01 04 00 00 00 01 31 CA");
  EXPECT_EQ(log[2], "OK: FC04 \u2013 1 Register ab 0x0000 (0)");
}

TEST_F(RegisterCommandsTest, AddressesWrapPastTheLastRegister) {
  slave_.registers[65535] = 9;
  slave_.registers[0] = 10;
  Read("65535", "2");
  ASSERT_FALSE(line_.Requests().empty());
  EXPECT_EQ(line_.Requests().back(), WithCrc({1, 3, 0xFF, 0xFF, 0, 2}));
  EXPECT_EQ(Rows(ResultList), (Lines{"0xFFFF\n65535\n$0009\n9", "0x0000\n0\n$000A\n10"}));
}

TEST_F(RegisterCommandsTest, AHundredAndTwentyFiveRegistersFillTwentyOneLines) {
  Read("$10", "0x7D");
  const Lines log = LogTexts();
  ASSERT_EQ(log.size(), 3u + 21u);
  EXPECT_EQ(log[1].substr(0, 11), "RX (255 B):");
  EXPECT_EQ(log[2], "OK: FC03 \u2013 125 Register ab 0x0010 (16)");
  EXPECT_EQ(std::count(log[3].begin(), log[3].end(), '='), 6);
  EXPECT_EQ(std::count(log.back().begin(), log.back().end(), '='), 5);
  EXPECT_EQ(Rows(ResultList).size(), 125u);
}

// A read that got no answer at all leads to the diagnosis, and the rows it
// could not renew stand in grey with the time of the read that gave them,
// until the next good read.
TEST_F(RegisterCommandsTest, ASilentSlaveLeadsToTheDiagnosisAndLeavesTheRowsGrey) {
  const auto realClock = LogClock;
  static std::time_t now;
  std::tm noon{};
  noon.tm_year = 2027 - 1900;
  noon.tm_mday = 4;
  noon.tm_hour = 12;
  noon.tm_min = 34;
  noon.tm_sec = 56;
  noon.tm_isdst = -1;
  now = std::mktime(&noon);
  LogClock = [] { return now; };
  const Lines rows = FillResultList();
  ShortenReceiveTimeout();
  line_.QueueSilence();
  now += 60;
  Read("0", "2");
  EXPECT_EQ(LogTexts(), (Lines{"TX (8 B): 01 03 00 00 00 02 C4 0B",
                               "! Antwort zu kurz / Timeout (FC03/04).", kNoAnswerHint}));
  EXPECT_EQ(ShownBoxes,
            (std::vector<ShownBox>{{"Fehler", "Antwort zu kurz / Timeout (FC03/04)."}}));
  EXPECT_EQ(Rows(ResultList), rows);
  EXPECT_TRUE(TkRowGreyed(ResultList, 0));
  EXPECT_EQ(TkItemTooltip(ResultList, 0), "Wert der letzten erfolgreichen Abfrage (12:34:56)");
  EXPECT_TRUE(PortIsOpen());
  // A change of format keeps them grey, the "Wert" column too.
  TkSetState(FormatCombo, 1);
  Pump();
  ASSERT_EQ(RowCells(Rows(ResultList)[0]).size(), 5u);
  EXPECT_TRUE(TkRowGreyed(ResultList, 0));
  // An answer that came but was wrong tells its own hints, not this one.
  line_.QueueReply(Reply{{0x01, 0x83, 0x02}});
  TkClearItems(LogView);
  Read("0", "1");
  EXPECT_EQ(LogTexts(),
            (Lines{"TX (8 B): 01 03 00 00 00 01 84 0A", "! Antwort zu kurz / Timeout (FC03/04).",
                   "    Empfangen (3 B): 01 83 02"}));
  EXPECT_EQ(TkItemTooltip(ResultList, 0), "Wert der letzten erfolgreichen Abfrage (12:34:56)");
  Read("0", "1");
  EXPECT_FALSE(TkRowGreyed(ResultList, 0));
  EXPECT_EQ(TkItemTooltip(ResultList, 0), "");
  LogClock = realClock;
}

// Every read and write that got no answer at all adds the one hint line.
TEST_F(RegisterCommandsTest, EveryRequestWithoutAnswerLeadsToTheDiagnosisOnce) {
  const struct Case {
    int button;
    const char* failure;
  } cases[] = {
      {ReadButton, "! Antwort zu kurz / Timeout (FC03/04)."},
      {WriteSingleButton, "! Antwort zu kurz / Timeout (FC06)."},
      {WriteMultiButton, "! Antwort zu kurz / Timeout (FC16)."},
      {MaskWriteButton, "! Antwort zu kurz / Timeout (FC22)."},
      {ReadWriteButton, "! Antwort zu kurz / Timeout (FC23)."},
      {WriteSingleCoilButton, "! Antwort zu kurz / Timeout (FC05)."},
      {WriteMultiCoilButton, "! Antwort zu kurz / Timeout (FC15)."},
  };
  ShortenReceiveTimeout();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    TkClearItems(LogView);
    line_.QueueSilence();
    Press(c.button);
    const Lines log = LogTexts();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], c.failure);
    EXPECT_EQ(log[2], kNoAnswerHint);
  }
}

TEST_F(RegisterCommandsTest, AnExceptionToAReadNamesIt) {
  ShortenReceiveTimeout();
  line_.QueueReply(Reply{{0x01, 0x83, 0x02, 0xC0, 0xF1}});
  Read("0", "2");
  EXPECT_EQ(LogTexts(), (Lines{"TX (8 B): 01 03 00 00 00 02 C4 0B",
                               "! Modbus-Exception: ILLEGAL DATA ADDRESS (02)",
                               "    Empfangen (5 B): 01 83 02 C0 F1"}));
  EXPECT_EQ(ShownBoxes,
            (std::vector<ShownBox>{{"Fehler", "Modbus-Exception: ILLEGAL DATA ADDRESS (02)"}}));
}

// count copies of a byte's hex text, as the log writes a frame.
std::string Repeated(const std::string& byte, int count) {
  std::string text = byte;
  for (int i = 1; i < count; ++i) text += " " + byte;
  return text;
}

// After a failed transaction, the bytes that did arrive, as the exchange
// placed them, and what they suggest: a line per hint.
TEST_F(RegisterCommandsTest, AFailedAnswerIsLoggedWithItsBytesAndHints) {
  const std::string tx = "TX (8 B): 01 03 00 00 00 02 C4 0B";
  const Bytes request = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
  const Bytes answer = WithCrc({0x01, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD});
  Bytes badCrc = answer;
  badCrc.back() ^= 0x01;
  Bytes echoAndAnswer = request;
  echoAndAnswer.insert(echoAndAnswer.end(), answer.begin(), answer.end());
  const std::string echo = kEchoHint;
  const std::string settings =
      "    Hinweis: Baudrate, Parität oder Stoppbits passen vielleicht nicht zum Slave.";
  const std::string otherDevice =
      "    Hinweis: Ein anderes Gerät antwortet (Slave-ID oder Funktion weicht ab).";
  const struct Case {
    const char* what;
    Bytes reply;
    Lines log; /* after the TX line */
  } cases[] = {
      {"short",
       {0x01, 0x83, 0x02},
       {"! Antwort zu kurz / Timeout (FC03/04).", "    Empfangen (3 B): 01 83 02"}},
      {"bad CRC",
       badCrc,
       {"! CRC-Fehler (FC03/04).", "    Empfangen (9 B): 01 03 04 12 34 AB CD 00 21", settings}},
      {"echo of the request, then nothing",
       request,
       {"! Unerwartete Länge (FC03/04).", "    Empfangen (8 B): 01 03 00 00 00 02 C4 0B", echo}},
      {"echo of the request, then the answer",
       echoAndAnswer,
       {"! Unerwartete Länge (FC03/04).",
        "    Empfangen (17 B): 01 03 00 00 00 02 C4 0B 01 03 04 12 34 AB CD 00 20", echo}},
      {"exception",
       {0x01, 0x83, 0x02, 0xC0, 0xF1},
       {"! Modbus-Exception: ILLEGAL DATA ADDRESS (02)", "    Empfangen (5 B): 01 83 02 C0 F1"}},
      {"another slave id",
       WithCrc({0x02, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD}),
       {"! Antwort von anderem Slave (FC03/04).", "    Empfangen (9 B): 02 03 04 12 34 AB CD 33 20",
        otherDevice}},
      {"part of the answer, then silence",
       Bytes(answer.begin(), answer.begin() + 6),
       {"! Unerwartete Länge (FC03/04).", "    Empfangen (6 B): 01 03 04 12 34 AB"}},
      // The exception flag on a frame of the normal answer's length: no
      // values shown, the rows kept.
      {"exception flag at the normal length",
       WithCrc({0x01, 0x83, 0x04, 0xDE, 0xAD, 0xBE, 0xEF}),
       {"! Unerwartete Länge (FC03/04).", "    Empfangen (9 B): 01 83 04 DE AD BE EF 7E 16"}},
      // Last: the rest beyond the buffer is for the next request.
      {"more than the buffer holds",
       Bytes(kRxFrameSize + 87, 0x55),
       {"! Unerwartete Länge (FC03/04).",
        "    Empfangen (" + std::to_string(kRxFrameSize) + " B): " + Repeated("55", kRxFrameSize)}},
  };
  const Lines rows = FillResultList();
  ShortenReceiveTimeout();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TkClearItems(LogView);
    ShownBoxes.clear();
    line_.QueueReply(Reply{c.reply});
    Read("0", "2");
    Lines expected = {tx};
    expected.insert(expected.end(), c.log.begin(), c.log.end());
    EXPECT_EQ(LogTexts(), expected);
    EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Fehler", c.log[0].substr(2)}}));
    EXPECT_EQ(Rows(ResultList), rows);
  }
  // What the flood left beyond the buffer is dropped before the next
  // request, and logged under it.
  TkClearItems(LogView);
  line_.QueueReply(Reply{answer});
  Read("0", "2");
  const Lines log = LogTexts();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], tx);
  EXPECT_EQ(log[1], "    Verworfen vor der Anfrage (87 B): " + Repeated("55", 87));
  EXPECT_EQ(log[2], "RX (9 B): 01 03 04 12 34 AB CD 00 20");
}

// A two-wire adapter hands back every request before its answer. Without
// the echo option each command fails and the log tells of the echo; with
// it, taken at the next open, each command gets its answer.
TEST_F(RegisterCommandsTest, AnEchoingAdapterServesEveryCommandWithTheEchoOptionOnly) {
  line_.SetResponder([this](const Bytes& request) {
    std::optional<Reply> answer = RegisterAnswer(
        request, [this](uint16_t address) { return slave_.registers[address]; },
        [this](uint16_t address, uint16_t value) { slave_.registers[address] = value; });
    if (answer) answer->bytes.insert(answer->bytes.begin(), request.begin(), request.end());
    return answer;
  });
  ShortenReceiveTimeout();
  slave_.registers[1] = 0x1234;
  const struct Command {
    const char* what;
    std::function<void()> run;
    std::string ok; /* the last line of the log when it works */
  } commands[] = {
      {"read", [&] { Read("0", "2"); }, "    0x0000 (0) = $0000 (0), 0x0001 (1) = $1234 (4660)"},
      {"single write",
       [&] {
         Type(SingleAddressField, "5");
         Type(SingleValueField, "7");
         Press(WriteSingleButton);
       },
       "OK: FC06 \u2013 Reg 0x0005 (5) := $0007 (7)"},
      {"multiple write", [&] { WriteMulti("10", "1,2"); },
       "    0x000A (10) = $0001 (1), 0x000B (11) = $0002 (2)"},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(std::string(c.what) + " without the option");
    TkClearItems(LogView);
    c.run();
    const Lines log = LogTexts();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1].substr(0, 2), "! ");
    EXPECT_EQ(log.back(), kEchoHint);
  }
  ChooseMenuItem("Echo der Anfrage überspringen");
  Press(OpenButton);
  EXPECT_EQ(TkGetText(StatusLabel), "Status: Offen (" + line_.Path() + " @ 9600 Baud, 8N1, Echo)");
  for (const Command& c : commands) {
    SCOPED_TRACE(std::string(c.what) + " with the option");
    TkClearItems(LogView);
    ShownBoxes.clear();
    c.run();
    EXPECT_EQ(LogTexts().back(), c.ok);
    EXPECT_TRUE(ShownBoxes.empty());
  }
  EXPECT_EQ(slave_.registers[5], 7);
  EXPECT_EQ(slave_.registers[11], 2);
}

// What was valid to the lenient reading of the read fields stays valid.
TEST_F(RegisterCommandsTest, ReadFieldsTakeEveryFormOfAWholeNumberInRange) {
  Read(" 0x10 ", " 2 ");
  Read("$FFFF", "%1");
  Read("+65535", "0X7D");
  EXPECT_TRUE(ShownBoxes.empty());
  ASSERT_EQ(line_.Requests().size(), 3u);
  EXPECT_EQ(line_.Requests()[0], WithCrc({1, 3, 0x00, 0x10, 0, 2}));
  EXPECT_EQ(line_.Requests()[1], WithCrc({1, 3, 0xFF, 0xFF, 0, 1}));
  EXPECT_EQ(line_.Requests()[2], WithCrc({1, 3, 0xFF, 0xFF, 0, 125}));
}

TEST_F(RegisterCommandsTest, WithoutAPortEveryCommandOnlyAsksForOne) {
  Press(CloseButton);
  TkClearItems(LogView);
  Type(ReadCountField, "0");
  Type(MultiValuesField, "   ");
  for (int button : {ReadButton, WriteSingleButton, WriteMultiButton}) {
    SCOPED_TRACE(button);
    ShownBoxes.clear();
    Press(button);
    EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Hinweis", "Bitte zuerst den Port öffnen."}}));
  }
  EXPECT_TRUE(LogTexts().empty());
  EXPECT_TRUE(line_.Requests().empty());
}

TEST_F(RegisterCommandsTest, WriteSingleLogsRequestEchoAndSummary) {
  const Lines rows = FillResultList();
  Type(SingleAddressField, "10");
  Type(SingleValueField, "0x3E8");
  Press(WriteSingleButton);
  EXPECT_EQ(LogTexts(),
            (Lines{"TX (8 B): 01 06 00 0A 03 E8 A9 76", "RX (8 B): 01 06 00 0A 03 E8 A9 76",
                   "OK: FC06 \u2013 Reg 0x000A (10) := $03E8 (1000)"}));
  EXPECT_EQ(slave_.registers[10], 1000);
  EXPECT_EQ(Rows(ResultList), rows);
}

// A negative value goes out as its 16-bit two's complement.
TEST_F(RegisterCommandsTest, WriteSingleSendsANegativeValueAsItsSixteenBitPattern) {
  Type(SingleAddressField, "65535");
  Type(SingleValueField, "-1");
  Press(WriteSingleButton);
  EXPECT_EQ(LogTexts().back(), "OK: FC06 \u2013 Reg 0xFFFF (65535) := $FFFF (65535)");
}

TEST_F(RegisterCommandsTest, WriteMultiLogsRequestAnswerSummaryAndValues) {
  const Lines rows = FillResultList();
  WriteMulti("10", "10,20,30");
  EXPECT_EQ(LogTexts(),
            (Lines{"TX (15 B): 01 10 00 0A 00 03 06 00 0A 00 14 00 1E 9E AD",
                   "RX (8 B): 01 10 00 0A 00 03 A0 0A", "OK: FC16 \u2013 3 Register ab 0x000A (10)",
                   "    0x000A (10) = $000A (10), 0x000B (11) = $0014 (20), 0x000C (12) = $001E "
                   "(30)"}));
  EXPECT_EQ(slave_.registers[12], 30);
  EXPECT_EQ(Rows(ResultList), rows);
}

TEST_F(RegisterCommandsTest, WriteMultiSkipsEmptyFieldsAndWrapsAddresses) {
  WriteMulti("65534", "1,,2;3");
  const Lines log = LogTexts();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].substr(0, 30), "TX (15 B): 01 10 FF FE 00 03 0");
  EXPECT_EQ(log[2], "OK: FC16 \u2013 3 Register ab 0xFFFE (65534)");
  EXPECT_EQ(log[3],
            "    0xFFFE (65534) = $0001 (1), 0xFFFF (65535) = $0002 (2), 0x0000 (0) = $0003 (3)");
}

TEST_F(RegisterCommandsTest, AHundredAndTwentyThreeValuesAreOneFrameOf255Bytes) {
  std::string values;
  for (int i = 0; i < 123; ++i) values.append(i ? "," : "").append(std::to_string(i));
  WriteMulti("0", values);
  const Lines log = LogTexts();
  ASSERT_EQ(log.size(), 3u + 21u);
  EXPECT_EQ(log[0].substr(0, 12), "TX (255 B): ");
  EXPECT_EQ(log[0].size(), 12u + 255u * 3u - 1u);
  EXPECT_EQ(std::count(log.back().begin(), log.back().end(), '='), 3);
  EXPECT_EQ(slave_.registers[122], 122);
}

// Numbers that are not whole or out of range, and value lists without a
// value or with too many: a note box, and nothing sent or logged.
TEST_F(RegisterCommandsTest, RefusedInputsSendAndLogNothing) {
  const Lines rows = FillResultList();
  const size_t sent = line_.Requests().size();
  std::string tooMany;
  for (int i = 0; i < 124; ++i) tooMany += "1 ";
  const std::string address = "Adresse muss eine Zahl von 0 bis 65535 sein.";
  const std::string value = "Wert muss eine Zahl von -32768 bis 65535 sein.";
  const std::string start = "Startadresse muss eine Zahl von 0 bis 65535 sein.";
  const std::string count = "Anzahl muss 1..125 sein.";
  struct Case {
    int button;
    std::string address;
    std::string value; /* SingleValueField, MultiValuesField or ReadCountField */
    std::string box;
  } cases[] = {
      // Read addresses: never wrapped or cut to their digits.
      {ReadButton, "70000", "1", start},
      {ReadButton, "abc", "1", start},
      {ReadButton, "12a", "1", start},
      {ReadButton, "-3", "1", start},
      {ReadButton, "", "1", start},
      // Read counts.
      {ReadButton, "0", "0", count},
      {ReadButton, "0", "126", count},
      {ReadButton, "0", "", count},
      {ReadButton, "0", "abc", count},
      {ReadButton, "0", "12a", count},
      {ReadButton, "0", "-1", count},
      {ReadButton, "0", "65536", count},
      {ReadButton, "0", "65539", count},  // 3 registers, once wrapped
      {ReadButton, "70000", "0", count},  // the count first
      // Addresses.
      {WriteSingleButton, "70000", "1", address},
      {WriteSingleButton, "-1", "1", address},
      {WriteSingleButton, "", "1", address},
      {WriteSingleButton, "12abc", "1", address},
      {WriteSingleButton, "0x", "1", address},
      {WriteSingleButton, "\t0x10", "1", address},
      {WriteSingleButton, "70000", "abc", address},  // the address first
      {WriteMultiButton, "65536", "1,2", start},
      {WriteMultiButton, "- 5", "1,2", start},
      // Values.
      {WriteSingleButton, "1", "70000", value},
      {WriteSingleButton, "1", "-32769", value},
      {WriteSingleButton, "1", "abc", value},
      {WriteSingleButton, "1", "12abc", value},
      {WriteSingleButton, "1", "", value},
      {WriteSingleButton, "1", "$", value},
      {WriteSingleButton, "1", "18446744073709551617", value},  // wraps to 1 in 64 bits
      {WriteMultiButton, "0", "1,2,3,70000",
       "Wert Nr. 4 muss eine Zahl von -32768 bis 65535 sein."},
      {WriteMultiButton, "0", "1,,abc;5", "Wert Nr. 2 muss eine Zahl von -32768 bis 65535 sein."},
      {WriteMultiButton, "0", "12abc", "Wert Nr. 1 muss eine Zahl von -32768 bis 65535 sein."},
      {WriteMultiButton, "0", "0x10 0x", "Wert Nr. 2 muss eine Zahl von -32768 bis 65535 sein."},
      // Value lists.
      {WriteMultiButton, "0", "", "Bitte Werte angeben (z. B. 10,20,30)."},
      {WriteMultiButton, "0", "     ", "Bitte Werte angeben (z. B. 10,20,30)."},
      {WriteMultiButton, "0", ",", "Anzahl Werte muss 1..123 sein."},
      {WriteMultiButton, "0", "\t", "Anzahl Werte muss 1..123 sein."},
      {WriteMultiButton, "0", " ; ,", "Anzahl Werte muss 1..123 sein."},
      {WriteMultiButton, "0", tooMany, "Anzahl Werte muss 1..123 sein."},
      // The checks of the command itself come first.
      {WriteMultiButton, "70000", "  ", "Bitte Werte angeben (z. B. 10,20,30)."},
      {WriteMultiButton, "abc", ",", "Anzahl Werte muss 1..123 sein."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address + " / " + c.value);
    ShownBoxes.clear();
    if (c.button == WriteSingleButton) {
      Type(SingleAddressField, c.address);
      Type(SingleValueField, c.value);
      Press(WriteSingleButton);
    } else if (c.button == ReadButton) {
      Read(c.address, c.value);
    } else {
      WriteMulti(c.address, c.value);
    }
    EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Hinweis", c.box}}));
    EXPECT_TRUE(LogTexts().empty());
    EXPECT_EQ(Rows(ResultList), rows);
  }
  EXPECT_EQ(line_.Requests().size(), sent);
}

TEST_F(RegisterCommandsTest, WritesTakeEveryFormOfAWholeNumberInRange) {
  Type(SingleAddressField, " 0x10 ");
  Type(SingleValueField, "-32768");
  Press(WriteSingleButton);
  Type(SingleAddressField, "%1");
  Type(SingleValueField, "+65535");
  Press(WriteSingleButton);
  WriteMulti("$FFFF", "-1;$7fff, %10\t0X0A");
  EXPECT_TRUE(ShownBoxes.empty());
  ASSERT_EQ(line_.Requests().size(), 3u);
  EXPECT_EQ(line_.Requests()[0], WithCrc({1, 6, 0x00, 0x10, 0x80, 0x00}));
  EXPECT_EQ(line_.Requests()[1], WithCrc({1, 6, 0x00, 0x01, 0xFF, 0xFF}));
  EXPECT_EQ(line_.Requests()[2],
            WithCrc({1, 16, 0xFF, 0xFF, 0, 4, 8, 0xFF, 0xFF, 0x7F, 0xFF, 0x00, 0x02, 0x00, 0x0A}));
}

TEST_F(RegisterCommandsTest, AnExceptionToAMultipleWriteNamesIt) {
  ShortenReceiveTimeout();
  line_.QueueReply(Reply{{0x01, 0x90, 0x02, 0xCD, 0xC1}});
  WriteMulti("10", "10,20,30");
  const std::string text = "Modbus-Exception (FC16): ILLEGAL DATA ADDRESS (02)";
  EXPECT_EQ(LogTexts(), (Lines{"TX (15 B): 01 10 00 0A 00 03 06 00 0A 00 14 00 1E 9E AD",
                               "! " + text, "    Empfangen (5 B): 01 90 02 CD C1"}));
  EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Fehler", text}}));
}

// ---------------------------------------------------------------------------
// The list write in the formats of WriteFormatCombo: 3,5 is 0x40600000 as
// an IEEE 754 single, -1250 is 0xC49C4000; two's complement for -1.

TEST_F(RegisterCommandsTest, WriteMultiSpreadsTypedValuesOverRegistersInTheirOrder) {
  struct Case {
    const char* format;
    const char* values;
    std::vector<uint16_t> registers; /* from register 10 */
    const char* valuesLine;          /* the last log line */
  } cases[] = {
      {"32 Bit Gleitkomma (ABCD)",
       "3,5; -1,25e3; 7",
       {0x4060, 0x0000, 0xC49C, 0x4000, 0x40E0, 0x0000},
       "    Werte: 3,5; -1250; 7 (32 Bit Gleitkomma, ABCD)"},
      {"32 Bit Gleitkomma (CDAB)",
       "3.5",
       {0x0000, 0x4060},
       "    Werte: 3,5 (32 Bit Gleitkomma, CDAB)"},
      {"32 Bit Gleitkomma (BADC)",
       "+3,5",
       {0x6040, 0x0000},
       "    Werte: 3,5 (32 Bit Gleitkomma, BADC)"},
      {"32 Bit Gleitkomma (DCBA)",
       "3,5",
       {0x0000, 0x6040},
       "    Werte: 3,5 (32 Bit Gleitkomma, DCBA)"},
      {"32 Bit ganzzahlig (ABCD)",
       "-1 65536\t-2147483648",
       {0xFFFF, 0xFFFF, 0x0001, 0x0000, 0x8000, 0x0000},
       "    Werte: -1; 65536; -2147483648 (32 Bit ganzzahlig, ABCD)"},
      // Up to 4294967295: the bits of an unsigned value, read back signed.
      {"32 Bit ganzzahlig (ABCD)",
       "4294967295;2147483648",
       {0xFFFF, 0xFFFF, 0x8000, 0x0000},
       "    Werte: -1; -2147483648 (32 Bit ganzzahlig, ABCD)"},
      {"32 Bit ganzzahlig (CDAB)",
       "$12345678 0x10",
       {0x5678, 0x1234, 0x0010, 0x0000},
       "    Werte: 305419896; 16 (32 Bit ganzzahlig, CDAB)"},
      {"32 Bit ohne Vorzeichen (DCBA)",
       "4294967295;2147483648",
       {0xFFFF, 0xFFFF, 0x0000, 0x0080},
       "    Werte: 4294967295; 2147483648 (32 Bit ohne Vorzeichen, DCBA)"},
      {"64 Bit ganzzahlig (GHEFCDAB)",
       "-2",
       {0xFFFE, 0xFFFF, 0xFFFF, 0xFFFF},
       "    Werte: -2 (64 Bit ganzzahlig, GHEFCDAB)"},
      {"64 Bit ohne Vorzeichen (ABCDEFGH)",
       "18446744073709551615 $0123456789ABCDEF",
       {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x0123, 0x4567, 0x89AB, 0xCDEF},
       "    Werte: 18446744073709551615; 81985529216486895 (64 Bit ohne Vorzeichen, ABCDEFGH)"},
      {"64 Bit Gleitkomma (HGFEDCBA)",
       "0,1",
       {0x9A99, 0x9999, 0x9999, 0xB93F},
       "    Werte: 0,1 (64 Bit Gleitkomma, HGFEDCBA)"},
      {"BCD", "1234 7", {0x1234, 0x0007}, "    Werte: 1234; 7 (BCD)"},
      // A text whole, padded with NUL to its last register; commas and
      // blanks are part of it.
      {"Text", "SN 1,2", {0x534E, 0x2031, 0x2C32}, "    Werte: SN 1,2 (Text)"},
      {"Text (Bytes getauscht)",
       "\u00C4bc",
       {0x62C4, 0x0063},
       "    Werte: \u00C4bc (Text, Bytes getauscht)"},
      // One register per value, as the field reads today.
      {"Vorzeichenbehaftet (16 Bit)",
       "-1,2;$8000",
       {0xFFFF, 0x0002, 0x8000},
       "    Werte: -1; 2; -32768 (Vorzeichenbehaftet, 16 Bit)"},
      {"Hex / Dezimal",
       "-1,2",
       {0xFFFF, 0x0002},
       "    0x000A (10) = $FFFF (65535), 0x000B (11) = $0002 (2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + ": " + c.values);
    TkClearItems(LogView);
    Choose(WriteFormatCombo, c.format);
    WriteMulti("10", c.values);
    EXPECT_TRUE(ShownBoxes.empty());
    for (size_t i = 0; i < c.registers.size(); ++i) {
      EXPECT_EQ(slave_.registers[uint16_t(10 + i)], c.registers[i]) << i;
    }
    const Lines log = LogTexts();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[2],
              "OK: FC16 \u2013 " + std::to_string(c.registers.size()) + " Register ab 0x000A (10)");
    EXPECT_EQ(log.back(), c.valuesLine);
  }
  // The first case whole: the registers as sent, then the values.
  Choose(WriteFormatCombo, "32 Bit Gleitkomma (ABCD)");
  TkClearItems(LogView);
  WriteMulti("0", "3,5");
  EXPECT_EQ(LogTexts(),
            (Lines{"TX (13 B): 01 10 00 00 00 02 04 40 60 00 00 E6 71",
                   "RX (8 B): 01 10 00 00 00 02 41 C8", "OK: FC16 \u2013 2 Register ab 0x0000 (0)",
                   "    0x0000 (0) = $4060 (16480), 0x0001 (1) = $0000 (0)",
                   "    Werte: 3,5 (32 Bit Gleitkomma, ABCD)"}));
}

TEST_F(RegisterCommandsTest, TypedValuesThatDoNotFitAreNamedAndNothingIsSent) {
  std::string sixtyTwo;
  for (int i = 0; i < 62; ++i) sixtyTwo += "1 ";
  const char* const floatAbcd = "32 Bit Gleitkomma (ABCD)";
  const char* const intCdab = "32 Bit ganzzahlig (CDAB)";
  struct Case {
    const char* format;
    std::string address, values, box;
  } cases[] = {
      // Floats: not finite in 32 bits, or no number.
      {floatAbcd, "0", "3,5; 1e40", "Wert 2 (\u201E1e40\u201C) passt nicht in 32 Bit Gleitkomma."},
      {floatAbcd, "0", "-1e39", "Wert 1 (\u201E-1e39\u201C) passt nicht in 32 Bit Gleitkomma."},
      {floatAbcd, "0", "inf", "Wert 1 (\u201Einf\u201C) passt nicht in 32 Bit Gleitkomma."},
      {floatAbcd, "0", "1 nan", "Wert 2 (\u201Enan\u201C) passt nicht in 32 Bit Gleitkomma."},
      {floatAbcd, "0", "1,2,3", "Wert 1 (\u201E1,2,3\u201C) passt nicht in 32 Bit Gleitkomma."},
      {floatAbcd, "0", "0x10", "Wert 1 (\u201E0x10\u201C) passt nicht in 32 Bit Gleitkomma."},
      {floatAbcd, "0", "3,5e", "Wert 1 (\u201E3,5e\u201C) passt nicht in 32 Bit Gleitkomma."},
      // 32-bit integers: -2147483648 to 4294967295, whole.
      {intCdab, "0", "4294967296",
       "Wert 1 (\u201E4294967296\u201C) passt nicht in 32 Bit ganzzahlig."},
      {intCdab, "0", "1;-2147483649",
       "Wert 2 (\u201E-2147483649\u201C) passt nicht in 32 Bit ganzzahlig."},
      {intCdab, "0", "3,5", "Wert 1 (\u201E3,5\u201C) passt nicht in 32 Bit ganzzahlig."},
      {intCdab, "0", "12abc", "Wert 1 (\u201E12abc\u201C) passt nicht in 32 Bit ganzzahlig."},
      {"32 Bit ohne Vorzeichen (ABCD)", "0", "-1",
       "Wert 1 (\u201E-1\u201C) passt nicht in 32 Bit ohne Vorzeichen."},
      {"64 Bit ganzzahlig (ABCDEFGH)", "0", "-9223372036854775809",
       "Wert 1 (\u201E-9223372036854775809\u201C) passt nicht in 64 Bit ganzzahlig."},
      {"64 Bit Gleitkomma (ABCDEFGH)", "0", "1e309",
       "Wert 1 (\u201E1e309\u201C) passt nicht in 64 Bit Gleitkomma."},
      {"BCD", "0", "10000", "Wert 1 (\u201E10000\u201C) passt nicht in BCD."},
      {"Text", "0", std::string(247, 'x'), "Der Text hat 247 Zeichen, 246 passen."},
      {"Text", "0", "5 \u20AC", "Das Zeichen \u201E\u20AC\u201C gibt es in Latin-1 nicht."},
      {"Text", "0", "", "Bitte einen Text angeben."},
      // More than 123 registers: the first value past them.
      {floatAbcd, "0", sixtyTwo,
       "Wert 62 (\u201E1\u201C) passt nicht mehr in eine Anfrage (höchstens 123 Register)."},
      // The list and the address.
      {floatAbcd, "0", " ", "Bitte Werte angeben (z. B. 10,20,30)."},
      {floatAbcd, "0", "; ;", "Anzahl Werte muss 1..61 sein."},
      {"64 Bit ganzzahlig (BADCFEHG)", "0", "; ;", "Anzahl Werte muss 1..30 sein."},
      {intCdab, "65536", "1", "Startadresse muss eine Zahl von 0 bis 65535 sein."},
  };
  const size_t sent = line_.Requests().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    ShownBoxes.clear();
    Choose(WriteFormatCombo, c.format);
    WriteMulti(c.address, c.values);
    EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Hinweis", c.box}}));
    EXPECT_TRUE(LogTexts().empty());
  }
  EXPECT_EQ(line_.Requests().size(), sent);
  // Sixty-one floats are 122 registers, one request.
  ShownBoxes.clear();
  WriteMulti("0", sixtyTwo.substr(2));
  EXPECT_TRUE(ShownBoxes.empty());
  EXPECT_EQ(line_.Requests().size(), sent + 1);
}

// ---------------------------------------------------------------------------
// The masked write and the read/write, on the worked examples of the Modbus
// application protocol: register 4 holding 0x12 becomes 0x17.

TEST_F(RegisterCommandsTest, MaskWriteLogsRequestEchoAndSummary) {
  const Lines rows = FillResultList();
  slave_.registers[4] = 0x12;
  Type(MaskAddressField, "4");
  Type(AndMaskField, "$00F2");
  Type(OrMaskField, "0x25");
  Press(MaskWriteButton);
  EXPECT_TRUE(ShownBoxes.empty());
  EXPECT_EQ(LogTexts(), (Lines{"TX (10 B): 01 16 00 04 00 F2 00 25 67 EE",
                               "RX (10 B): 01 16 00 04 00 F2 00 25 67 EE",
                               "OK: FC22 \u2013 Reg 0x0004 (4) UND $00F2 ODER $0025"}));
  EXPECT_EQ(slave_.registers[4], 0x17);
  EXPECT_EQ(Rows(ResultList), rows);
  // The start values keep every bit: the register stays.
  TkClearItems(LogView);
  Type(AndMaskField, "$FFFF");
  Type(OrMaskField, "$0000");
  Press(MaskWriteButton);
  EXPECT_EQ(slave_.registers[4], 0x17);
  EXPECT_EQ(LogTexts().back(), "OK: FC22 \u2013 Reg 0x0004 (4) UND $FFFF ODER $0000");
}

TEST_F(RegisterCommandsTest, ReadWriteWritesThenReadsIntoTheLogAndTheList) {
  const uint16_t read[] = {0x00FE, 0x0ACD, 0x0001, 0x0003, 0x000D, 0x00FF};
  for (uint16_t i = 0; i < 6; ++i) slave_.registers[uint16_t(3 + i)] = read[i];
  Type(RwReadAddressField, "3");
  Type(RwReadCountField, "6");
  Type(RwWriteAddressField, "14");
  Type(RwWriteValuesField, "255;$FF 0x00FF");
  Press(ReadWriteButton);
  EXPECT_TRUE(ShownBoxes.empty());
  EXPECT_EQ(
      LogTexts(),
      (Lines{"TX (19 B): 01 17 00 03 00 06 00 0E 00 03 06 00 FF 00 FF 00 FF 46 91",
             "RX (17 B): 01 17 0C 00 FE 0A CD 00 01 00 03 00 0D 00 FF 1D 79",
             "OK: FC23 \u2013 3 Register geschrieben ab 0x000E (14), 6 gelesen ab 0x0003 (3)",
             "    0x0003 (3) = $00FE (254), 0x0004 (4) = $0ACD (2765), 0x0005 (5) = $0001 "
             "(1), 0x0006 (6) = $0003 (3), 0x0007 (7) = $000D (13), 0x0008 (8) = $00FF (255)"}));
  for (uint16_t i = 14; i < 17; ++i) EXPECT_EQ(slave_.registers[i], 0x00FF) << i;
  const Lines rows = Rows(ResultList);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[1], "0x0004\n4\n$0ACD\n2765");
  // Saved and formatted as a read's results.
  EXPECT_NE(ResultsCsv().find("\n0x0004;4;$0ACD;2765;2765\n"), std::string::npos);
  Choose(FormatCombo, "32 Bit ganzzahlig (ABCD)");
  Pump();
  EXPECT_EQ(Rows(ResultList)[0], "0x0003\n3\n$00FE\n254\n16648909");
  // The slave writes before it reads: what was written is read back.
  Type(RwReadAddressField, "14");
  Type(RwReadCountField, "1");
  Type(RwWriteValuesField, "-2");
  Press(ReadWriteButton);
  EXPECT_EQ(Rows(ResultList), (Lines{"0x000E\n14\n$FFFE\n65534\n\u2014"}));
}

TEST_F(RegisterCommandsTest, RefusedMaskAndReadWriteInputsSendNothing) {
  const Lines rows = FillResultList();
  const size_t sent = line_.Requests().size();
  std::string tooMany;
  for (int i = 0; i < 122; ++i) tooMany += "1,";
  struct Case {
    int field;
    std::string text, box;
  } cases[] = {
      {MaskAddressField, "70000", "Adresse muss eine Zahl von 0 bis 65535 sein."},
      {AndMaskField, "65536", "UND-Maske muss eine Zahl von -32768 bis 65535 sein."},
      {AndMaskField, "abc", "UND-Maske muss eine Zahl von -32768 bis 65535 sein."},
      {OrMaskField, "$", "ODER-Maske muss eine Zahl von -32768 bis 65535 sein."},
      {RwReadAddressField, "-1", "Lese-Start muss eine Zahl von 0 bis 65535 sein."},
      {RwReadCountField, "0", "Anzahl muss eine Zahl von 1 bis 125 sein."},
      {RwReadCountField, "126", "Anzahl muss eine Zahl von 1 bis 125 sein."},
      {RwWriteAddressField, "65536", "Schreib-Start muss eine Zahl von 0 bis 65535 sein."},
      {RwWriteValuesField, "", "Bitte Werte angeben (z. B. 10,20,30)."},
      {RwWriteValuesField, tooMany, "Anzahl Werte muss 1..121 sein."},
      {RwWriteValuesField, "1,70000", "Wert Nr. 2 muss eine Zahl von -32768 bis 65535 sein."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string before = TkGetText(c.field);
    ShownBoxes.clear();
    Type(c.field, c.text);
    Press(c.field == MaskAddressField || c.field == AndMaskField || c.field == OrMaskField
              ? MaskWriteButton
              : ReadWriteButton);
    Type(c.field, before);
    EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Hinweis", c.box}}));
    EXPECT_TRUE(LogTexts().empty());
    EXPECT_EQ(Rows(ResultList), rows);
  }
  EXPECT_EQ(line_.Requests().size(), sent);
}

TEST_F(RegisterCommandsTest, AnExceptionToAReadWriteNamesItAndKeepsTheRows) {
  const Lines rows = FillResultList();
  ShortenReceiveTimeout();
  line_.QueueReply(Reply{{0x01, 0x97, 0x02, 0xCF, 0xF1}});
  Press(ReadWriteButton);
  const std::string text = "Modbus-Exception (FC23): ILLEGAL DATA ADDRESS (02)";
  EXPECT_EQ(LogTexts(), (Lines{"TX (17 B): 01 17 00 00 00 02 00 00 00 02 04 00 01 00 02 17 41",
                               "! " + text, "    Empfangen (5 B): 01 97 02 CF F1"}));
  EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Fehler", text}}));
  EXPECT_EQ(Rows(ResultList), rows);
}

TEST_F(RegisterCommandsTest, TheSlaveIdAndTimeoutShownApplyAtOnce) {
  TkSetState(SlaveIdSpin, 247);
  ShortenReceiveTimeout();
  line_.QueueSilence();
  Read("0", "1");
  ASSERT_EQ(line_.Requests().size(), 1u);
  EXPECT_EQ(line_.Requests()[0], WithCrc({247, 3, 0, 0, 0, 1}));
  EXPECT_EQ(LinkSettings.slaveId, 247);
  EXPECT_EQ(LinkSettings.receiveTimeout, 100);  // as shown, taken at once
}

}  // namespace
