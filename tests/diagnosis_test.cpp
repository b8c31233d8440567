// The diagnosis of a silent slave through the window: each step against a
// slave with the fault that it explains, the last line and the box naming
// cause and fix, the port's line back, and the run stopped by "Abbrechen".
#include "commands/diagnosis.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QThread>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "commands/bus_search.h"
#include "commands/control_ids.h"
#include "modbus/frame.h"
#include "modbus/framing.h"
#include "modbus/transactions.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"
#include "tests/driver_double.h"
#include "tests/frame_support.h"
#include "tests/network_support.h"
#include "tests/pty_slave.h"
#include "tests/simulator_process.h"
#include "tests/ui_test_support.h"
#include "tests/vanishing_line.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

const uint8_t kRequest[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};

// The bytes after the probe of kRequest as the diagnosis takes them: an
// answer or an exception only when the read's judge takes it, whole and of
// its length and byte count.
TEST(ProbeHeard, EachKindOfBytes) {
  const std::vector<uint8_t> answer = WithCrc({0x01, 0x03, 0x02, 0x00, 0x2A});
  const std::vector<uint8_t> exception = WithCrc({0x01, 0x83, 0x02});
  const std::vector<uint8_t> other = WithCrc({0x05, 0x03, 0x02, 0x00, 0x2A});
  std::vector<uint8_t> spoilt = answer;
  spoilt.back() ^= 0xFF;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool lineErrors;
    ProbeHeard kind;
  } cases[] = {
      {"nothing", {}, false, ProbeHeard::kNothing},
      {"line errors alone", {}, true, ProbeHeard::kGarbled},
      {"echo", {kRequest, kRequest + 7}, false, ProbeHeard::kEcho},
      {"echo and more", {kRequest, kRequest + 8}, false, ProbeHeard::kEcho},
      {"answer", answer, false, ProbeHeard::kAnswer},
      {"answer with line errors", answer, true, ProbeHeard::kGarbled},
      {"exception", exception, false, ProbeHeard::kException},
      {"another id", other, false, ProbeHeard::kOtherId},
      {"another id, two registers", WithCrc({0x05, 0x03, 0x04, 0x00, 0x2A, 0x00, 0x2B}), false,
       ProbeHeard::kOtherId},
      {"bad CRC", spoilt, false, ProbeHeard::kGarbled},
      {"too short", {0x01, 0x03}, false, ProbeHeard::kGarbled},
      // Frames of the id and function, their CRC good, that are no answer
      // to the read of one register.
      {"byte count 4", WithCrc({0x01, 0x03, 0x04, 0x00, 0x2A}), false, ProbeHeard::kGarbled},
      {"two registers", WithCrc({0x01, 0x03, 0x04, 0x00, 0x2A, 0x00, 0x2B}), false,
       ProbeHeard::kGarbled},
      {"byte count 0, no data", WithCrc({0x01, 0x03, 0x00}), false, ProbeHeard::kGarbled},
      {"exception of 6 bytes", WithCrc({0x01, 0x83, 0x02, 0x00}), false, ProbeHeard::kGarbled},
      {"another function", WithCrc({0x01, 0x04, 0x02, 0x00, 0x2A}), false, ProbeHeard::kGarbled},
  };
  for (const auto& c : cases) {
    std::copy(kRequest, kRequest + 8, TxFrame);
    FrameRequest(Framing::kRtu, 8);
    TxLength = 8;
    std::copy(c.bytes.begin(), c.bytes.end(), RxFrame);
    RxLength = int64_t(c.bytes.size());
    EXPECT_EQ(HeardOf(JudgeProbeAnswer(RxLength, c.lineErrors)), c.kind) << c.name;
  }
}

// The event loop until the diagnosis has ended; false after 40 s.
bool RunToEnd() {
  const auto until = Clock::now() + std::chrono::seconds(40);
  while (DiagnosisRunning()) {
    if (Clock::now() > until) return false;
    Pump();
    QThread::msleep(1);
  }
  return true;
}

size_t CountStarting(const Lines& log, const std::string& head) {
  return size_t(std::count_if(log.begin(), log.end(),
                              [&](const std::string& line) { return line.rfind(head, 0) == 0; }));
}

// A slave with one fault, the diagnosis from the window's start settings
// (9600 8N1, slave 1, FC 03 from the address given) with a timeout of
// 300 ms, and what it ends with.
struct Case {
  const char* name;
  std::vector<std::string> simulator; /* its options */
  const char* address;                /* "Startadresse" */
  std::vector<std::string> findings;  /* "Diagnose: " lines that must be logged, in part */
  std::string cause;                  /* the start of the last line after "Diagnose beendet: " */
  bool ascii = false;                 /* "Modbus ASCII" checked */
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class DiagnosisStep : public ToolTest, public ::testing::WithParamInterface<Case> {};

TEST_P(DiagnosisStep, NamesTheCauseAndTheFix) {
  const Case& c = GetParam();
  Simulator simulator(c.simulator);
  ASSERT_FALSE(simulator.Path().empty());
  TkSetState(TimeoutSpin, 300);
  Type(ReadAddressField, c.address);
  if (c.ascii) ChooseMenuItem("Modbus ASCII");
  OpenPortThroughWindow(simulator.Path());
  TkClearItems(LogView);
  Press(DiagnoseButton);
  ASSERT_TRUE(RunToEnd());
  const Lines log = LogTexts();
  for (const std::string& finding : c.findings) {
    EXPECT_EQ(CountStarting(log, "Diagnose: " + finding), 1u) << finding;
  }
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().rfind("Diagnose beendet: " + c.cause, 0), 0u) << log.back();
  ASSERT_EQ(ShownBoxes.size(), 1u);
  EXPECT_EQ(ShownBoxes[0].title, "Diagnose");
  EXPECT_EQ("Diagnose beendet: " + ShownBoxes[0].text, log.back());
  EXPECT_EQ(TkGetText(SearchButton), "Suchen");
  const SerialLine line = SerialLineOf(PortHandle);
  EXPECT_EQ(line.baudRate, 9600);
  EXPECT_EQ(line.stopBits, 1.0f);
}

const Case kCases[] = {
    {"Answers",
     {},
     "0",
     // The bus counters in German, all eight.
     {"Antwort nach ", "Busnachrichten (FC 08/0B): ", "CRC-Fehler am Bus (FC 08/0C): ",
      "Ausnahmeantworten (FC 08/0D): ", "Nachrichten an den Slave (FC 08/0E): ",
      "Ohne Antwort (FC 08/0F): ", "Negativquittungen (FC 08/10): ",
      "Besetztmeldungen (FC 08/11): ", "Überläufe (FC 08/12): 0"},
     "Slave 1 antwortet bei 9600 Baud, 8N1 nach "},
    {"AnswerInPieces",
     {"--fault", "split=20"},
     "0",
     {"Antwort nach "},
     "Slave 1 antwortet bei 9600 Baud, 8N1 nach "},
    {"Echo", {"--echo"}, "0", {"Die Anfrage kam als Echo zurück."}, "Der Adapter gibt die Anfrage"},
    {"OtherReadFunction",
     {"--only-input-registers"},
     "0",
     {"Slave 1 antwortet mit Exception 01", "FC04 beantwortet er."},
     "Slave 1 kennt FC03 nicht, antwortet aber auf FC04: „Typ“ auf „Input (FC 04)“ stellen."},
    {"AddressCountedFromOne",
     {"--exception-at", "100"},
     "100",
     {"Slave 1 antwortet mit Exception 02", "Adresse 99 beantwortet er."},
     "Slave 1 kennt Adresse 100 nicht, aber 99: das Handbuch des Geräts zählt ab 1"},
    {"AnotherSpeed",
     {"--line-check", "--baud", "19200"},
     "0",
     {"Es kommen Bytes mit falscher CRC", "Slave 1 antwortet bei 19200 Baud, 8E1."},
     "Slave 1 antwortet bei 19200 Baud, 8E1, nicht bei den eingestellten"},
    {"SlowerThanTheTimeout",
     {"--fault", "late=700"},
     "0",
     {"Keine Antwort in 300 ms.", "Antwort nach "},
     "Slave 1 antwortet erst nach "},
    {"AnotherId",
     {"--slave-id", "7"},
     "0",
     {"Auch in 5000 ms keine Antwort.", "Slave 7 antwortet bei diesen Einstellungen."},
     "Bei diesen Einstellungen antwortet Slave 7, nicht Slave 1"},
    {"AnotherFraming",
     {"--line-check", "--stop-bits", "2"},
     "0",
     {"Keine der IDs 1 bis 10 und 247 antwortet", "Slave 1 antwortet bei 9600 Baud, 8N2."},
     "Slave 1 antwortet bei 9600 Baud, 8N2, nicht bei den eingestellten"},
    {"NothingAnywhere",
     {"--slave-id", "200"},
     "0",
     {"Bei keiner der 24 Einstellungen antwortet Slave 1."},
     "Keine Antwort bei allen Einstellungen: Verdrahtung (A/B vertauscht?), Abschlusswiderstand, "
     "Versorgung des Geräts und die RS-485-Umschaltung prüfen."},
    // In ASCII: its probes and counters in ASCII, and 7 data bits swept too.
    {"AsciiAnswers",
     {"--ascii"},
     "0",
     {"Antwort nach ", "Busnachrichten (FC 08/0B): ", "Überläufe (FC 08/12): 0"},
     "Slave 1 antwortet bei 9600 Baud, 8N1 nach ",
     true},
    {"AsciiAtSevenDataBits",
     {"--ascii", "--line-check", "--baud", "19200", "--parity", "even", "--data-bits", "7"},
     "0",
     {"Es kommen gestörte Zeichen oder Leitungsfehler.", "Slave 1 antwortet bei 19200 Baud, 7E1."},
     "Slave 1 antwortet bei 19200 Baud, 7E1, nicht bei den eingestellten",
     true},
    {"AsciiSlowerThanTheTimeout",
     {"--ascii", "--fault", "late=700"},
     "0",
     {"Keine Antwort in 300 ms.", "Antwort nach "},
     "Slave 1 antwortet erst nach ",
     true},
};
INSTANTIATE_TEST_SUITE_P(Faults, DiagnosisStep, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a port, and over modbus-tcp:// and modbus-udp://, whose frames
// its probes are not, a note and nothing else.
TEST_F(ToolTest, DiagnosisRefusesWithoutAnRtuLine) {
  Press(DiagnoseButton);
  EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Hinweis", "Bitte zuerst den Port öffnen."}}));
  ScriptedServer tcp({});
  DatagramServer udp({});
  for (const std::string scheme : {"modbus-tcp://", "modbus-udp://"}) {
    const int port = scheme == "modbus-tcp://" ? tcp.Port() : udp.Port();
    Type(PortCombo, scheme + "127.0.0.1:" + std::to_string(port));
    Press(OpenButton);
    ASSERT_TRUE(PortIsOpen());
    ShownBoxes.clear();
    TkClearItems(LogView);
    Press(DiagnoseButton);
    EXPECT_EQ(ShownBoxes,
              (std::vector<ShownBox>{
                  {"Hinweis",
                   "Die Diagnose gilt einer RTU- oder ASCII-Leitung, nicht " + scheme + "."}}));
    EXPECT_FALSE(DiagnosisRunning());
    EXPECT_TRUE(LogTexts().empty());
  }
}

// Over udp://, RTU frames in datagrams, the diagnosis asks the ids alone
// as over tcp://: the line has no settings to sweep, and no line names one.
TEST_F(ToolTest, DiagnosisOverUdpAsksTheIdsAlone) {
  const struct {
    const char* id;
    const char* cause;
  } cases[] = {
      {"1", "Diagnose beendet: Slave 1 antwortet nach "},
      {"7", "Diagnose beendet: Bei diesen Einstellungen antwortet Slave 7, nicht Slave 1: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Simulator simulator({"--udp", "0", "--slave-id", c.id});
    ASSERT_FALSE(simulator.Path().empty());
    TkSetState(TimeoutSpin, 300);
    OpenPortThroughWindow(simulator.Path());
    TkClearItems(LogView);
    ShownBoxes.clear();
    Press(DiagnoseButton);
    ASSERT_TRUE(RunToEnd());
    const Lines log = LogTexts();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind(c.cause, 0), 0u) << log.back();
    for (const std::string& line : log) EXPECT_EQ(line.find(" Baud"), std::string::npos) << line;
    Press(CloseButton);
  }
}

// The answer from another id than the one asked, as a second master's
// traffic or a slave set to it.
TEST_F(ToolTest, DiagnosisNamesAnAnswerFromAnotherId) {
  PtySlave slave;
  slave.SetResponder([](const std::vector<uint8_t>&) {
    return Reply{WithCrc({0x05, 0x03, 0x02, 0x00, 0x2A})};
  });
  OpenPortThroughWindow(slave.Path());
  Press(DiagnoseButton);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(LogTexts().back(),
            "Diagnose beendet: Die Antwort kam von Slave 5 statt von Slave 1: die Slave-ID 5 "
            "einstellen, oder ein zweiter Master ist am Bus.");
}

// A frame of the id and the function asked, its CRC good, whose byte count
// is not a read's of one register is no answer: the diagnosis hears garbled
// bytes and tries the other settings, where it took the frame for the
// slave's answer and called the settings right.
TEST_F(ToolTest, ADiagnosisTakesNoFrameOfAnotherByteCountForTheAnswer) {
  PtySlave slave;
  slave.SetResponder([](const std::vector<uint8_t>& request) -> std::optional<Reply> {
    if (request[1] != 3) return std::nullopt;
    return Reply{WithCrc({0x01, 0x03, 0x04, 0x00, 0x2A})};
  });
  OpenPortThroughWindow(slave.Path());
  Press(DiagnoseButton);
  ASSERT_TRUE(RunToEnd());
  const Lines log = LogTexts();
  EXPECT_EQ(CountStarting(log, "Diagnose: Es kommen Bytes mit falscher CRC oder Leitungsfehler."),
            1u);
  EXPECT_EQ(CountStarting(log, "Diagnose: Antwort nach "), 0u);
  EXPECT_EQ(log.back(),
            "Diagnose beendet: Es kommen gestörte Bytes, aber bei keiner Einstellung eine Antwort: "
            "einen zweiten Master am Bus, die Verdrahtung und den Abschlusswiderstand prüfen.");
}

// A late answer that comes in pieces, with a pause far longer than 3.5
// characters between them, is the slave's answer, and the timeout it needs
// is named; over a pseudo-terminal and over tcp://, where a silence never
// ends an answer.
TEST_F(ToolTest, DiagnosisTakesALateAnswerInPiecesWhole) {
  for (bool network : {false, true}) {
    SCOPED_TRACE(network ? "tcp://" : "pty");
    const auto late = [](const std::vector<uint8_t>& request) {
      std::optional<Reply> reply =
          RegisterAnswer(request, [](uint16_t address) { return address; });
      if (reply) *reply = {reply->bytes, 500, 2, 30};
      return reply;
    };
    std::unique_ptr<PtySlave> pty;
    std::unique_ptr<ScriptedServer> server;
    std::string port;
    if (network) {
      // The first two bytes 400 ms after the request, the rest 200 ms later.
      const std::vector<uint8_t> answer =
          RegisterAnswer({kRequest, kRequest + 8}, [](uint16_t a) { return a; })->bytes;
      server = std::make_unique<ScriptedServer>(std::vector<ScriptedServer::Step>{
          {8,
           {{}, {}, {answer.begin(), answer.begin() + 2}, {answer.begin() + 2, answer.end()}},
           200}});
      port = "tcp://127.0.0.1:" + std::to_string(server->Port());
    } else {
      pty = std::make_unique<PtySlave>();
      pty->SetResponder(late);
      port = pty->Path();
    }
    TkSetState(TimeoutSpin, 300);
    OpenPortThroughWindow(port);
    TkClearItems(LogView);
    Press(DiagnoseButton);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(LogTexts().back().rfind("Diagnose beendet: Slave 1 antwortet erst nach ", 0), 0u)
        << LogTexts().back();
    Press(CloseButton);
  }
}

// A latency timer above 1 ms is named beside a good answer.
TEST_F(ToolTest, DiagnosisNamesALatencyTimerAboveOneMillisecond) {
  Simulator simulator({});
  ASSERT_FALSE(simulator.Path().empty());
  DriverDouble driver(true);
  driver.LatencyTimer(simulator.Path(), 16);
  OpenPortThroughWindow(simulator.Path());
  Press(DiagnoseButton);
  ASSERT_TRUE(RunToEnd());
  const Lines log = LogTexts();
  EXPECT_EQ(CountStarting(log, "Diagnose: Der Latenz-Timer des USB-Adapters steht auf 16 ms"), 1u);
  EXPECT_NE(log.back().find("den Latenz-Timer des Adapters auf 1 ms stellen"), std::string::npos)
      << log.back();
}

// "Abbrechen" during the long wait ends it there: no box, the button's
// caption back, nothing more sent.
TEST_F(ToolTest, AbbrechenEndsTheDiagnosis) {
  Simulator simulator({"--slave-id", "7"});
  ASSERT_FALSE(simulator.Path().empty());
  OpenPortThroughWindow(simulator.Path());
  // Its events one by one, as the event loop takes them.
  static_cast<QAbstractButton*>(TkWidget(DiagnoseButton))->click();
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (CountStarting(LogTexts(), "Diagnose: Warten auf eine späte Antwort") == 0 &&
         Clock::now() < until) {
    TkEvent event;
    if (TkPollEvent(event)) DispatchEvent(event);
  }
  ASSERT_TRUE(DiagnosisRunning());
  EXPECT_EQ(TkGetText(SearchButton), "Abbrechen");
  Press(SearchButton);
  EXPECT_FALSE(DiagnosisRunning());
  EXPECT_FALSE(TkTimerRunning(DiagnosisTimer));
  EXPECT_EQ(LogTexts().back(), "Diagnose abgebrochen.");
  EXPECT_EQ(TkGetText(SearchButton), "Suchen");
  EXPECT_TRUE(ShownBoxes.empty());
}

// The port gone during one of the diagnosis's own probes, during its bus
// counters, during a probe of a sweep of the settings or between two, at a
// pseudo-terminal and at an RFC 2217 server: the diagnosis ends there with
// the line and the box of a read that meets it, its own last line says so,
// and the port is closed before the box shows. No setting after it is
// called refused, and no finding is made of the probes that never went.
TEST_F(ToolTest, AVanishedPortEndsTheDiagnosisWithItsReason) {
  enum When { kFirstProbe, kBusCounters, kSweepProbe, kBetweenSweepProbes };
  const struct {
    const char* name;
    bool pty;
    When when;
  } cases[] = {
      {"pty, during the first probe", true, kFirstProbe},
      {"pty, during the bus counters", true, kBusCounters},
      {"pty, during a probe of the sweep", true, kSweepProbe},
      {"pty, between two probes of the sweep", true, kBetweenSweepProbes},
      {"rfc2217, during the first probe", false, kFirstProbe},
      {"rfc2217, between two probes of the sweep", false, kBetweenSweepProbes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // On a pseudo-terminal: an answer to FC 03 for the bus counters, else
    // garbled bytes to the first probe and silence after them. The
    // simulator: silent to the first probe, or garbled bytes at 9600 baud
    // and an answer at the last rate but one.
    std::unique_ptr<VanishingLine> line;
    if (c.pty) {
      line = std::make_unique<VanishingLine>();
      if (c.when == kBusCounters) {
        line->Pty()->SetResponder([](const std::vector<uint8_t>& request) {
          return RegisterAnswer(request, [](uint16_t address) { return address; });
        });
      } else if (c.when != kFirstProbe) {
        line->Pty()->QueueReply({{0xFF, 0x00, 0x13}});
      }
    } else {
      line = std::make_unique<VanishingLine>(
          c.when == kFirstProbe ? std::vector<std::string>{"--slave-id", "200"}
                                : std::vector<std::string>{"--line-check", "--baud", "2400"});
    }
    TkSetState(TimeoutSpin, 1000);
    Choose(BaudCombo, "4800");
    OpenPortThroughWindow(line->Path());
    TkSetState(SearchWaitSpin, c.when == kSweepProbe ? 1000 : 250);
    ShownBoxes.clear();
    StatusWhenBoxShown.clear();
    static_cast<QAbstractButton*>(TkWidget(DiagnoseButton))->click();
    ASSERT_TRUE(DispatchUntil([] { return DiagnosisRunning(); }));
    switch (c.when) {
      case kFirstProbe:
      case kBusCounters:
        line->VanishAfter(200);
        break;
      case kSweepProbe:
        ASSERT_TRUE(DispatchUntil([] { return SearchRunning(); }));
        line->VanishAfter(200);
        break;
      case kBetweenSweepProbes:
        ASSERT_TRUE(DispatchUntil([] { return SearchRunning() && Search.probes >= 2; }));
        line->Vanish();
        break;
    }
    ASSERT_TRUE(RunToEnd());
    ExpectEndedByPortGone("Diagnose abgebrochen: Port getrennt.", "Diagnose beendet");
  }
}

}  // namespace
