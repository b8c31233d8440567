// The bus search of the tab "Suchlauf" through the window: the order of its
// probes, the id field, finds among several slaves of the simulator at
// settings the window does not start with, its stops, the port's line put
// back after each, and taking a find over.
#include "commands/bus_search.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "commands/control_ids.h"
#include "modbus/frame.h"
#include "modbus/framing.h"
#include "modbus/transactions.h"
#include "serial/line_options.h"
#include "serial/link_settings.h"
#include "tests/driver_double.h"
#include "tests/frame_support.h"
#include "tests/pty_slave.h"
#include "tests/simulator_process.h"
#include "tests/ui_test_support.h"
#include "tests/vanishing_line.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// The order of the probes

TEST(SearchOrder, TheSettingsCommonOnesFirst) {
  const std::vector<std::string> expected = {
      "9600 8E1",   "9600 8N2",   "19200 8E1", "19200 8N2", "38400 8E1", "38400 8N2",
      "115200 8E1", "115200 8N2", "57600 8E1", "57600 8N2", "4800 8E1",  "4800 8N2",
      "2400 8E1",   "2400 8N2",   "1200 8E1",  "1200 8N2",  "9600 8O1",  "19200 8O1",
      "38400 8O1",  "115200 8O1", "57600 8O1", "4800 8O1",  "2400 8O1",  "1200 8O1"};
  std::vector<std::string> settings;
  for (const SerialLine& line : AllSearchSettings()) {
    settings.push_back(std::to_string(line.baudRate) + " " + FormatText(8, line));
  }
  EXPECT_EQ(settings, expected);
}

// In ASCII each of them at 7 data bits, then at 8.
TEST(SearchOrder, AsciiTriesSevenDataBitsBeforeEight) {
  std::vector<std::string> settings;
  for (const SerialLine& line : AsciiSearchSettings()) {
    settings.push_back(std::to_string(line.baudRate) + " " + FormatText(line.dataBits, line));
  }
  ASSERT_EQ(settings.size(), 48u);
  EXPECT_EQ(std::vector<std::string>(settings.begin(), settings.begin() + 6),
            (std::vector<std::string>{"9600 7E1", "9600 7N2", "9600 8E1", "9600 8N2", "19200 7E1",
                                      "19200 7N2"}));
  EXPECT_EQ(std::vector<std::string>(settings.begin() + 32, settings.begin() + 36),
            (std::vector<std::string>{"9600 7O1", "9600 8O1", "19200 7O1", "19200 8O1"}));
  EXPECT_EQ(settings.back(), "1200 8O1");
}

std::vector<std::pair<int, int>> Pairs(const std::vector<Probe>& plan) {
  std::vector<std::pair<int, int>> pairs;
  for (const Probe& probe : plan) pairs.emplace_back(probe.setting, probe.id);
  return pairs;
}

TEST(SearchOrder, AQuickPassOfTheCommonIdsThenTheWholeListWhereSomethingWasHeard) {
  const std::vector<uint8_t> ids = {20, 2, 247, 11, 1};
  EXPECT_EQ(Pairs(QuickPass(2, ids)),
            (std::vector<std::pair<int, int>>{{0, 2}, {0, 247}, {0, 1}, {1, 2}, {1, 247}, {1, 1}}));
  // Heard at the second and third of four settings: the rest of the list
  // there, in the order of the settings.
  EXPECT_EQ(Pairs(FullPass({false, true, true, false}, ids)),
            (std::vector<std::pair<int, int>>{{1, 20}, {1, 11}, {2, 20}, {2, 11}}));
  // Nothing heard at all: the rest of the list at every setting.
  EXPECT_EQ(
      Pairs(FullPass({false, false, false}, ids)),
      (std::vector<std::pair<int, int>>{{0, 20}, {0, 11}, {1, 20}, {1, 11}, {2, 20}, {2, 11}}));
}

TEST(SearchIds, RangesAndSingleIdsInTheirOrder) {
  const struct {
    const char* text;
    std::vector<uint8_t> ids;
  } cases[] = {
      // Taken.
      {"1-3, 17, 247", {1, 2, 3, 17, 247}},
      {"17", {17}},
      {" 5 - 6 ,2", {5, 6, 2}},
      {"3,1-4", {3, 1, 2, 4}},
      {"247-247", {247}},
      // Refused.
      {"", {}},
      {"0", {}},
      {"248", {}},
      {"1-248", {}},
      {"10-1", {}},
      {"1,,2", {}},
      {"1;2", {}},
      {"a", {}},
      {"-5", {}},
      {"1-", {}},
      {"0x10", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIdList(c.text), c.ids) << c.text;
}

TEST(SearchTexts, TheSummarySaysOneDeviceAndTheSecondsWithADecimalComma) {
  EXPECT_EQ(SearchSummary(5928, 2, 594321),
            "Suchlauf beendet: 5928 Anfragen, 2 Geräte gefunden, 594,3 s.");
  EXPECT_EQ(SearchSummary(11, 1, 1050), "Suchlauf beendet: 11 Anfragen, 1 Gerät gefunden, 1,1 s.");
}

// What the bytes of a probe of slave 9 are: a find only as a well-formed
// answer of the probe's own function or its exception; any other frame is
// heard. The shapes are those of a read of one register (FC 03) or one bit
// (FC 01) by the layouts of the protocol's answers.
TEST(SearchAnswers, AFindIsAWellFormedAnswerOfTheProbesOwnFunction) {
  const std::vector<uint8_t> answer = {0x09, 0x03, 0x02, 0x00, 0x2A, 0xD8, 0x5A};
  const std::vector<uint8_t> badCrc = {0x09, 0x03, 0x02, 0x00, 0x2A, 0xD8, 0x5B};
  const std::vector<uint8_t> trailing = {0x09, 0x03, 0x02, 0x00, 0x2A, 0xD8, 0x5A, 0x00};
  const struct {
    const char* name;
    uint8_t function;
    std::vector<uint8_t> bytes;
    bool lineErrors;
    ProbeAnswer heard;
  } cases[] = {
      // Finds.
      {"answer", 3, answer, false, ProbeAnswer::kFound},
      {"answer, line errors beside it", 3, answer, true, ProbeAnswer::kFound},
      {"exception of FC03", 3, WithCrc({0x09, 0x83, 0x02}), false, ProbeAnswer::kFound},
      {"answer of one bit", 1, WithCrc({0x09, 0x01, 0x01, 0x01}), false, ProbeAnswer::kFound},
      {"exception of FC01", 1, WithCrc({0x09, 0x81, 0x01}), false, ProbeAnswer::kFound},
      // A gateway's own: no path to the bus, no answer behind it.
      {"gateway path unavailable", 3, WithCrc({0x09, 0x83, 0x0A}), false, ProbeAnswer::kSilent},
      {"gateway target failed", 3, WithCrc({0x09, 0x83, 0x0B}), false, ProbeAnswer::kSilent},
      // Heard, not found.
      {"another function's frame", 3, WithCrc({0x09, 0x41, 0x00}), false, ProbeAnswer::kHeard},
      {"FC04's answer", 3, WithCrc({0x09, 0x04, 0x02, 0x00, 0x2A}), false, ProbeAnswer::kHeard},
      {"FC04's exception", 3, WithCrc({0x09, 0x84, 0x02}), false, ProbeAnswer::kHeard},
      {"FC03's answer to FC01", 1, answer, false, ProbeAnswer::kHeard},
      {"byte count 4", 3, WithCrc({0x09, 0x03, 0x04, 0x00, 0x2A}), false, ProbeAnswer::kHeard},
      {"byte count 0, no data", 3, WithCrc({0x09, 0x03, 0x00}), false, ProbeAnswer::kHeard},
      {"two registers", 3, WithCrc({0x09, 0x03, 0x04, 0x00, 0x2A, 0x00, 0x2B}), false,
       ProbeAnswer::kHeard},
      {"a byte after it", 3, trailing, false, ProbeAnswer::kHeard},
      {"bad CRC", 3, badCrc, false, ProbeAnswer::kHeard},
      {"another id", 3, WithCrc({0x05, 0x03, 0x02, 0x00, 0x2A}), false, ProbeAnswer::kHeard},
      {"the request's echo", 3, WithCrc({0x09, 0x03, 0x00, 0x00, 0x00, 0x01}), false,
       ProbeAnswer::kHeard},
      {"too short", 3, {0x09, 0x03}, false, ProbeAnswer::kHeard},
      {"line errors alone", 3, {}, true, ProbeAnswer::kHeard},
      // Nothing.
      {"nothing", 3, {}, false, ProbeAnswer::kSilent},
  };
  for (const auto& c : cases) {
    FrameRequest(Framing::kRtu, BuildReadRequest(TxFrame, 9, c.function, 0, uint16_t{1}));
    std::copy(c.bytes.begin(), c.bytes.end(), RxFrame);
    EXPECT_EQ(SearchAnswerOf(JudgeProbeAnswer(int64_t(c.bytes.size()), c.lineErrors)), c.heard)
        << c.name;
  }
}

// ---------------------------------------------------------------------------
// Through the window

// The tool on the line of a simulator started with args, opened at the
// window's start settings (9600 8N1), with a short receive timeout. The
// probes wait longer than they start with: on a loaded machine the
// simulator may take that long to answer, and a probe missed would be no
// find. A silent probe costs the wait, most here are garbled and end soon.
constexpr int kProbeWaitMs = 250;

class SearchTest : public ToolTest {
 protected:
  void Start(const std::vector<std::string>& args) {
    simulator_ = std::make_unique<Simulator>(args);
    ASSERT_FALSE(simulator_->Path().empty());
    TkSetState(TimeoutSpin, 300);
    OpenPortThroughWindow(simulator_->Path());
    TkSetState(SearchWaitSpin, kProbeWaitMs);
  }
  // A search started with "Suchen", which Press runs to its end.
  void Search(const std::string& ids, bool all, bool stopAtFirst) {
    Type(SearchIdsField, ids);
    TkSetState(SearchAllSettingsCheck, all ? 1 : 0);
    TkSetState(SearchStopCheck, stopAtFirst ? 1 : 0);
    Pump();
    Press(SearchButton);
  }
  // A search of every id at every setting started, and its first probes:
  // events dispatched one by one, as the event loop takes them.
  void StartLongSearch() {
    Type(SearchIdsField, "1-247");
    TkSetState(SearchAllSettingsCheck, 1);
    TkSetState(SearchStopCheck, 0);
    static_cast<QAbstractButton*>(TkWidget(SearchButton))->click();
    for (int taken = 0; taken < 5;) {
      TkEvent event;
      if (TkPollEvent(event)) {
        DispatchEvent(event);
        ++taken;
      } else {
        QThread::msleep(1);
      }
    }
  }
  // The event loop until the search has ended; false after 30 s.
  bool RunToEnd() {
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (SearchRunning()) {
      if (Clock::now() > until) return false;
      Pump();
      QThread::msleep(1);
    }
    return true;
  }
  // The port's line is the one it was opened with.
  void ExpectOwnLine() {
    const SerialLine line = SerialLineOf(PortHandle);
    EXPECT_EQ(line.baudRate, 9600);
    EXPECT_EQ(line.parity, kParityNone);
    EXPECT_EQ(line.stopBits, 1.0f);
  }
  static size_t CountStarting(const Lines& log, const std::string& head) {
    return size_t(std::count_if(log.begin(), log.end(),
                                [&](const std::string& line) { return line.rfind(head, 0) == 0; }));
  }

  std::unique_ptr<Simulator> simulator_;
};

TEST_F(SearchTest, TheTabHasItsControlsWithTheirStartValues) {
  EXPECT_EQ(TkItemText(ModePanel, 3), "&Suchlauf");
  EXPECT_EQ(TkGetText(SearchIdsField), "1-247");
  EXPECT_EQ(TkGetState(SearchAllSettingsCheck), 0);
  EXPECT_EQ(TkGetState(SearchStopCheck), 1);
  EXPECT_EQ(TkGetState(SearchWaitSpin), 100);
  EXPECT_EQ(TkGetText(SearchButton), "Suchen");
  EXPECT_EQ(TkGetText(SearchProgress), "");
  EXPECT_EQ(TkColumnCount(SearchResultList), 5);
  EXPECT_EQ(TkColumnTitle(SearchResultList, 4), "Gerät");
  for (int id : {SearchIdsField, SearchAllSettingsCheck, SearchStopCheck, SearchWaitSpin,
                 SearchButton, ApplyFoundButton, IdentifyButton, DiagnoseButton}) {
    EXPECT_FALSE(TkGetTooltip(id).empty()) << id;
  }
}

TEST_F(SearchTest, WithoutAPortOrWithAnIdListItRefusesAndSendsNothing) {
  Type(SearchIdsField, "1-10");
  Press(SearchButton);
  EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Hinweis", "Bitte zuerst den Port öffnen."}}));
  // Enter in the id field searches as the button does.
  ShownBoxes.clear();
  QTest::keyClick(TkWidget(SearchIdsField), Qt::Key_Return);
  Pump();
  EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Hinweis", "Bitte zuerst den Port öffnen."}}));
  PtySlave line;
  OpenPortThroughWindow(line.Path());
  for (const char* ids : {"", "0-5", "5-1", "1,x"}) {
    ShownBoxes.clear();
    Type(SearchIdsField, ids);
    Press(SearchButton);
    ASSERT_EQ(ShownBoxes.size(), 1u) << ids;
    EXPECT_EQ(ShownBoxes[0].title, "Hinweis");
    EXPECT_FALSE(SearchRunning());
  }
  Pump();
  EXPECT_TRUE(line.Requests().empty());
  EXPECT_TRUE(LogTexts().empty());
}

// Two slaves at 19200 8E1 among settings that garble or stay silent: both
// found there, each with its identity, the others not; the port back at
// its own line.
TEST_F(SearchTest, FindsEachSlaveAtItsSettingsAndNamesIt) {
  Start({"--line-check", "--baud", "19200", "--parity", "even", "--ids", "3,17", "--identity",
         "ACME;Pump 7;2.1"});
  Search("3, 17, 30", true, false);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Rows(SearchResultList), (Lines{"3\n19200\n8E1\nFC03 OK\nACME, Pump 7, 2.1",
                                           "17\n19200\n8E1\nFC03 OK\nACME, Pump 7, 2.1"}));
  const Lines log = LogTexts();
  EXPECT_EQ(CountStarting(log, "Suchlauf: Slave 3 antwortet bei 19200 Baud, 8E1 (FC03 OK)."), 1u);
  EXPECT_EQ(CountStarting(log, "Suchlauf: Slave 17 antwortet bei 19200 Baud, 8E1 (FC03 OK)."), 1u);
  EXPECT_EQ(CountStarting(log, "    Hersteller: ACME"), 2u);
  // The first probe, 9600 8E1 from the port's 9600 8N1, changes the parity
  // alone: the pseudo-terminal takes it as it takes every other setting.
  EXPECT_EQ(CountStarting(log, "Suchlauf: Der Port nimmt"), 0u);
  // Only the finds' frames are logged: two reads, and the identifications.
  EXPECT_EQ(CountStarting(log, "TX (8 B): "), 2u);
  EXPECT_EQ(CountStarting(log, "Suchlauf beendet: "), 1u);
  EXPECT_NE(log.back().find("2 Geräte gefunden"), std::string::npos) << log.back();
  // The bar is full at the end and counts what the summary counts.
  const std::string sent = log.back().substr(std::string("Suchlauf beendet: ").size(),
                                             log.back().find(" Anfragen") - 18);
  EXPECT_EQ(TkGetText(SearchProgress).rfind(sent + " von " + sent + " Anfragen \u2013 ", 0), 0u)
      << TkGetText(SearchProgress);
  EXPECT_EQ(TkGetText(SearchButton), "Suchen");
  ExpectOwnLine();
  EXPECT_TRUE(ShownBoxes.empty());
}

// In ASCII the search tries 7 data bits too: an ASCII slave at 19200 7E1 is
// found there, its frames logged as characters; the port's line, its data
// bits included, is put back at the end, and "Übernehmen" takes the data
// bits over with the rest.
TEST_F(SearchTest, InAsciiTheSevenBitSettingsAreSearchedToo) {
  ChooseMenuItem("Modbus ASCII");
  Start({"--ascii", "--line-check", "--baud", "19200", "--parity", "even", "--data-bits", "7",
         "--ids", "3"});
  Search("1-5", true, true);
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(Rows(SearchResultList).size(), 1u);
  EXPECT_EQ(Rows(SearchResultList)[0].rfind("3\n19200\n7E1\nFC03 OK\n", 0), 0u)
      << Rows(SearchResultList)[0];
  const Lines log = LogTexts();
  EXPECT_EQ(CountStarting(log, "Suchlauf: Slave 3 antwortet bei 19200 Baud, 7E1 (FC03 OK)."), 1u);
  EXPECT_EQ(CountStarting(log, "TX (17 Z): :030300000001F9\u240D\u240A"), 1u);
  ExpectOwnLine();
  EXPECT_EQ(SerialLineOf(PortHandle).dataBits, 8);
  TkSetState(SearchResultList, 0);
  Press(ApplyFoundButton);
  EXPECT_EQ(TkGetText(DataBitsCombo), "7");
  EXPECT_EQ(TkGetText(StatusLabel),
            "Status: Offen (" + simulator_->Path() + " @ 19200 Baud, 7E1, ASCII)");
}

TEST_F(SearchTest, TheFirstFindEndsTheSearchWhenAsked) {
  Start({"--line-check", "--baud", "38400", "--stop-bits", "2", "--ids", "5,6"});
  Search("1-10", true, true);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Rows(SearchResultList).size(), 1u);
  EXPECT_EQ(Rows(SearchResultList)[0].substr(0, 12), "5\n38400\n8N2\n");
  EXPECT_NE(LogTexts().back().find("1 Gerät gefunden"), std::string::npos);
  ExpectOwnLine();
}

TEST_F(SearchTest, AnExceptionIsAFindAndTheReadTypeIsWhatIsAsked) {
  Start({"--only-input-registers", "--slave-id", "9"});
  Search("8-9", false, false);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Rows(SearchResultList).at(0).rfind("9\n9600\n8N1\nException 01\n", 0), 0u);
  Choose(ReadTypeCombo, "Input (FC 04)");
  Search("9", false, false);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Rows(SearchResultList).at(0).rfind("9\n9600\n8N1\nFC04 OK\n", 0), 0u);
}

// An answer that comes in pieces, with pauses far longer than the silence
// that ends a probe's other bytes, as an adapter or a busy machine may hand
// it over, is a find: no pause cuts the answer of the slave asked.
TEST_F(SearchTest, AnAnswerInPiecesIsAFind) {
  Start({"--ids", "5", "--fault", "split=20"});
  Search("4-5", false, false);
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(Rows(SearchResultList).size(), 1u);
  EXPECT_EQ(Rows(SearchResultList)[0].rfind("5\n9600\n8N1\nFC03 OK\n", 0), 0u);
}

// A row chosen during the search stays chosen while finds are added.
TEST_F(SearchTest, TheListKeepsItsSelectionWhileItGrows) {
  Start({"--ids", "3,17"});
  Type(SearchIdsField, "1-20");
  TkSetState(SearchStopCheck, 0);
  static_cast<QAbstractButton*>(TkWidget(SearchButton))->click();
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (Rows(SearchResultList).empty() && Clock::now() < until) {
    TkEvent event;
    if (TkPollEvent(event)) DispatchEvent(event);
  }
  ASSERT_TRUE(SearchRunning());
  TkSetState(SearchResultList, 0);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Rows(SearchResultList).size(), 2u);
  EXPECT_EQ(TkGetState(SearchResultList), 0);
}

// A setting the port does not take (here a driver without two stop bits) is
// left out with a line in the log, and its probes are neither sent nor
// counted.
TEST_F(SearchTest, ASettingThePortRefusesIsLeftOut) {
  DriverDouble driver;
  Driver.dropsFlags = CSTOPB;
  simulator_ = std::make_unique<Simulator>(
      std::vector<std::string>{"--line-check", "--baud", "19200", "--slave-id", "5"});
  ASSERT_FALSE(simulator_->Path().empty());
  TkSetState(TimeoutSpin, 300);
  Choose(BaudCombo, "19200");
  OpenPortThroughWindow(simulator_->Path());
  TkSetState(SearchWaitSpin, kProbeWaitMs);
  Search("5", true, true);
  ASSERT_TRUE(RunToEnd());
  const Lines log = LogTexts();
  EXPECT_EQ(CountStarting(log, "Suchlauf: Der Port nimmt 9600 Baud, 8N2 nicht an."), 1u);
  EXPECT_EQ(Rows(SearchResultList).at(0).rfind("5\n19200\n8E1\n", 0), 0u);
  // 9600 8E1, then 19200 8E1.
  EXPECT_EQ(log.back().rfind("Suchlauf beendet: 2 Anfragen, 1 Gerät gefunden, ", 0), 0u)
      << log.back();
}

// Every way a search ends leaves the port's own line, the button's caption
// and one summary line; a closed port stays closed.
TEST_F(SearchTest, EachStopEndsTheSearchAfterTheProbeInFlight) {
  Start({"--line-check", "--baud", "1200", "--ids", "200"});
  const struct {
    const char* name;
    std::function<void()> stop;
    bool portOpen;
  } cases[] = {
      {"Abbrechen", [] { Press(SearchButton); }, true},
      {"Lesen", [] { Press(ReadButton); }, true},
      {"Gerät identifizieren", [] { Press(IdentifyButton); }, true},
      {"Schließen", [] { Press(CloseButton); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!PortIsOpen()) Press(OpenButton);
    TkClearItems(LogView);
    StartLongSearch();
    ASSERT_TRUE(SearchRunning());
    c.stop();
    EXPECT_FALSE(SearchRunning());
    EXPECT_FALSE(TkTimerRunning(SearchTimer));
    EXPECT_EQ(TkGetText(SearchButton), "Suchen");
    EXPECT_EQ(CountStarting(LogTexts(), "Suchlauf beendet: "), 1u);
    EXPECT_EQ(PortIsOpen(), c.portOpen);
    if (c.portOpen) ExpectOwnLine();
  }
  Press(OpenButton);
  StartLongSearch();
  ASSERT_TRUE(SearchRunning());
  EXPECT_FALSE(DispatchEvent({TkEventKind::Close, MainWindow, 0, 0}));
  EXPECT_FALSE(SearchRunning());
}

// "Übernehmen" and a double click set the row's settings and reopen the
// port with them, which then reads the slave.
TEST_F(SearchTest, AFindTakenOverReadsTheSlave) {
  Start({"--line-check", "--baud", "57600", "--parity", "odd", "--ids", "4"});
  Search("4", true, true);
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(Rows(SearchResultList).size(), 1u);
  ShownBoxes.clear();
  Press(ApplyFoundButton);
  EXPECT_EQ(ShownBoxes,
            (std::vector<ShownBox>{{"Hinweis", "Bitte zuerst eine Zeile der Liste wählen."}}));
  TkSetState(SearchResultList, 0);
  Press(ApplyFoundButton);
  EXPECT_EQ(TkGetText(BaudCombo), "57600");
  EXPECT_EQ(TkGetText(ParityCombo), "Odd");
  EXPECT_EQ(TkGetText(StopBitsCombo), "1");
  EXPECT_EQ(TkGetState(SlaveIdSpin), 4);
  EXPECT_EQ(SerialLineOf(PortHandle).baudRate, 57600);
  EXPECT_EQ(CountStarting(LogTexts(), "Port geöffnet"), 1u);
  TkClearItems(LogView);
  Press(ReadButton);
  EXPECT_EQ(CountStarting(LogTexts(), "OK: FC03"), 1u);
  // A double click on the row does the same.
  Choose(BaudCombo, "9600");
  Press(OpenButton);
  TkClearItems(LogView);
  TkSetState(ModePanel, 3);
  auto* list = static_cast<QTreeWidget*>(TkWidget(SearchResultList));
  const QRect row = list->visualItemRect(list->topLevelItem(0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
  Pump();
  EXPECT_EQ(TkGetText(BaudCombo), "57600");
  EXPECT_EQ(CountStarting(LogTexts(), "Port geöffnet"), 1u);
}

// Over the network: through a device server with the COM port option the
// settings are searched as on a serial line; a device server without it, a
// Modbus TCP gateway and a server over UDP (RTU or MBAP in its datagrams)
// have no settings to search, so the ids alone are probed, and rows and log
// lines name no setting. A gateway's exception 0B for an id without a slave
// is no find, and an answer in pieces with pauses longer than a silence that
// ends one on a line is taken whole.
TEST_F(SearchTest, OverTheNetworkTheSettingsWhereTheServerTakesThem) {
  const struct {
    std::vector<std::string> args;
    Lines rows;
    const char* found;  /* the log line of the find of slave 3 */
    const char* probes; /* the summary's count */
  } cases[] = {
      {{"--rfc2217", "0", "--line-check", "--baud", "19200", "--parity", "even"},
       {"3\n19200\n8E1\nFC03 OK\nACME, Pump 7, 2.1"},
       "Suchlauf: Slave 3 antwortet bei 19200 Baud, 8E1 (FC03 OK).",
       "Suchlauf beendet: "},
      {{"--modbus-tcp", "0"},
       {"3\n\n\nFC03 OK\nACME, Pump 7, 2.1"},
       "Suchlauf: Slave 3 antwortet (FC03 OK).",
       "Suchlauf beendet: 2 Anfragen, 1 Gerät gefunden, "},
      {{"--tcp", "0", "--fault", "split=30"},
       {"3\n\n\nFC03 OK\nACME, Pump 7, 2.1"},
       "Suchlauf: Slave 3 antwortet (FC03 OK).",
       "Suchlauf beendet: 2 Anfragen, 1 Gerät gefunden, "},
      {{"--udp", "0"},
       {"3\n\n\nFC03 OK\nACME, Pump 7, 2.1"},
       "Suchlauf: Slave 3 antwortet (FC03 OK).",
       "Suchlauf beendet: 2 Anfragen, 1 Gerät gefunden, "},
      {{"--modbus-udp", "0"},
       {"3\n\n\nFC03 OK\nACME, Pump 7, 2.1"},
       "Suchlauf: Slave 3 antwortet (FC03 OK).",
       "Suchlauf beendet: 2 Anfragen, 1 Gerät gefunden, "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--ids", "3", "--identity", "ACME;Pump 7;2.1"});
    Start(args);
    TkClearItems(LogView);
    Search("2-3", true, false);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Rows(SearchResultList), c.rows);
    const Lines log = LogTexts();
    EXPECT_EQ(CountStarting(log, c.found), 1u);
    EXPECT_EQ(CountStarting(log, c.probes), 1u) << log.back();
    EXPECT_EQ(CountStarting(log, "Suchlauf: Der Port nimmt"), 0u);
    Press(CloseButton);
  }
}

// A slave at 19200 baud that answers each probe of FC 03 to id 9 with a
// frame of one shape, and the identification with exception 01: a find is
// listed at each of the three settings at 19200 baud; any other frame is
// heard there alone, so that the full pass goes to those three settings as
// after a find, and is not listed.
TEST_F(SearchTest, OnlyAWellFormedAnswerIsListedAndAnyFrameSteersTheFullPass) {
  const struct {
    const char* name;
    std::vector<uint8_t> frame;
    Lines rows; /* their first four cells */
    const char* summary;
  } cases[] = {
      {"answer",
       WithCrc({0x09, 0x03, 0x02, 0x00, 0x2A}),
       {"9\n19200\n8E1\nFC03 OK", "9\n19200\n8N2\nFC03 OK", "9\n19200\n8O1\nFC03 OK"},
       "Suchlauf beendet: 27 Anfragen, 3 Geräte gefunden, "},
      {"another function's frame",
       WithCrc({0x09, 0x41, 0x00}),
       {},
       "Suchlauf beendet: 27 Anfragen, 0 Geräte gefunden, "},
      {"byte count 4",
       WithCrc({0x09, 0x03, 0x04, 0x00, 0x2A}),
       {},
       "Suchlauf beendet: 27 Anfragen, 0 Geräte gefunden, "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtySlave slave;
    ASSERT_TRUE(slave.Ok());
    slave.SetResponder([&](const std::vector<uint8_t>& request) -> std::optional<Reply> {
      if (request[0] != 9 || slave.Line().baudRate != 19200) return std::nullopt;
      if (request[1] != 3) return Reply{WithCrc({0x09, uint8_t(request[1] | 0x80), 0x01})};
      return Reply{c.frame};
    });
    TkSetState(TimeoutSpin, 300);
    Choose(BaudCombo, "4800");
    OpenPortThroughWindow(slave.Path());
    TkSetState(SearchWaitSpin, 150);
    Search("9, 20", true, false);
    ASSERT_TRUE(RunToEnd());
    Lines rows;
    for (const std::string& row : Rows(SearchResultList))
      rows.push_back(row.substr(0, row.rfind('\n')));
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(LogTexts().back().rfind(c.summary, 0), 0u) << LogTexts().back();
    Press(CloseButton);
  }
}

// The port gone during a probe or between two, a pseudo-terminal's or an
// RFC 2217 server's: the search ends there with the line and the box of a
// read that meets it, its own last line says that it ended early and why,
// and the port is closed before the box shows. The settings after it are
// not called refused.
TEST_F(SearchTest, AVanishedPortEndsTheSearchWithItsReason) {
  const struct {
    const char* name;
    bool pty;
    bool allSettings; /* one id, each probe at another setting; else ids 1-5 at the port's */
    bool duringProbe;
    int64_t before; /* probes done when it goes */
    const char* last;
  } cases[] = {
      {"pty, during a probe", true, false, true, 1,
       "Suchlauf abgebrochen: Port getrennt nach 2 Anfragen, 1 Gerät gefunden."},
      {"pty, between two probes", true, true, false, 2,
       "Suchlauf abgebrochen: Port getrennt nach 2 Anfragen, 2 Geräte gefunden."},
      {"rfc2217, during a probe", false, false, true, 1,
       "Suchlauf abgebrochen: Port getrennt nach 2 Anfragen, 1 Gerät gefunden."},
      {"rfc2217, between two probes", false, true, false, 2,
       "Suchlauf abgebrochen: Port getrennt nach 2 Anfragen, 2 Geräte gefunden."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Slave 1 answers at every setting.
    auto line = c.pty ? std::make_unique<VanishingLine>()
                      : std::make_unique<VanishingLine>(std::vector<std::string>{});
    if (c.pty) {
      line->Pty()->SetResponder([](const std::vector<uint8_t>& request) -> std::optional<Reply> {
        if (request[0] != 1) return std::nullopt;
        return RegisterAnswer(request, [](uint16_t address) { return address; });
      });
    }
    TkSetState(TimeoutSpin, 300);
    Choose(BaudCombo, "4800");
    OpenPortThroughWindow(line->Path());
    TkSetState(SearchWaitSpin, c.duringProbe ? 1000 : kProbeWaitMs);
    Type(SearchIdsField, c.allSettings ? "1" : "1-5");
    TkSetState(SearchAllSettingsCheck, c.allSettings ? 1 : 0);
    TkSetState(SearchStopCheck, 0);
    ShownBoxes.clear();
    StatusWhenBoxShown.clear();
    static_cast<QAbstractButton*>(TkWidget(SearchButton))->click();
    ASSERT_TRUE(DispatchUntil([&] { return SearchRunning() && ::Search.probes >= c.before; }));
    if (c.duringProbe) {
      line->VanishAfter(150);
    } else {
      line->Vanish();
    }
    ASSERT_TRUE(RunToEnd());
    ExpectEndedByPortGone(c.last, "Suchlauf beendet");
  }
}

// A device that tells basic conformity (81: with single access) is asked
// for the basic stream alone; one that tells regular conformity (82) for
// the regular objects too, from the vendor URL on.
TEST_F(SearchTest, IdentifyAsksForTheRegularObjectsOnlyWhereTheConformityHasThem) {
  const struct {
    const char* identity;
    size_t requests;
    const char* last;
  } cases[] = {
      {"ACME;Pump 7;2.1", 1, "    Version: 2.1"},
      {"ACME;Pump 7;2.1;acme.example", 2, "    Hersteller-URL: acme.example"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identity);
    Start({"--identity", c.identity});
    TkClearItems(LogView);
    Press(IdentifyButton);
    const Lines log = LogTexts();
    EXPECT_EQ(CountStarting(log, "TX ("), c.requests);
    EXPECT_EQ(log.back(), c.last);
    Press(CloseButton);
  }
}

TEST_F(SearchTest, IdentifyAsksFunction43ThenFunction17) {
  Start({"--no-device-id", "--slave-id", "1", "--identity", "ACME;Pump 7;2.1"});
  Press(IdentifyButton);
  const Lines log = LogTexts();
  EXPECT_EQ(CountStarting(log, "! Modbus-Exception (FC43/14): ILLEGAL FUNCTION (01)"), 1u);
  EXPECT_EQ(CountStarting(log,
                          "    Server-ID (FC 17): 01 FF 41 43 4D 45 20 50 75 6D 70 20 37 "
                          "(\u201EACME Pump 7\u201C), läuft"),
            1u);
}

}  // namespace
