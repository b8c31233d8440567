// The recording of every read to a CSV file: its rows and header, its times,
// its parts' names, and through the window against a slave on a
// pseudo-terminal: the start by the check box, the append to a file that is
// there, the next part at the size limit and a write that fails.
#include "commands/recording.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QThread>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "commands/control_ids.h"
#include "modbus/transactions.h"
#include "tests/pty_slave.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The process's time zone for one test.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_;
  std::string old_;
};

constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
// 2026-12-25 07:15:02.137 UTC.
constexpr int64_t kChristmasMs = 1798182902137;

TEST(IsoLocalTime, CarriesMillisecondsAndTheOffsetOfThatDay) {
  struct Case {
    const char* zone;
    int64_t ms;
    const char* text;
  } cases[] = {
      {kBerlin, kChristmasMs, "2026-12-25T08:15:02.137+01:00"},
      {kBerlin, 1782900000000, "2026-07-01T12:00:00.000+02:00"},
      // The last second before the clocks go forward, and the first after.
      {kBerlin, 1774745999999, "2026-03-29T01:59:59.999+01:00"},
      {kBerlin, 1774746000000, "2026-03-29T03:00:00.000+02:00"},
      {"EST5EDT,M3.2.0,M11.1.0", kChristmasMs, "2026-12-25T02:15:02.137-05:00"},
      {"<+0530>-5:30", kChristmasMs, "2026-12-25T12:45:02.137+05:30"},
      {"UTC0", kChristmasMs, "2026-12-25T07:15:02.137+00:00"},
  };
  for (const Case& c : cases) {
    TimeZone zone(c.zone);
    EXPECT_EQ(IsoLocalTime(c.ms), c.text) << c.zone;
  }
}

TEST(RecordingRows, OneRowPerRegisterOrBitAndOneForAFailure) {
  TimeZone zone(kBerlin);
  const std::string t = "2026-12-25T08:15:02.137+01:00";
  // The rows come before the read: g++ 12 at -O3 warns that a vector of a
  // read may be used unset (-Wmaybe-uninitialized) where a row built after
  // it could throw.
  struct Case {
    const char* name;
    std::string rows;
    ReadOutcome read;
    int slave;
    ValueFormat format;
  } cases[] = {
      {"registers, raw",
       t + ";1;FC03;100;1000;1000;OK;12,5\n" + t + ";1;FC03;101;65535;65535;OK;12,5\n",
       {3, 100, 2, 0, {1000, 65535}, 12549, kChristmasMs, 0, false},
       1,
       ValueFormat::HexDecimal},
      {"signed, input registers, slave 247",
       t + ";247;FC04;0;65535;-1;OK;1,0\n",
       {4, 0, 1, 0, {65535}, 1000, kChristmasMs, 0, false},
       247,
       ValueFormat::Signed16},
      {"a float stands on the first register of its pair",
       t + ";1;FC03;0;16457;3,141593;OK;3,1\n" + t + ";1;FC03;1;4059;;OK;3,1\n" + t +
           ";1;FC03;2;7;\u2014;OK;3,1\n",
       {3, 0, 3, 0, {0x4049, 0x0FDB, 7}, 3060, kChristmasMs, 0, false},
       1,
       ValueFormat::Float32ABCD},
      {"a 64-bit value on its first register, a block that ends inside the next",
       t + ";1;FC03;0;65535;18446744073709551615;OK;3,1\n" + t + ";1;FC03;1;65535;;OK;3,1\n" + t +
           ";1;FC03;2;65535;;OK;3,1\n" + t + ";1;FC03;3;65535;;OK;3,1\n" + t +
           ";1;FC03;4;1;\u2014;OK;3,1\n" + t + ";1;FC03;5;2;;OK;3,1\n",
       {3, 0, 6, 0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 1, 2}, 3060, kChristmasMs, 0, false},
       1,
       ValueFormat::UInt64ABCDEFGH},
      {"a text, quoted where it holds the separator",
       t + ";1;FC03;0;16699;\"A;B\";OK;3,1\n" + t + ";1;FC03;1;16896;;OK;3,1\n",
       {3, 0, 2, 0, {0x413B, 0x4200}, 3060, kChristmasMs, 0, false},
       1,
       ValueFormat::Text},
      {"coils: the bit in both value cells, whatever the format",
       t + ";1;FC01;65535;1;1;OK;0,8\n" + t + ";1;FC01;0;0;0;OK;0,8\n",
       {1, 65535, 2, 0, {1, 0}, 800, kChristmasMs, 0, false},
       1,
       ValueFormat::Binary},
      {"a failure: no address, values or round trip",
       t + ";1;FC02;;;;Antwort zu kurz / Timeout (FC03/04).;\n",
       {2, 10, 8, ReadTooShort, {}, 0, kChristmasMs, 0, false},
       1,
       ValueFormat::HexDecimal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordingRows(c.read, c.slave, c.format), c.rows) << c.name;
  }
  EXPECT_EQ(RecordingHeader(),
            "Zeit;Slave-ID;Funktion;Adresse;Rohwert;Wert;Status;Antwortzeit (ms)\n");
}

// A request of a round of data points: a row per point it read, its name
// where a read names its address, raw and scaled with its unit.
TEST(PointRecordingRows, ARowPerPointNamedWithItsUnit) {
  TimeZone zone(kBerlin);
  const std::string t = "2026-12-25T08:15:02.137+01:00";
  PointRow voltage, speed, alarm;
  voltage.point = {"Spannung; L1", 7, kInputArea, 100, ValueFormat::Signed16, 0.1, "V"};
  voltage.values = {0xFFF6};
  speed.point = {"Drehzahl", 1, kHoldingArea, 10, ValueFormat::Float32CDAB, 1, "1/min"};
  speed.values = {0x0000, 0x44FA};
  alarm.point = {"Alarm", 1, kCoilArea, 3, ValueFormat::HexDecimal, 1, ""};
  alarm.values = {1};
  EXPECT_EQ(PointRecordingRows(kChristmasMs, {&voltage}, 0, 12549),
            t + ";7;FC04;\"Spannung; L1\";-10;-1 V;OK;12,5\n");
  EXPECT_EQ(PointRecordingRows(kChristmasMs, {&speed, &alarm}, 0, 1000),
            t + ";1;FC03;Drehzahl;2000;2000 1/min;OK;1,0\n" + t + ";1;FC01;Alarm;1;1;OK;1,0\n");
  EXPECT_EQ(PointRecordingRows(kChristmasMs, {&alarm}, ReadBitsTooShort, 0),
            t + ";1;FC01;Alarm;;;Antwort zu kurz / Timeout (FC01/02).;\n");
}

TEST(RecordingPartPath, NumbersThePartsBeforeTheExtension) {
  struct Case {
    const char* first;
    int part;
    const char* path;
  } cases[] = {
      {"/tmp/a.csv", 1, "/tmp/a.csv"},
      {"/tmp/a.csv", 2, "/tmp/a-2.csv"},
      {"/tmp/a.b/c.csv", 12, "/tmp/a.b/c-12.csv"},
      {"/tmp/a.b/ohne", 3, "/tmp/a.b/ohne-3"},
      {"/tmp/.csv", 2, "/tmp/.csv-2"},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordingPartPath(c.first, c.part), c.path);
}

Lines LinesOf(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The tool on a line whose slave answers registers 0, 1, ... with 100, 101,
// ... and counts up register 0 on each read; a folder of the test's own.
class RecordingTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ASSERT_TRUE(line_.Ok());
    line_.SetResponder([this](const std::vector<uint8_t>& request) {
      return RegisterAnswer(
          request, [this](uint16_t a) { return uint16_t(100 + a + (a == 0 ? reads_++ : 0)); });
    });
    OpenPortThroughWindow(line_.Path());
    char name[] = "/tmp/varlona-recording-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    Recording.partBytes = kRecordingPartBytes;
  }
  void TearDown() override {
    ToolTest::TearDown();
    Recording.partBytes = kRecordingPartBytes;
    fs::remove_all(folder_);
  }

  // Ticks "Aufzeichnen..." and answers the dialog with path.
  void StartInto(const fs::path& path) {
    SaveAnswers.push_back(path.string());
    TkSetState(RecordCheck, 1);
    Pump();
  }
  void StopByUnticking() {
    TkSetState(RecordCheck, 0);
    Pump();
  }
  // The loop until n boxes have been shown or a second has passed: the
  // failure's box lets the program go on.
  void WaitForBoxes(size_t n) {
    for (int i = 0; i < 200 && ShownBoxes.size() < n; ++i) {
      QThread::msleep(5);
      Pump();
    }
  }

  PtySlave line_;
  int reads_ = 0;
  fs::path folder_;
};

TEST_F(RecordingTest, EveryReadGoesIntoTheFileUntilUnticked) {
  const fs::path file = folder_ / "werte.csv";
  StartInto(file);
  ASSERT_EQ(ShownSaveDialogs.size(), 1u);
  EXPECT_EQ(ShownSaveDialogs[0].title, "Aufzeichnen");
  EXPECT_TRUE(std::regex_match(ShownSaveDialogs[0].name,
                               std::regex(R"(varlona-aufzeichnung-\d{4}-\d\d-\d\d-\d{4}\.csv)")))
      << ShownSaveDialogs[0].name;
  EXPECT_EQ(TkGetText(RecordFileLabel), file.string());
  EXPECT_EQ(TkGetState(RecordCheck), 1);

  Type(ReadCountField, "2");
  Press(ReadButton);
  Press(ReadButton);
  // Each read is in the file as soon as the command is done.
  const Lines lines = LinesOf(FileText(file));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0] + "\n", RecordingHeader());
  const std::regex row(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d;1;FC03;(\d+);(\d+);\d+;OK;\d+,\d)");
  const char* expected[][2] = {{"0", "100"}, {"1", "101"}, {"0", "101"}, {"1", "101"}};
  for (int i = 0; i < 4; ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[size_t(i + 1)], match, row)) << lines[size_t(i + 1)];
    EXPECT_EQ(match[1], expected[i][0]);
    EXPECT_EQ(match[2], expected[i][1]);
  }

  StopByUnticking();
  EXPECT_EQ(LogTexts().back(), "Aufzeichnung beendet: 4 Zeilen in " + file.string() + ".");
  EXPECT_EQ(TkGetText(RecordFileLabel), "");
  Press(ReadButton);
  EXPECT_EQ(LinesOf(FileText(file)).size(), 5u);
  EXPECT_TRUE(ShownBoxes.empty());
}

TEST_F(RecordingTest, AFileThatIsThereIsAppendedToAfterAskingWithoutASecondHeader) {
  const fs::path file = folder_ / "alt.csv";
  const std::string before = RecordingHeader() + "alte Zeile\n";
  std::ofstream(file) << before;

  // A slave that does not answer: the failed read is recorded.
  line_.SetResponder([](const std::vector<uint8_t>&) { return std::optional<Reply>(); });
  StartInto(file);
  ASSERT_EQ(ShownBoxes.size(), 1u);
  EXPECT_EQ(ShownBoxes[0].title, "Aufzeichnen");
  EXPECT_NE(ShownBoxes[0].text.find(file.string()), std::string::npos);
  EXPECT_NE(ShownBoxes[0].text.find("anhängen"), std::string::npos);
  EXPECT_EQ(TkGetState(RecordCheck), 1);  // the test's box closer says yes
  Type(ReadCountField, "1");
  Press(ReadButton);
  StopByUnticking();

  const Lines lines = LinesOf(FileText(file));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "alte Zeile");
  EXPECT_TRUE(lines[2].ends_with(";1;FC03;;;;Antwort zu kurz / Timeout (FC03/04).;")) << lines[2];
  EXPECT_EQ(LogTexts().back(), "Aufzeichnung beendet: 1 Zeile in " + file.string() + ".");
}

TEST_F(RecordingTest, AFullFileGoesOnInTheNextPart) {
  const fs::path file = folder_ / "lang.csv";
  // Room for the header and two reads of three registers, not a third.
  const int64_t header = int64_t(RecordingHeader().size());
  Recording.partBytes = header + 2 * 3 * 60;
  // A part that is there already is passed over.
  std::ofstream(folder_ / "lang-2.csv") << "fremd\n";
  StartInto(file);
  Type(ReadCountField, "3");
  for (int i = 0; i < 5; ++i) Press(ReadButton);
  StopByUnticking();

  const struct {
    const char* name;
    size_t rows;
  } parts[] = {{"lang.csv", 6}, {"lang-3.csv", 6}, {"lang-4.csv", 3}};
  for (const auto& part : parts) {
    const Lines lines = LinesOf(FileText(folder_ / part.name));
    ASSERT_EQ(lines.size(), part.rows + 1) << part.name;
    EXPECT_EQ(lines[0] + "\n", RecordingHeader()) << part.name;
    EXPECT_LE(int64_t(fs::file_size(folder_ / part.name)), Recording.partBytes) << part.name;
  }
  EXPECT_EQ(FileText(folder_ / "lang-2.csv"), "fremd\n");
  const Lines log = LogTexts();
  EXPECT_EQ(
      std::count_if(log.begin(), log.end(),
                    [](const std::string& l) { return l.starts_with("Aufzeichnung geht in "); }),
      2);
  EXPECT_EQ(log.back(),
            "Aufzeichnung beendet: 15 Zeilen in " + (folder_ / "lang-4.csv").string() + ".");
}

TEST_F(RecordingTest, AFailingWriteStopsTheRecordingButNotTheReading) {
  // A full disk from the first byte: nothing starts.
  const fs::path full = folder_ / "full.csv";
  fs::create_symlink("/dev/full", full);
  StartInto(full);
  WaitForBoxes(2);
  ASSERT_EQ(ShownBoxes.size(), 2u);  // the question to append, then the failure
  EXPECT_EQ(ShownBoxes[1], (ShownBox{"Fehler", "Aufzeichnung abgebrochen: " + full.string() +
                                                   "\n\nDer Datenträger ist voll."}));
  Pump();
  EXPECT_EQ(TkGetState(RecordCheck), 0);
  EXPECT_EQ(TkGetText(RecordFileLabel), "");

  // The file grows up to a size limit: the rows written stay whole.
  const fs::path file = folder_ / "voll.csv";
  ShownBoxes.clear();
  StartInto(file);
  Type(ReadCountField, "10");
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 1000;
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  for (int i = 0; i < 3; ++i) Press(ReadButton);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  WaitForBoxes(1);
  ASSERT_EQ(ShownBoxes.size(), 1u);
  EXPECT_EQ(ShownBoxes[0].title, "Fehler");
  EXPECT_TRUE(ShownBoxes[0].text.starts_with("Aufzeichnung abgebrochen: " + file.string()));
  const std::string written = FileText(file);
  EXPECT_TRUE(written.ends_with("\n"));
  EXPECT_EQ(LinesOf(written).size(), 11u);  // the header and the first read
  const Lines log = LogTexts();
  const auto stop = std::find_if(log.begin(), log.end(), [&](const std::string& line) {
    return line.starts_with("! Aufzeichnung abgebrochen: " + file.string());
  });
  ASSERT_NE(stop, log.end());
  EXPECT_TRUE(stop->starts_with("! Aufzeichnung abgebrochen: " + file.string() + " \u2013 "))
      << *stop;
  ASSERT_NE(stop + 1, log.end());
  EXPECT_EQ(stop[1], "Aufzeichnung beendet: 10 Zeilen in " + file.string() + ".");
  EXPECT_EQ(TkGetState(RecordCheck), 0);

  // A file removed while it records takes the writes and keeps none of them:
  // that ends the recording too.
  const fs::path removed = folder_ / "weg.csv";
  ShownBoxes.clear();
  StartInto(removed);
  fs::remove(removed);
  Press(ReadButton);
  WaitForBoxes(1);
  ASSERT_EQ(ShownBoxes.size(), 1u);
  EXPECT_EQ(ShownBoxes[0], (ShownBox{"Fehler", "Aufzeichnung abgebrochen: " + removed.string() +
                                                   "\n\nDie Datei wurde entfernt."}));
  EXPECT_EQ(TkGetState(RecordCheck), 0);

  // The reading went on, and goes on.
  Press(ReadButton);
  const Lines after = LogTexts();
  EXPECT_EQ(std::count_if(after.begin(), after.end(),
                          [](const std::string& line) { return line.starts_with("OK: FC03"); }),
            5);
}

}  // namespace
