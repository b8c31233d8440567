// Network lines from the window: the status line of each form, the reasons
// of a failed open, late answers and datagrams that answer something else,
// and a server that went, by how it went, in the log and the box, and the
// port list that keeps an address once opened.
#include <string>
#include <vector>

#include "commands/control_ids.h"
#include "commands/port_commands.h"
#include "modbus/framing.h"
#include "serial/link_settings.h"
#include "tests/frame_support.h"
#include "tests/network_support.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"

namespace {

constexpr const char* kRs485Item = "RS-485 (Senderumschaltung durch den Treiber)";
constexpr const char* kEchoItem = "Echo der Anfrage überspringen";

class NetworkWindowTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    Pump();
    TkClearItems(LogView);
  }
  void Open(const std::string& address) {
    Type(PortCombo, address);
    Press(OpenButton);
  }
};

TEST_F(NetworkWindowTest, TheStatusLineNamesEachForm) {
  const struct {
    std::vector<std::string> options;
    bool echo;
    const char* shown; /* after the address */
  } cases[] = {
      {{"--tcp", "0"}, false, ", RTU über TCP)"},
      {{"--tcp", "0", "--echo"}, true, ", RTU über TCP, Echo)"},
      // Modbus TCP answers in its own frames: no echo to skip.
      {{"--modbus-tcp", "0", "--bind", "::1"}, true, ", Modbus TCP)"},
      {{"--rfc2217", "0"}, false, " @ 19200 Baud, 8E1)"},
  };
  Choose(BaudCombo, "19200");
  Choose(ParityCombo, "Even");
  for (const auto& c : cases) {
    std::vector<std::string> argv = {VARLONA_SLAVE};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    ChildProcess simulator(argv, true);
    const std::string address = simulator.FirstLine();
    SCOPED_TRACE(address);
    if (TkMenuItemChecked(SkipEchoMenuItem) != c.echo) ChooseMenuItem(kEchoItem);
    TkClearItems(LogView);
    Open(address);
    ASSERT_TRUE(PortIsOpen());
    EXPECT_EQ(TkGetText(StatusLabel), "Status: Offen (" + address + c.shown);
    Press(ReadButton);
    const std::vector<std::string> log = LogTexts();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "Port geöffnet: " + address);
    EXPECT_EQ(log[2].rfind("RX", 0), 0u) << log[2];
    Press(CloseButton);
  }
}

TEST_F(NetworkWindowTest, AFailedOpenSaysWhy) {
  const ReservedPort reserved;
  const std::string closed = "tcp://127.0.0.1:" + std::to_string(reserved.Number());
  const struct {
    std::string address;
    bool rs485;
    std::string reason;
  } cases[] = {
      {closed, false,
       "Verbindung abgelehnt \u2013 unter dieser Adresse und diesem Port nimmt kein Server "
       "Verbindungen an."},
      {closed, true,
       "RS-485-Modus gilt nur für lokale Ports \u2013 für einen Netzwerkport im Menü abschalten."},
      {"modbus-tcp://::1", false,
       "Adresse ungültig \u2013 tcp://HOST:PORT, rfc2217://HOST:PORT, "
       "modbus-tcp://HOST[:PORT], udp://HOST:PORT oder modbus-udp://HOST[:PORT], "
       "eine IPv6-Adresse in eckigen Klammern."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    if (TkMenuItemChecked(Rs485MenuItem) != c.rs485) ChooseMenuItem(kRs485Item);
    TkClearItems(LogView);
    ShownBoxes.clear();
    Open(c.address);
    EXPECT_FALSE(PortIsOpen());
    EXPECT_EQ(TkGetText(StatusLabel), "Status: Port geschlossen");
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Konnte Port nicht öffnen: " + c.address,
                                                    "    Grund: " + c.reason}));
    EXPECT_EQ(
        ShownBoxes,
        (std::vector<ShownBox>{{"Fehler", "Port konnte nicht geöffnet werden.\n\n" + c.reason}}));
  }
}

// An answer to an earlier request, in the segment before the current one's:
// its line between the request and the answer.
TEST_F(NetworkWindowTest, ALateAnswerIsLoggedAndDropped) {
  MbapTransactionId = 0;
  const Bytes late = {0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x12, 0x34};
  Bytes both = late;
  const Bytes answer = {0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0x2A};
  both.insert(both.end(), answer.begin(), answer.end());
  ScriptedServer server({{12, {both}}});
  Open("modbus-tcp://127.0.0.1:" + std::to_string(server.Port()));
  ASSERT_TRUE(PortIsOpen());
  Type(ReadCountField, "1");
  TkClearItems(LogView);
  Press(ReadButton);
  const std::vector<std::string> log = LogTexts();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "TX (12 B): 00 01 00 00 00 06 01 03 00 00 00 01");
  EXPECT_EQ(log[1], "    Verspätete Antwort verworfen (Transaktion 0).");
  EXPECT_EQ(log[2], "RX (11 B): 00 01 00 00 00 05 01 03 02 00 2A");
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[4], "    0x0000 (0) = $002A (42)") << "the value after the MBAP header";
}

// A UDP line, RTU or MBAP: the status line names its framing, and a
// datagram that answers something else is logged between the request and
// the answer, by its transaction id or by its bytes.
TEST_F(NetworkWindowTest, AUdpLineNamesItsFramingAndLogsWhatItDrops) {
  const Bytes write = WithCrc({0x01, 0x06, 0x00, 0x01, 0x00, 0x05});
  const struct {
    const char* scheme;
    std::vector<DatagramServer::Reply> replies;
    const char* shown;
    std::vector<std::string> log;
  } cases[] = {
      {"udp://",
       {{write}, {WithCrc({0x01, 0x03, 0x02, 0x00, 0x2A}), 10}},
       ", RTU über UDP)",
       {"TX (8 B): 01 03 00 00 00 01 84 0A",
        "    Verworfen nach der Anfrage (8 B): 01 06 00 01 00 05 18 09",
        "RX (7 B): 01 03 02 00 2A 39 9B"}},
      {"modbus-udp://",
       {{{0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x12, 0x34}},
        {{0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0x2A}, 10}},
       ", Modbus UDP)",
       {"TX (12 B): 00 01 00 00 00 06 01 03 00 00 00 01",
        "    Verspätete Antwort verworfen (Transaktion 0).",
        "RX (11 B): 00 01 00 00 00 05 01 03 02 00 2A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scheme);
    MbapTransactionId = 0;
    DatagramServer server({c.replies});
    const std::string address =
        c.scheme + std::string("127.0.0.1:") + std::to_string(server.Port());
    Open(address);
    ASSERT_TRUE(PortIsOpen());
    EXPECT_EQ(TkGetText(StatusLabel), "Status: Offen (" + address + c.shown);
    Type(ReadCountField, "1");
    TkClearItems(LogView);
    Press(ReadButton);
    const std::vector<std::string> log = LogTexts();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3), c.log);
    Press(CloseButton);
  }
}

// A server that closes or resets in the middle of an answer: the port is
// closed as after an adapter pulled out, the line and the box name the
// address and what the server did, and the address stays in the list to be
// opened again.
TEST_F(NetworkWindowTest, AServerGoneClosesThePortAndTheAddressStaysListed) {
  const struct {
    bool reset;
    const char* reason;
  } cases[] = {
      {false, "Verbindung vom Server geschlossen"},
      {true, "Verbindung vom Server zurückgesetzt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const Bytes half = {0x01, 0x03, 0x04, 0x00};
    ScriptedServer server({{8, {half}, 0, true, c.reset}});
    const std::string address = "tcp://127.0.0.1:" + std::to_string(server.Port());
    Open(address);
    ASSERT_TRUE(PortIsOpen());
    TkClearItems(LogView);
    ShownBoxes.clear();
    Press(ReadButton);
    const std::string gone = "Port getrennt: " + address + " \u2013 " + c.reason + ".";
    const std::vector<std::string> log = LogTexts();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1], "! " + gone);
    EXPECT_EQ(log.back(), "Port geschlossen.");
    EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Fehler", gone}}));
    EXPECT_FALSE(PortIsOpen());
    Press(ScanButton);
    EXPECT_TRUE(PortListContains(address));
  }
}

}  // namespace
