// The tab "Datenpunkte" through the window, against the simulator with
// several slaves: rows from the fields, a round in as few requests as the
// plan gives, the log it keeps, a group split where the slave refuses it,
// failed rows, the cycle, writes from the list per kind, and list files.
#include <gtest/gtest.h>

#include <QThread>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include "commands/control_ids.h"
#include "commands/point_list.h"
#include "commands/point_list_file.h"
#include "commands/point_rounds.h"
#include "commands/trend_commands.h"
#include "tests/simulator_process.h"
#include "tests/ui_test_support.h"
#include "toolkit/plot_view.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

class PointsTest : public ToolTest {
 protected:
  void Start(std::vector<std::string> args) {
    folder_ =
        std::filesystem::temp_directory_path() / ("varlona-points-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    requestLog_ = (folder_ / "requests").string();
    std::filesystem::remove(requestLog_);
    args.insert(args.end(), {"--log", requestLog_});
    simulator_ = std::make_unique<Simulator>(args);
    ASSERT_FALSE(simulator_->Path().empty());
    TkSetState(TimeoutSpin, 200);
    OpenPortThroughWindow(simulator_->Path());
    TkSetState(ModePanel, 5);
  }
  void TearDown() override {
    ToolTest::TearDown();
    std::filesystem::remove_all(folder_);
  }

  // A row from the fields, as the operator types it; the area and the
  // format by their captions.
  void Add(const std::string& name, int slave, const std::string& address,
           const std::string& format = "Hex / Dezimal", const std::string& factor = "1",
           const std::string& unit = "", const std::string& area = "Holding (FC 03)") {
    Type(PointNameField, name);
    TkSetState(PointSlaveSpin, slave);
    Choose(PointAreaCombo, area);
    Type(PointAddressField, address);
    Choose(PointFormatCombo, format);
    Type(PointFactorField, factor);
    Type(PointUnitField, unit);
    Pump();
    Press(AddPointButton);
  }
  // "Einmal lesen", and the event loop until the round has ended.
  void ReadOnce() {
    Press(ReadPointsButton);
    RunWhile([] { return PointRoundRunning(); });
  }
  // The event loop while busy holds; false after 10 s.
  bool RunWhile(const std::function<bool()>& busy) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (busy()) {
      if (Clock::now() > until) return false;
      QThread::msleep(1);
      Pump();
    }
    return true;
  }
  // Every request the simulator has seen.
  Lines AllRequests() {
    std::ifstream in(requestLog_);
    Lines all;
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  }
  // The requests since the last call.
  Lines NewRequests() {
    const Lines all = AllRequests();
    Lines fresh(all.begin() + long(std::min(seen_, all.size())), all.end());
    seen_ = all.size();
    return fresh;
  }
  // The "Wert" cells of the rows.
  Lines Values() {
    Lines values;
    for (int row = 0; row < TkItemCount(PointList); ++row) {
      values.push_back(RowCells(TkItemText(PointList, row))[5]);
    }
    return values;
  }
  static Lines RowCells(const std::string& row) {
    Lines cells;
    std::stringstream in(row);
    for (std::string cell; std::getline(in, cell, '\n');) cells.push_back(cell);
    return cells;
  }

  std::filesystem::path folder_;
  std::string requestLog_;
  size_t seen_ = 0;
  std::unique_ptr<Simulator> simulator_;
};

TEST_F(PointsTest, RowsFromTheFieldsAndBack) {
  Start({"--ids", "1"});
  // A PLC number sets the table; the list names the point's PLC number.
  Add("Spannung", 7, "300101", "Vorzeichenbehaftet (16 Bit)", "0,1", "V");
  Add("Pumpe", 2, "0x0004");
  EXPECT_EQ(Rows(PointList),
            (Lines{"Spannung\n7\n300101\n100\nVorzeichenbehaftet (16 Bit)\n\nV\n\n0",
                   "Pumpe\n2\n000004\n3\n\n\n\n\n0"}));
  // Selecting a row fills the fields with it; bits take no format or factor.
  TkSetState(PointList, 0);
  Pump();
  EXPECT_EQ(TkGetText(PointNameField), "Spannung");
  EXPECT_EQ(TkGetState(PointSlaveSpin), 7);
  EXPECT_EQ(TkGetText(PointAreaCombo), "Input (FC 04)");
  EXPECT_EQ(TkGetText(PointAddressField), "100");
  EXPECT_EQ(TkGetText(PointFactorField), "0,1");
  EXPECT_TRUE(TkWidget(PointFormatCombo)->isEnabled());
  TkSetState(PointList, 1);
  Pump();
  EXPECT_EQ(TkGetText(PointAreaCombo), "Coils (FC 01)");
  EXPECT_FALSE(TkWidget(PointFormatCombo)->isEnabled());
  EXPECT_FALSE(TkWidget(PointFactorField)->isEnabled());
  // "Ändern" puts the fields into the selected row.
  Type(PointNameField, "Pumpe 2");
  Type(PointAddressField, "$10");
  Press(ChangePointButton);
  EXPECT_EQ(Rows(PointList)[1], "Pumpe 2\n2\n000017\n16\n\n\n\n\n0");
  // What the fields refuse comes as a note, and no row.
  ShownBoxes.clear();
  Type(PointNameField, "Zu weit");
  Type(PointAddressField, "70000");
  Press(AddPointButton);
  EXPECT_EQ(ShownBoxes,
            (std::vector<ShownBox>{{"Hinweis", "Adresse 70000 liegt außerhalb 0\u201365535."}}));
  EXPECT_EQ(TkItemCount(PointList), 2);
  // "Entfernen" takes the selected rows out.
  TkSelectAll(PointList);
  Press(RemovePointsButton);
  EXPECT_EQ(TkItemCount(PointList), 0);
  EXPECT_TRUE(PointRows.empty());
}

TEST_F(PointsTest, TheReadTabsBlockTakenOverAsRows) {
  Start({"--ids", "1"});
  TkSetState(SlaveIdSpin, 4);
  Type(ReadAddressField, "10");
  Type(ReadCountField, "5");
  Choose(FormatCombo, "32 Bit Gleitkomma (CDAB)");
  Press(TakeOverReadButton);
  // One row per value: a pair each, the odd last register left out.
  EXPECT_EQ(Rows(PointList),
            (Lines{"Register 10\n4\n400011\n10\n32 Bit Gleitkomma (CDAB)\n\n\n\n0",
                   "Register 12\n4\n400013\n12\n32 Bit Gleitkomma (CDAB)\n\n\n\n0"}));
  Choose(ReadTypeCombo, "Coils (FC 01)");
  Type(ReadCountField, "2");
  Press(TakeOverReadButton);
  EXPECT_EQ(Rows(PointList)[3], "Coil 11\n4\n000012\n11\n\n\n\n\n0");
}

// Three slaves, seven points, three requests: each slave's neighbours and
// the gap between them read in one, the input register apart. A round that
// changes nothing adds no line to the log.
TEST_F(PointsTest, ARoundReadsEachGroupInOneRequestAndLogsOnlyWhatChanged) {
  Start({"--ids", "1-3", "--own-maps", "--count-up", "2"});
  Add("Status", 1, "0");
  Add("Zähler", 1, "2");
  Add("Drehzahl", 1, "400011", "32 Bit ganzzahlig (ABCD)");
  Add("Pumpe", 2, "000002");
  Add("Ventil", 2, "000004");
  Add("Druck", 3, "3x0001", "Hex / Dezimal", "0,5", "bar");
  Add("Temperatur", 3, "400006", "Vorzeichenbehaftet (16 Bit)", "0,1", "°C");
  NewRequests();
  ReadOnce();
  EXPECT_EQ(NewRequests(), (Lines{"01 03 00 00 00 0C 45 CF", "02 01 00 01 00 03 2D F8",
                                  "03 03 00 05 00 01 95 E9", "03 04 00 00 00 01 30 28"}));
  // Each slave's own: holding N of slave S holds 1000 (S - 1) + N, input N
  // 65535 - N past that; coils are on where odd.
  EXPECT_EQ(Values(), (Lines{"$0000 (0)", "$0002 (2)", "655371", "1", "1", "999,5", "200,5"}));
  const Lines log = LogTexts();
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[0], "TX (8 B): 01 03 00 00 00 0C 45 CF");
  EXPECT_EQ(log[1].substr(0, 14), "RX (29 B): 01 ");
  // Again: only the counting register's request changed.
  TkClearItems(LogView);
  ReadOnce();
  EXPECT_EQ(Values()[1], "$0003 (3)");
  ASSERT_EQ(LogTexts().size(), 2u);
  EXPECT_EQ(LogTexts()[0], "TX (8 B): 01 03 00 00 00 0C 45 CF");
  EXPECT_TRUE(std::regex_match(
      TkGetText(PointStatsLabel),
      std::regex(R"(Runde: 7 Datenpunkte in 4 Anfragen, \d+ ms; Antwortzeit Median \d+,\d ms, )"
                 R"(95 % \d+,\d ms, max \d+,\d ms)")))
      << TkGetText(PointStatsLabel);
}

// The slave refuses register 5: the group of 4 and 6 that reads it along
// is split, logged once, and its rows read alone for the rest of the run.
TEST_F(PointsTest, AGroupTheSlaveRefusesIsSplitOnceForTheRun) {
  Start({"--ids", "1", "--exception-at", "5"});
  Add("Vier", 1, "4");
  Add("Sechs", 1, "6");
  NewRequests();
  TkSetState(PointIntervalSpin, 50);
  TkSetState(PointCyclicCheck, 1);
  Pump();
  ASSERT_TRUE(RunWhile([&] { return AllRequests().size() < 9; }));
  TkSetState(PointCyclicCheck, 0);
  Pump();
  EXPECT_EQ(Values(), (Lines{"$0004 (4)", "$0006 (6)"}));
  const Lines log = LogTexts();
  const auto split = std::count_if(log.begin(), log.end(), [](const std::string& line) {
    return line.find("weist die Anfrage") != std::string::npos;
  });
  EXPECT_EQ(split, 1);
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "    Slave 1 weist die Anfrage über 3 Register ab 0x0004 (4) ab: 2 "
                      "Datenpunkte werden von nun an einzeln gelesen."),
            log.end());
  EXPECT_EQ(Rows(PointList)[0].substr(Rows(PointList)[0].rfind('\n') + 1), "0");
  EXPECT_FALSE(TkRowGreyed(PointList, 0));
}

// A slave that does not answer: its row grey with the reason in its
// tooltip and its failures counted; the others read on.
TEST_F(PointsTest, ARowWhoseReadFailedIsGreyWithTheReason) {
  Start({"--ids", "1"});
  Add("Da", 1, "3");
  Add("Fort", 9, "3");
  ReadOnce();
  ReadOnce();
  EXPECT_FALSE(TkRowGreyed(PointList, 0));
  EXPECT_TRUE(TkRowGreyed(PointList, 1));
  EXPECT_EQ(TkItemTooltip(PointList, 1), "Antwort zu kurz / Timeout (FC03/04).");
  EXPECT_EQ(RowCells(Rows(PointList)[1]).back(), "1");
  EXPECT_EQ(Values(), (Lines{"$0003 (3)", ""}));
  EXPECT_NE(TkGetText(PointStatsLabel).find("in 2 Anfragen (1 fehlgeschlagen)"), std::string::npos);
  // The way to the cause once in a run of failures.
  TkClearItems(LogView);
  NewRequests();
  TkSetState(PointIntervalSpin, 50);
  TkSetState(PointCyclicCheck, 1);
  Pump();
  ASSERT_TRUE(RunWhile([&] { return AllRequests().size() < seen_ + 6; }));
  TkSetState(PointCyclicCheck, 0);
  Pump();
  const Lines log = LogTexts();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "    Hinweis: Keine Antwort \u2013 \u201EDiagnose\u201C im Tab "
                       "\u201ESuchlauf\u201C sucht die Ursache."),
            1);
}

// Each kind is written with its function, in its format and scaling, and
// read back at once; what is only read refuses.
TEST_F(PointsTest, WritesFromTheListPerKind) {
  Start({"--ids", "1-2"});
  Add("Sollwert", 1, "10", "Hex / Dezimal", "0,1", "V");
  Add("Frequenz", 2, "20", "32 Bit Gleitkomma (CDAB)");
  Add("Freigabe", 2, "000001");
  Add("Messwert", 1, "300001");
  Add("Zähler", 1, "30", "64 Bit ohne Vorzeichen (ABCDEFGH)");
  Add("Name", 1, "40", "Text");
  struct Case {
    int row;
    const char* typed;
    Lines requests;
    const char* value;
  } cases[] = {
      {0, "12,3", {"01 06 00 0A 00 7B E9 EB", "01 03 00 0A 00 01 A4 08"}, "12,3"},
      {1, "50,5", {"02 10 00 14 00 02 04 00 00 42 4A 4D 43", "02 03 00 14 00 02 84 3C"}, "50,5"},
      {2, "1", {"02 05 00 00 FF 00 8C 09", "02 01 00 00 00 01 FD F9"}, "1"},
      // 64 bits and a text: FC 16 of all their registers.
      {4,
       "18446744073709551615",
       {"01 10 00 1E 00 04 08 FF FF FF FF FF FF FF FF DF D6", "01 03 00 1E 00 04 24 0F"},
       "18446744073709551615"},
      {5,
       "Pumpe 3",
       {"01 10 00 28 00 08 10 50 75 6D 70 65 20 33 00 00 00 00 00 00 00 00 00 F2 D9",
        "01 03 00 28 00 08 C4 04"},
       "Pumpe 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    NewRequests();
    TkSetState(PointList, c.row);
    Type(PointValueField, c.typed);
    Press(WritePointButton);
    RunWhile([] { return PointRoundRunning(); });
    EXPECT_EQ(NewRequests(), c.requests);
    EXPECT_EQ(Values()[size_t(c.row)], c.value);
  }
  ShownBoxes.clear();
  TkSetState(PointList, 3);
  Type(PointValueField, "1");
  Press(WritePointButton);
  TkSetState(PointList, 0);
  Type(PointValueField, "7000");
  Press(WritePointButton);
  EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{
                            {"Hinweis", "Input-Register lassen sich nicht schreiben."},
                            {"Hinweis",
                             "Neuer Wert 7000 ergibt mit Faktor 0,1 den Rohwert 70000, außerhalb "
                             "0\u201365535 (Hex / Dezimal)."}}));
  EXPECT_TRUE(NewRequests().empty());
}

// Saved through the dialog, opened again: the same rows, and saved once
// more the same bytes. A file with a bad row is refused whole.
TEST_F(PointsTest, AListSavedOpenedAndSavedAgainIsByteIdentical) {
  Start({"--ids", "1"});
  Add("Drehzahl", 1, "10", "32 Bit Gleitkomma (CDAB)", "1", "1/min");
  Add("Spannung", 7, "300101", "Vorzeichenbehaftet (16 Bit)", "0,1", "V");
  const std::string first = (folder_ / "eins.csv").string();
  const std::string second = (folder_ / "zwei.csv").string();
  SaveAnswers = {first};
  Press(SavePointListButton);
  const std::string saved = FileText(first);
  EXPECT_EQ(saved, std::string(kPointListHeader) +
                       "\nDrehzahl;1;Holding;10;32 Bit Gleitkomma (CDAB);1;1/min\n"
                       "Spannung;7;Input;100;Vorzeichenbehaftet (16 Bit);0,1;V\n");
  TkSelectAll(PointList);
  Press(RemovePointsButton);
  Add("Anderes", 1, "0");
  ShownBoxes.clear();
  SaveAnswers = {first, second};
  Press(OpenPointListButton);
  // Opening replaces the list after asking.
  ASSERT_EQ(ShownBoxes.size(), 1u);
  EXPECT_EQ(ShownBoxes[0].title, "Liste öffnen");
  EXPECT_EQ(TkItemCount(PointList), 2);
  Press(SavePointListButton);
  EXPECT_EQ(FileText(second), saved);

  const std::string bad = (folder_ / "kaputt.csv").string();
  std::ofstream(bad) << "Name;Adresse\nA;1\n\nB;70000\n";
  ShownBoxes.clear();
  SaveAnswers = {bad};
  Press(OpenPointListButton);
  EXPECT_EQ(ShownBoxes,
            (std::vector<ShownBox>{
                {"Hinweis", "Liste nicht geöffnet: " + bad +
                                "\n\nZeile 4: Adresse 70000 liegt außerhalb 0\u201365535"}}));
  EXPECT_EQ(TkItemCount(PointList), 2);
}

// "Register:" of "Verlauf" names data points: each round draws them scaled,
// named with their units and the units on the axis, while the read tab's
// reads draw nothing; a recording takes each request's rows by their names.
TEST_F(PointsTest, TheRoundsDrawTheRowsNamedInVerlaufAndGoIntoTheRecording) {
  Start({"--ids", "1-2", "--count-up", "2"});
  Add("Zähler", 1, "2");
  Add("Temperatur", 2, "400006", "Vorzeichenbehaftet (16 Bit)", "0,1", "°C");
  Type(TrendRegistersField, "Temperatur, Zähler");
  const std::string file = (folder_ / "aufzeichnung.csv").string();
  SaveAnswers = {file};
  TkSetState(RecordCheck, 1);
  Pump();
  ReadOnce();
  ReadOnce();
  Press(ReadButton);
  TkSetState(RecordCheck, 0);
  Pump();

  const TrendStore& store = PlotOf(TrendPlot)->Store();
  ASSERT_EQ(store.series.size(), 3u) << "the two rows and the round trip";
  EXPECT_EQ(store.series[0].unit, "°C");
  EXPECT_EQ(AxisUnits(store, {true, true, true}), "°C");
  const TkPlotTable table = TkPlotVisible(TrendPlot);
  EXPECT_EQ(table.names, (Lines{"Temperatur (°C)", "Zähler"}));
  ASSERT_EQ(table.times.size(), 2u) << "a reading per round, none for the read tab's read";
  EXPECT_DOUBLE_EQ(table.values[0].real, 0.5);
  EXPECT_DOUBLE_EQ(table.values[1].real, 2);
  EXPECT_DOUBLE_EQ(table.values[3].real, 3);

  std::ifstream in(file);
  Lines rows;
  for (std::string line; std::getline(in, line);) rows.push_back(line.substr(line.find(';') + 1));
  ASSERT_EQ(rows.size(), 1u + 4 + 2);
  EXPECT_EQ(rows[1].substr(0, rows[1].rfind(';')), "1;FC03;Zähler;2;2;OK");
  EXPECT_EQ(rows[2].substr(0, rows[2].rfind(';')), "2;FC03;Temperatur;5;0,5 °C;OK");
  EXPECT_EQ(rows[3].substr(0, rows[3].rfind(';')), "1;FC03;Zähler;3;3;OK");
}

// The cycle runs until it is cleared, with its summary; a command of
// another tab that sends ends it first.
TEST_F(PointsTest, TheCycleRunsUntilClearedOrAnotherCommandSends) {
  Start({"--ids", "1"});
  Add("Status", 1, "0");
  TkSetState(PointIntervalSpin, 50);
  TkSetState(PointCyclicCheck, 1);
  Pump();
  ASSERT_TRUE(RunWhile([&] { return AllRequests().size() < 3; }));
  EXPECT_TRUE(PointCycleRunning());
  Press(ReadButton);
  EXPECT_FALSE(PointCycleRunning());
  EXPECT_EQ(TkGetState(PointCyclicCheck), 0);
  const Lines log = LogTexts();
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& line) {
                           return line.rfind("Datenpunkte: zyklisches Lesen beendet nach ", 0) == 0;
                         }),
            log.end());
}

}  // namespace
