// The tab "Mithören" through the window: a bus heard on a pseudo-terminal
// whose far end plays the master and the slaves; the rows, the log's lines,
// the counters, the filter, the refusals while listening and while the port
// is open, the capture file, and the listening port itself.
#include "commands/bus_monitor.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/heard_texts.h"
#include "modbus/frame.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"
#include "tests/frame_support.h"
#include "tests/pty_slave.h"
#include "tests/simulator_process.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kRead = WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x02});
const Bytes kReadAnswer = WithCrc({0x01, 0x03, 0x04, 0x00, 0x0A, 0x01, 0x02});
const Bytes kWrite = WithCrc({0x02, 0x06, 0x00, 0x01, 0x00, 0x03});
const Bytes kException = WithCrc({0x02, 0x86, 0x02});

class BusMonitorTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ASSERT_TRUE(bus.Ok());
    Type(PortCombo, bus.Path());
    TkSetState(TimeoutSpin, 200);
    ShownBoxes.clear();
  }
  void TearDown() override {
    StopMonitor();
    ToolTest::TearDown();
  }
  // Start listening and empty the log.
  void Listen() {
    Press(MonitorButton);
    ASSERT_TRUE(MonitorRunning());
    ASSERT_EQ(TkGetText(MonitorButton), "Stopp");
    ClearLog();
  }
  // The frames sent by the far end, a pause after each.
  void Hear(const std::vector<Bytes>& frames) {
    for (const Bytes& frame : frames) {
      bus.SendNow(frame);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      Pump();
    }
  }
  // Pump until the list holds rows rows, up to a second and a half.
  bool WaitForRows(int rows) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (TkItemCount(MonitorList) < rows && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      Pump();
    }
    return TkItemCount(MonitorList) >= rows;
  }
  std::vector<std::string> Cells(int row) {
    std::vector<std::string> cells(1);
    for (char c : TkItemText(MonitorList, row)) {
      if (c == '\n') {
        cells.emplace_back();
      } else {
        cells.back() += c;
      }
    }
    return cells;
  }
  bool Logged(const std::string& line) {
    const std::vector<std::string> lines = LogTexts();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  PtySlave bus;
};

TEST_F(BusMonitorTest, HeardTransactionsBecomeRowsAndLogLines) {
  Listen();
  Hear({kRead, kReadAnswer, kWrite, kException, kWrite});
  ASSERT_TRUE(WaitForRows(3));
  std::vector<std::string> row = Cells(0);
  ASSERT_EQ(row.size(), 7u);
  EXPECT_EQ(row[1], "1");
  EXPECT_EQ(row[2], "FC03");
  EXPECT_EQ(row[3], "01 03 00 00 00 02 C4 0B");
  EXPECT_EQ(row[4], "01 03 04 00 0A 01 02 5A 60");
  EXPECT_NE(row[5].find(" ms"), std::string::npos);
  EXPECT_EQ(row[6], "OK");
  EXPECT_EQ(Cells(1)[6], "Ausnahme 02");
  // The last write is answered by nobody within the timeout.
  EXPECT_EQ(Cells(2)[6], "ohne Antwort");
  EXPECT_TRUE(Logged("BUS (8 B): 01 03 00 00 00 02 C4 0B"));
  EXPECT_TRUE(Logged("Anfrage an Slave 1: FC03 \u2013 2 Register ab 0x0000 (0) lesen"));
  EXPECT_TRUE(Logged("BUS (9 B): 01 03 04 00 0A 01 02 5A 60"));
  EXPECT_TRUE(Logged("Antwort von Slave 1: OK: FC03 \u2013 2 Register ab 0x0000 (0)"));
  EXPECT_TRUE(Logged("    0x0000 (0) = $000A (10), 0x0001 (1) = $0102 (258)"));
  EXPECT_TRUE(Logged("Antwort von Slave 2: Ausnahme FC06 \u2013 ILLEGAL DATA ADDRESS (02)"));
  EXPECT_TRUE(Logged("Keine Antwort innerhalb von 200 ms."));
  Press(MonitorButton);
  EXPECT_EQ(TkGetText(MonitorButton), "Start");
  EXPECT_EQ(TkGetText(MonitorCountsLabel).substr(0, 74),
            "Gehört: 3 Anfragen, 2 Antworten, 1 ohne Antwort, 0 CRC-Fehler, 1 Ausnahme");
}

TEST_F(BusMonitorTest, TheFilterShowsOnlyTheSlavesNamed) {
  Type(MonitorIdsField, "2-5");
  Listen();
  Hear({kRead, kReadAnswer, kWrite, kWrite});
  ASSERT_TRUE(WaitForRows(1));
  Press(MonitorButton);
  ASSERT_EQ(TkItemCount(MonitorList), 1);
  EXPECT_EQ(Cells(0)[1], "2");
  Type(MonitorIdsField, "0-3");
  Press(MonitorButton);
  EXPECT_FALSE(MonitorRunning());
  ASSERT_EQ(ShownBoxes.size(), 1u);
  EXPECT_EQ(ShownBoxes[0].title, "Hinweis");
}

// The log's lines that are selected, as shown without their time.
std::vector<std::string> SelectedLogLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < TkItemCount(LogView); ++i) {
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(TkWidget(LogView))->child(i);
    if (line->state().selected) lines.push_back(TkItemText(LogView, i).substr(11));
  }
  return lines;
}

// A click on line i of the log, as the operator makes it.
void ClickLogLine(int i) {
  auto* log = static_cast<QAbstractScrollArea*>(TkWidget(LogView));
  TkSetState(LogView, i);  // scrolled into view
  const QRect rect = QAccessible::queryAccessibleInterface(log)->child(i)->rect();
  QTest::mouseClick(log->viewport(), Qt::LeftButton, Qt::NoModifier,
                    log->viewport()->mapFromGlobal(rect.center()));
  Pump();
}

TEST_F(BusMonitorTest, ARowAndItsLinesInTheLogSelectEachOther) {
  Listen();
  Hear({kWrite, kWrite, kRead, kReadAnswer});
  ASSERT_TRUE(WaitForRows(2));
  const std::vector<std::string> read = {"BUS (8 B): 01 03 00 00 00 02 C4 0B",
                                         "Anfrage an Slave 1: FC03 \u2013 2 Register ab 0x0000 "
                                         "(0) lesen",
                                         "BUS (9 B): 01 03 04 00 0A 01 02 5A 60"};
  // A row selected alone selects its lines alone.
  TkSetState(MonitorList, 1);
  MonitorRowCommand();
  std::vector<std::string> selected = SelectedLogLines();
  ASSERT_GE(selected.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(selected.begin(), selected.begin() + 3), read);
  EXPECT_EQ(TkItemText(LogView, TkGetState(LogView)).substr(11), read[0]);
  const size_t readLines = selected.size();
  // One added with Ctrl adds its lines.
  QTest::keyClick(TkWidget(MonitorList), Qt::Key_Up, Qt::ControlModifier);
  QTest::keyClick(TkWidget(MonitorList), Qt::Key_Space, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(TkSelectedCount(MonitorList), 2);
  selected = SelectedLogLines();
  ASSERT_GT(selected.size(), readLines);
  EXPECT_EQ(selected[0], "BUS (8 B): 02 06 00 01 00 03 98 38");
  EXPECT_EQ(selected[selected.size() - readLines], read[0]);
  // Any line of a transaction in the log selects its row alone; a line of
  // no transaction leaves the list as it is.
  for (const int row : {0, 1}) {
    SCOPED_TRACE(row);
    const int last = row == 0 ? int(selected.size() - readLines) - 1 : TkItemCount(LogView) - 1;
    ClickLogLine(last);
    EXPECT_EQ(TkGetState(MonitorList), row);
    EXPECT_EQ(TkSelectedCount(MonitorList), 1);
  }
  LogLine("Etwas anderes");
  ClickLogLine(TkItemCount(LogView) - 1);
  EXPECT_EQ(TkGetState(MonitorList), 1);
}

TEST_F(BusMonitorTest, CommandsThatUseTheLineAreRefusedWhileListening) {
  Listen();
  for (int button : {ReadButton, OpenButton, WriteSingleButton, SearchButton, ReadPointsButton}) {
    SCOPED_TRACE(button);
    ShownBoxes.clear();
    Press(button);
    ASSERT_EQ(ShownBoxes.size(), 1u);
    EXPECT_EQ(ShownBoxes[0].title, "Hinweis");
    EXPECT_NE(ShownBoxes[0].text.find("Mithören"), std::string::npos);
    EXPECT_FALSE(PortIsOpen());
  }
  EXPECT_TRUE(bus.Requests().empty()) << "nothing went out on the line";
}

// Listening and the search of the settings are refused with a note while
// "Öffnen" holds the port, and for a bus of Modbus ASCII; once that is
// undone, listening starts.
TEST_F(BusMonitorTest, ListeningIsRefusedWhileThePortIsOpenOrModbusAsciiChosen) {
  const struct {
    const char* name;
    void (*refused)(const std::string& port);
    void (*undone)();
    const char* told;
  } cases[] = {
      {"port open", [](const std::string& port) { OpenPortThroughWindow(port); },
       [] { Press(CloseButton); }, "Schließen"},
      {"Modbus ASCII", [](const std::string&) { TkSetMenuItemChecked(AsciiMenuItem, true); },
       [] { TkSetMenuItemChecked(AsciiMenuItem, false); }, "nur Modbus RTU"},
  };
  for (const auto& c : cases) {
    c.refused(bus.Path());
    for (int button : {MonitorButton, DetectSettingsButton}) {
      SCOPED_TRACE(std::string(c.name) + ", button " + std::to_string(button));
      ShownBoxes.clear();
      Press(button);
      EXPECT_FALSE(MonitorRunning());
      ASSERT_EQ(ShownBoxes.size(), 1u);
      EXPECT_EQ(ShownBoxes[0].title, "Hinweis");
      EXPECT_NE(ShownBoxes[0].text.find(c.told), std::string::npos) << ShownBoxes[0].text;
    }
    c.undone();
    Listen();
    Press(MonitorButton);
  }
}

TEST_F(BusMonitorTest, TheListeningPortIsExclusiveChecksParityAndNeverWrites) {
  Listen();
  const LineState line = bus.Line();
  EXPECT_TRUE(line.exclusive);
  EXPECT_TRUE(line.raw);
  EXPECT_TRUE(line.parityCheck);
  EXPECT_FALSE(line.hardwareFlow);
  // A second open of the same port, by the tool itself, is refused.
  EXPECT_EQ(SerialOpenListening(bus.Path(), 9600, 0, 8, 1.0f), kNoPort);
  EXPECT_EQ(LastOpenFailure.error, SerialOpenError::kBusy);
  Press(MonitorButton);
  // The settings found at the open are back.
  EXPECT_FALSE(bus.Line().exclusive);
  EXPECT_FALSE(bus.Line().parityCheck);
}

TEST(ListeningPort, RefusesEveryWriteAndNetworkLines) {
  PtySlave bus;
  ASSERT_TRUE(bus.Ok());
  const SerialHandle port = SerialOpenListening(bus.Path(), 19200, 2, 8, 1.0f);
  ASSERT_NE(port, kNoPort);
  const uint8_t bytes[2] = {1, 2};
  EXPECT_EQ(SerialWrite(port, bytes, 2), 0);
  EXPECT_EQ(SerialLastError(), EPERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(bus.Requests().empty());
  SerialClose(port);
  EXPECT_EQ(SerialOpenListening("tcp://127.0.0.1:1502", 19200, 2, 8, 1.0f), kNoPort);
  EXPECT_EQ(LastOpenFailure.error, SerialOpenError::kListenNetwork);
}

// The simulator at one setting with its bus, a master that polls it
// through mbpoll every 50 ms or none, and "Einstellungen erkennen" on the bus.
struct Traffic {
  const char* baud;
  const char* parity; /* as the simulator and mbpoll name it */
  const char* stopBits;
  bool polled;
  // As a real adapter: nothing heard at any other setting, the bytes in
  // pieces of a 16 ms latency timer.
  bool realAdapter = false;
};

std::string Detect(const Traffic& traffic) {
  const std::string link =
      (std::filesystem::temp_directory_path() / ("varlona-monitor-bus-" + std::to_string(getpid())))
          .string();
  std::vector<std::string> args = {"--line-check",   "--baud",       traffic.baud,
                                   "--parity",       traffic.parity, "--stop-bits",
                                   traffic.stopBits, "--bus",        link};
  if (traffic.realAdapter) args.insert(args.end(), {"--bus-drop-mismatch", "--bus-latency", "16"});
  Simulator sim(args);
  std::atomic<bool> done = false;
  std::thread master([&] {
    const std::string poll = std::string("mbpoll -m rtu -b ") + traffic.baud + " -P " +
                             traffic.parity + " -s " + traffic.stopBits + " -1 -o 0.2 " +
                             sim.Path() + " >/dev/null 2>&1";
    while (traffic.polled && !done) {
      [[maybe_unused]] const int code = std::system(poll.c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  Type(PortCombo, link);
  ClearLog();
  Press(DetectSettingsButton);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (MonitorRunning() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Pump();
  }
  done = true;
  master.join();
  return TkGetText(MonitorCountsLabel);
}

TEST_F(BusMonitorTest, TheSettingsAreFoundFromTheTrafficAtEachOfSeveral) {
  const struct {
    Traffic traffic;
    const char* found;
    const char* parity;
    const char* stopBits;
  } cases[] = {
      {{"19200", "even", "1", true}, "19200 Baud, 8E1", "Even", "1"},
      {{"9600", "none", "2", true}, "9600 Baud, 8N2", "None", "2"},
      {{"38400", "odd", "1", true}, "38400 Baud, 8O1", "Odd", "1"},
      {{"4800", "even", "1", true}, "4800 Baud, 8E1", "Even", "1"},
      // The last of the 24, on a line slow enough that one transaction takes
      // longer than the least dwell.
      {{"1200", "odd", "1", true}, "1200 Baud, 8O1", "Odd", "1"},
      // The last but one, where every setting before it heard nothing.
      {{"2400", "odd", "1", true, true}, "2400 Baud, 8O1", "Odd", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.found);
    const std::string said = Detect(c.traffic);
    EXPECT_EQ(said.rfind(std::string("Verkehr erkannt bei ") + c.found + " (", 0), 0u) << said;
    EXPECT_EQ(TkGetText(BaudCombo), c.traffic.baud);
    EXPECT_EQ(TkGetText(ParityCombo), c.parity);
    EXPECT_EQ(TkGetText(StopBitsCombo), c.stopBits);
    EXPECT_FALSE(MonitorRunning());
  }
}

TEST_F(BusMonitorTest, WithoutTrafficTheSearchOfTheSettingsSaysSoAfterOneSweep) {
  EXPECT_EQ(Detect({"19200", "even", "1", false}),
            "Kein Verkehr erkannt: bei keiner Einstellung kam ein Byte.");
}

// The capture file's pieces joined.
std::string Captured() {
  std::string file, piece;
  for (auto next = CapturePieces(); next(piece);) file += piece;
  return file;
}

// The file saved through "Als pcap speichern...".
std::string SavedCapture() {
  const std::string path =
      (std::filesystem::temp_directory_path() / "varlona-monitor-test.pcap").string();
  SaveAnswers = {path};
  Press(SaveCaptureButton);
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return file;
}

TEST_F(BusMonitorTest, TheListSavedAsPcapHoldsEveryFrameHeard) {
  Listen();
  Hear({kRead, kReadAnswer, kWrite});
  ASSERT_TRUE(WaitForRows(2));
  Press(MonitorButton);
  const std::string file = SavedCapture();
  EXPECT_EQ(file, Captured());
  // Each frame's bytes end its record: the datagram's payload.
  size_t at = 24;
  for (const Bytes& frame : {kRead, kReadAnswer, kWrite}) {
    at += 16 + 28 + frame.size();
    ASSERT_LE(at, file.size());
    EXPECT_EQ(file.substr(at - frame.size(), frame.size()),
              std::string(frame.begin(), frame.end()));
  }
  // The header and three records, each with its IPv4 and UDP headers.
  EXPECT_EQ(file.size(), 24 + 3 * (16 + 28) + kRead.size() + kReadAnswer.size() + kWrite.size());
  Press(ClearMonitorButton);
  EXPECT_EQ(TkItemCount(MonitorList), 0);
}

// The file is written a piece of rows at a time: rows on both sides of
// each piece's end come out once each, in order.
TEST_F(BusMonitorTest, ALongListIsSavedWholeAPieceAtATime) {
  HeardTransaction transaction{HeardStatus::kAnswered, {}, 900};
  transaction.frames.push_back({HeardKind::kRequest, kRead, 0, 0, -1});
  transaction.frames.push_back({HeardKind::kAnswer, kReadAnswer, 0, 0, 900});
  constexpr int kRows = 2 * 4096 + 3;
  for (int i = 0; i < kRows; ++i) {
    // Each row's request a millisecond after the one before.
    transaction.frames[0].startMicros = int64_t{i} * 1000;
    transaction.frames[0].endMicros = transaction.frames[0].startMicros + 4000;
    transaction.frames[1].startMicros = transaction.frames[0].endMicros + 900;
    transaction.frames[1].endMicros = transaction.frames[1].startMicros + 4000;
    TkAppendRow(MonitorList, HeardRecord(transaction, 1000000000, i));
  }
  const std::string file = SavedCapture();
  const size_t request = 16 + 28 + kRead.size(), answer = 16 + 28 + kReadAnswer.size();
  ASSERT_EQ(file.size(), 24 + kRows * (request + answer));
  EXPECT_EQ(file, Captured());
  int64_t last = -1;
  for (size_t at = 24; at < file.size(); at += request + answer) {
    // Each request record's time, seconds and microseconds, little-endian.
    uint32_t seconds = 0, micros = 0;
    std::memcpy(&seconds, file.data() + at, 4);
    std::memcpy(&micros, file.data() + at + 4, 4);
    const int64_t time = int64_t{seconds} * 1000000 + micros;
    EXPECT_EQ(time, last < 0 ? 1000000000 : last + 1000) << "record at " << at;
    last = time;
    EXPECT_EQ(file.substr(at + request - kRead.size(), kRead.size()),
              std::string(kRead.begin(), kRead.end()));
  }
}

}  // namespace
