// The read tab's watch controls through the window, against a slave on a
// pseudo-terminal: the "Wert" column in its formats, and cyclic reading
// with its counters, its stops, the bold cells and the log it keeps short.
#include "commands/cyclic_read.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QThread>
#include <QTreeWidget>
#include <chrono>
#include <map>
#include <mutex>
#include <regex>
#include <set>

#include "app/event_loop.h"
#include "commands/command_texts.h"
#include "commands/control_ids.h"
#include "commands/save_commands.h"
#include "commands/value_formats.h"
#include "serial/link_settings.h"
#include "tests/frame_support.h"
#include "tests/pty_slave.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

const std::string kNoAnswerHint =
    "    Hinweis: Keine Antwort \u2013 \u201EDiagnose\u201C im Tab \u201ESuchlauf\u201C sucht "
    "die Ursache.";

class WatchTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ASSERT_TRUE(line_.Ok());
    line_.SetResponder([this](const Bytes& request) -> std::optional<Reply> {
      std::lock_guard<std::mutex> lock(mutex_);
      const int n = int(requestTimes_.size()) + 1;
      requestTimes_.push_back(Clock::now());
      if (changeOnRequest_) changeOnRequest_(n, registers_);
      if (silentRequests_.count(n)) return std::nullopt;
      auto answer = RegisterAnswer(request, [this](uint16_t a) { return registers_[a]; });
      if (!answer) return answer;
      // A slave answers its requests in turn: never before its last answer.
      const int64_t delayMs = lateEvery_ > 0 && n % lateEvery_ == 0 ? lateMs_ : answerDelayMs_;
      const Clock::time_point now = Clock::now();
      busyUntil_ = std::max(now + std::chrono::milliseconds(delayMs),
                            busyUntil_ + std::chrono::milliseconds(answerDelayMs_));
      answer->delayMs =
          std::chrono::duration_cast<std::chrono::milliseconds>(busyUntil_ - now).count();
      return answer;
    });
    OpenPortThroughWindow(line_.Path());
  }

  void SetRegister(uint16_t address, uint16_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    registers_[address] = value;
  }
  std::vector<Clock::time_point> RequestTimes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requestTimes_;
  }
  size_t RequestCount() { return RequestTimes().size(); }

  // The event loop for a while, as the tool runs it between reads.
  void RunFor(int64_t ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
      QThread::msleep(1);
      Pump();
    }
  }
  // The loop until the slave has seen count requests; false after 5 s.
  bool RunUntilRequests(size_t count) {
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (RequestCount() < count) {
      if (Clock::now() > until) return false;
      QThread::msleep(1);
      Pump();
    }
    return true;
  }

  void StartCyclic(const std::string& address, const std::string& count) {
    Type(ReadAddressField, address);
    Type(ReadCountField, count);
    TkSetState(IntervalSpin, kMinPollInterval);
    TkSetState(CyclicCheck, 1);
    Pump();
    Press(ReadButton);
  }

  QTreeWidget* List() { return static_cast<QTreeWidget*>(TkWidget(ResultList)); }

  PtySlave line_;
  std::mutex mutex_;
  std::map<uint16_t, uint16_t> registers_;
  std::vector<Clock::time_point> requestTimes_;
  std::set<int> silentRequests_;
  std::function<void(int n, std::map<uint16_t, uint16_t>& registers)> changeOnRequest_;
  int64_t answerDelayMs_ = 0;
  int lateEvery_ = 0; /* every so many requests answered lateMs_ late; 0 none */
  int64_t lateMs_ = 0;
  Clock::time_point busyUntil_;
};

// ---- The "Wert" column ---------------------------------------------------

TEST_F(WatchTest, TheValueColumnFollowsTheFormatWithoutANewRequest) {
  SetRegister(0, 0x4049);
  SetRegister(1, 0x0FDB);
  SetRegister(2, 0xFFFF);
  Type(ReadCountField, "3");
  Press(ReadButton);
  const Lines raw{"0x0000\n0\n$4049\n16457", "0x0001\n1\n$0FDB\n4059", "0x0002\n2\n$FFFF\n65535"};
  EXPECT_EQ(Rows(ResultList), raw);
  EXPECT_EQ(List()->columnCount(), 4);
  const Lines log = LogTexts();

  struct Case {
    const char* format;
    Lines cells; /* the "Wert" cell of each row */
  } cases[] = {
      {"32 Bit Gleitkomma (ABCD)", {"3,141593", "", "\u2014"}},
      {"Vorzeichenbehaftet (16 Bit)", {"16457", "4059", "-1"}},
      {"32 Bit ganzzahlig (CDAB)", {"266027081", "", "\u2014"}},
      {"Binär", {"0100 0000 0100 1001", "0000 1111 1101 1011", "1111 1111 1111 1111"}},
      {"32 Bit ohne Vorzeichen (BADC)", {"1228987151", "", "\u2014"}},
      {"64 Bit ganzzahlig (ABCDEFGH)", {"\u2014", "", ""}},
      {"Text", {"@I\\x0F\u00DB\u00FF\u00FF", "", ""}},
      {"BCD", {"4049", "0???", "????"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Choose(FormatCombo, c.format);
    Pump();
    ASSERT_EQ(List()->columnCount(), 5);
    EXPECT_EQ(List()->headerItem()->text(4).toStdString(), "Wert");
    EXPECT_EQ(List()->columnWidth(4), 150);
    Lines rows;
    for (size_t i = 0; i < raw.size(); ++i) rows.push_back(raw[i] + "\n" + c.cells[i]);
    EXPECT_EQ(Rows(ResultList), rows);
  }
  Choose(FormatCombo, "Hex / Dezimal");
  Pump();
  EXPECT_EQ(List()->columnCount(), 4);
  EXPECT_EQ(Rows(ResultList), raw);
  // Only the one read went out, and the log kept the raw values.
  EXPECT_EQ(RequestCount(), 1u);
  EXPECT_EQ(LogTexts(), log);
}

// The CSV of the results carries the column as it is shown.
TEST_F(WatchTest, TheResultsCsvCarriesTheValueColumnWhenShown) {
  SetRegister(0, 0x4049);
  SetRegister(1, 0x0FDB);
  Press(ReadButton);
  Choose(FormatCombo, "32 Bit Gleitkomma (ABCD)");
  Pump();
  const std::string csv = ResultsCsv();
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "Adresse;Adresse dez.;Hex;Dezimal;Wert (vorzeichenbehaftet);Wert");
  EXPECT_NE(csv.find("\n0x0000;0;$4049;16457;16457;3,141593\n"), std::string::npos) << csv;
  Choose(FormatCombo, "Hex / Dezimal");
  Pump();
  EXPECT_EQ(ResultsCsv().find(";Wert\n"), std::string::npos);
}

TEST_F(WatchTest, AReadInAFormatFillsTheValueColumnAndLogsRawValues) {
  SetRegister(10, 0xBF00);
  Choose(FormatCombo, "32 Bit Gleitkomma (ABCD)");
  Pump();
  Type(ReadAddressField, "10");
  Press(ReadButton);
  EXPECT_EQ(Rows(ResultList), (Lines{"0x000A\n10\n$BF00\n48896\n-0,5", "0x000B\n11\n$0000\n0\n"}));
  EXPECT_EQ(LogTexts().back(), "    0x000A (10) = $BF00 (48896), 0x000B (11) = $0000 (0)");
}

// ---- Cyclic reading -------------------------------------------------------

TEST_F(WatchTest, StartControlsAndTheirPlaces) {
  struct Case {
    int id;
    int x, y, width, height;
  } cases[] = {
      {FormatCombo, 360, 10, 310, 24},
      {CyclicCheck, 470, 40, 85, 24},
      {IntervalSpin, 560, 40, 110, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(TkX(c.id), c.x);
    EXPECT_EQ(TkY(c.id), c.y);
    EXPECT_EQ(TkWidth(c.id), c.width);
    EXPECT_EQ(TkHeight(c.id), c.height);
  }
  // The counters under the result list, as wide as it.
  EXPECT_EQ(TkX(PollStatsLabel), TkX(ResultList));
  EXPECT_EQ(TkY(PollStatsLabel), TkY(ResultList) + TkHeight(ResultList) + 4);
  EXPECT_EQ(TkWidth(PollStatsLabel), 670);
  EXPECT_EQ(TkGetText(PollStatsLabel), "");
  EXPECT_EQ(TkGetState(FormatCombo), 0);
  EXPECT_EQ(TkItemCount(FormatCombo), kValueFormatCount);
  EXPECT_EQ(TkGetState(IntervalSpin), 1000);
  EXPECT_EQ(TkGetText(IntervalSpin), "1000 ms");
  EXPECT_EQ(TkGetState(CyclicCheck), 0);
  EXPECT_EQ(TkGetText(CyclicCheck), "Zyklisch");
  EXPECT_EQ(TkGetTooltip(CyclicCheck), "Lesen wiederholen, bis „Stopp“ gedrückt wird");
  TkSetState(IntervalSpin, 10);
  EXPECT_EQ(TkGetState(IntervalSpin), 50);
  TkSetState(IntervalSpin, 70000);
  EXPECT_EQ(TkGetState(IntervalSpin), 60000);
}

TEST_F(WatchTest, UnchangedAnswersAreCountedNotLogged) {
  SetRegister(0, 7);
  StartCyclic("0", "2");
  EXPECT_EQ(TkGetText(ReadButton), "Stopp");
  ASSERT_TRUE(RunUntilRequests(4));
  Press(ReadButton);
  EXPECT_EQ(TkGetText(ReadButton), "Lesen");
  EXPECT_EQ(LogTexts(),
            (Lines{"TX (8 B): 01 03 00 00 00 02 C4 0B", "RX (9 B): 01 03 04 00 07 00 00 4B F2",
                   "OK: FC03 \u2013 2 Register ab 0x0000 (0)",
                   "    0x0000 (0) = $0007 (7), 0x0001 (1) = $0000 (0)",
                   "Zyklisches Lesen beendet: 4 Anfragen, 0 Fehler, 3 unveränderte Antworten "
                   "nicht protokolliert."}));
  EXPECT_TRUE(
      std::regex_match(TkGetText(PollStatsLabel),
                       std::regex("Zyklus: 4 Anfragen, 0 Fehler, letzte Antwort \\d+,\\d ms")))
      << TkGetText(PollStatsLabel);
  EXPECT_TRUE(ShownBoxes.empty());
  // The label stays until the next start.
  RunFor(120);
  EXPECT_EQ(RequestCount(), 4u);
  EXPECT_EQ(TkGetText(PollStatsLabel).substr(0, 19), "Zyklus: 4 Anfragen,");
}

// Register 0 changes on every second request; register 1 never.
TEST_F(WatchTest, ChangedValuesAreLoggedAndShownInBold) {
  changeOnRequest_ = [](int n, std::map<uint16_t, uint16_t>& registers) { registers[0] = n / 2; };
  StartCyclic("0", "2");
  ASSERT_TRUE(RunUntilRequests(5));
  const size_t requests = RequestCount();
  Press(ReadButton);
  // Reads 1, 2, 4 (and 6) carry new values: 0, 1, 2, 3.
  Lines summaries;
  for (const std::string& line : LogTexts()) {
    if (line.rfind("    0x0000", 0) == 0) summaries.push_back(line.substr(0, 26));
  }
  const size_t changed = requests / 2 + 1;
  ASSERT_EQ(summaries.size(), changed);
  EXPECT_EQ(summaries[1], "    0x0000 (0) = $0001 (1)");
  EXPECT_EQ(LogTexts().back(), "Zyklisches Lesen beendet: " + std::to_string(requests) +
                                   " Anfragen, 0 Fehler, " + std::to_string(requests - changed) +
                                   " unveränderte Antworten nicht protokolliert.");
  // The last read: bold when it changed register 0 (an even request), the
  // value cells of register 0 only.
  const bool lastChanged = requests % 2 == 0;
  EXPECT_EQ(TkCellBold(ResultList, 0, 2), lastChanged);
  EXPECT_EQ(TkCellBold(ResultList, 0, 3), lastChanged);
  for (int column = 0; column < 4; ++column) {
    SCOPED_TRACE(column);
    EXPECT_FALSE(TkCellBold(ResultList, 1, column));
    if (column < 2) {
      EXPECT_FALSE(TkCellBold(ResultList, 0, column));
    }
  }
}

TEST_F(WatchTest, BoldFollowsTheValueColumnToo) {
  changeOnRequest_ = [](int n, std::map<uint16_t, uint16_t>& registers) {
    registers[1] = uint16_t(n);
  };
  Choose(FormatCombo, "32 Bit ganzzahlig (ABCD)");
  StartCyclic("0", "3");
  ASSERT_TRUE(RunUntilRequests(2));
  Press(ReadButton);
  EXPECT_EQ(Rows(ResultList), (Lines{"0x0000\n0\n$0000\n0\n2", "0x0001\n1\n$0002\n2\n",
                                     "0x0002\n2\n$0000\n0\n\u2014"}));
  EXPECT_TRUE(TkCellBold(ResultList, 0, 4));
  EXPECT_FALSE(TkCellBold(ResultList, 0, 2));
  EXPECT_TRUE(TkCellBold(ResultList, 1, 2));
  EXPECT_FALSE(TkCellBold(ResultList, 2, 4));
}

// The registers a read/write read stand in the list as a read's do: a
// cyclic read of them marks what changed since.
TEST_F(WatchTest, ACyclicReadAfterAReadWriteMarksWhatChangedSinceIt) {
  SetRegister(0, 5);
  SetRegister(1, 6);
  Press(ReadWriteButton);
  ASSERT_EQ(Rows(ResultList), (Lines{"0x0000\n0\n$0005\n5", "0x0001\n1\n$0006\n6"}));
  SetRegister(1, 7);
  StartCyclic("0", "2");
  ASSERT_TRUE(RunUntilRequests(2));
  Press(ReadButton);
  EXPECT_FALSE(TkCellBold(ResultList, 0, 2));
  EXPECT_TRUE(TkCellBold(ResultList, 1, 2));
  EXPECT_TRUE(TkCellBold(ResultList, 1, 3));
}

// The paint events of a widget and its children while it lives.
class PaintCounter : public QObject {
 public:
  PaintCounter() { QCoreApplication::instance()->installEventFilter(this); }
  ~PaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
  int Of(const QWidget* widget) const {
    int n = 0;
    for (const auto& [painted, count] : paints_) {
      if (painted == widget || widget->isAncestorOf(painted)) n += count;
    }
    return n;
  }

 private:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      if (auto* widget = qobject_cast<QWidget*>(object)) ++paints_[widget];
    }
    return false;
  }
  std::map<const QWidget*, int> paints_;
};

// Reads whose answers do not change draw neither the settings they read nor
// the list whose cells they set again; a changed value draws the list.
TEST_F(WatchTest, UnchangedReadsRepaintNeitherTheSettingsNorTheList) {
  SetRegister(0, 7);
  StartCyclic("0", "4");
  ASSERT_TRUE(RunUntilRequests(3));
  RunFor(20);
  {
    PaintCounter paints;
    ASSERT_TRUE(RunUntilRequests(7));
    RunFor(20);
    for (int spin : {SlaveIdSpin, TimeoutSpin, IntervalSpin}) {
      EXPECT_EQ(paints.Of(TkWidget(spin)), 0) << spin;
    }
    EXPECT_EQ(paints.Of(List()), 0);
  }
  PaintCounter paints;
  SetRegister(2, 9);
  ASSERT_TRUE(RunUntilRequests(9));
  // A change that comes fast after the list's last paint is painted once
  // the pace of fast changes lets it.
  RunFor(300);
  Press(ReadButton);
  EXPECT_GT(paints.Of(List()), 0);
}

// The counters shortened in their middle are measured again when their
// figures take more room, the label's width or its font change; texts of
// one shape are shortened alike.
TEST_F(WatchTest, ShortenedCountersFollowTheirFiguresWidthAndFont) {
  auto* label = qobject_cast<QLabel*>(TkWidget(PollStatsLabel));
  ASSERT_NE(label, nullptr);
  const auto show = [](const std::string& requests, const std::string& tail) {
    TkSetTextEliding(PollStatsLabel, "Zyklus: " + requests + " Anfragen, 0 Fehler, ",
                     "letzte Antwort", tail);
    return qobject_cast<QLabel*>(TkWidget(PollStatsLabel))->text();
  };
  const QString whole = "Zyklus: 1 Anfragen, 0 Fehler, letzte Antwort 1,2 ms";
  const int wholeWidth = label->fontMetrics().horizontalAdvance(whole);
  label->resize(wholeWidth - 10, label->height());
  const QString first = show("1", " 1,2 ms");
  EXPECT_TRUE(first.contains(QChar(0x2026))) << first.toStdString();
  EXPECT_EQ(show("2", " 3,4 ms"),
            QString(first).replace("1 Anfragen", "2 Anfragen").replace("1,2 ms", "3,4 ms"));
  EXPECT_LT(show("1728000", " 1,2 ms").size(), first.size() + 6);
  EXPECT_EQ(show("1", " 1,2 ms"), first);
  label->resize(wholeWidth + 10, label->height());
  EXPECT_EQ(show("1", " 1,2 ms"), whole);
  QFont larger = label->font();
  larger.setPixelSize(QFontInfo(label->font()).pixelSize() * 5 / 4);
  label->setFont(larger);
  EXPECT_TRUE(show("1", " 1,2 ms").contains(QChar(0x2026))) << label->text().toStdString();
  EXPECT_EQ(TkGetText(PollStatsLabel), whole.toStdString());
}

TEST_F(WatchTest, TheListKeepsItsSelectionAndScrollPosition) {
  changeOnRequest_ = [](int n, std::map<uint16_t, uint16_t>& registers) {
    for (uint16_t a = 0; a < 100; ++a) registers[a] = uint16_t(n + a);
  };
  StartCyclic("0", "100");
  ASSERT_TRUE(RunUntilRequests(1));
  Pump();
  List()->setCurrentItem(List()->topLevelItem(60));
  List()->scrollToItem(List()->topLevelItem(60));
  const int scroll = List()->verticalScrollBar()->value();
  ASSERT_GT(scroll, 0);
  ASSERT_TRUE(RunUntilRequests(3));
  Press(ReadButton);
  EXPECT_EQ(List()->currentItem(), List()->topLevelItem(60));
  EXPECT_TRUE(List()->topLevelItem(60)->isSelected());
  EXPECT_EQ(List()->verticalScrollBar()->value(), scroll);
  EXPECT_EQ(TkItemCount(ResultList), 100);
}

// The second request goes unanswered: logged with its request line, no box,
// and the reads go on.
TEST_F(WatchTest, AFailureIsLoggedWithoutABoxAndReadingGoesOn) {
  TkSetState(TimeoutSpin, 50);
  silentRequests_ = {2};
  StartCyclic("0", "1");
  ASSERT_TRUE(RunUntilRequests(4));
  Press(ReadButton);
  const Lines log = LogTexts();
  // The first good read after the failure is logged in full, unchanged as
  // it is, so that the log shows reading went on.
  ASSERT_EQ(log.size(), 4u + 3u + 4u + 1u);
  EXPECT_EQ(log[4], "TX (8 B): 01 03 00 00 00 01 84 0A");
  EXPECT_EQ(log[5], "! Antwort zu kurz / Timeout (FC03/04).");
  EXPECT_EQ(log[6], kNoAnswerHint);
  EXPECT_EQ(log[7], "TX (8 B): 01 03 00 00 00 01 84 0A");
  EXPECT_EQ(log[10], "    0x0000 (0) = $0000 (0)");
  EXPECT_EQ(log[11],
            "Zyklisches Lesen beendet: 4 Anfragen, 1 Fehler, 1 unveränderte Antworten nicht "
            "protokolliert.");
  EXPECT_TRUE(ShownBoxes.empty());
  EXPECT_TRUE(PortIsOpen());
}

// The hint to the diagnosis comes once in a run of failures, the first
// after a good read, not at every read of the run; meanwhile the rows of
// the last good read stand in grey.
TEST_F(WatchTest, TheWayToTheCauseIsHintedOncePerRunOfFailures) {
  TkSetState(TimeoutSpin, 50);
  silentRequests_ = {2, 3, 4, 6, 7};
  StartCyclic("0", "1");
  ASSERT_TRUE(RunUntilRequests(9));
  Press(ReadButton);
  Lines log = LogTexts();
  std::vector<size_t> hints;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i] == kNoAnswerHint) hints.push_back(i);
  }
  ASSERT_EQ(hints.size(), 2u);
  for (size_t at : hints) EXPECT_EQ(log[at - 1], "! Antwort zu kurz / Timeout (FC03/04).");
  EXPECT_EQ(std::count(log.begin(), log.end(), "! Antwort zu kurz / Timeout (FC03/04)."), 5);
  EXPECT_FALSE(TkRowGreyed(ResultList, 0));
  // A new run starts with its own hint; stopped in the middle of failures,
  // the rows stay grey.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int n = 10; n < 1000; ++n) silentRequests_.insert(n);
  }
  TkClearItems(LogView);
  StartCyclic("0", "1");
  ASSERT_TRUE(RunUntilRequests(12));
  Press(ReadButton);
  log = LogTexts();
  EXPECT_EQ(std::count(log.begin(), log.end(), kNoAnswerHint), 1);
  EXPECT_TRUE(TkRowGreyed(ResultList, 0));
  EXPECT_EQ(TkItemTooltip(ResultList, 0).rfind("Wert der letzten erfolgreichen Abfrage (", 0), 0u);
}

// Each stop waits for nothing but the transaction in progress, logs the
// summary once, and no request follows.
TEST_F(WatchTest, EachStopEndsTheReads) {
  struct Case {
    const char* name;
    std::function<void()> stop;
    const char* after; /* the log line after the summary, "" for none */
  } cases[] = {
      {"Stopp", [] { Press(ReadButton); }, ""},
      {"Zyklisch off",
       [] {
         TkSetState(CyclicCheck, 0);
         Pump();
       },
       ""},
      {"Scannen", [] { Press(ScanButton); }, "Gefundene Ports: 1"},
      {"a write", [] { Press(WriteSingleButton); }, "TX (8 B): 01 06 00 00 00 00 89 CA"},
      {"a masked write", [] { Press(MaskWriteButton); },
       "TX (10 B): 01 16 00 00 FF FF 00 00 F6 22"},
      {"a read/write", [] { Press(ReadWriteButton); },
       "TX (17 B): 01 17 00 00 00 02 00 00 00 02 04 00 01 00 02 17 41"},
      {"Schließen", [] { Press(CloseButton); }, "Port geschlossen."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!PortIsOpen()) Press(OpenButton);
    TkClearItems(LogView);
    const size_t before = RequestCount();
    StartCyclic("0", "1");
    ASSERT_TRUE(RunUntilRequests(before + 2));
    c.stop();
    const size_t stopped = RequestCount();
    RunFor(3 * kMinPollInterval);
    EXPECT_LE(RequestCount(), stopped + (std::string(c.after).rfind("TX", 0) == 0 ? 1 : 0));
    EXPECT_FALSE(CyclicReadRunning());
    EXPECT_FALSE(TkTimerRunning(PollTimer));
    EXPECT_EQ(TkGetText(ReadButton), "Lesen");
    const Lines log = LogTexts();
    const auto summary = std::find_if(log.begin(), log.end(), [](const std::string& line) {
      return line.rfind("Zyklisches Lesen beendet: ", 0) == 0;
    });
    ASSERT_NE(summary, log.end());
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.rfind("Zyklisches", 0) == 0; }),
              1);
    if (*c.after) {
      ASSERT_NE(summary + 1, log.end());
      EXPECT_EQ(*(summary + 1), c.after);
    }
    EXPECT_TRUE(ShownBoxes.empty());
  }
}

// An adapter that vanishes during the run: the failure is logged, the run
// ends and the port is let go as after every failure of the port, no box.
TEST_F(WatchTest, AVanishedPortStopsTheReadsAndIsClosed) {
  StartCyclic("0", "1");
  ASSERT_TRUE(RunUntilRequests(2));
  line_.CloseFarEnd();
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (CyclicReadRunning() && Clock::now() < until) {
    QThread::msleep(1);
    Pump();
  }
  EXPECT_FALSE(CyclicReadRunning());
  EXPECT_FALSE(PortIsOpen());
  EXPECT_EQ(TkGetText(ReadButton), "Lesen");
  EXPECT_TRUE(ShownBoxes.empty());
  const Lines log = LogTexts();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], "! Port getrennt (Gerät entfernt?).");
  EXPECT_EQ(log[log.size() - 2].substr(0, 26), "Zyklisches Lesen beendet: ");
  EXPECT_EQ(log.back(), "Port geschlossen.");
  EXPECT_EQ(TkGetText(StatusLabel), "Status: Port geschlossen");
}

// Coils are read cyclically as registers are, in four columns whatever the
// format, with changed bits in bold.
TEST_F(WatchTest, CoilsAreReadCyclicallyInFourColumns) {
  // Coil 1 comes on with the third read.
  line_.SetResponder([this](const Bytes&) -> std::optional<Reply> {
    std::lock_guard<std::mutex> lock(mutex_);
    requestTimes_.push_back(Clock::now());
    return Reply{WithCrc({1, 1, 1, uint8_t(requestTimes_.size() < 3 ? 0b01 : 0b11)})};
  });
  Choose(ReadTypeCombo, "Coils (FC 01)");
  Choose(FormatCombo, "Binär");
  StartCyclic("0", "2");
  ASSERT_TRUE(RunUntilRequests(3));
  Press(ReadButton);
  EXPECT_EQ(List()->columnCount(), 4);
  EXPECT_EQ(Rows(ResultList), (Lines{"0x0000\n0\n1\n1", "0x0001\n1\n1\n1"}));
  EXPECT_FALSE(TkCellBold(ResultList, 0, 2));
  EXPECT_TRUE(TkCellBold(ResultList, 1, 2));
  const Lines log = LogTexts();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("OK: FC01", 0) == 0; }),
            2);
  EXPECT_EQ(log.back(),
            "Zyklisches Lesen beendet: 3 Anfragen, 0 Fehler, 1 unveränderte Antworten nicht "
            "protokolliert.");
}

TEST_F(WatchTest, ClosingTheWindowStopsTheReads) {
  StartCyclic("0", "1");
  ASSERT_TRUE(RunUntilRequests(2));
  EXPECT_FALSE(DispatchEvent({TkEventKind::Close, MainWindow, 0, 0}));
  EXPECT_FALSE(CyclicReadRunning());
  EXPECT_EQ(LogTexts().back().substr(0, 26), "Zyklisches Lesen beendet: ");
  const size_t stopped = RequestCount();
  RunFor(3 * kMinPollInterval);
  EXPECT_EQ(RequestCount(), stopped);
}

// The next request starts an interval after the previous answer has come:
// with a slave that answers after 30 ms, requests lie 80 ms or more apart.
TEST_F(WatchTest, RequestsNeverOverlapNorCatchUp) {
  answerDelayMs_ = 30;
  StartCyclic("0", "1");
  ASSERT_TRUE(RunUntilRequests(5));
  // A load that holds the loop must not make the reads catch up afterwards.
  QThread::msleep(200);
  ASSERT_TRUE(RunUntilRequests(8));
  Press(ReadButton);
  const auto times = RequestTimes();
  for (size_t i = 1; i < times.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(78));
  }
}

// A slave that counts its requests in register 0 and answers every fifth
// past the timeout: each late answer is dropped before the next request and
// logged under it, and every good read shows its own request's count.
TEST_F(WatchTest, ALateAnswerIsNeverTakenForTheNextRequest) {
  changeOnRequest_ = [](int n, std::map<uint16_t, uint16_t>& registers) {
    registers[0] = uint16_t(n);
  };
  answerDelayMs_ = 5;
  lateEvery_ = 5;
  lateMs_ = 370;
  TkSetState(TimeoutSpin, 300);
  StartCyclic("0", "1");
  ASSERT_TRUE(RunUntilRequests(16));
  Press(ReadButton);
  int request = 0, good = 0, failed = 0, dropped = 0;
  for (const std::string& line : LogTexts()) {
    if (line.rfind("TX (", 0) == 0) {
      ++request;
    } else if (line.rfind("    0x0000 (0) = ", 0) == 0) {
      EXPECT_EQ(line, "    0x0000 (0) = " + ValueText(uint16_t(request)));
      ++good;
    } else if (line.rfind("! ", 0) == 0) {
      EXPECT_EQ(line, "! Antwort zu kurz / Timeout (FC03/04).");
      EXPECT_EQ(request % 5, 0) << line;
      ++failed;
    } else if (line.rfind("    Verworfen vor der Anfrage (7 B): 01 03 02 00 ", 0) == 0) {
      EXPECT_EQ(request % 5, 1) << line;
      ++dropped;
    }
  }
  EXPECT_GE(failed, 3);
  EXPECT_GE(dropped, failed - 1);
  EXPECT_EQ(good + failed, request);
}

TEST_F(WatchTest, AClickIsHandledBetweenReads) {
  StartCyclic("0", "1");
  TkSetState(IntervalSpin, 2000);
  ASSERT_TRUE(RunUntilRequests(2));  // the next wait is 2 s long
  const auto pressed = Clock::now();
  Press(ReadButton);
  EXPECT_LT(Clock::now() - pressed, std::chrono::milliseconds(kMinPollInterval));
  EXPECT_FALSE(CyclicReadRunning());
}

TEST(CyclicReadCounters, CountAndSkipAndSay) {
  CyclicReadRecord record;
  ResetCyclicRead(record, 3, 0, 2);
  EXPECT_EQ(PollStatsText(record), "Zyklus: 0 Anfragen, 0 Fehler, letzte Antwort \u2014 ms");
  struct Step {
    bool ok;
    std::vector<uint16_t> values;
    int64_t micros;
    bool logged;
    const char* stats;
  } steps[] = {
      {true, {1, 2}, 1234, true, "Zyklus: 1 Anfragen, 0 Fehler, letzte Antwort 1,2 ms"},
      {true, {1, 2}, 950, false, "Zyklus: 2 Anfragen, 0 Fehler, letzte Antwort 0,9 ms"},
      {false, {}, 0, true, "Zyklus: 3 Anfragen, 1 Fehler, letzte Antwort \u2014 ms"},
      // The first good read after a failure, unchanged as it is.
      {true, {1, 2}, 15050, true, "Zyklus: 4 Anfragen, 1 Fehler, letzte Antwort 15,1 ms"},
      {true, {1, 2}, 2000, false, "Zyklus: 5 Anfragen, 1 Fehler, letzte Antwort 2,0 ms"},
      {true, {1, 3}, 2000, true, "Zyklus: 6 Anfragen, 1 Fehler, letzte Antwort 2,0 ms"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.stats);
    ++record.requests;
    EXPECT_EQ(CountCyclicRead(record, step.ok, step.values, step.micros), step.logged);
    EXPECT_EQ(PollStatsText(record), step.stats);
  }
  EXPECT_EQ(CyclicSummary(record),
            "Zyklisches Lesen beendet: 6 Anfragen, 1 Fehler, 2 unveränderte Antworten nicht "
            "protokolliert.");
  // Bytes dropped before a request log its read whatever its values.
  EXPECT_TRUE(CountCyclicRead(record, true, {1, 3}, 2000, true));
}

}  // namespace
