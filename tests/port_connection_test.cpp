// Opening and closing the port from the window, and the status line.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "commands/bus_search.h"
#include "commands/control_ids.h"
#include "commands/diagnosis.h"
#include "commands/port_commands.h"
#include "serial/line_options.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"
#include "tests/driver_double.h"
#include "tests/pty_slave.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"

namespace {

const std::string kCannotOpen = "Port konnte nicht geöffnet werden.\n\n";
const std::string kNotFound =
    "nicht vorhanden \u2013 kein Gerät unter diesem Namen (Adapter eingesteckt? Unter Linux z. B. "
    "/dev/ttyUSB0).";
constexpr const char* kRs485Item = "RS-485 (Senderumschaltung durch den Treiber)";
constexpr const char* kEchoItem = "Echo der Anfrage überspringen";
constexpr const char* kAsciiItem = "Modbus ASCII";

class PortConnectionTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ASSERT_TRUE(slave_.Ok());
    Pump();
    TkClearItems(LogView);
  }
  void OpenSlave() {
    Type(PortCombo, slave_.Path());
    Press(OpenButton);
    ASSERT_TRUE(PortIsOpen());
  }
  // Whether another program can open the line now, the tool having let it go.
  bool AnotherProgramCanOpenIt() {
    const SerialHandle other = SerialOpen(slave_.Path(), 9600, 0, 8, 1.0f, 0, 64, 64);
    SerialClose(other);
    return other != kNoPort;
  }
  PtySlave slave_;
};

TEST_F(PortConnectionTest, EachCaptionPickedOpensTheLineAsTheStatusLineSays) {
  struct Case {
    const char *baud, *parity, *data, *stop; /* the captions picked */
    int64_t parityCode;                      /* as SerialOpen is given it */
    std::string settings;
  } cases[] = {
      {"9600", "None", "8", "1", kParityNone, "9600 Baud, 8N1"},
      {"9600", "Even", "8", "1", kParityEven, "9600 Baud, 8E1"},
      {"9600", "Odd", "8", "1", kParityOdd, "9600 Baud, 8O1"},
      {"9600", "None", "8", "2", kParityNone, "9600 Baud, 8N2"},
      {"1200", "Even", "7", "2", kParityEven, "1200 Baud, 7E2"},
      {"2400", "None", "8", "1", kParityNone, "2400 Baud, 8N1"},
      {"4800", "Odd", "8", "2", kParityOdd, "4800 Baud, 8O2"},
      {"19200", "Even", "7", "1", kParityEven, "19200 Baud, 7E1"},
      {"38400", "None", "8", "1", kParityNone, "38400 Baud, 8N1"},
      {"57600", "None", "8", "2", kParityNone, "57600 Baud, 8N2"},
      {"115200", "Odd", "7", "1", kParityOdd, "115200 Baud, 7O1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    Choose(BaudCombo, c.baud);
    Choose(ParityCombo, c.parity);
    Choose(DataBitsCombo, c.data);
    Choose(StopBitsCombo, c.stop);
    OpenSlave();
    EXPECT_EQ(TkGetText(StatusLabel), "Status: Offen (" + slave_.Path() + " @ " + c.settings + ")");
    // A pseudo-terminal reports neither parity nor data bits, so those are
    // checked where the port is opened with them; the numbers are those of
    // the captions.
    EXPECT_EQ(LinkSettings.parity, c.parityCode);
    EXPECT_EQ(LinkSettings.dataBits, std::stoll(c.data));
    const LineState line = slave_.Line();
    EXPECT_EQ(line.baudRate, std::stoll(c.baud));
    EXPECT_EQ(line.stopBits, std::stoll(c.stop));
    Press(CloseButton);
    EXPECT_EQ(TkGetText(StatusLabel), "Status: Port geschlossen");
  }
  EXPECT_TRUE(ShownBoxes.empty());
}

TEST_F(PortConnectionTest, OpenAndCloseAreLoggedAndTheLineTakesTheSettings) {
  TkSetState(BaudCombo, 4);
  TkSetState(StopBitsCombo, 1);
  OpenSlave();
  EXPECT_EQ(LinkSettings.baudRate, 19200);
  LineState line = slave_.Line();
  ASSERT_TRUE(line.valid);
  EXPECT_EQ(line.baudRate, 19200);
  EXPECT_EQ(line.stopBits, 2);
  EXPECT_TRUE(line.raw);
  EXPECT_FALSE(line.hardwareFlow);
  EXPECT_FALSE(line.softwareFlow);
  Press(CloseButton);
  Press(CloseButton);
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Port geöffnet: " + slave_.Path(),
                                                  "Port geschlossen.", "Port geschlossen."}));
}

// The status line names the line as it is, not the top row: a change of
// the row waits for "Öffnen", and the status line says so until then, or
// until the row shows the line again.
TEST_F(PortConnectionTest, LineSettingsChangeOnlyWhenThePortIsOpenedAgainAndTheStatusLineSaysSo) {
  const std::string open = "Status: Offen (" + slave_.Path() + " @ ";
  const std::string pending = " \u2013 geänderte Einstellungen gelten nach „Öffnen“";
  Choose(BaudCombo, "19200");
  Choose(ParityCombo, "Even");
  OpenSlave();
  const struct Step {
    const char* name;
    std::function<void()> change;
    std::string status;
    int64_t baudRate, stopBits; /* the pseudo-terminal's line */
  } steps[] = {
      {"opened", [] {}, open + "19200 Baud, 8E1)", 19200, 1},
      {"Baudrate 9600", [] { Choose(BaudCombo, "9600"); }, open + "19200 Baud, 8E1)" + pending,
       19200, 1},
      {"Parität None", [] { Choose(ParityCombo, "None"); }, open + "19200 Baud, 8E1)" + pending,
       19200, 1},
      {"a read, which takes the timeout",
       [] {
         TkSetState(TimeoutSpin, 321);
         Press(ReadButton);
         EXPECT_EQ(LinkSettings.receiveTimeout, 321);
       },
       open + "19200 Baud, 8E1)" + pending, 19200, 1},
      {"both back", [] { Choose(BaudCombo, "19200"), Choose(ParityCombo, "Even"); },
       open + "19200 Baud, 8E1)", 19200, 1},
      {"Datenbits 7", [] { Choose(DataBitsCombo, "7"); }, open + "19200 Baud, 8E1)" + pending,
       19200, 1},
      {"Datenbits 8 again", [] { Choose(DataBitsCombo, "8"); }, open + "19200 Baud, 8E1)", 19200,
       1},
      {"Stoppbits 2", [] { Choose(StopBitsCombo, "2"); }, open + "19200 Baud, 8E1)" + pending,
       19200, 1},
      {"\"Öffnen\"", [] { Press(OpenButton); }, open + "19200 Baud, 8E2)", 19200, 2},
      {"Baudrate 115200, \"Öffnen\"", [] { Choose(BaudCombo, "115200"), Press(OpenButton); },
       open + "115200 Baud, 8E2)", 115200, 2},
      {"with the echo option, Baudrate 9600",
       [] {
         ChooseMenuItem(kEchoItem);
         Press(OpenButton);
         Choose(BaudCombo, "9600");
       },
       open + "115200 Baud, 8E2, Echo)" + pending, 115200, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    Pump();
    EXPECT_TRUE(PortIsOpen());
    EXPECT_EQ(TkGetText(StatusLabel), step.status);
    const LineState line = slave_.Line();
    EXPECT_EQ(line.baudRate, step.baudRate);
    EXPECT_EQ(line.stopBits, step.stopBits);
  }
}

// The search and the diagnosis read the top row and change the line while
// they probe; taking a find over opens it anew. Each leaves the status line
// telling the line the port has afterwards, also when the row shows other
// settings.
TEST_F(PortConnectionTest, ASearchADiagnosisAndATakeOverLeaveTheStatusLineTellingTheLine) {
  const std::string open = "Status: Offen (" + slave_.Path() + " @ ";
  const std::string pending = " \u2013 geänderte Einstellungen gelten nach „Öffnen“";
  // Slave 4 at 38400 baud, one stop bit; at any other line its answer comes
  // garbled, as a line at the wrong rate brings it.
  slave_.SetResponder([this](const std::vector<uint8_t>& request) -> std::optional<Reply> {
    const LineState line = slave_.Line();
    if (line.baudRate != 38400 || line.stopBits != 1) return Reply{{0xF0, 0x0F, 0xFF}};
    if (request.size() < 2 || request[0] != 4 || request[1] != 3) return std::nullopt;
    return RegisterAnswer(request, [](uint16_t) { return uint16_t(1); });
  });
  TkSetState(TimeoutSpin, 100);
  Type(SearchIdsField, "4");
  TkSetState(SearchAllSettingsCheck, 1);
  TkSetState(SearchWaitSpin, 100);
  OpenSlave();
  // Runs the events until the search and the diagnosis have ended; false
  // after 30 s.
  const auto runToEnd = [] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (SearchRunning() || DiagnosisRunning()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Pump();
    }
    return true;
  };
  const auto expectLine = [this](int64_t baudRate, int64_t parity) {
    EXPECT_EQ(SerialLineOf(PortHandle).baudRate, baudRate);
    EXPECT_EQ(SerialLineOf(PortHandle).parity, parity);
    EXPECT_EQ(slave_.Line().baudRate, baudRate);
    EXPECT_EQ(slave_.Line().stopBits, 1);
  };

  Press(SearchButton);
  ASSERT_TRUE(runToEnd());
  ASSERT_EQ(Rows(SearchResultList).size(), 1u);
  EXPECT_EQ(Rows(SearchResultList)[0].rfind("4\n38400\n8E1\n", 0), 0u);
  EXPECT_EQ(TkGetText(StatusLabel), open + "9600 Baud, 8N1)");
  expectLine(9600, kParityNone);

  TkSetState(SearchResultList, 0);
  Press(ApplyFoundButton);
  Pump();
  EXPECT_EQ(TkGetText(StatusLabel), open + "38400 Baud, 8E1)");
  expectLine(38400, kParityEven);

  // The row changed without "Öffnen": a diagnosis at the line as it is.
  Choose(BaudCombo, "9600");
  Choose(ParityCombo, "None");
  Pump();
  EXPECT_EQ(TkGetText(StatusLabel), open + "38400 Baud, 8E1)" + pending);
  TkClearItems(LogView);
  Press(DiagnoseButton);
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(
      LogTexts().back().rfind("Diagnose beendet: Slave 4 antwortet bei 38400 Baud, 8E1 nach ", 0),
      0u)
      << LogTexts().back();
  EXPECT_EQ(TkGetText(StatusLabel), open + "38400 Baud, 8E1)" + pending);
  expectLine(38400, kParityEven);

  // Opened at the row's 9600 8N1, the row then at 19200: the diagnosis
  // sweeps the settings, the search probes them, and each puts the line
  // back.
  Press(OpenButton);
  EXPECT_EQ(TkGetText(StatusLabel), open + "9600 Baud, 8N1)");
  Choose(BaudCombo, "19200");
  for (int button : {DiagnoseButton, SearchButton}) {
    SCOPED_TRACE(button == DiagnoseButton ? "Diagnose" : "Suchen");
    Pump();
    EXPECT_EQ(TkGetText(StatusLabel), open + "9600 Baud, 8N1)" + pending);
    TkClearItems(LogView);
    Press(button);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(TkGetText(StatusLabel), open + "9600 Baud, 8N1)" + pending);
    expectLine(9600, kParityNone);
  }
  EXPECT_NE(LogTexts().back().find("1 Gerät gefunden"), std::string::npos) << LogTexts().back();
}

TEST_F(PortConnectionTest, ReopeningWithABadNameLeavesNoPortOpen) {
  OpenSlave();
  Type(PortCombo, "/dev/varlona-missing");
  Press(OpenButton);
  EXPECT_FALSE(PortIsOpen());
  EXPECT_EQ(TkGetText(StatusLabel), "Status: Port geschlossen");
  const std::vector<std::string> log = LogTexts();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "Konnte Port nicht öffnen: /dev/varlona-missing");
  EXPECT_EQ(log.back(), "    Grund: " + kNotFound);
  EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Fehler", kCannotOpen + kNotFound}}));
  // The old port was let go.
  EXPECT_TRUE(AnotherProgramCanOpenIt());
}

// Blanks, tabs and line breaks alone name no port.
TEST_F(PortConnectionTest, AnEmptyFieldOrOneOfBlanksGivesTheNote) {
  for (const char* typed : {"", " ", "   ", "\t", " \n "}) {
    SCOPED_TRACE(testing::Message() << '"' << typed << '"');
    ShownBoxes.clear();
    Type(PortCombo, typed);
    Press(OpenButton);
    EXPECT_EQ(ShownBoxes,
              (std::vector<ShownBox>{{"Hinweis", "Bitte einen Port wählen/eingeben."}}));
    EXPECT_FALSE(PortIsOpen());
  }
  EXPECT_TRUE(LogTexts().empty());
}

// The lock is found in the system's table of locks, with its holder; here
// that is this very program, through a handle of its own.
TEST_F(PortConnectionTest, APortHeldElsewhereCannotBeOpenedAndItsHolderIsNamed) {
  SerialHandle other = SerialOpen(slave_.Path(), 9600, 0, 8, 1.0f, 0, 64, 64);
  ASSERT_NE(other, kNoPort);
  Type(PortCombo, slave_.Path());
  Press(OpenButton);
  EXPECT_FALSE(PortIsOpen());
  std::string command;
  std::getline(std::ifstream("/proc/self/comm"), command);
  const std::string reason = "belegt \u2013 Prozess " + std::to_string(getpid()) + " (" + command +
                             ") hält den Port gesperrt.";
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Konnte Port nicht öffnen: " + slave_.Path(),
                                                  "    Grund: " + reason}));
  EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Fehler", kCannotOpen + reason}}));
  SerialClose(other);
}

// A name is opened as typed, and its control characters are spelled out in
// the log and the status line, so that a line feed cannot forge a line.
TEST_F(PortConnectionTest, ControlCharactersInTheNameAreShownAsHexEscapes) {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("varlona-names-" + std::to_string(getpid())))
          .string();
  std::filesystem::create_directories(folder);
  const struct Case {
    std::string typed;
    std::string shown;
  } cases[] = {
      {folder + "/tty\nUSB0", folder + "/tty\\x0AUSB0"},
      {folder + "/tty\r\t\x1B[2J\x7F", folder + "/tty\\x0D\\x09\\x1B[2J\\x7F"},
      {folder + "/tty\u0085\u2028", folder + "/tty\\xC2\\x85\\xE2\\x80\\xA8"},
      {folder + "/ttyÄ \\x41", folder + "/ttyÄ \\x41"},  // no control character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ASSERT_EQ(symlink(slave_.Path().c_str(), c.typed.c_str()), 0);
    TkClearItems(LogView);
    Type(PortCombo, c.typed);
    Press(OpenButton);
    EXPECT_TRUE(PortIsOpen());
    EXPECT_EQ(LogTexts(), std::vector<std::string>{"Port geöffnet: " + c.shown});
    EXPECT_EQ(TkGetText(StatusLabel), "Status: Offen (" + c.shown + " @ 9600 Baud, 8N1)");
    Press(CloseButton);
    unlink(c.typed.c_str());

    TkClearItems(LogView);
    Press(OpenButton);
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Konnte Port nicht öffnen: " + c.shown,
                                                    "    Grund: " + kNotFound}));
  }
  std::filesystem::remove_all(folder);
}

// Shutdown closes the port with ClosePort alone: no log line, no new status.
TEST_F(PortConnectionTest, ClosePortAloneWritesNoLogLineAndLeavesTheStatusLine) {
  OpenSlave();
  const size_t lines = LogTexts().size();
  ClosePort();
  EXPECT_FALSE(PortIsOpen());
  EXPECT_EQ(LogTexts().size(), lines);
  EXPECT_EQ(TkGetText(StatusLabel), "Status: Offen (" + slave_.Path() + " @ 9600 Baud, 8N1)");
  EXPECT_TRUE(AnotherProgramCanOpenIt());
}

// What the open asked of the driver is put back at shutdown, as the line
// settings are; the stop signals end the tool through the same shutdown.
TEST_F(PortConnectionTest, ShutdownLetsTheOpenPortGoAndPutsBackTheDriversSettings) {
  DriverDouble double_;
  Driver.rs485.flags = SER_RS485_RTS_AFTER_SEND;
  double_.LatencyTimer(slave_.Path(), 16);
  TkSetMenuItemChecked(Rs485MenuItem, true);
  OpenSlave();
  EXPECT_EQ(Driver.serialFlags, ASYNC_LOW_LATENCY);
  EXPECT_EQ(Driver.rs485.flags, uint32_t(SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND));
  StopTool();
  EXPECT_FALSE(PortIsOpen());
  EXPECT_TRUE(AnotherProgramCanOpenIt());
  EXPECT_EQ(Driver.serialFlags, 0);
  EXPECT_EQ(Driver.rs485.flags, uint32_t(SER_RS485_RTS_AFTER_SEND));
  StartTool();  // for the fixture's own stop
}

// The three options start off, are taken when the port is opened, like the
// line settings, and the status line names those that are on.
TEST_F(PortConnectionTest, RS485EchoAndAsciiOptionsApplyFromTheOpenAndShowInTheStatusLine) {
  EXPECT_FALSE(TkMenuItemChecked(Rs485MenuItem));
  EXPECT_FALSE(TkMenuItemChecked(SkipEchoMenuItem));
  EXPECT_FALSE(TkMenuItemChecked(AsciiMenuItem));
  DriverDouble double_;
  TkSetState(TimeoutSpin, 50);  // the reads below go unanswered
  struct Case {
    bool rs485, echo, ascii;
    const char* shown;
  } cases[] = {
      {false, false, false, ""},        {false, true, false, ", Echo"},
      {true, false, false, ", RS-485"}, {true, true, false, ", RS-485, Echo"},
      {false, false, true, ", ASCII"},  {true, true, true, ", ASCII, RS-485, Echo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    if (TkMenuItemChecked(Rs485MenuItem) != c.rs485) ChooseMenuItem(kRs485Item);
    if (TkMenuItemChecked(SkipEchoMenuItem) != c.echo) ChooseMenuItem(kEchoItem);
    if (TkMenuItemChecked(AsciiMenuItem) != c.ascii) ChooseMenuItem(kAsciiItem);
    OpenSlave();
    const std::string status =
        "Status: Offen (" + slave_.Path() + " @ 9600 Baud, 8N1" + c.shown + ")";
    EXPECT_EQ(TkGetText(StatusLabel), status);
    EXPECT_EQ((Driver.rs485.flags & SER_RS485_ENABLED) != 0, c.rs485);
    EXPECT_EQ(OpenPortSkipsEcho, c.echo);
    EXPECT_EQ(OpenPortAscii, c.ascii);
    // Changed while the port is open, they wait for the next open.
    for (const char* item : {kRs485Item, kEchoItem, kAsciiItem}) ChooseMenuItem(item);
    Press(ReadButton);
    EXPECT_EQ(TkGetText(StatusLabel), status);
    EXPECT_EQ(OpenPortSkipsEcho, c.echo);
    EXPECT_EQ(OpenPortAscii, c.ascii);
    for (const char* item : {kRs485Item, kEchoItem, kAsciiItem}) ChooseMenuItem(item);
    Press(CloseButton);
    EXPECT_EQ(Driver.rs485.flags, 0u);
  }
}

// In ASCII a read's frames stand in the log as their characters, CR, LF
// and noise before the ":" drawn, counted in characters ("Z"), and the
// values, here sent in lower case, as on an RTU line.
TEST_F(PortConnectionTest, AnAsciiReadLogsItsCharacters) {
  ChooseMenuItem(kAsciiItem);
  Choose(DataBitsCombo, "7");
  Choose(ParityCombo, "Even");
  slave_.SetResponder([](const std::vector<uint8_t>&) {
    const std::string text = std::string(1, '\0') + ":0103022a3b95\r\n";
    return std::optional<Reply>(Reply{std::vector<uint8_t>(text.begin(), text.end())});
  });
  OpenSlave();
  EXPECT_EQ(TkGetText(StatusLabel),
            "Status: Offen (" + slave_.Path() + " @ 9600 Baud, 7E1, ASCII)");
  Type(ReadCountField, "1");
  TkClearItems(LogView);
  Press(ReadButton);
  const std::vector<std::string> log = LogTexts();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "TX (17 Z): :010300000001FB\u240D\u240A");
  EXPECT_EQ(log[1], "RX (16 Z): \u2400:0103022a3b95\u240D\u240A");
  EXPECT_EQ(log.back(), "    0x0000 (0) = $2A3B (10811)");
}

TEST_F(PortConnectionTest, RS485OnADeviceWithoutItFailsTheOpenAndLeavesTheLineAsItWas) {
  ChooseMenuItem(kRs485Item);
  Type(PortCombo, slave_.Path());
  Press(OpenButton);
  EXPECT_FALSE(PortIsOpen());
  EXPECT_EQ(TkGetText(StatusLabel), "Status: Port geschlossen");
  const std::string reason = "RS-485-Modus wird von diesem Gerät nicht unterstützt.";
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Konnte Port nicht öffnen: " + slave_.Path(),
                                                  "    Grund: " + reason}));
  EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Fehler", kCannotOpen + reason}}));
  EXPECT_FALSE(slave_.Line().exclusive);
  EXPECT_TRUE(AnotherProgramCanOpenIt());
  // Without the mode the same line opens.
  ChooseMenuItem(kRs485Item);
  OpenSlave();
}

// ---- A vanished adapter ------------------------------------------------

// The descriptors of this process open on the device at path, also once it
// has been hung up (and its node removed).
int DescriptorsOn(const std::string& path) {
  int open = 0;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
    open += target == path || target == path + " (deleted)";
  }
  return open;
}

// The locks of /proc/locks that this process holds.
int LocksHeldHere() {
  std::ifstream locks("/proc/locks");
  const std::string pid = std::string(" ").append(std::to_string(getpid())).append(" ");
  int held = 0;
  for (std::string line; std::getline(locks, line);) held += line.find(pid) != std::string::npos;
  return held;
}

struct Usage {
  int64_t cpuMicros; /* user and system time of this thread */
  int64_t wakeUps;   /* voluntary context switches */
  int64_t wallMicros;
};

Usage UsageNow() {
  rusage used;
  getrusage(RUSAGE_THREAD, &used);
  return {used.ru_utime.tv_sec * 1000000 + used.ru_utime.tv_usec + used.ru_stime.tv_sec * 1000000 +
              used.ru_stime.tv_usec,
          used.ru_nvcsw,
          std::chrono::duration_cast<std::chrono::microseconds>(
              std::chrono::steady_clock::now().time_since_epoch())
              .count()};
}

// The adapter pulled out while the port idles, or in the middle of each
// command's transaction: the command fails with the text for it and closes
// the port as the close button does, so that nothing of the port is left,
// and the wait ends at the hang-up, asleep until then.
TEST_F(PortConnectionTest, AVanishedAdapterFailsTheCommandAndClosesThePort) {
  constexpr int64_t kTimeoutMs = 3000;
  constexpr int64_t kHangUpMs = 60;
  const std::string gone = "Port getrennt (Gerät entfernt?).";
  const struct Case {
    int button;
    bool duringTransaction;
    std::vector<uint8_t> before; /* the part of an answer sent before it goes */
  } cases[] = {{ReadButton, false, {}},       {ReadButton, true, {}},
               {ReadButton, true, {1, 3, 4}}, {WriteSingleButton, false, {}},
               {WriteSingleButton, true, {}}, {WriteMultiButton, false, {}},
               {WriteMultiButton, true, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "button " << c.button << (c.duringTransaction ? ", during" : ", idle"));
    auto adapter = std::make_unique<PtySlave>();
    ASSERT_TRUE(adapter->Ok());
    adapter->SetResponder([&c](const std::vector<uint8_t>&) -> std::optional<Reply> {
      if (c.before.empty()) return std::nullopt;
      return Reply{c.before};
    });
    TkSetState(TimeoutSpin, kTimeoutMs);
    Type(PortCombo, adapter->Path());
    Press(OpenButton);
    ASSERT_TRUE(PortIsOpen());
    // The tool's own and the fixture's, which keeps the device open.
    EXPECT_EQ(DescriptorsOn(adapter->Path()), 2);
    TkClearItems(LogView);
    ShownBoxes.clear();
    if (c.duringTransaction) {
      adapter->CloseFarEndAfter(kHangUpMs);
    } else {
      adapter->CloseFarEnd();
    }

    const Usage before = UsageNow();
    Press(c.button);
    const Usage after = UsageNow();

    std::vector<std::string> log = LogTexts();
    ASSERT_GE(log.size(), 1u);
    EXPECT_EQ(log[0].substr(0, 4), "TX (");
    log.erase(log.begin());
    std::vector<std::string> expected = {"! " + gone, "Port geschlossen."};
    if (!c.before.empty()) expected.insert(expected.begin() + 1, "    Empfangen (3 B): 01 03 04");
    EXPECT_EQ(log, expected);
    EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Fehler", gone}}));
    // Closed before the box showed, not while it waited for the operator.
    EXPECT_EQ(StatusWhenBoxShown.back(), "Status: Port geschlossen");
    EXPECT_FALSE(PortIsOpen());
    EXPECT_EQ(TkGetText(StatusLabel), "Status: Port geschlossen");
    // The tool's descriptor and its lock are gone with the far end's.
    EXPECT_EQ(DescriptorsOn(adapter->Path()), 1);
    EXPECT_EQ(LocksHeldHere(), 0);
    if (c.duringTransaction) {
      const int64_t waitMicros = after.wallMicros - before.wallMicros;
      EXPECT_LT(waitMicros, (kHangUpMs + 300) * 1000);
      EXPECT_LT(after.cpuMicros - before.cpuMicros, kTimeoutMs * 1000 / 100 / 3);
      EXPECT_LT(after.wakeUps - before.wakeUps, 50);
      std::cout << "hang-up during a wait of " << kTimeoutMs << " ms: " << waitMicros / 1000
                << " ms, " << (after.cpuMicros - before.cpuMicros) << " us CPU, "
                << (after.wakeUps - before.wakeUps) << " wake-ups\n";
    }
  }

  // A new device on a new line opens and answers.
  PtySlave next;
  ASSERT_TRUE(next.Ok());
  next.SetResponder([](const std::vector<uint8_t>& request) {
    return RegisterAnswer(request, [](uint16_t) { return uint16_t(7); });
  });
  Type(PortCombo, next.Path());
  Press(OpenButton);
  ASSERT_TRUE(PortIsOpen());
  Type(ReadAddressField, "0");
  Type(ReadCountField, "1");
  Press(ReadButton);
  EXPECT_EQ(LogTexts().back(), "    0x0000 (0) = $0007 (7)");
}

}  // namespace
